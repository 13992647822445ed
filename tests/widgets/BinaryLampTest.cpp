/*
 * Pins how often a lamp reports a look to apply after its bit changes, and which bit numbers and
 * inversion make it lit. Both tests drive it through update() and then read lit().
 */
#include "widgets/BinaryLamp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// How many of a run of refreshes with one value apply a look.
int appliedOf(BinaryLamp& lamp, int32_t value, int refreshes) {
    int applied = 0;
    for (int i = 0; i < refreshes; ++i) applied += lamp.update(value) ? 1 : 0;
    return applied;
}

TEST(BinaryLampTest, AChangeIsAppliedOnEightRefreshesForAnOwnLabelAndOnceOtherwise) {
    BinaryLamp own(3, false, true);
    EXPECT_EQ(appliedOf(own, 0, 10), 0);  // starts unlit: nothing to apply
    EXPECT_EQ(appliedOf(own, 0b1000, 10), 8);
    EXPECT_TRUE(own.lit());
    // 0b0111 sets every low bit except bit 3, so only the watched bit can turn the lamp off.
    EXPECT_EQ(appliedOf(own, 0b0111, 3), 3);  // a new change restarts the run
    EXPECT_FALSE(own.lit());

    BinaryLamp separate(3, false, false);
    EXPECT_EQ(appliedOf(separate, 0b1000, 10), 1);
}

TEST(BinaryLampTest, InvertedAndOutOfRangeBits) {
    struct Case {
        int32_t bit;
        bool inverted;
        int32_t value;
        bool lit;
    };
    // The value -1 has all 32 bits set, so bits 32 and -1 stay unlit purely because they are out
    // of range.
    const std::vector<Case> cases = {
        {0, false, 1, true},   {0, true, 1, false},          {0, true, 0, true},
        {31, false, int32_t(0x80000000), true}, {32, false, -1, false}, {-1, false, -1, false},
    };
    for (const Case& c : cases) {
        BinaryLamp lamp(c.bit, c.inverted, false);
        lamp.update(c.value);
        EXPECT_EQ(lamp.lit(), c.lit) << c.bit << " " << c.inverted << " " << c.value;
    }
}

}  // namespace
