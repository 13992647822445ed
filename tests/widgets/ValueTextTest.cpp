// Values through format texts of the settings, which may be wrong in any way.

#include "widgets/ValueText.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueTextTest, FormatsChooseTheValueTheirConversionTakes) {
    struct Case {
        const char* format;
        int32_t signedValue;
        uint32_t unsignedValue;
        const char* text;
        const char* expected;
    } cases[] = {
        {"0x%04X", -1, 65535, "", "0xFFFF"},
        {"", 5, 5, "as is", "as is"},
        {"Speed ", -12, 0, "", "Speed -12"},
        {"%ld rpm", -12, 0, "", "-12 rpm"},
        {"%lu", -1, 4294967295u, "", "4294967295"},
        {"State: %s", 3, 3, "Run", "State: Run"},
        {"%d and %d", 7, 7, "", "%d and %d7"},     // two conversions: format and value
        {"%s = %d", 7, 7, "x", "%s = %d7"},        // mixed kinds
        {"%n", 7, 7, "", "%n7"},                   // unknown conversion: no numeric one
        {"100%% %d", 9, 9, "", "100% 9"},
        {"%.1f V", 12, 12, "", "12.0 V"},
        {"%d %n", 5, 5, "", "5 %n"},               // a stray conversion prints as text
        {"%x%", 255, 255, "", "ff%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatValueText(c.format, c.signedValue, c.unsignedValue, c.text), c.expected) << c.format;
    }
}

}  // namespace
