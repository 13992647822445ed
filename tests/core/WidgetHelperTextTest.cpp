/*
 * Pins down the results of small helpers that split, join, trim and parse text, format numbers,
 * turn wheel rotation into steps and list folders. The larger tests run a table of rows through
 * one helper and print the input on failure, so a new rule usually needs just one more row. Where
 * a helper writes through a reference, the variable is preset to a value no row expects, which
 * shows what a refused call does to it. One test swaps the shared message function for a recorder
 * and puts the old one back, and the folder tests use real files in a temporary directory.
 */
#include "core/MessageFunction.h"
#include "core/WidgetHelperText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using Items = std::vector<std::string>;

// One call of splitString with its answer. The fields follow the order of the arguments, except
// that the expected items come before maxItems, so that rows without a limit can leave it out.
struct SplitCase {
    const char* text;
    // May be longer than one character. When it is empty and atBlanks is false the result is no
    // items, not the whole text as one item: "a,b" gives {}.
    const char* separator;
    // With 0 there is no stop. Otherwise the scan ends at the first such character outside quotes:
    // "a,b|c,d" with '|' gives a and b. A ' ' also stops at a tab, and it wins over atBlanks, so
    // "a b" gives only a.
    char stop;
    bool atBlanks;
    // When true, a doubled quote inside a quoted part stands for one quote character. When false,
    // the same text comes out without quotes: say hi.
    bool doubledQuotes;
    // A separator at the end adds an empty item, so "a,b," gives three. A run of blanks counts as
    // one separator, so "a  b\tc" gives three as well, none of them empty.
    Items expected;
    size_t maxItems = SIZE_MAX;
};

TEST(WidgetHelperText, SplitStringTable) {
    const SplitCase cases[] = {
        {"a;;b", ";", 0, false, false, {"a", "", "b"}},
        {"\"x;y\";z", ";", 0, false, false, {"x;y", "z"}},
        {"a b", "", ' ', true, false, {"a"}},
        {"a  b\tc", "", 0, true, false, {"a", "b", "c"}},
        {"a,b,", ",", 0, false, false, {"a", "b", ""}},
        {"", ",", 0, false, false, {""}},
        {"a,b", "", 0, false, false, {}},
        {"a::b::c", "::", 0, false, false, {"a", "b", "c"}},
        {"a:b::c:", "::", 0, false, false, {"a:b", "c:"}},  // the separator's first character alone is plain
        {"ab\"c,d\"e,f g", ",", ' ', false, false, {"abc,de", "f"}},
        {"a,b|c,d", ",", '|', false, false, {"a", "b"}},
        {"a,\"b|c\",d", ",", '|', false, false, {"a", "b|c", "d"}},
        {"x,\"say \"\"hi\"\"\",y", ",", 0, false, true, {"x", "say \"hi\"", "y"}},
        {"x,\"say \"\"hi\"\"\",y", ",", 0, false, false, {"x", "say hi", "y"}},
        {"a\tb", "", ' ', false, false, {}},
        {"a\tb", ";", ' ', false, false, {"a"}},
        // The scan ends with the last item asked for, complete.
        {"1,\"2,3\",4,5", ",", 0, false, false, {"1", "2,3"}, 2},
        {"a b c", "", 0, true, false, {"a", "b"}, 2},
        {"a,b", ",", 0, false, false, {"a", "b"}, 4},
        {"a,b", ",", 0, false, false, {}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitString(c.text, c.separator, c.stop, c.atBlanks, c.doubledQuotes, c.maxItems), c.expected) << c.text;
    }
}

TEST(WidgetHelperText, JoinTrimLeft) {
    EXPECT_EQ(joinStrings({"a", "", "b"}, ", "), "a, , b");
    EXPECT_EQ(joinStrings({}, ","), "");
    std::string text = " \t a b \t";
    trimBlanks(text);
    EXPECT_EQ(text, "a b");
    text = " \t ";
    trimBlanks(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(leftOfText("abcdef", 3), "abc");
    EXPECT_EQ(leftOfText("ab", 3), "ab");
    // A negative count gives an empty text, as 0 would.
    EXPECT_EQ(leftOfText("ab", -1), "");
}

TEST(WidgetHelperText, FindByNameNoCaseTakesFirstKeyInOrder) {
    std::map<std::string, int> map{{"Speed", 1}, {"speed", 2}, {"other", 3}};
    ASSERT_NE(findByNameNoCase(map, "SPEED"), nullptr);
    EXPECT_EQ(*findByNameNoCase(map, "SPEED"), 1);  // "Speed" sorts before "speed"
    EXPECT_EQ(findByNameNoCase(map, "missing"), nullptr);
}

TEST(WidgetHelperText, NumberFormats) {
    // Counts from 0 to 10 are usable; -3 and 11 lie outside and fall back to no decimals.
    EXPECT_STREQ(decimalsFormat(-3), "%.0lf");
    EXPECT_STREQ(decimalsFormat(0), "%.0lf");
    EXPECT_STREQ(decimalsFormat(1), "%.1lf");
    EXPECT_STREQ(decimalsFormat(10), "%.10lf");
    EXPECT_STREQ(decimalsFormat(11), "%.0lf");
    // 2.25 is exact in binary and so a real tie, which goes to the even digit: 2.2, not 2.3.
    EXPECT_EQ(formatOneDecimal(2.25), "2.2");
    EXPECT_EQ(formatOneDecimal(-0.06), "-0.1");
}

std::vector<std::string> shownMessages;
int32_t recordMessage(const std::string& message, const std::string& caption, int32_t style) {
    shownMessages.push_back(message + "|" + caption + "|" + std::to_string(style));
    return 4;
}

// Hexadecimal takes the full 32-bit pattern, so 0xFFFFFFFF becomes -1, while decimal ends at the
// int32_t range and 2147483648 is refused. The number must fill the whole text: a blank on either
// side, a trailing letter or a sign after 0x refuses it.
TEST(WidgetHelperText, ParseIntegerText) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"0x1F", true, 31},          {"0X1f", true, 31},    {"42", true, 42},
        {"-42", true, -42},          {"+7", true, 7},       {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN}, {"0xFFFFFFFF", true, -1}, {"0x", false, 0},
        {"0X", false, 0},            {"12a", false, 0},     {"", false, 0},
        {"-", false, 0},             {"2147483648", false, 0}, {"0x100000000", false, 0},
        {"0x-1", false, 0},          {" 5", false, 0},      {"5 ", false, 0},
    };
    for (const auto& c : cases) {
        // No row expects 12345, so finding it afterwards shows that a refused text leaves the
        // output alone.
        int32_t value = 12345;
        EXPECT_EQ(parseIntegerText(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 12345) << c.text;
    }
}

