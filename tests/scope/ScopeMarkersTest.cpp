/*
 * Drives a ScopeMarkers object through sequences of left, right and hold clicks and reads its
 * public fields after each step. A left click supplies the reference that a right click needs, so
 * the tests place the left marker first. Marker columns are stored unzoomed, with 0 standing for
 * no marker. Each test starts from its own fresh object, but the clicks inside a test build on one
 * another and cannot be reordered.
 */
#include "scope/ScopeMarkers.h"

#include <gtest/gtest.h>

namespace {

// The values differ by channel, 100 for index 0 and 300 for index 2, so a held value taken from
// the wrong channel shows up.
CrosshairReadout readoutAt(int x) {
    CrosshairReadout r;
    r.x = x;
    r.timeMs = 1.5;
    for (int c = 0; c < kTraceChannels; ++c) r.values[static_cast<size_t>(c)] = 100 * (c + 1);
    return r;
}

}  // namespace

TEST(ScopeMarkers, LeftClickTakesTheReferenceAndAClickOnTheSamePlaceClearsBoth) {
    ScopeMarkers m;
    ASSERT_TRUE(m.setLeft({400, 300}, 2.0f, readoutAt(400)));
    EXPECT_EQ(m.leftMarkerX, 200u);  // stored unzoomed
    EXPECT_EQ(m.leftMarkerY, 150u);
    EXPECT_EQ(m.channelDeltaRefsState, 2u);
    EXPECT_EQ(m.heldValues[2], 300);
    EXPECT_EQ(m.channelValuesXRef, 400u);
    EXPECT_DOUBLE_EQ(m.channelValuesTimeRefDouble, 1.5);

    ASSERT_TRUE(m.setRight({600, 300}, 2.0f));
    EXPECT_EQ(m.rightMarkerX, 300u);
    EXPECT_EQ(m.channelDeltasHoldCount, 2);

    // Only the column decides: y moves from 300 to 10, yet the click still counts as the same
    // place and clears the right marker too.
    m.setLeft({401, 10}, 2.0f, readoutAt(401));  // 401 / 2 is the same column
    EXPECT_EQ(m.leftMarkerX, 0u);
    EXPECT_EQ(m.rightMarkerX, 0u);
    EXPECT_EQ(m.channelDeltaRefsState, 0u);
    EXPECT_EQ(m.channelDeltasHoldCount, 0);
}

TEST(ScopeMarkers, ANewLeftMarkerDropsTheRightOneAndColumnZeroClearsEverything) {
    ScopeMarkers m;
    m.setLeft({100, 5}, 1.0f, readoutAt(100));
    m.setRight({200, 5}, 1.0f);
    m.setLeft({150, 5}, 1.0f, readoutAt(150));
    EXPECT_EQ(m.leftMarkerX, 150u);
    EXPECT_EQ(m.rightMarkerX, 0u);
    EXPECT_EQ(m.channelDeltaRefsState, 2u);
    m.setLeft({0, 5}, 1.0f, readoutAt(0));
    EXPECT_EQ(m.leftMarkerX, 0u);
    EXPECT_EQ(m.channelDeltaRefsState, 0u);
    // Left of the picture counts as column 0, not as a huge unsigned column.
    m.setLeft({-5, 5}, 1.0f, readoutAt(-5));
    EXPECT_EQ(m.leftMarkerX, 0u);
}

TEST(ScopeMarkers, RightClickWithoutReferenceOrOnTheSamePlaceClearsTheRightMarker) {
    ScopeMarkers m;
    // No left marker exists yet, so this click has no reference and must leave the right column at
    // 0.
    m.setRight({200, 5}, 1.0f);
    EXPECT_EQ(m.rightMarkerX, 0u);
    m.setLeft({100, 5}, 1.0f, readoutAt(100));
    m.setRight({200, 5}, 1.0f);
    EXPECT_EQ(m.rightMarkerX, 200u);
    m.setRight({200, 5}, 1.0f);
    EXPECT_EQ(m.rightMarkerX, 0u);
    EXPECT_EQ(m.channelDeltasHoldCount, 0);
}

TEST(ScopeMarkers, HoldIgnoresClicksAndFreezesTheReadoutsAfterOneMoreUpdate) {
    ScopeMarkers m;
    m.setLeft({100, 5}, 1.0f, readoutAt(100));
    m.toggleHold();
    EXPECT_TRUE(m.holdFlag);
    EXPECT_EQ(m.channelValuesHoldCount, 2);
    EXPECT_EQ(m.channelDeltasHoldCount, 2);
    // Under hold both setters return false and the marker stays at 100; the second toggle then
    // sets the value count back to 0.
    EXPECT_FALSE(m.setLeft({300, 5}, 1.0f, readoutAt(300)));
    EXPECT_FALSE(m.setRight({300, 5}, 1.0f));
    EXPECT_EQ(m.leftMarkerX, 100u);
    m.toggleHold();
    EXPECT_FALSE(m.holdFlag);
    EXPECT_EQ(m.channelValuesHoldCount, 0);
}
