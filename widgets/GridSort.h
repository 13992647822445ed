#pragma once
// Grids whose columns sort when their header is clicked: the sort state of one grid, the
// header markers and the row order, without a window. The window side (widgets/wx/GridSort.h)
// reads the selected columns and header labels, calls sortedGridColumnClick and writes the
// labels back; the grid's owner then orders its rows with sortOrderOfStrings.

#include <cstdint>
#include <string>
#include <vector>

struct GridSortState {
    static constexpr int kAscending = 1;
    static constexpr int kDescending = 2;
    int column = -1;  // -1: not sorted
    int direction = kAscending;
};

// Both markers are four characters long.
inline constexpr const char* kSortMarkerAscending = "AZ! ";
inline constexpr const char* kSortMarkerDescending = "ZA! ";

// A click on the selected header(s): false when none is selected. Each selected column in
// turn becomes the sorted one ascending, turns a sorted ascending column descending, or
// unsorts the grid; the sorted column's label then carries its marker, the old one's loses it.
bool sortedGridColumnClick(GridSortState& state, const std::vector<int>& selectedColumns,
                           std::vector<std::string>& headerLabels);
// A header label without its sort marker.
std::string withoutSortMarker(const std::string& label);

struct SortSpec {
    int direction = GridSortState::kAscending;  // 1 up, 2 down, anything else: input order
    bool emptyLast = false;                     // empty texts after all others
};
// For each position of the sorted sequence the index of that text in `strings`. Texts are
// compared ignoring letter case; equal texts keep their input order. Without a spec: up.
void sortOrderOfStrings(const std::vector<std::string>& strings, std::vector<int>& order,
                        const SortSpec* spec = nullptr);