TEST(WidgetHelperText, ParseIntegerTextShowsItsErrorMessageOnlyWhenGiven) {
    shownMessages.clear();
    MessageFunction previous = setMessageFunction(recordMessage);
    int32_t value = 0;
    EXPECT_FALSE(parseIntegerText("12a", value));
    EXPECT_TRUE(shownMessages.empty());
    EXPECT_FALSE(parseIntegerText("12a", value, "not a number"));
    EXPECT_TRUE(parseIntegerText("12", value, "not a number"));
    // Restored before the ASSERT below, because a failing ASSERT returns at once and would leave
    // the recorder installed for later tests.
    setMessageFunction(previous);
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_EQ(shownMessages[0], "not a number|Error|528");
}

// Larger turns are sped up: 3 notches give 5 steps and 4 give 10. INT32_MIN over -1 is 2147483648
// notches, one more than int32_t holds, so a plain 32-bit division would overflow.
TEST(WidgetHelperText, WheelRotationToSteps) {
    struct Case {
        int32_t rotation, delta;
        bool ok;
        int32_t steps;
    } cases[] = {
        {120, 120, true, 1},   {240, 120, true, 2},   {360, 120, true, 5},  {480, 120, true, 10},
        {-120, 120, true, -1}, {-240, 120, true, -2}, {-360, 120, true, -5}, {-480, 120, true, -10},
        // Touchpads send fractions of a notch: one step, in the direction of the scroll.
        {40, 120, true, 1},    {-40, 120, true, -1},  {-119, 120, true, -1},
        {120, 0, false, 0},    {0, 120, false, 0},
        {INT32_MIN, -1, true, INT32_MAX},  // no overflow on the extreme notch count
    };
    for (const auto& c : cases) {
        // Unlike parseIntegerText, a refused call does write its output: the 99 becomes 0.
        int32_t steps = 99;
        EXPECT_EQ(wheelRotationToSteps(c.rotation, c.delta, steps), c.ok) << c.rotation << "/" << c.delta;
        EXPECT_EQ(steps, c.steps) << c.rotation << "/" << c.delta;
    }
}

TEST(WidgetHelperText, ListFilesOfFolderMatchesIgnoringCase) {
    TempDir dir;
    dir.write("Led_Red.BMP", "x");
    dir.write("led_green.bmp", "x");
    dir.write("notes.txt", "x");
    dir.write(".hidden.bmp", "x");
    std::filesystem::create_directory(dir.file("Sub.bmp"));
    std::filesystem::create_directory(dir.file("Images"));

    // A directory is read in no fixed order, so the names are sorted before comparing. The order
    // is by bytes, which puts capitals first.
    auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    // The two flags ask for files and for folders. The name with a leading dot is left out
    // although the pattern fits it.
    EXPECT_EQ(sorted(listFilesOfFolder(dir.path(), "*.bmp", true, false)), (Items{"Led_Red.BMP", "led_green.bmp"}));
    EXPECT_EQ(sorted(listFilesOfFolder(dir.path(), "*.bmp", false, true)), (Items{"Sub.bmp"}));
    EXPECT_EQ(sorted(listFilesOfFolder(dir.path(), "*", true, true)),
              (Items{"Images", "Led_Red.BMP", "Sub.bmp", "led_green.bmp", "notes.txt"}));
    // The folder name itself goes through the path helper: written another case, "\" separators.
    std::string otherCase = dir.path() + "\\IMAGES";
    // A folder that is not found gives an empty list too; only the lookup of a.BMP below shows
    // that the other spelling reached Images.
    EXPECT_TRUE(listFilesOfFolder(otherCase, "*", true, true).empty());
    dir.write("Images/a.BMP", "x");
    EXPECT_EQ(listFilesOfFolder(otherCase, "*.bmp", true, false), (Items{"a.BMP"}));
    EXPECT_TRUE(listFilesOfFolder(dir.file("missing"), "*", true, true).empty());
}

TEST(WidgetHelperText, CurrentDirectory) {
    TempDir dir(true);
    // Both sides are made canonical because the temporary path may lead through a symbolic link.
    EXPECT_EQ(std::filesystem::canonical(currentDirectory()), std::filesystem::canonical(dir.path()));
}

}  // namespace
