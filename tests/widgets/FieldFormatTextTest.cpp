/*
 * Drives FieldFormatText with tables of cases through its three steps. read turns a text into a
 * format, or returns nothing and logs one warning that names the place, the text and the reason.
 * An accepted format then prints up to six numbers, or scans a text back into numbers. Scanning
 * ends at the first mismatch and keeps what it had read until then.
 */
#include "widgets/FieldFormatText.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FieldFormatText, RefusesEverythingButSixIntegerConversions) {
    LogCapture log;
    struct Case {
        const char* text;
        const char* reason;  // empty: accepted
    } cases[] = {
        {"%d / %u", ""},
        {"%04x-%X %o %i %+5d 100%%", ""},
        {"%d%d%d%d%d%d", ""},
        {"no numbers", ""},
        {"%d%d%d%d%d%d%d", "more than six conversions"},
        {"%d %n", "\"%n\" is not allowed"},
        {"%s", "\"%s\" is not allowed"},
        {"%*d", "\"*\" is not allowed"},
        {"%.*d", "\"*\" is not allowed"},
        {"%ld", "only integer conversions are allowed"},
        {"%f", "only integer conversions are allowed"},
        {"%c", "only integer conversions are allowed"},
        {"%1$d", "only integer conversions are allowed"},
        {"%p", "only integer conversions are allowed"},
        {"50%", "a \"%\" without conversion"},
    };
    for (const Case& c : cases) {
        std::optional<FieldFormatText> format = FieldFormatText::read(c.text, "page.txt:3");
        EXPECT_EQ(format.has_value(), c.reason[0] == 0) << c.text;
        // Taken on every pass, for accepted texts too, so that a warning from one case cannot show
        // up in the next.
        const std::string line = log.take();
        if (c.reason[0] == 0) {
            EXPECT_EQ(line, "") << c.text;
        } else {
            EXPECT_EQ(line, std::string("WARN  refused field format (page.txt:3) ") + c.text + ": " + c.reason + "\n");
        }
    }
}

TEST(FieldFormatText, PrintsEachConversionWithItsOwnNumber) {
    // The same six numbers, signed here and as raw bits below: -1 is 0xffffffff, -2 is 0xfffffffe.
    // %d and %i print from values, the unsigned conversions from raws, and both use the
    // conversion's own position: "%u|%04x|%d" takes raws[0], raws[1] and values[2].
    const FieldFormatText::Values values{-1, 255, -2, 8, 9, 10};
    const FieldFormatText::Raws raws{0xffffffffu, 255, 0xfffffffeu, 8, 9, 10};
    struct Case {
        const char* format;
        const char* text;
    } cases[] = {
        {"%d / %u", "-1 / 255"},
        {"%u|%04x|%d", "4294967295|00ff|-2"},
        {"%X %o %i 100%%", "FFFFFFFF 377 -2 100%"},
        {"[%5d][%-4d]", "[   -1][255 ]"},
        {"%d%d%d%d%d%d", "-1255-28910"},
    };
    for (const Case& c : cases) {
        std::optional<FieldFormatText> format = FieldFormatText::read(c.format);
        ASSERT_TRUE(format) << c.format;
        EXPECT_EQ(format->print(values, raws), c.text) << c.format;
    }
}

TEST(FieldFormatText, ScansNumbersBackWithinThirtyTwoBits) {
    struct Case {
        const char* format;
        const char* text;
        // Results are int32_t, so 4294967295 comes back as -1. %i goes by the prefix: 0x10 gives
        // 16, 010 gives 8.
        std::vector<int32_t> numbers;
    } cases[] = {
        {"%d / %u", "-1 / 4294967295", {-1, -1}},
        {"%d / %u", "  5   /7", {5, 7}},
        {"%x-%x", "0xff-10", {255, 16}},
        {"%o %i %i", "17 0x10 010", {15, 16, 8}},
        {"%d / %d", "5 | 6", {5}},           // the literal does not match: stops there
        {"%d / %d", "5 / 4294967296", {5}},  // beyond 32 bits: not taken
        {"%d", "-2147483649", {}},
        {"%d", "-2147483648", {INT32_MIN}},
        {"%2d%d", "1234", {12, 34}},        // a width limits what one conversion reads
        {"%d", "abc", {}},
        {"100%% %d", "100% 3", {3}},
    };
    for (const Case& c : cases) {
        std::optional<FieldFormatText> format = FieldFormatText::read(c.format);
        ASSERT_TRUE(format) << c.format;
        EXPECT_EQ(format->scan(c.text), c.numbers) << c.format << " <- " << c.text;
    }
}

}  // namespace
