/*
 * Checks the scanning helpers for script text: removing quotes, reading words, numbers and
 * identifiers, comparing within a bound and trimming. A scanner keeps a cursor that stops directly
 * behind what it read, leaving the following blank in place. Several checks look at the cursor as
 * well as the result, because a call that returns false may still have moved it.
 */
#include "core/QuotedString.h"
#include "core/TextScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// stripQuotes returns the quote character it removed, or 0. The text stays as it is when the same
// quote also occurs inside it or when it is a lone quote; an empty pair becomes an empty text but
// still reports its quote.
TEST(ScriptTextScanning, StripQuotes) {
    struct Case {
        std::string in, out;
        char quote;
    };
    const std::vector<Case> cases = {
        {"'abc'", "abc", '\''}, {"\"a b\"", "a b", '"'}, {"'a'b'", "'a'b'", 0},
        {"'", "'", 0},           {"''", "", '\''},        {"abc", "abc", 0},
    };
    for (const Case& c : cases) {
        QuotedString text(c.in);
        EXPECT_EQ(text.stripQuotes(), c.quote) << c.in;
        EXPECT_EQ(text.text, c.out) << c.in;
    }
}

TEST(ScriptTextScanning, ScanWord) {
    struct Case {
        std::string line;
        // keep leaves the quotes in the word and then reports 0 as its quote. several joins quoted
        // and bare pieces up to the next blank outside quotes, so x"a b"y is one word.
        bool keep, several;
        std::string word;
        char quote;
        std::string rest;
    };
    const std::vector<Case> cases = {
        {"  alpha beta", false, false, "alpha", 0, " beta"},
        {"\"a b\" c", false, false, "a b", '"', " c"},
        {"\"a b\" c", true, false, "\"a b\"", 0, " c"},
        {"x\"a b\"y z", false, true, "x\"a b\"y", 0, " z"},
        {"'a b' z", false, true, "a b", '\'', " z"},
        {"'unclosed to end", false, false, "unclosed to end", '\'', ""},
    };
    for (const Case& c : cases) {
        TextScanner scanner(c.line);
        QuotedString word;
        ASSERT_TRUE(scanner.scanWord(word, c.keep, c.several)) << c.line;
        EXPECT_EQ(word.text, c.word) << c.line;
        EXPECT_EQ(word.quote, c.quote) << c.line;
        EXPECT_STREQ(scanner.cursor(), c.rest.c_str()) << c.line;
    }
    TextScanner blanks("  \t");
    QuotedString none;
    EXPECT_FALSE(blanks.scanWord(none, false, false));
}

TEST(ScriptTextScanning, NumbersIdentifiersAndKeywords) {
    double value = 0;
    TextScanner t("TRUE"), h("0x1f"), e("1.5e3"), a("abc");
    EXPECT_TRUE(t.scanNumber(value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(h.scanNumber(value));
    EXPECT_EQ(value, 31);
    EXPECT_TRUE(e.scanNumber(value));
    EXPECT_EQ(value, 1500);
    EXPECT_FALSE(a.scanNumber(value));

    std::string id;
    // The second argument is an extra character allowed inside the identifier; with 0 the same
    // text stops before the dot.
    TextScanner dotted("f.write rest");
    EXPECT_TRUE(dotted.scanIdentifier(id, '.'));
    EXPECT_EQ(id, "f.write");
    TextScanner plain("f.write rest");
    EXPECT_TRUE(plain.scanIdentifier(id, 0));
    EXPECT_EQ(id, "f");
    TextScanner digit(" 9x");
    EXPECT_FALSE(digit.scanIdentifier(id, 0));

    std::vector<std::string> parts;
    TextScanner split("file.write x");
    EXPECT_TRUE(split.splitDotted(parts));
    EXPECT_EQ(parts, (std::vector<std::string>{"file", "write"}));
    // This call and the next both return false, but a single name is consumed, while a missing one
    // leaves the cursor at 0, before the blanks.
    TextScanner single("name x");
    EXPECT_FALSE(single.splitDotted(parts));
    EXPECT_STREQ(single.cursor(), " x");
    TextScanner noIdentifier("  1a");
    EXPECT_FALSE(noIdentifier.splitDotted(parts));
    EXPECT_EQ(noIdentifier.position(), 0U);

    // A keyword matches in any letter case and after leading blanks, but only as a whole word.
    TextScanner statex("statex"), state(" STATE next");
    EXPECT_FALSE(statex.matchKeyword("state"));
    EXPECT_TRUE(state.matchKeyword("state"));
    EXPECT_STREQ(state.cursor(), " next");
}

TEST(ScriptTextScanning, BoundedComparisons) {
    EXPECT_EQ(safeStrnicmp("abc", "ABD", 2), 0);
    EXPECT_LT(safeStrnicmp("abc", "ABD", 3), 0);
    // A null text compares as equal, so a result of 0 does not prove that both texts exist.
    EXPECT_EQ(safeStrncmp(nullptr, "x", 3), 0);
    EXPECT_GT(safeStrncmp("ab", "a", 5), 0);
    EXPECT_EQ(safeStrncmp("same", "same", 10), 0);
    EXPECT_STREQ(skipSpacesOrEmpty(" \t x"), "x");
    EXPECT_STREQ(skipSpacesOrEmpty(nullptr), "");
}

// The script scanner's trim counts what it removed; the text function's trim gives the new end.
TEST(ScriptTextScanning, TrailingBlanksAreCountedAsRemoved) {
    struct Case {
        std::string in, out;
        size_t removed;
    };
    // Tabs count like blanks, so the first row loses three characters, and a text of blanks alone
    // becomes empty.
    const std::vector<Case> cases = {
        {"abc \t ", "abc", 3}, {"abc", "abc", 0}, {" \t", "", 2}, {"", "", 0}, {"a b\t", "a b", 1},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(trimTrailingBlanksCount(text), c.removed) << c.in;
        EXPECT_EQ(text, c.out) << c.in;
    }
    std::string text = "long text  ";
    EXPECT_EQ(trimTrailingBlanksCount(text), 2u);  // not the new end, 9
}

}  // namespace
