// Sortable grid columns: the header markers through a cycle of clicks, several selected
// columns at once, and the row order with and without a spec.

#include "widgets/GridSort.h"

#include <gtest/gtest.h>

namespace {

TEST(GridSortTest, ClicksCycleAscendingDescendingUnsorted) {
    GridSortState state;
    std::vector<std::string> labels = {"Name", "Value"};
    EXPECT_FALSE(sortedGridColumnClick(state, {}, labels));

    const std::vector<std::vector<std::string>> expected = {
        {"Name", "AZ! Value"}, {"Name", "ZA! Value"}, {"Name", "Value"}, {"Name", "AZ! Value"}};
    for (const auto& want : expected) {
        ASSERT_TRUE(sortedGridColumnClick(state, {1}, labels));
        EXPECT_EQ(labels, want);
    }
    EXPECT_EQ(state.column, 1);

    // Another column takes over ascending; the old one loses its marker.
    ASSERT_TRUE(sortedGridColumnClick(state, {1}, labels));
    ASSERT_TRUE(sortedGridColumnClick(state, {0}, labels));
    EXPECT_EQ(labels, (std::vector<std::string>{"AZ! Name", "Value"}));
    EXPECT_EQ(state.direction, GridSortState::kAscending);

    // Two selected columns are taken in order: the last one decides.
    ASSERT_TRUE(sortedGridColumnClick(state, {0, 1}, labels));
    EXPECT_EQ(labels, (std::vector<std::string>{"Name", "AZ! Value"}));
    EXPECT_EQ(withoutSortMarker("ZA! Value"), "Value");
    EXPECT_EQ(withoutSortMarker("ZA!Value"), "ZA!Value");
}

TEST(GridSortTest, OrderIgnoresCaseKeepsEqualTextsInInputOrder) {
    std::vector<int> order;
    sortOrderOfStrings({"b", "A", "b"}, order);
    EXPECT_EQ(order, (std::vector<int>{1, 0, 2}));

    const std::vector<std::string> texts = {"b", "", "a", "B", ""};
    struct Case {
        SortSpec spec;
        std::vector<int> order;
    } cases[] = {
        {{GridSortState::kAscending, false}, {1, 4, 2, 0, 3}},
        {{GridSortState::kAscending, true}, {2, 0, 3, 1, 4}},
        {{GridSortState::kDescending, false}, {0, 3, 2, 1, 4}},
        {{GridSortState::kDescending, true}, {0, 3, 2, 1, 4}},
        {{0, true}, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        sortOrderOfStrings(texts, order, &c.spec);
        EXPECT_EQ(order, c.order) << c.spec.direction << " " << c.spec.emptyLast;
    }
}
}  // namespace
