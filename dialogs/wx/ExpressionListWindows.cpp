/*
 * Copies an expression list into two grids and carries typed values back into it. A refresh of the
 * pair asks the lookup for the list and hands both grids a row count and a function that describes
 * one item; the grid maps its on-screen rows through its sort order to item indices and updates
 * the cells. A click on a column title just raises a flag, and the order is rebuilt in the next
 * refresh, when the items are at hand. An edit takes the reverse path: grid row, item, variable
 * name, write, then a refresh.
 */
#include "dialogs/wx/ExpressionListWindows.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/TranslateString.h"
#include "dialogs/ScriptDebugViews.h"
#include "scripting/StateMachineManager.h"
#include "widgets/wx/GridSort.h"
#include "widgets/wx/WxText.h"

#include <algorithm>

namespace {

constexpr long kGridWindowStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;
constexpr int kRowLabelWidth = 40;
// These indices must follow the column order the pair's constructor passes for the variables
// window: "name" is 0, so "value" is 1 and "write" is 2.
constexpr int kValueColumn = 1;
constexpr int kWriteColumn = 2;

}  // namespace

// ---------------------------------------------------------------- one sorted grid

DialogScrollingSortedGridWidget::DialogScrollingSortedGridWidget(
    wxWindow* parent, const std::string& title, const wxSize& size, int rows,
    const std::vector<std::pair<std::string, int>>& columns, bool variables)
    : DialogScrollingGridWidget(parent, title, size, rows, int(columns.size()), kGridWindowStyle),
      variables_(variables) {
    wxGrid* table = grid();
    table->SetRowLabelSize(kRowLabelWidth);
    for (size_t column = 0; column < columns.size(); ++column) {
        table->SetColLabelValue(int(column), toWxString(TranslateString(columns[column].first)));
        // A width of 0, as "write" has, leaves the grid's default column width.
        if (columns[column].second > 0) table->SetColSize(int(column), columns[column].second);
        if (!variables || int(column) != kWriteColumn) {
            // The grid takes over the attribute it is given, so a new one is made for each column
            // and none is deleted here.
            auto* readOnly = new wxGridCellAttr;
            readOnly->SetReadOnly(true);
            table->SetColAttr(int(column), readOnly);
        }
    }
    makeColumnsSortable(table, sort_, [this](const GridSortState&) { rebuildOrder_ = true; });
    // Closing only hides: the owner shows the window again.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Hide(); });
}

// Without a sort order a row shows the item of the same index, with no check of its range. With an
// order of {2, 0, 1}, row 0 shows item 2 and row 3 gives -1.
int32_t DialogScrollingSortedGridWidget::itemOfRow(int32_t row) const {
    if (order_.empty()) return row;
    return row >= 0 && size_t(row) < order_.size() ? order_[size_t(row)] : -1;
}

// Both ends are inclusive. YToRow with clipping gives the nearest row for a position past the last
// one, so a window taller than its rows ends at the last row.
void DialogScrollingSortedGridWidget::visibleRows(int32_t& first, int32_t& last) const {
    wxGrid* table = grid();
    const wxWindow* cells = table->GetGridWindow();
    const wxPoint top = table->CalcUnscrolledPosition(wxPoint(0, 0));
    const wxPoint bottom = table->CalcUnscrolledPosition(wxPoint(0, cells->GetClientSize().GetHeight()));
    first = table->YToRow(top.y, true);
    last = table->YToRow(bottom.y, true);
    if (first < 0) first = 0;
    if (last < 0) last = table->GetNumberRows() - 1;
}

void DialogScrollingSortedGridWidget::refresh(int32_t count, const Describe& describe) {
    wxGrid* table = grid();
    if (table == nullptr || !IsShown()) return;
    if (appliedFactors() != programScaleFactors()) setScale(programScaleFactors());
    if (rebuildOrder_) {
        rebuildOrder_ = false;
        keys_.clear();
        order_.clear();
        // No sorted column leaves the order empty, which itemOfRow reads as the list's own order.
        // A finished order is kept until the flag is raised again, so rows do not jump about as
        // values change.
        if (sort_.column >= 0) {
            for (int32_t index = 0; index < count; ++index) {
                const std::vector<std::string> texts = describe(index);
                // Stops instead of skipping: a key's position must equal its item's index, or the
                // order would name the wrong items.
                if (size_t(sort_.column) >= texts.size()) break;
                keys_.push_back(gridCellText(texts[size_t(sort_.column)], variables_));
            }
            SortSpec spec;
            spec.direction = sort_.direction;
            sortOrderOfStrings(keys_, order_, &spec);
        }
    }
    // Sorting covers all the items, but the grid never grows: 300 variables in a grid of 250 rows
    // show the first 250 of the order.
    const int32_t rows = std::min(count, table->GetNumberRows());
    int32_t first = 0, last = 0;
    visibleRows(first, last);
    const int columns = table->GetNumberCols();
    table->BeginBatch();
    // Rows of items that went are emptied, whether on screen or not.
    for (int32_t row = rows; row < filledRows_; ++row)
        for (int column = 0; column < columns; ++column) setCellIfChanged(row, column, "");
    // If 40 rows were filled and 30 are now, the loop above has emptied rows 30 to 39, and the
    // next refresh starts from 30.
    filledRows_ = rows;
    bool ended = false;
    for (int32_t row = first; row <= last && row < rows; ++row) {
        // The first row without texts ends the questions to `describe`; the visible rows after it
        // get empty cells.
        const std::vector<std::string> texts = ended ? std::vector<std::string>() : describe(itemOfRow(row));
        if (texts.empty()) ended = true;
        for (int column = 0; column < columns; ++column) {
            if (variables_ && column == kWriteColumn) continue;  // the user's entry
            std::string text;
            if (size_t(column) < texts.size()) {
                text = variables_ && column == kValueColumn ? variableValueCell(texts[size_t(column)])
                                                            : texts[size_t(column)];
                text = gridCellText(text, variables_);
            }
            setCellIfChanged(row, column, text);
        }
    }
    table->EndBatch();
}

