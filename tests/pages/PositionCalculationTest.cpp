/*
 * Checks the position page's calculation: first the cycle value that a code stands for, then the
 * whole result for chosen inputs. Inputs without a usable solution give 0, and results beyond 32
 * bits stop at the maximum.
 */
#include "pages/PositionCalculation.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(PositionCalculation, CycleCodes) {
    EXPECT_FLOAT_EQ(cycleValueOfCode(42), 41.6666f);
    EXPECT_FLOAT_EQ(cycleValueOfCode(62), 62.5f);
    EXPECT_FLOAT_EQ(cycleValueOfCode(83), 83.3333f);
    EXPECT_FLOAT_EQ(cycleValueOfCode(100), 100.0f);
    // A float cannot hold 4294967295 exactly. Both sides are rounded to the nearest float, which
    // is why the comparison is a float one.
    EXPECT_FLOAT_EQ(cycleValueOfCode(-1), 4294967295.0f);  // other codes read unsigned
}

TEST(PositionCalculation, Values) {
    struct Case {
        int32_t a, code, v, b, c, expected;
        const char* why;
    } cases[] = {
        {1000, 83, 1000, 2000, 50, 390, "m = v*10/8 = 1250"},
        {1000, 83, 1000, 1000, 50, 301, "b below v*10/8 limits m"},
        {1000, 42, 1000, 2000, 50, 414, "code 42"},
        {1000, 62, 1000, 2000, 50, 403, "code 62"},
        {1000, 100, 1000, 2000, 50, 379, "other code taken as itself"},
        {100, 42, 1000, 2000, 0, 0, "c = 0 gives e = 0"},
        {1000, 83, 0, 2000, 50, 0, "v = 0 gives m = 0"},
        {1000, 83, 1000, 0, 50, 0, "b = 0 gives m = 0"},
        {1000, 83, 1000, 2000, 100, 0, "e at or above 1"},
        {1000, 83, 1000, -5, 50, 0, "negative m gives e below 0"},
        {-1000, 83, 1000, 2000, 50, 0, "negative a gives e below 0"},
        // v * 10 and c * c overflow 32 bits: in 64 bits m and e stay right
        {1, 83, 400000000, kMax, 50000, 174, "64-bit products"},
    };
    // In the first row 1000 * 10 / 8 = 1250 is below b = 2000 and is used as m. In the second row
    // b = 1000 is smaller and takes its place, lowering the result from 390 to 301.
    for (const auto& c : cases)
        EXPECT_EQ(positionCalcValue(c.a, c.code, c.v, c.b, c.c), c.expected) << c.why;
}

TEST(PositionCalculation, ResultSaturates) {
    // e barely above 0 makes 1 - sqrt(1 - e) tiny: the quotient exceeds 32 bits.
    EXPECT_EQ(positionCalcValue(1000, 100, kMax, kMax, 1), kMax);
}

}  // namespace
