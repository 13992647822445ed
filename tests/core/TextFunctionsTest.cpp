/*
 * Checks the text helpers for splitting, entity decoding, relative paths, number recognition,
 * trimming and escaping. Most tests walk a table whose rows hold the arguments and the expected
 * result, with SCOPED_TRACE or a message naming the row that failed. Several helpers rewrite the
 * string they are given, so those tests pass a copy and compare both the return value and the
 * changed text. The path test also depends on the working folder, which its TempDir must have set
 * before the call.
 */
#include "core/TextFunctions.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

TEST(SplitQuotedTest, SplitsOutsideQuotes) {
    struct {
        std::string text;
        std::string separator;
        char end;
        bool atBlanks;
        // A separator at the end adds no empty piece, but one at the start or a doubled one does:
        // "a,b," gives two pieces and "a,,b" three. Quotes are removed and their content joins the
        // text around them, so x"y z"w becomes "xy zw", and an unclosed quote runs to the end.
        // With no separator and no splitting at blanks there are no pieces at all.
        Pieces pieces;
    } const cases[] = {
        {"a,\"b,c\",d", ",", 0, false, {"a", "b,c", "d"}},
        {"a,b,", ",", 0, false, {"a", "b"}},
        {"", ",", 0, false, {""}},
        {",a", ",", 0, false, {"", "a"}},
        {"a,,b", ",", 0, false, {"a", "", "b"}},
        {"a::b::", "::", 0, false, {"a", "b"}},
        {"x\"y z\"w,v", ",", 0, false, {"xy zw", "v"}},
        {"\"open,quote", ",", 0, false, {"open,quote"}},
        {"a,b;c,d", ",", ';', false, {"a", "b"}},
        {"a,b\tc", ",", ' ', false, {"a", "b"}},  // a blank end character also ends at a tab
        {"  a \t b  ", "", 0, true, {"a", "b"}},
        {"a b,c", ",", 0, true, {"a", "b", "c"}},
        {"\"a b\" c", "", 0, true, {"a b", "c"}},
        {"a,b", "", 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(splitQuoted(c.text, c.separator, c.end, c.atBlanks), c.pieces);
    }
}

TEST(GuessCsvSeparatorTest, CountsOutsideQuotes) {
    EXPECT_EQ(guessCsvSeparator("a;b;c,d"), ';');
    EXPECT_EQ(guessCsvSeparator("a,b;c"), ',');  // a tie goes to the first candidate
    // The three numbers inside the quotes contribute no commas. Outside them there are two
    // semicolons against one comma, whereas counting everything would give three commas and the
    // wrong answer.
    EXPECT_EQ(guessCsvSeparator("\"1,2,3\";x;y,z"), ';');
    EXPECT_EQ(guessCsvSeparator("a:b"), ':');
    // 0 means that no candidate occurs in the text.
    EXPECT_EQ(guessCsvSeparator("abc"), 0);
    // The second argument replaces the default candidates.
    EXPECT_EQ(guessCsvSeparator("a\tb", "\t|"), '\t');
}

TEST(HtmlEntityTest, DecodesNamedAndNumericEntities) {
    struct {
        std::string text;
        std::string decoded;
        // Tells whether anything was decoded. Unknown names such as "&copy;", numbers without
        // digits and entities without the closing ";" must stay in the text as they are and do not
        // count.
        bool replaced;
    } const cases[] = {
        {"&lt;b&gt;", "<b>", true},
        {"&#65;", "A", true},
        {"&#x41;&#X62;", "Ab", true},
        {"&quot;x&quot; &amp; y&nbsp;z", "\"x\" & y z", true},
        {"&copy;", "&copy;", false},
        {"&#;&#x;&#65", "&#;&#x;&#65", false},
        {"&#000000065;", "&#000000065;", false},  // the ";" lies beyond the ten characters
        {"&#00000065;", "A", true},
        {"&amp;lt;", "&lt;", true},  // decoded once
        {"a & b &", "a & b &", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(decodeHtmlEntities(text), c.replaced);
        EXPECT_EQ(text, c.decoded);
    }

    std::string text = "x&gt;y";
    // The position is the index of the "&". Success moves it behind the ";": 1 plus the four
    // characters of "&gt;" is 5. There stands 'y', which starts no entity, so the second call
    // fails and leaves the position alone.
    size_t position = 1;
    char character = 0;
    ASSERT_TRUE(decodeHtmlEntity(text, position, character));
    EXPECT_EQ(character, '>');
    EXPECT_EQ(position, 5u);
    EXPECT_FALSE(decodeHtmlEntity(text, position, character));
    EXPECT_EQ(position, 5u);
}

TEST(SystemErrorTextTest, GivesTheSystemMessageOrNothing) {
    EXPECT_EQ(systemErrorText(ENOENT), std::strerror(ENOENT));
    // An unknown error number gives an empty text, so a caller can tell that the system has no
    // message for it.
    EXPECT_EQ(systemErrorText(-12345), "");
    // Set directly before the call because library functions in between may change errno.
    errno = EACCES;
    EXPECT_EQ(lastErrorText(), std::strerror(EACCES));
}

TEST(MakeRelativePathTest, RemovesTheWorkingFolder) {
    TempDir dir(true);
    std::string folder = dir.path();
    struct {
        std::string path;
        bool rewritten;
        // The folder is removed only where a separator of either kind follows it, and that
        // separator goes too. A leading "<optional>" is kept while the folder behind it is
        // removed.
        std::string result;
    } const cases[] = {
        {folder + "/settings.txt", true, "settings.txt"},
        {folder + "\\images\\a.bmp", true, "images\\a.bmp"},
        {"<optional>" + folder + "/x.txt", true, "<optional>x.txt"},
        {"/elsewhere/x.txt", false, "/elsewhere/x.txt"},
        {folder + "x/y.txt", false, folder + "x/y.txt"},  // a sibling folder whose name starts alike
        {"x.txt", false, "x.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string path = c.path;
        EXPECT_EQ(makeRelativePath(path), c.rewritten);
        EXPECT_EQ(path, c.result);
    }
    std::string upper = folder + "/A.TXT";
    // The folder part is in capitals as well, so the comparison has to ignore case, while the
    // remaining "A.TXT" keeps its spelling. The cast is needed because toupper is undefined for
    // negative char values.
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(makeRelativePath(upper));
    EXPECT_EQ(upper, "A.TXT");
}

TEST(NumberTextTest, IsNumberTextFollowsItsOptions) {
    struct {
        const char* text;
        // Each flag permits one element, so "1.5" fails without point and "1e5" without exponent.
        // A minus may stand at the start or right after the exponent letter, hence "1-2" fails.
        // Empty text passes even with everything off.
        bool point, minus, exponent;
        bool number;
    } const cases[] = {
        {"-1.5e-3", true, true, true, true},
        {"1.2.3", true, true, true, false},
        {"+1", true, true, true, false},
        {"", false, false, false, true},
        {"123", false, false, false, true},
        {"-1", true, false, true, false},
        {"1.5", false, true, true, false},
        {"1e5", true, true, false, false},
        {"e5", true, true, true, false},     // no exponent at the start
        {"1e5e3", true, true, true, false},
        {"1e5.3", true, true, true, false},  // no point after the exponent
        {"1E+7", true, true, true, true},
        {"1-2", true, true, true, false},
        {"1 ", true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isNumberText(c.text, c.point, c.minus, c.exponent), c.number);
    }
    // The simple form takes flags for the point and the minus but none for the exponent, which it
    // accepts here regardless.
    EXPECT_TRUE(isNumberTextSimple("-2.5e1", true, true));
    EXPECT_FALSE(isNumberTextSimple("2.5", false, true));
    EXPECT_FALSE(isNumberTextSimple("-2", true, false));
}

TEST(SmallTextTest, PrefixesExtensionsAndCharacterSets) {
    EXPECT_EQ(startsWith("regid=0x10", "regid="), "0x10");
    // An empty remainder is a match with nothing behind the prefix. That differs from
    // std::nullopt, which means the prefix is not there, so callers must test for a value and not
    // for emptiness.
    EXPECT_EQ(startsWith("regid=", "regid="), "");
    EXPECT_EQ(startsWith("Regid=1", "regid="), std::nullopt);
    EXPECT_EQ(startsWith("re", "regid="), std::nullopt);
    EXPECT_EQ(startsWithNoCase("Regid=1", "REGID="), "1");
    EXPECT_EQ(startsWithNoCase("Regix=1", "REGID="), std::nullopt);

    EXPECT_TRUE(hasExtension("Settings.TXT", "txt"));
    EXPECT_TRUE(hasExtension("a.b.sqs", "SQS"));
    EXPECT_FALSE(hasExtension("a.txt.bak", "txt"));
    // Without a dot there is no extension, even if the whole name equals it. A dot at the very
    // end, as below, counts as an empty extension.
    EXPECT_FALSE(hasExtension("txt", "txt"));
    EXPECT_TRUE(hasExtension("name.", ""));

    EXPECT_EQ(findAnyChar("a;b,c", ",;"), ',');  // the set's order wins over the text's
    EXPECT_EQ(findAnyChar("abc", ",;"), 0);
    EXPECT_EQ(findAnyChar("", ","), 0);

    EXPECT_EQ(numberText(-42), "-42");
    // The smallest value needs its own check because its positive counterpart does not fit into
    // int32_t, so a conversion that negates first would overflow.
    EXPECT_EQ(numberText(INT32_MIN), "-2147483648");
    EXPECT_EQ(charAt("ab", 1), 'b');
    // An index at or beyond the end gives 0 and is no error, which lets callers look ahead without
    // testing the length.
    EXPECT_EQ(charAt("ab", 2), 0);
    EXPECT_EQ(charAt("", 100), 0);
}

TEST(SmallTextTest, BlanksAtPositionsAndEnds) {
    std::string text = "a \t b";
    // The blanks stand at 1, 2 and 3, so three are skipped and the position ends on the 'b' at 4.
    // Position 5 below is the end of the text, where nothing is left to skip.
    size_t position = 1;
    EXPECT_EQ(skipBlanksAt(text, position), 3u);
    EXPECT_EQ(position, 4u);
    EXPECT_EQ(skipBlanksAt(text, position), 0u);
    position = 5;
    EXPECT_EQ(skipBlanksAt(text, position), 0u);

    EXPECT_EQ(countTrailingBlanks("ab \t "), 3u);
    // The second argument limits the view to the first four characters, "ab  ", so the two blanks
    // before "cd" count as trailing.
    EXPECT_EQ(countTrailingBlanks("ab  cd", 4), 2u);
    EXPECT_EQ(countTrailingBlanks("   "), 3u);
    EXPECT_EQ(countTrailingBlanks(""), 0u);

    std::string trimmed = "value \t ";
    EXPECT_EQ(trimTrailingBlanks(trimmed), 5u);
    EXPECT_EQ(trimmed, "value");
    std::string cut = "ab  cd";
    // With a limit, the text behind it goes too: "cd" is lost along with the two blanks. The
    // return value is the new length.
    EXPECT_EQ(trimTrailingBlanks(cut, 4), 2u);
    EXPECT_EQ(cut, "ab");

    EXPECT_EQ(textEnd("abc"), 3u);
    // The explicit length keeps the zero byte inside the string; textEnd stops there and not at
    // size() 5.
    EXPECT_EQ(textEnd(std::string("ab\0cd", 5)), 2u);
}

// Text from files is shown as UTF-8 with nothing a terminal would act on: C0 and C1
// controls are written out, Windows-1252 text (anything that is not UTF-8) is converted as
// the window converts it.
TEST(EscapeControlCharactersTest, GivesUtf8WithoutControls) {
    // A single invalid sequence makes the whole text Windows-1252, so the byte 0x80 becomes the
    // euro sign. Some literals are split because a hex escape takes in all hex digits that follow:
    // "\x9b31m" in one piece would be read as one escape.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain\ttext\n", "plain\ttext\n"},
        {"a\x1b[31mb", "a\\x1b[31mb"},
        {"line\r\n", "line\r\n"},
        {"cr\rback", "cr\\x0dback"},
        {"del\x7f", "del\\x7f"},
        {"gr\xc3\xbc\xc3\x9f \xe2\x82\xac", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac"},  // UTF-8 stays
        {"\xc2\x9b" "31m", "\\x9b31m"},                                      // UTF-8 C1 control
        {"\xc2\x85next", "\\x85next"},
        {"gr\xfc\xdf \x80", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac"},               // Windows-1252
        {"\x9b" "31m", "\xe2\x80\xba" "31m"},
        {"\x81\x8d\x8f\x90\x9d", "\\x81\\x8d\\x8f\\x90\\x9d"},                // none in Windows-1252
        {"\xc3", "\xc3\x83"},                                                // cut short: not UTF-8
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},                     // a surrogate is no UTF-8
        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                                     // nor an overlong form
        {"\x1b\xe9", "\\x1b\xc3\xa9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeControlCharacters(c.text), c.shown) << c.text;
        // The log escapes only what this finds.
        if (c.shown != c.text) {
            EXPECT_TRUE(hasControlCharacters(c.text)) << c.text;
        }
        if (c.text.find('\r') == std::string::npos) {
            // Equality is not demanded for texts with a CR, as a CR LF pair is shown unchanged but
            // may still be reported. Elsewhere the two must agree, so text that merely needs
            // converting, such as "\xc3", is reported as well.
            EXPECT_EQ(hasControlCharacters(c.text), c.shown != c.text) << c.text;
        }
    }
}

}  // namespace
