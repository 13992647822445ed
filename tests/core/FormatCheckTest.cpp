/*
 * Checks the guard that keeps a replaceable printf format in step with the arguments passed for
 * it. formatConversions lists the conversion letters of a format or refuses it,
 * formatHasConversions matches a format against expected letters by kind of argument, and
 * checkedFormat picks between a format and its built-in counterpart.
 */
#include "core/FormatCheck.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// nullopt means refused, whereas an empty string is an acceptable format that takes no arguments.
// "%%" adds no letter, so the long format's 17 groups give 16 letters. "%lf" is accepted as "f"
// because printf ignores the l there, while "%Lf" would read a long double.
TEST(FormatCheckTest, ListsTheConversionsOfAcceptableFormats) {
    struct {
        const char* format;
        std::optional<std::string> letters;
    } const cases[] = {
        {"", ""},
        {"no conversions, 100%%", ""},
        {"%d (0x%x) -> %d (0x%x)", "dxdx"},
        {"%-5d|%+d|% d|%#x|%05X|%.3f|%8.2e|%lf|%s|%p|%c|%%|%o|%u|%i|%G|%a", "dddxXfefspcouiGa"},
        {"%", std::nullopt},        // a lone "%" at the end
        {"%5", std::nullopt},       // unfinished
        {"%n", std::nullopt},       // writes through an argument
        {"%ld", std::nullopt},      // a 64-bit argument where 32 bits are passed
        {"%lld", std::nullopt},
        {"%hd", std::nullopt},
        {"%Lf", std::nullopt},
        {"%zu", std::nullopt},
        {"%*d", std::nullopt},      // takes an extra argument
        {"%.*f", std::nullopt},
        {"%1$d", std::nullopt},     // positional
        {"%q", std::nullopt},
        {"%S", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formatConversions(c.format), c.letters);
    }
}

// Integer conversions and c all read an int-sized argument and e, f and g a double, so letters may
// be swapped within such a group. "%s" for a number would make printf follow a pointer nobody
// passed. Counts must be equal too, even though printf itself would ignore surplus arguments.
TEST(FormatCheckTest, MatchesConversionsByTheKindOfArgument) {
    struct {
        const char* format;
        const char* conversions;
        bool matches;
    } const cases[] = {
        {"%d (0x%x)", "dx", true},
        {"%i (0x%X)", "dx", true},  // integers stand for each other
        {"%u %o %c", "ddd", true},
        {"%.2f %e", "fg", true},
        {"%s: %d", "sd", true},
        {"%p", "p", true},
        {"plain", "", true},
        {"%d (0x%x)", "dxd", false},  // too few
        {"%d %d %d", "dd", false},    // too many
        {"%s", "d", false},           // a text where a number is passed
        {"%d", "s", false},
        {"%f", "d", false},
        {"%d", "f", false},
        {"%p", "d", false},
        {"%n", "d", false},
        {"%d", "n", false},  // an unknown expected letter never matches
        {"%ld", "d", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " / " + c.conversions);
        EXPECT_EQ(formatHasConversions(c.format, c.conversions), c.matches);
    }
}

// Addresses are compared because the result refers to one of the two arguments, which must
// therefore outlive its use. The good format passes although its width and letter case differ from
// the built-in one.
TEST(FormatCheckTest, FallsBackToTheBuiltInFormat) {
    const std::string builtIn = "Value %d (0x%x)";
    const std::string good = "Wert %d (0x%04X)";
    const std::string bad = "Wert %s";
    const std::string shorter = "Wert %d";
    EXPECT_EQ(&checkedFormat(good, builtIn), &good);
    EXPECT_EQ(&checkedFormat(bad, builtIn), &builtIn);
    EXPECT_EQ(&checkedFormat(shorter, builtIn), &builtIn);
    EXPECT_EQ(&checkedFormat("", builtIn), &builtIn);
}

}  // namespace
