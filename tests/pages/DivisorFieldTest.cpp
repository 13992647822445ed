// The 0x72 field (and the Position page's divisor fields) take their divisor from the text
// register 0x7C shows.
#include "widgets/RegisterValueFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(DivisorField, DivisorFromText) {
    struct Case {
        const char* divisorText;
        int32_t value;
        const char* shown;
    } cases[] = {
        {"4096", 8192, "2.000"}, {"4096", 1000, "0.244"}, {"1000", -2500, "-2.500"},
        {"0", 1234, "1234"},      // 0x7C = 0: a plain whole number
        {"", 1234, "1234"},       // no number: a plain whole number
        {"0.5", 3, "6.000"},
    };
    for (const auto& c : cases) {
        RegisterValueFormat format(nullptr, Regid(0x72), "0", "", "1", kKindDecimal);
        format.setFloatDivisorText(c.divisorText, 3);
        EXPECT_EQ(format.format(c.value, uint32_t(c.value), nullptr), c.shown) << "'" << c.divisorText << "'";
    }
}

TEST(DivisorField, LaterTextReplacesTheDivisor) {
    RegisterValueFormat format(nullptr, Regid(0x72), "0", "", "1", kKindDecimal);
    format.setFloatDivisorText("4096", 3);
    EXPECT_EQ(format.format(4096, 4096, nullptr), "1.000");
    format.setFloatDivisorText("0", 3);  // a later write of 0 leaves no divisor behind
    EXPECT_EQ(format.format(4096, 4096, nullptr), "4096");
    EXPECT_EQ(format.decimals(), 0);
    EXPECT_EQ(format.percent100(), 0);
    format.setFloatDivisorText("2", 3);
    EXPECT_EQ(format.format(4096, 4096, nullptr), "2048.000");
    format.setFloatDivisorText("", 3);
    EXPECT_EQ(format.format(4096, 4096, nullptr), "4096");
}

}  // namespace
