#include "widgets/wx/GridSort.h"

#include "widgets/wx/WxText.h"

bool sortedGridColumnClick(GridSortState& state, wxGrid* grid) {
    const wxArrayInt selected = grid->GetSelectedCols();
    std::vector<int> columns(selected.begin(), selected.end());
    std::vector<std::string> labels;
    for (int c = 0; c < grid->GetNumberCols(); ++c) labels.push_back(toStdString(grid->GetColLabelValue(c)));
    if (!sortedGridColumnClick(state, columns, labels)) return false;
    for (int c = 0; c < grid->GetNumberCols(); ++c) {
        const wxString label = toWxString(labels[size_t(c)]);
        if (grid->GetColLabelValue(c) != label) grid->SetColLabelValue(c, label);
    }
    for (int column : columns) grid->DeselectCol(column);
    return true;
}

void makeColumnsSortable(wxGrid* grid, GridSortState& state, std::function<void(const GridSortState&)> sorted) {
    auto onClick = [grid, &state, sorted](wxGridEvent& event) {
        if (event.GetCol() < 0) {
            event.Skip();  // a row label or the corner: the grid's own selection
            return;
        }
        grid->ClearSelection();
        grid->SelectCol(event.GetCol());
        if (sortedGridColumnClick(state, grid) && sorted) sorted(state);
    };
    // A quick second click arrives as a double click: it is one more click on the header.
    grid->Bind(wxEVT_GRID_LABEL_LEFT_CLICK, onClick);
    grid->Bind(wxEVT_GRID_LABEL_LEFT_DCLICK, onClick);
}
