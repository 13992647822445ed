/*
 * Checks two strict parsers that accept a text only as a whole: one for whole numbers within
 * limits given by the caller, one for finite doubles. Both return whether they succeeded and write
 * their output only then. The tables use nullopt for a refused text, and the preset output lets
 * one comparison cover both outcomes.
 */
#include "core/NumberText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

// A value outside the limits is refused, not cut to size: 0x100000005 is 2^32 + 5 and must not be
// read as 5. A sign goes with decimal digits only, so "-0x5" fails, and a form refuses the other
// notation even when the number would fit, as "0x10" does for Decimal between 0 and 100.
TEST(NumberText, WholeNumberReadsDecimalOrHexadecimalWithinTheCallersRange) {
    struct Case {
        const char* text;
        NumberForm form;
        // Both limits are inclusive: -5 passes with a minimum of -5, and 0XfF with a maximum of
        // 255.
        int64_t minimum, maximum;
        std::optional<int64_t> expected;
    } cases[] = {
        {"012", NumberForm::DecimalOrHexadecimal, INT32_MIN, UINT32_MAX, 12},  // never octal
        {"0x100", NumberForm::DecimalOrHexadecimal, INT32_MIN, UINT32_MAX, 256},
        {"0XfF", NumberForm::DecimalOrHexadecimal, 0, 255, 255},
        {"-5", NumberForm::DecimalOrHexadecimal, -5, 5, -5},
        {"+5", NumberForm::Decimal, -5, 5, 5},
        {"0xffffffff", NumberForm::DecimalOrHexadecimal, INT32_MIN, UINT32_MAX, 4294967295LL},
        {"0x100000005", NumberForm::DecimalOrHexadecimal, INT32_MIN, UINT32_MAX, std::nullopt},
        {"4294967297", NumberForm::DecimalOrHexadecimal, INT32_MIN, UINT32_MAX, std::nullopt},
        {"-4294967295", NumberForm::DecimalOrHexadecimal, INT32_MIN, UINT32_MAX, std::nullopt},
        {"-2147483648", NumberForm::DecimalOrHexadecimal, INT32_MIN, INT32_MAX, INT32_MIN},
        {"2147483648", NumberForm::DecimalOrHexadecimal, INT32_MIN, INT32_MAX, std::nullopt},
        {"70000", NumberForm::Decimal, -32768, 32767, std::nullopt},
        {"0x10", NumberForm::Decimal, 0, 100, std::nullopt},
        {"10", NumberForm::Hexadecimal, 0, 100, std::nullopt},
        {"-0x5", NumberForm::DecimalOrHexadecimal, -10, 10, std::nullopt},
        {"0x5", NumberForm::DecimalOrHexadecimal, 6, 10, std::nullopt},
        {"0x31x", NumberForm::DecimalOrHexadecimal, 0, UINT32_MAX, std::nullopt},
        {"12abc", NumberForm::DecimalOrHexadecimal, 0, UINT32_MAX, std::nullopt},
        {" 12", NumberForm::DecimalOrHexadecimal, 0, UINT32_MAX, std::nullopt},
        {"12 ", NumberForm::DecimalOrHexadecimal, 0, UINT32_MAX, std::nullopt},
        {"", NumberForm::DecimalOrHexadecimal, 0, UINT32_MAX, std::nullopt},
        {"-", NumberForm::DecimalOrHexadecimal, -5, 5, std::nullopt},
        {"0x", NumberForm::DecimalOrHexadecimal, 0, 5, std::nullopt},
    };
    for (const auto& c : cases) {
        int64_t value = 77;
        const bool read = parseWholeNumber(c.text, c.form, c.minimum, c.maximum, value);
        EXPECT_EQ(read, c.expected.has_value()) << c.text;
        EXPECT_EQ(value, c.expected.value_or(77)) << c.text;
    }
}

// Refuses forms that strtod would read, such as a leading blank, "nan", "inf" and hexadecimal. A
// comma serves as decimal sign just like the point, and "1e999" fails because it is too large for
// a double.
TEST(NumberText, WholeDoubleIsTheWholeTextAndFinite) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"1.5", 1.5}, {"1,5", 1.5}, {"-2", -2.0}, {"1e3", 1000.0}, {"+0.25", 0.25},
        {"1.5x", std::nullopt}, {" 1", std::nullopt}, {"", std::nullopt}, {"1e999", std::nullopt},
        {"nan", std::nullopt}, {"inf", std::nullopt}, {"0x10", std::nullopt}, {"1e", std::nullopt},
    };
    for (const auto& c : cases) {
        double value = 7.0;
        EXPECT_EQ(parseWholeDouble(c.text, value), c.expected.has_value()) << c.text;
        EXPECT_EQ(value, c.expected.value_or(7.0)) << c.text;
    }
}
