/*
 * Checks the printf-like formats of scripts in both directions: formatScriptText puts one number
 * or text into a format and fills in placeholders, scanScriptText reads one value back, and
 * findFormatConversion locates the conversion in a format. Most tests run a table of cases through
 * one loop and name the failing row. The fixture's services object is never passed to the
 * formatter, yet supplies its clock and translations, so a test sets these before the call.
 */
#include "scripting/ScriptTextFormat.h"

#include "tests/support/TestStateMachineExtern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One row for the formatter; number feeds the numeric conversions and text feeds %s.
struct FormatCase {
    const char* format;
    double number;
    const char* text;  // the value's text (%s); null: no value given
    const char* expected;
};

std::string format(const FormatCase& c) {
    // Formats with a value given and translation off. A null text becomes "" because a std::string
    // must not be built from a null pointer.
    return formatScriptText(c.format, c.number, true, c.text ? c.text : "", nullptr, false);
}

class ScriptTextFormat : public ::testing::Test {
protected:
    TestStateMachineExtern services;
};

TEST_F(ScriptTextFormat, FormatsOneValue) {
    // Converting NaN to an integer is undefined in C++, so the formatter has to handle it itself;
    // the last rows pin the result to 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The quote placeholders wrap the finished text, padding included. The CSV one leaves a %d
    // number bare but quotes %s and %5.2f results, and gives way when %sQuote% is there too. A
    // format without a conversion gets the value appended ("Value=" gives "Value=5"), while one
    // that breaks off inside a conversion, such as "50%", is replaced by the value. Fractions are
    // cut towards zero, so -3.9 prints as -3.
    const FormatCase cases[] = {
        {"%sQuote%%5.1f", 3.14159, nullptr, "'  3.1'"},
        {"%dQuote%%d", 5, nullptr, "\"5\""},
        {"%dQuoteCSV%%d", 42, nullptr, "42"},
        {"%dQuoteCSV%%s", 0, "abc", "\"abc\""},
        {"%dQuoteCSV%%5.2f", 1.5, nullptr, "\" 1.50\""},
        {"%sQuote%%dQuoteCSV%%d", -7, nullptr, "'-7'"},
        {"%d items", 3.9, nullptr, "3 items"},
        {"%d items", -3.9, nullptr, "-3 items"},
        {"Value=", 5, nullptr, "Value=5"},
        {"50%", 7, nullptr, "7"},
        {"", 7, nullptr, "7"},
        {"%5", 7, nullptr, "7"},
        {"%5.2f%%", 1.5, nullptr, " 1.50%"},
        {"100%% of %d", 3, nullptr, "100% of 3"},
        {"%08.3f", 3.14159, nullptr, "0003.142"},
        {"[%-5d]", 42, nullptr, "[42   ]"},
        {"%X", 255, nullptr, "FF"},
        {"%x", -1, nullptr, "ffffffff"},
        {"%u", 5e9, nullptr, "4294967295"},
        {"%g", 0.5, nullptr, "0.5"},
        {"%c", 65.7, nullptr, "A"},
        {"%.2s|", 0, "abcdef", "ab|"},
        {"%s", 0, "%n %d", "%n %d"},  // a value's text is never a format
        {"&lt;%d&gt;", 5, nullptr, "<5>"},
        {"%regid%", 27, nullptr, "0x1b"},
        {"%regid% %d", 27, nullptr, "0x1b %d"},  // the value was used
        {"%regid.name%", 27, nullptr, "Text reg 0x1b"},
        // Numbers beyond the 32-bit range saturate; NaN prints as 0.
        {"%d", 1e20, nullptr, "2147483647"},
        {"%d", -1e20, nullptr, "-2147483648"},
        {"%d", nan, nullptr, "0"},
        {"n=", nan, nullptr, "n=0"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(format(c), c.expected) << c.format;
}

TEST_F(ScriptTextFormat, RefusesEverythingOutsideTheGrammar) {
    // Several of these are valid for printf but not here: %ld expects an argument of another size,
    // %n writes to memory and * takes a further argument. Width and precision may have two digits
    // at most. A second % is reported as such before its own grammar is looked at, as "%d %ld"
    // shows. The message quotes the format as it was given, so "&#37;d" stays undecoded in it.
    const FormatCase cases[] = {
        {"%ld", 1, nullptr, "bad format! (%ld)"},
        {"%+d", 1, nullptr, "bad format! (%+d)"},
        {"%i", 1, nullptr, "bad format! (%i)"},
        {"%e", 1, nullptr, "bad format! (%e)"},
        {"%n", 1, nullptr, "bad format! (%n)"},
        {"%*d", 1, nullptr, "bad format! (%*d)"},
        {"%1$d", 1, nullptr, "bad format! (%1$d)"},
        {"%123d", 1, nullptr, "bad format! (%123d)"},
        {"%5.123f", 1, nullptr, "bad format! (%5.123f)"},
        {"%5.1.2f", 1, nullptr, "bad format! (%5.1.2f)"},
        {"%--5d", 1, nullptr, "bad format! (%--5d)"},
        {"50% done", 1, nullptr, "bad format! (50% done)"},
        {"%d %d", 1, nullptr, "bad format! second % (%d %d)"},
        {"%d %ld", 1, nullptr, "bad format! second % (%d %ld)"},
        {"&#37;d %d", 1, nullptr, "bad format! second % (&#37;d %d)"},  // decoded before the check
    };
    for (const FormatCase& c : cases) EXPECT_EQ(format(c), c.expected) << c.format;
}

// The locale prefix is checked like the conversion: only a locale name goes on to the
// formatter. The first input is the one fuzzing found (its name holds a NUL byte and "%n").
TEST_F(ScriptTextFormat, ALocalePrefixPassesOnlyALocaleName) {
    static constexpr char kFound[] = "!LOCALE=%nc\v\0s!%.c31*v";
    // The length is passed because the text holds a NUL byte, at which a plain C string would end;
    // the 1 taken off is the closing NUL of the literal.
    const std::string found(kFound, sizeof kFound - 1);
    // The refusal must not depend on the value.
    for (double number : {0.0, 65.0, -1.5})
        EXPECT_EQ(formatScriptText(found, number, true, "abc", nullptr, false), "bad format! (" + found + ")");
    // A % or a blank in the name refuses the whole format. A well-formed but unknown name, or an
    // empty one, is dropped and the rest is formatted as usual.
    const FormatCase cases[] = {
        {"!LOCALE=%n!%d", 1, nullptr, "bad format! (!LOCALE=%n!%d)"},
        {"!LOCALE=de DE!%d", 1, nullptr, "bad format! (!LOCALE=de DE!%d)"},
        {"!LOCALE=C!%5.2f V", 1.5, nullptr, " 1.50 V"},
        {"!LOCALE=xx_nowhere.UTF-8@x!%d", 7, nullptr, "7"},  // unknown: the current conventions
        {"!LOCALE=!%d", 7, nullptr, "7"},
        {"!LOCALE=C %d", 7, nullptr, "!LOCALE=C 7"},  // no closing "!": no prefix
    };
    for (const FormatCase& c : cases) EXPECT_EQ(format(c), c.expected) << c.format;
}

// A NUL byte never enters a text, whether a conversion or an entity makes it.
TEST_F(ScriptTextFormat, ANulCharacterIsDropped) {
    // %c keeps only the low byte, so 256 becomes 0 and is dropped just like 0. With "%3c" the two
    // padding blanks stay and only the NUL itself goes.
    const FormatCase cases[] = {
        {"%c", 0, nullptr, ""},
        {"a%cb", 256, nullptr, "ab"},
        {"%3c|", 0, nullptr, "  |"},
        {"a&#0;b %d", 5, nullptr, "ab 5"},
        {"%c", 65, nullptr, "A"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(format(c), std::string(c.expected)) << c.format;
    EXPECT_EQ(formatScriptText("x&#0;y", 0, false, "", nullptr, false), "xy");
}

TEST_F(ScriptTextFormat, WithoutAValueOnlyPlaceholdersAreReplaced) {
    std::tm moment{};
    // std::tm counts years from 1900 and months from 0, so this is January 2024.
    moment.tm_year = 2024 - 1900;
    moment.tm_mon = 0;
    moment.tm_mday = 31;
    moment.tm_hour = 12;
    moment.tm_min = 0;
    moment.tm_sec = 5;
    // Lets mktime find out whether daylight saving applies, instead of shifting the hour by a
    // wrong guess.
    moment.tm_isdst = -1;
    services.clock = std::mktime(&moment);
    // %time_% puts underscores between the parts, which suits file names; %time% puts colons.
    EXPECT_EQ(formatScriptText("log_%date%_%time_%.csv", 0, false, "", nullptr, false), "log_2024-01-31_12_00_05.csv");
    EXPECT_EQ(formatScriptText("%time% %time%", 0, false, "", nullptr, false), "12:00:05 12:00:05");
    // Without a value, conversions, "%%" and the quote placeholders stay exactly as written.
    EXPECT_EQ(formatScriptText("abc %d 100%%", 0, false, "", nullptr, false), "abc %d 100%%");
    EXPECT_EQ(formatScriptText("x%sQuote%", 0, false, "", nullptr, false), "x%sQuote%");
}

TEST_F(ScriptTextFormat, TranslatesResultsThatDoNotStartWithADigit) {
    // The lookup uses the finished text "Ready 3", not the format "Ready %d".
    services.translated = {"Ready 3", "Bereit 3"};
    EXPECT_EQ(formatScriptText("Ready %d", 3, true, "", nullptr, true), "Bereit 3");
    EXPECT_EQ(formatScriptText("Ready %d", 3, true, "", nullptr, false), "Ready 3");
    // A translation for "3" exists here, so an unchanged result shows that the leading digit
    // prevented the lookup.
    services.translated = {"3", "drei"};
    EXPECT_EQ(formatScriptText("%d", 3, true, "", nullptr, true), "3");
}

struct ScanCase {
    const char* input;
    const char* format;
    int32_t type;  // ExpressionResult kind, -1: nothing read
    double number;
    const char* text;
};

TEST_F(ScriptTextFormat, ScansOneValue) {
    // Text before the conversion must match the input, and whatever follows the value is ignored:
    // "U=230V" gives 230. %d also reads 0x1F as 31 and true as 1, and it clamps at the 32-bit
    // limits instead of failing. A comma serves as decimal point, too. A format that is refused or
    // has no conversion reads nothing.
    const ScanCase cases[] = {
        {"U=230V", "U=%d", ExpressionResult::kInt, 230, nullptr},
        {"U=230V", "x=%d", -1, 0, nullptr},
        {"U=", "U=%d", -1, 0, nullptr},
        {"a=0x1F", "a=%d", ExpressionResult::kInt, 31, nullptr},
        {"flag true", "flag %d", ExpressionResult::kInt, 1, nullptr},
        {"n= -12 rest", "n=%d trailing text ignored", ExpressionResult::kInt, -12, nullptr},
        {"n=99999999999", "n=%d", ExpressionResult::kInt, 2147483647, nullptr},
        {"n=-99999999999", "n=%d", ExpressionResult::kInt, -2147483648.0, nullptr},
        {"h=ff", "h=%x", ExpressionResult::kInt, 255, nullptr},
        {"h=0x10", "h=%X", ExpressionResult::kInt, 16, nullptr},
        {"h=zz", "h=%x", -1, 0, nullptr},
        {"u=-1", "u=%u", ExpressionResult::kInt, -1, nullptr},
        {"v=1.5e3", "v=%f", ExpressionResult::kDouble, 1500, nullptr},
        {"v=2,5", "v=%g", ExpressionResult::kDouble, 2.5, nullptr},
        {"name: 'a b'", "name: %s", ExpressionResult::kText, 3, "a b"},
        {"A", "%c", ExpressionResult::kInt, 65, nullptr},
        {"", "%c", -1, 0, nullptr},
        {"x=1", "x=%ld", -1, 0, nullptr},
        {"x=1", "x=", -1, 0, nullptr},
    };
    for (const ScanCase& c : cases) {
        ExpressionResult out;
        // No row expects -99, so a failed scan that still wrote a result would show.
        out.setNumber(-99, true);
        bool read = scanScriptText(c.input, c.format, out);
        EXPECT_EQ(read, c.type >= 0) << c.input << " / " << c.format;
        if (c.type < 0) {
            EXPECT_EQ(out.intValue, -99) << "a failed scan leaves the value";
            // For failed scans the number in the row has no meaning and is not compared.
            continue;
        }
        EXPECT_EQ(out.type, c.type) << c.input;
        EXPECT_EQ(out.number(), c.number) << c.input;
        if (c.text) {
            EXPECT_EQ(out.text(), c.text);
        }
    }
}

// "%u" and "%x" read a signed number as scanf does: a minus gives the 32-bit pattern of the
// negated number.
TEST_F(ScriptTextFormat, UnsignedAndHexScansTakeASign) {
    // The result is stored as a signed int32_t: -2 has the pattern 0xFFFFFFFE and -0x10 the
    // pattern 0xFFFFFFF0, which read back as -2 and -16. A sign without digits reads nothing.
    const ScanCase cases[] = {
        {"u=+5", "u=%u", ExpressionResult::kInt, 5, nullptr},
        {"u= -2", "u=%u", ExpressionResult::kInt, -2, nullptr},
        {"h=-1", "h=%x", ExpressionResult::kInt, -1, nullptr},
        {"h=+1f", "h=%X", ExpressionResult::kInt, 31, nullptr},
        {"h=-0x10", "h=%x", ExpressionResult::kInt, -16, nullptr},
        {"h=+", "h=%x", -1, 0, nullptr},
    };
    for (const ScanCase& c : cases) {
        ExpressionResult out;
        out.setNumber(-99, true);
        EXPECT_EQ(scanScriptText(c.input, c.format, out), c.type >= 0) << c.input;
        if (c.type >= 0) {
            EXPECT_EQ(out.type, c.type) << c.input;
        }
        EXPECT_EQ(out.number(), c.type >= 0 ? c.number : -99) << c.input;
    }
}

TEST_F(ScriptTextFormat, ScanningWhatWasFormattedGivesTheValueBack) {
    struct RoundTrip {
        const char* format;
        double number;
        const char* text;
    };
    // Ten digits overflow the width of "%5d", so the scan must not stop after five characters as
    // scanf would. "S=%s end" needs %s to stop at the blank. The fractions 2.5 and 0.125 are exact
    // in binary and survive their formats without rounding.
    const RoundTrip cases[] = {
        {"T=%d;", -17, nullptr},      {"T=%5d", 2147483647, nullptr}, {"H=%x", 0xbeef, nullptr},
        {"F=%.3f", 2.5, nullptr},     {"G=%g", 0.125, nullptr},       {"S=%s end", 0, "word"},
        {"C=%c", 65, nullptr},        {"%d", -2147483648.0, nullptr},
    };
    for (const RoundTrip& c : cases) {
        std::string text = formatScriptText(c.format, c.number, true, c.text ? c.text : "", nullptr, false);
        ExpressionResult out;
        ASSERT_TRUE(scanScriptText(text, c.format, out)) << c.format << " -> " << text;
        if (c.text)
            EXPECT_EQ(out.text(), c.text);
        else
            EXPECT_EQ(out.number(), c.number) << c.format << " -> " << text;
    }
}

TEST_F(ScriptTextFormat, FindsTheFirstConversion) {
    // The search begins at position and moves it, hence the reset before each call. On success
    // start is the index of the % and position that of the conversion letter: 7 and 13 here, with
    // the "%%" at index 2 skipped.
    size_t position = 0, start = 99;
    EXPECT_EQ(findFormatConversion("a %% b %-05.2f c", position, start), 'f');
    EXPECT_EQ(start, 7u);
    EXPECT_EQ(position, 13u);
    position = 0;
    EXPECT_EQ(findFormatConversion("abc", position, start), 0);
    position = 0;
    // '!' marks a conversion outside the grammar; 0 means that none was found or that the format
    // ended inside one.
    EXPECT_EQ(findFormatConversion("x %q", position, start), '!');
    position = 0;
    EXPECT_EQ(findFormatConversion("x %5.", position, start), 0);  // ends inside the conversion
    position = 0;
    EXPECT_EQ(findFormatConversion("", position, start), 0);
}

}  // namespace
