#include "core/NumberText.h"
#include "core/wzstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

TEST(ExpressionValue, ClassifiesTexts) {
    struct Case {
        const char* text;
        bool isNumber;
        bool isDouble;
        double asDouble;
        // Values beyond the signed range keep their low 32 bits: 4294967295 is 2^32 - 1, all ones,
        // and so becomes -1.
        int32_t asNumber;
    };
    const Case cases[] = {
        {"12", true, false, 12, 12},
        {"-7", true, false, -7, -7},
        {"", true, false, 0, 0},             // an empty text is an int
        {"1 2", true, false, 1, 1},          // blanks are allowed in ints
        {"0x1F", true, false, 31, 31},
        {"0xFFFFFFFF", true, false, -1, -1},
        {"1F", false, false, 1, 1},          // hexadecimal letters only after "0x"
        {"2.7", false, true, 2.7, 2},
        {"1,5", false, true, 1.5, 1},
        {"1e3", false, false, 1000, 1},      // neither: plain text
        {"abc", false, false, 0, 0},
        {"\"5\"", false, false, 0, 0},
        {"nano", false, false, 0, 0},        // not NaN
        {"inf", false, false, 0, 0},
        {"4294967295", true, false, 4294967295.0, -1},
        {"3000000000.0", false, true, 3000000000.0, int32_t(3000000000u)},
    };
    for (const Case& c : cases) {
        wzstring v;
        v.setValue(c.text);
        EXPECT_EQ(v.isNumber(), c.isNumber) << c.text;
        EXPECT_EQ(v.isDouble(), c.isDouble) << c.text;
        EXPECT_DOUBLE_EQ(v.toDouble(), c.asDouble) << c.text;
        EXPECT_EQ(v.toNumber(), c.asNumber) << c.text;
    }
    // Unset differs from the empty text in the table: both have the text "", but only the empty
    // text that was set counts as an int.
    wzstring never;
    EXPECT_FALSE(never.isSet());
    EXPECT_FALSE(never.isNumber());  // a value never set is neither
    EXPECT_FALSE(never.isDouble());
    EXPECT_EQ(never.toDouble(), 0);
    EXPECT_EQ(never.text(), "");
}

// A whole value within the int32 range becomes an int; 3000000000 exceeds 2147483647, so it stays
// a double and prints with ".0". 1e-25 prints as "0.0" but is not whole and stays a double, while
// -0.0 becomes the int 0 and loses its sign.
TEST(ExpressionValue, NumberResultsAndTheirTexts) {
    struct Case {
        double value;
        const char* text;
        bool isNumber;
    };
    const Case cases[] = {
        {0, "0", true},        {1, "1", true},        {-1, "-1", true},        {-0.0, "0", true},
        {2.5, "2.5", false},   {0.1, "0.10000000000000000555", false},         {4, "4", true},
        {3000000000.0, "3000000000.0", false},        {-2147483648.0, "-2147483648", true},
        {1e-25, "0.0", false},
    };
    for (const Case& c : cases) {
        wzstring v;
        v.setDouble(c.value);
        EXPECT_EQ(v.text(), c.text) << c.value;
        EXPECT_EQ(v.isNumber(), c.isNumber) << c.value;
        EXPECT_EQ(v.isDouble(), !c.isNumber) << c.value;
    }
    wzstring nan;
    nan.setDouble(std::nan(""));
    EXPECT_TRUE(nan.isDouble());  // an evaluator result keeps its double tag
    wzstring copied;
    copied.assignText(nan);
    EXPECT_FALSE(copied.isDouble());  // as a variable's text "nan" is plain text
    EXPECT_EQ(copied.toDouble(), 0);
}

// The numbers kept beside a printed double must be exactly what reading its text gives.
TEST(ExpressionValue, KeptNumbersMatchTheTextReadBack) {
    // The fixed values crowd the int32 limits and 2^32, then add magnitudes beyond any 64-bit
    // integer, the infinities, NaN and the smallest positive double, where a shortcut past the
    // text would most easily differ from reading it.
    std::vector<double> values = {0.1, 1.0 / 3, 2e-4, 1e-3, 9.99e-4, 123456.789, 2147483647.5, 2147483648.5,
                                  -2147483648.5, -2147483649.0, 4294967295.5, 4294967296.5, 1e20, -1e20, 1e300,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::nan(""), 5e-324, -0.5};
    // The fixed seed repeats the same sequence on each run, so a failing value can be reproduced.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 3000; ++i) values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    for (double value : values) {
        for (bool asVariable : {false, true}) {
            wzstring kept;
            if (asVariable)
                kept.setDoubleText(value);
            else
                kept.setDouble(value);
            wzstring read;
            read.setValue(kept.text());
            EXPECT_EQ(kept.toDouble(), read.toDouble()) << kept.text();
            EXPECT_EQ(kept.toNumber(), read.toNumber()) << kept.text();
            EXPECT_EQ(kept.scanDoubleValue(), read.scanDoubleValue()) << kept.text();
            EXPECT_EQ(kept.beginsLikeNumber(), read.beginsLikeNumber()) << kept.text();
            // Kinds are compared for setDoubleText alone. setDouble keeps its double tag for NaN,
            // whose text reads back as plain text, so the flags would differ there.
            if (asVariable) {
                EXPECT_EQ(kept.isNumber(), read.isNumber()) << kept.text();
                EXPECT_EQ(kept.isDouble(), read.isDouble()) << kept.text();
            }
        }
    }
}

// The fraction is cut toward zero first, then the low 32 bits are taken: 2^31 has just the sign
// bit set and gives INT32_MIN. NaN gives 0, and 1e300 gives -1, not the 0 that a true remainder
// modulo 2^32 would be.
TEST(ExpressionValue, WrapToInt32) {
    EXPECT_EQ(wrapToInt32(2.9), 2);
    EXPECT_EQ(wrapToInt32(-2.9), -2);
    EXPECT_EQ(wrapToInt32(4294967295.0), -1);
    EXPECT_EQ(wrapToInt32(2147483648.0), INT32_MIN);
    EXPECT_EQ(wrapToInt32(std::nan("")), 0);
    EXPECT_EQ(wrapToInt32(1e300), -1);
}

// Unlike strtod, which accepts "nan", "infinity" and hexadecimal, the scan stops at the first
// character outside a decimal number, so "0x10" yields its leading 0. An exponent without digits
// is left out: "1e" reads as 1.
TEST(NumberText, ScanDoubleReadsOnlyDecimalNumbers) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {{"nan", 0},  {"nano", 0},   {"-inf", 0}, {"infinity", 0}, {"0x10", 0},
                          {"-0x1", 0}, {" 12.5", 12.5}, {".5", 0.5}, {"-.5e1", -5},  {"1e", 1}};
    for (const Case& c : cases) EXPECT_EQ(scanDouble(c.text), c.value) << c.text;
}

}  // namespace
