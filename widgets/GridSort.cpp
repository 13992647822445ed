/*
 * Turns header clicks into a sort state with matching header markers, and computes a row order as
 * a list of indexes, leaving the texts themselves where they are. sortedGridColumnClick changes
 * state and labels in place. sortOrderOfStrings shares no state with it, so the caller has to hand
 * the direction over in the spec after the click.
 */
#include "widgets/GridSort.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <strings.h>

namespace {
bool hasMarker(const std::string& label) {
    return label.rfind(kSortMarkerAscending, 0) == 0 || label.rfind(kSortMarkerDescending, 0) == 0;
}
}  // namespace

std::string withoutSortMarker(const std::string& label) {
    // One length serves both markers because they are equally long: "ZA! Name" becomes "Name".
    return hasMarker(label) ? label.substr(std::strlen(kSortMarkerAscending)) : label;
}

bool sortedGridColumnClick(GridSortState& state, const std::vector<int>& selectedColumns,
                           std::vector<std::string>& headerLabels) {
    if (selectedColumns.empty()) return false;
    auto label = [&](int column) -> std::string* {
        return column >= 0 && size_t(column) < headerLabels.size() ? &headerLabels[size_t(column)] : nullptr;
    };
    // This must come before the loop, which overwrites state.column, the only record of which
    // label carries a marker.
    if (std::string* old = label(state.column)) *old = withoutSortMarker(*old);
    for (int column : selectedColumns) {
        if (column != state.column) {
            state.column = column;
            state.direction = GridSortState::kAscending;
        } else if (state.direction == GridSortState::kAscending) {
            state.direction = GridSortState::kDescending;
        } else {
            // With -1 the lookup below finds no label, so no marker is added; direction stays
            // descending, but the next click on a column resets it to ascending.
            state.column = -1;
        }
    }
    if (std::string* sorted = label(state.column)) {
        if (state.direction == GridSortState::kAscending)
            *sorted = kSortMarkerAscending + *sorted;
        else if (state.direction == GridSortState::kDescending)
            *sorted = kSortMarkerDescending + *sorted;
    }
    return true;
}

void sortOrderOfStrings(const std::vector<std::string>& strings, std::vector<int>& order, const SortSpec* spec) {
    order.resize(strings.size());
    std::iota(order.begin(), order.end(), 0);
    int direction = spec ? spec->direction : GridSortState::kAscending;
    bool emptyLast = spec && spec->emptyLast;
    if (direction != GridSortState::kAscending && direction != GridSortState::kDescending) return;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const std::string& left = strings[size_t(a)];
        const std::string& right = strings[size_t(b)];
        // Decided before the direction is looked at, so empty texts end up last in a descending
        // order too.
        if (emptyLast && left.empty() != right.empty()) return right.empty();
        int compared = strcasecmp(left.c_str(), right.c_str());
        return direction == GridSortState::kAscending ? compared < 0 : compared > 0;
    });
}
