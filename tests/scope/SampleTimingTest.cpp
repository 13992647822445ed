#include "scope/SampleTiming.h"

#include <gtest/gtest.h>

#include <vector>

TEST(SampleTimingTest, DividerAndSpacingForCycleCodesAndTimeScales) {
    struct Case {
        int32_t code;
        uint32_t micros;
        bool hiRes;
        bool ok;
        int32_t divider;
        float xstep;
    };
    const std::vector<Case> cases = {
        // 50 instants a division at 62.5 µs: 3125 µs a sample, 160 cycles.
        {'>', 500000, false, true, 159, 2.0f},
        // High resolution takes 100 instants a division where the drive is fast enough.
        {'>', 500000, true, true, 79, 1.0f},
        // A drive too slow for 50 instants a division: no unsigned wrap of (1000 / 2083 - 1),
        // the divider falls back to 0 and each instant is one drive cycle apart.
        {'*', 1000, false, true, 0, 4.16666f},
        // High resolution on a drive with 100 µs cycles at 1 ms: divider 0 at density 1 ... and
        // the sample spacing of 10 instants a division.
        {100, 1000, true, true, 0, 10.0f},
        // 'S' at 5 s a division.
        {'S', 5000000, false, true, 1199, 2.0f},
        // Codes other than the three letters are µs.
        {125, 10000, false, true, 1, 2.5f},
        {0, 1000, false, false, 0, 2.0f},
        {'>', 0, false, false, 0, 2.0f},
        {-5, 1000, false, false, 0, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.micros << " " << c.hiRes);
        SampleTiming t;
        EXPECT_EQ(t.compute(c.code, c.micros, c.hiRes), c.ok);
        EXPECT_EQ(t.divider, c.divider);
        EXPECT_NEAR(t.xstep, c.xstep, 1e-3);
        EXPECT_EQ(t.cycleCode, c.code);
        EXPECT_EQ(t.microsPerDivision, c.micros);
    }
}

TEST(SampleTimingTest, Register22NeverGetsANegativeDivider) {
    SampleTiming t;
    for (int32_t divider : {-1, 0, 1, 159}) {
        t.divider = divider;
        EXPECT_EQ(t.dividerWord(), divider < 1 ? 0 : divider);
    }
}

// The table logged with the windows' names: the header, then every timer delta (read as a
// cycle code: 42, 62 and 83 are the drive's '*', '>' and 'S'), time scale and resolution, in
// that nesting, with the divider and xstep of the computation.
TEST(SampleTimingTest, TheLoggedTableListsEveryDeltaScaleAndResolution) {
    const std::vector<uint32_t> scales = {1000, 500000, 5000000};
    const std::vector<std::string> lines = sampleTimingTable(scales);
    ASSERT_EQ(lines.size(), 1u + 5u * scales.size() * 2u);
    EXPECT_EQ(lines[0], "INFO timerdelta  timescale hires -> skip xstep\n");
    struct Case {
        size_t line;
        const char* text;
    };
    const Case cases[] = {
        // 125 µs cycles are slower than 50 instants a division at 1 ms: no divider, spacing 12.5.
        {1, "INFO        125       1000     0 ->    0 12.500000\n"},
        {2, "INFO        125       1000     1 ->    0 12.500000\n"},
        // '>' at 500 ms: 3125 µs a sample is 160 cycles, 50 instants a division.
        {3 * 6 + 3, "INFO         62     500000     0 ->  159 2.000000\n"},
        {3 * 6 + 4, "INFO         62     500000     1 ->   79 1.000000\n"},
        // 'S' (83.33 µs) at 5 s with high resolution: 8333 µs steps, 600 cycles a sample.
        {30, "INFO         83    5000000     1 ->  599 1.000000\n"},
    };
    for (const Case& c : cases) {
        ASSERT_LT(c.line, lines.size());
        EXPECT_EQ(lines[c.line], c.text) << c.line;
    }
}
