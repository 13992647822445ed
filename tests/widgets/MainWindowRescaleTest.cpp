/*
 * Checks how reported client sizes become scale factors. start sets the size they are measured
 * against, and decide answers each new size with nothing, a plain layout or the start of a scaling
 * run. A run stays open until finish is called with its generation, and only then does its size
 * count as reached.
 */
#include "widgets/MainWindowRescale.h"

#include <gtest/gtest.h>

using Decision = MainWindowRescale::Decision;

TEST(MainWindowRescale, AWiderWindowScalesOnceAndTheSameSizeOnlyLaysOut) {
    MainWindowRescale rescale;
    rescale.start({1200, 750});
    EXPECT_EQ(rescale.decide({1200, 750}, true), Decision::LayoutOnly);
    ASSERT_EQ(rescale.decide({1500, 750}, true), Decision::Start);
    EXPECT_DOUBLE_EQ(rescale.scaleX, 1.25);
    EXPECT_DOUBLE_EQ(rescale.scaleY, 1.0);
    EXPECT_EQ(rescale.generation, 1);
    EXPECT_EQ(rescale.step, 1);
    // While it runs, the same size changes nothing.
    EXPECT_EQ(rescale.decide({1500, 750}, true), Decision::Nothing);
    rescale.finish(1);
    EXPECT_EQ(rescale.step, 0);
    // resizedSize moves on only in finish; that is why the same size now gives LayoutOnly where it
    // gave Nothing during the run.
    EXPECT_EQ(rescale.resizedSize, (ClientSize{1500, 750}));
    EXPECT_EQ(rescale.decide({1500, 750}, true), Decision::LayoutOnly);
}

TEST(MainWindowRescale, ANewerSizeStartsANewGenerationAndTheOlderOneNeverFinishes) {
    MainWindowRescale rescale;
    rescale.start({1200, 750});
    ASSERT_EQ(rescale.decide({1500, 750}, true), Decision::Start);
    ASSERT_EQ(rescale.decide({1800, 900}, true), Decision::Start);
    EXPECT_EQ(rescale.generation, 2);
    rescale.finish(1);  // the older sequence stops; nothing is resized by it
    EXPECT_EQ(rescale.resizedSize, (ClientSize{1200, 750}));
    rescale.finish(2);
    EXPECT_EQ(rescale.resizedSize, (ClientSize{1800, 900}));
    // 1800 / 1200, not 1800 / 1500: the size of the unfinished run is no base for the next
    // factors.
    EXPECT_DOUBLE_EQ(rescale.scaleX, 1.5);
    EXPECT_DOUBLE_EQ(rescale.scaleY, 1.2);
}

TEST(MainWindowRescale, TinyOrUnsetSizesAndDisallowedRescalingDoNothingAndFactorsStayBounded) {
    MainWindowRescale unset;
    EXPECT_EQ(unset.decide({1500, 750}, true), Decision::Nothing);

    MainWindowRescale rescale;
    rescale.start({1200, 750});
    EXPECT_EQ(rescale.decide({1500, 750}, false), Decision::Nothing);
    EXPECT_EQ(rescale.decide({0, 0}, true), Decision::Nothing);
    // One side that is too small is enough, even with a usable width.
    EXPECT_EQ(rescale.decide({1500, 20}, true), Decision::Nothing);
    // The plain ratios would be 120 / 1200 = 0.1 and 12000 / 750 = 16; each axis is held at its
    // own limit.
    ASSERT_EQ(rescale.decide({120, 12000}, true), Decision::Start);
    EXPECT_DOUBLE_EQ(rescale.scaleX, MainWindowRescale::kSmallestFactor);
    EXPECT_DOUBLE_EQ(rescale.scaleY, MainWindowRescale::kLargestFactor);
}
