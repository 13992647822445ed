/*
 * Shows one expression list in two grid windows, pulling its contents only when refresh() is
 * called. The list is borrowed, so it must outlive its use here or be replaced through retarget()
 * first.
 */
#include "pages/wx/DebugGridPair.h"

#include "core/ExpressionItemList.h"
#include "widgets/wx/DialogWidget.h"

namespace {

constexpr long kDebugWindowStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;

// Grows or shrinks the grid to `rows` rows.
void fitRows(wxGrid* grid, int rows) {
    const int now = grid->GetNumberRows();
    if (rows > now) grid->AppendRows(rows - now);
    // Rows go from the end, so the remaining ones keep their text: from 5 rows to 3 this is
    // DeleteRows(3, 2).
    if (rows < now) grid->DeleteRows(rows, now - rows);
}

}  // namespace

DebugGridPair::DebugGridPair(wxWindow* parent, const std::string& name, const std::string& variablesTitle,
                             const std::string& functionsTitle, ExpressionItemList* list, int32_t uniqueId)
    : name_(name), list_(list), uniqueId_(uniqueId) {
    variables_ = new DialogScrollingGridWidget(parent, variablesTitle, wxSize(300, 200), 0, 2, kDebugWindowStyle);
    variables_->grid()->SetColLabelValue(0, "name");
    variables_->grid()->SetColLabelValue(1, "value");
    functions_ = new DialogScrollingGridWidget(parent, functionsTitle, wxSize(500, 200), 0, 1, kDebugWindowStyle);
    functions_->grid()->SetColLabelValue(0, "item");
    // The close box hides: the page shows the pair again when asked.
    for (DialogScrollingGridWidget* window : {variables_, functions_})
        window->Bind(wxEVT_CLOSE_WINDOW, [window](wxCloseEvent&) { window->Hide(); });
}

void DebugGridPair::retarget(ExpressionItemList* list, int32_t uniqueId) {
    // The grids keep the old list's text until the next refresh().
    list_ = list;
    uniqueId_ = uniqueId;
}

void DebugGridPair::show(bool show) {
    variables_->Show(show);
    functions_->Show(show);
}

// One window still open counts as shown, so after the user closes the other, toggle() first hides
// the pair.
bool DebugGridPair::isShown() const { return variables_->IsShown() || functions_->IsShown(); }

void DebugGridPair::toggle() { show(!isShown()); }

void DebugGridPair::refresh() {
    // Without a list the grids keep their last contents.
    if (list_ == nullptr) return;
    const int variables = list_->variableCount();
    fitRows(variables_->grid(), variables);
    for (int i = 0; i < variables; ++i) {
        std::string name, value;
        // A variable that can't be read leaves its row as it was, possibly with earlier text.
        if (!list_->getVariableAt(i, name, value)) continue;
        variables_->setCellIfChanged(i, 0, name);
        variables_->setCellIfChanged(i, 1, value);
    }
    const int items = list_->itemCount();
    fitRows(functions_->grid(), items);
    for (int i = 0; i < items; ++i) functions_->setCellIfChanged(i, 0, list_->itemText(i));
}