// ---------------------------------------------------------------- the pair

ExpressionListWindows::ExpressionListWindows(wxWindow* parent, const std::string& functionsTitle,
                                             const std::string& variablesTitle, ListLookup lookup)
    : lookup_(std::move(lookup)) {
    // The parent owns both windows and may destroy them first. The members are weak references
    // that then turn null, hence the tests before their use in the other methods.
    functions_ = new DialogScrollingSortedGridWidget(
        parent, TranslateString(functionsTitle), wxSize(950, 500), 1000,
        {{"info", 127}, {"variable=", 127}, {"function", 254}, {"x (parameter)", 127}, {"result", 127}, {"debug", 127}},
        false);
    variables_ = new DialogScrollingSortedGridWidget(parent, TranslateString(variablesTitle), wxSize(400, 400), 250,
                                                     {{"name", 173}, {"value", 173}, {"write", 0}}, true);
    variables_->grid()->Bind(wxEVT_GRID_CELL_CHANGED, &ExpressionListWindows::onWrite, this);
    functions_->Show();
    variables_->Show();
}

ExpressionListWindows::~ExpressionListWindows() {
    // Unbind needs the same event, method and object as the Bind in the constructor. If it were
    // left out, a later edit in the surviving window would call into a destroyed object.
    if (variables_) variables_->grid()->Unbind(wxEVT_GRID_CELL_CHANGED, &ExpressionListWindows::onWrite, this);
}

ExpressionListWindows::ListLookup ExpressionListWindows::globalList() {
    return [] { return &getGlobalExpressionItemList(); };
}

ExpressionListWindows::ListLookup ExpressionListWindows::internList() {
    return [] { return &getInternExpressionItemList(); };
}

ExpressionListWindows::ListLookup ExpressionListWindows::machineList(StateMachineList& machines,
                                                                     const std::string& name) {
    // Holds the machine list by reference and the name by copy, so the list must outlive the
    // lookup. Searching by name in each call finds a machine that was replaced under the same
    // name.
    return [&machines, name]() -> ExpressionItemList* {
        StateMachineManager* machine = machines.at(machines.find(name));
        return machine != nullptr ? &machine->script().variables() : nullptr;
    };
}

void ExpressionListWindows::refresh() {
    ExpressionItemList* list = lookup_ ? lookup_() : nullptr;
    // With a count of 0 the grids never call the empty function they are given here; they just
    // empty the rows filled before.
    if (list == nullptr) {
        // The machine is gone: its rows go with it.
        if (functions_) functions_->refresh(0, {});
        if (variables_) variables_->refresh(0, {});
        return;
    }
    if (functions_) {
        // The plain list pointer in this function lives no longer than the call: the grid does not
        // store the function.
        functions_->refresh(list->itemCount(), [list](int32_t index) { return describeItemAt(*list, index); });
    }
    if (variables_) {
        variables_->refresh(list->variableCount(), [list](int32_t index) { return describeVariableAt(*list, index); });
    }
}

// A window shown again has its old texts until the next refresh, since hidden grids are passed
// over.
void ExpressionListWindows::show(bool show) {
    if (functions_) functions_->Show(show);
    if (variables_) variables_->Show(show);
}

bool ExpressionListWindows::isShown() const {
    return (functions_ && functions_->IsShown()) || (variables_ && variables_->IsShown());
}

void ExpressionListWindows::onWrite(wxGridEvent& event) {
    if (event.GetCol() != kWriteColumn || !variables_) {
        event.Skip();
        return;
    }
    wxGrid* table = variables_->grid();
    const int row = event.GetRow();
    // The text is copied first because the cell is emptied at once, whether or not the entry is
    // accepted. Setting the cell from code raises no further change event.
    const std::string typed = toStdString(table->GetCellValue(row, kWriteColumn));
    table->SetCellValue(row, kWriteColumn, wxString());
    ExpressionItemList* list = lookup_ ? lookup_() : nullptr;
    if (list == nullptr || typed.empty()) return;
    std::string name, value;
    // The row must go through the sort order: in a sorted grid, row 0 is seldom variable 0. The
    // write below then goes by the variable's name, not by its index.
    const int32_t item = variables_->itemOfRow(row);
    if (item < 0 || !list->getVariableAt(item, name, value)) return;
    std::string error;
    const std::optional<VariableEntry> entry = parseVariableEntry(typed, error);
    // A text that cannot be parsed is logged and shown to the user, and the variable keeps its
    // value.
    if (!entry) {
        logPrintf("WARN  variable %s not written: %s\n", name.c_str(), error.c_str());
        messageFunction(error, TranslateString("Error"), kMessageErrorStyle);
        return;
    }
    writeVariableEntry(*list, name, *entry);
    // Shows the stored value right away instead of at the next periodic or outside refresh.
    refresh();
}
