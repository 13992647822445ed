#pragma once
// Sortable grid columns as windows: a click on a column's header sorts by it (ascending,
// descending, unsorted in turn, shown by the header's marker); the grid's owner orders its
// rows in the callback with sortOrderOfStrings (widgets/GridSort.h).

#include "widgets/GridSort.h"

#include <wx/grid.h>

#include <functional>

// The selected columns of the grid taken as a header click: the markers of the header labels
// follow the new state and the columns are deselected. False when none is selected.
bool sortedGridColumnClick(GridSortState& state, wxGrid* grid);

// Makes the grid's column headers sort on a left click; `sorted` runs after each click with
// the new state. The state must live as long as the grid.
void makeColumnsSortable(wxGrid* grid, GridSortState& state, std::function<void(const GridSortState&)> sorted);
