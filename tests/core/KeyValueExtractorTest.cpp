/*
 * Checks how values are cut out of texts made of key=value words, and that a quick pre-check of
 * word beginnings agrees with that search. An extractor keeps its position, its switches and its
 * separator between calls, so the table test that compares positions makes a new one per row. In
 * sequential mode a call starts where the last one stopped, and the calls must follow the order of
 * the keys in the text. Outputs are often preset to a recognisable value, to show that a failed
 * call leaves them alone.
 */
#include "core/KeyValueExtractor.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Options = KeyValueExtractor::Options;

// In sequential mode the key must stand where the last call stopped, with the blank before it
// passed over. "units=mm" ends at 8, the index of the blank, and the next call finds "text=" at 9.
TEST(KeyValueExtractorTest, SequentialReadingTakesKeyAfterKey) {
    const std::string text = "units=mm text=x";
    KeyValueExtractor units;
    units.setSequential(true);
    std::string value;
    ASSERT_TRUE(units.extractString(text, "units=", value));
    EXPECT_EQ(value, "mm");
    EXPECT_EQ(units.position(), 8u);
    ASSERT_TRUE(units.extractString(text, "text=", value));
    EXPECT_EQ(value, "x");
    EXPECT_EQ(units.position(), text.size());

    KeyValueExtractor fresh;
    fresh.setSequential(true);
    value = "kept";
    EXPECT_FALSE(fresh.extractString(text, "text=", value));  // the key must stand at the position
    EXPECT_EQ(value, "kept");
}

// Each row is one call from position 0. The position counts characters of the raw text, not of the
// decoded value: the row with the two entities ends at 11 although its value has only 3
// characters. A closing quote is counted too, so an empty quoted value ends at 4.
TEST(KeyValueExtractorTest, StringValuesFollowKeySearchAndOptions) {
    struct {
        const char* text;
        const char* key;
        Options options;
        bool found;
        const char* value;
        size_t position;  // after the value
    } const cases[] = {
        {"button=1 on=2", "on=", {}, true, "2", 13},
        {"button=1 xon=2", "on=", {}, false, "", 0},  // the key does not start a word
        {"xon=1\ton=2", "on=", {}, true, "2", 10},
        {"text=\"a b\" next=1", "text=", {}, true, "a b", 10},
        {"t=a\tb", "t=", {}, true, "a", 3},  // a blank separator also ends at a tab
        {"t=a;b c", "t=", {.separator = ';'}, true, "a", 3},
        {"t=a b c", "t=", {.separator = 0}, true, "a b c", 7},
        {"t=&lt;b&gt; x", "t=", {}, true, "<b>", 11},
        {"t=&copy;", "t=", {}, true, "&copy;", 8},
        {"t=", "t=", {}, true, "", 2},
        {"t=\"\"", "t=", {}, true, "", 4},
        {"  a=1 b=2", "a=", {.anchored = true}, true, "1", 5},
        {"  a=1 b=2", "b=", {.anchored = true}, false, "", 0},
        {"cmd=run this now", "cmd=", {.takeRest = true}, true, "run this now", 16},
        {"x=   5 y", "x=", {.skipBlanks = true}, true, "5", 6},
        {"x=   5 y", "x=", {}, true, "", 2},
        {"boldx=1 bold", "bold", {.bareKey = true}, true, "", 12},
        {"bold\titalic", "bold", {.bareKey = true}, true, "", 4},
        {"boldx", "bold", {.bareKey = true}, false, "", 0},
        {"unquoted=ab\"cd", "unquoted=", {}, true, "ab", 11},  // the quote is not consumed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        KeyValueExtractor extractor;
        std::string value;
        EXPECT_EQ(extractor.extractString(c.text, c.key, value, c.options), c.found);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(extractor.position(), c.position);
    }
}

TEST(KeyValueExtractorTest, TextEndsAtItsFirstZeroByte) {
    // The length is passed so that the string really holds the zero byte and "b=2" behind it.
    // Built from the literal alone it would stop at "a=1", and the search for "b=" would prove
    // nothing.
    const std::string text("a=1\0b=2", 7);
    KeyValueExtractor extractor;
    std::string value;
    EXPECT_FALSE(extractor.extractString(text, "b=", value));
    // Separator 0 lets a value run to the end of the text, so getting just "1" shows that the zero
    // byte is taken as that end.
    ASSERT_TRUE(extractor.extractString(text, "a=", value, {.separator = 0}));
    EXPECT_EQ(value, "1");
    // A bare key may end right at the zero byte.
    const std::string flag("x=1 flag\0more", 13);
    EXPECT_TRUE(extractor.extractString(flag, "flag", value, {.bareKey = true}));
    EXPECT_FALSE(extractor.extractString(flag, "more", value, {.bareKey = true}));
}

// With quote pairs on, an inner pair belongs to the value and a blank inside it does not end the
// value. Without them the first quote after the opening one closes it, which leaves "say " with
// its blank.
TEST(KeyValueExtractorTest, QuotePairsStayInTheValue) {
    KeyValueExtractor pairs;
    pairs.setQuotePairs(true);
    std::string value;
    ASSERT_TRUE(pairs.extractString("t=\"say \"hi\" now\"", "t=", value));
    EXPECT_EQ(value, "say \"hi\" now");
    ASSERT_TRUE(pairs.extractString("t=a\"b c\"d e", "t=", value));
    EXPECT_EQ(value, "a\"b c\"d");

    KeyValueExtractor plain;
    ASSERT_TRUE(plain.extractString("t=\"say \"hi\" now\"", "t=", value));
    EXPECT_EQ(value, "say ");
}

// Two things are reported: a character other than a blank or tab right behind a closing quote, and
// a quote that cuts off an unquoted value. {!} stands for the character when the text ends at the
// closing quote. The extraction succeeds in both cases.
TEST(KeyValueExtractorTest, WarningsReportDoubtfulQuotes) {
    LogCapture log;
    KeyValueExtractor quiet;
    std::string value;
    quiet.extractString("t=\"a b\"x", "t=", value);
    EXPECT_EQ(log.take(), "");

    KeyValueExtractor warning;
    warning.setWarnings(true);
    struct {
        const char* text;
        const char* value;
        // The whole log output of one call. take() hands out what has gathered and empties it, so
        // a row sees only its own line.
        const char* line;
    } const cases[] = {
        {"t=\"a b\" u=1", "a b", ""},
        {"t=\"a b\"\tu=1", "a b", ""},
        {"t=\"a b\"x", "a b", "WARN  char {x} remains after extraction of {a b} from {t=\"a b\"x}\n"},
        {"t=\"a b\"", "a b", "WARN  char {!} remains after extraction of {a b} from {t=\"a b\"}\n"},
        {"t=ab\"cd", "ab", "WARN  mid word quote ends extraction of {ab} from {t=ab\"cd}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(warning.extractString(c.text, "t=", value));
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(log.take(), c.line);
    }
}

// extractDouble takes everything up to the end of the text and reads the number at its front.
// After "divisor=10" a sequential extractor therefore stands behind "decimals=1" as well and
// cannot find that key any more, so a double has to come last in such a line.
TEST(KeyValueExtractorTest, SingleNumbersRunToTheEndOfTheText) {
    KeyValueExtractor sequential;
    sequential.setSequential(true);
    const std::string text = "divisor=10 decimals=1";
    double divisor = 0;
    ASSERT_TRUE(sequential.extractDouble(text, "divisor=", divisor));
    EXPECT_EQ(divisor, 10.0);
    EXPECT_EQ(sequential.position(), text.size());
    int32_t decimals = -1;
    EXPECT_FALSE(sequential.extractInt(text, "decimals=", decimals));
    EXPECT_EQ(decimals, -1);

    struct {
        const char* text;
        bool found;
        double value;
    } const cases[] = {
        {"d=1.5e3", true, 1500},   {"d=0x10", true, 16},     {"d=TRUE", true, 1},
        {"d= 2,5 x", true, 2.5},   {"d=\"-3\"", true, -3},   {"d=abc", false, 0},
        {"d=", false, 0},          {"d=.", false, 0},        {"e=1", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        KeyValueExtractor extractor;
        double value = 77;
        EXPECT_EQ(extractor.extractDouble(c.text, "d=", value), c.found);
        EXPECT_EQ(value, c.found ? c.value : 77);
    }
}

// The fraction is dropped towards zero, then the types differ. char and short keep the low bits:
// 300 - 256 = 44 and 70000 - 65536 = 4464. Unsigned wraps -1 to its maximum, but holds a number
// that is too large, such as 1e20, at that maximum.
TEST(KeyValueExtractorTest, SingleNumbersConvertToTheirTypes) {
    KeyValueExtractor x;
    float f = 0;
    ASSERT_TRUE(x.extractFloat("f=0.5", "f=", f));
    EXPECT_EQ(f, 0.5f);
    char c = 0;
    ASSERT_TRUE(x.extractChar("c=65.9", "c=", c));
    EXPECT_EQ(c, 'A');
    ASSERT_TRUE(x.extractChar("c=300", "c=", c));
    EXPECT_EQ(c, char(44));
    int16_t s = 0;
    ASSERT_TRUE(x.extractShort("s=-1.9", "s=", s));
    EXPECT_EQ(s, -1);
    ASSERT_TRUE(x.extractShort("s=70000", "s=", s));
    EXPECT_EQ(s, int16_t(70000 - 65536));

    struct {
        const char* text;
        uint32_t value;
    } const unsignedCases[] = {
        {"u=0xffffffff", 0xffffffffU}, {"u=-1", 0xffffffffU},  {"u=1e20", 0xffffffffU},
        {"u=4000000000", 4000000000U}, {"u=12.7", 12U},
    };
    for (const auto& u : unsignedCases) {
        SCOPED_TRACE(u.text);
        uint32_t value = 0;
        ASSERT_TRUE(x.extractUnsigned(u.text, "u=", value));
        EXPECT_EQ(value, u.value);
    }
    uint32_t kept = 5;
    EXPECT_FALSE(x.extractUnsigned("u=none", "u=", kept));
    EXPECT_EQ(kept, 5u);
}

// extractInt first cuts the value at the separator and then reads a number, while the calls for
// several numbers read on across blanks. extract2Ints writes its outputs only when both numbers
// were read; extractNumbers keeps what it got and returns the count.
TEST(KeyValueExtractorTest, IntListsReadUpToTheirCount) {
    KeyValueExtractor x;
    int32_t i = -1;
    ASSERT_TRUE(x.extractInt("i=12 j=3", "i=", i));
    EXPECT_EQ(i, 12);
    ASSERT_TRUE(x.extractInt("i=0x10", "i=", i));
    EXPECT_EQ(i, 16);
    ASSERT_TRUE(x.extractInt("i=1.5", "i=", i));
    EXPECT_EQ(i, 1);
    EXPECT_FALSE(x.extractInt("i=x", "i=", i));
    EXPECT_FALSE(x.extractInt("i= 4", "i=", i));  // the value ends at the blank before the number
    EXPECT_EQ(i, 1);
    // With ';' as separator the blank no longer ends the value, so the number behind it is
    // reached. The setting outlives the call and has to be set back for the checks below.
    x.setSeparator(';');
    ASSERT_TRUE(x.extractInt("i= 4;5", "i=", i));
    EXPECT_EQ(i, 4);
    x.setSeparator(' ');

    bool b = false;
    ASSERT_TRUE(x.extractBool("b=TRUE", "b=", b));
    EXPECT_TRUE(b);
    ASSERT_TRUE(x.extractBool("b=0", "b=", b));
    EXPECT_FALSE(b);
    ASSERT_TRUE(x.extractBool("b=2", "b=", b));
    EXPECT_TRUE(b);

    int32_t p = 0, q = 0, r = 0, s = 0;
    ASSERT_TRUE(x.extract2Ints("p=1,2", "p=", p, q));
    EXPECT_EQ(p * 10 + q, 12);
    ASSERT_TRUE(x.extract2Ints("p=3 4", "p=", p, q));
    EXPECT_EQ(p * 10 + q, 34);
    EXPECT_FALSE(x.extract2Ints("p=5", "p=", p, q));
    EXPECT_EQ(p * 10 + q, 34);  // unchanged when not all were read
    ASSERT_TRUE(x.extract3Ints("p=1, 2 ,-3", "p=", p, q, r));
    EXPECT_EQ(std::vector<int32_t>({p, q, r}), std::vector<int32_t>({1, 2, -3}));
    EXPECT_FALSE(x.extract3Ints("p=1,,2,3", "p=", p, q, r));  // at most one comma between numbers
    ASSERT_TRUE(x.extract4Ints("p=1,2,3,4,5", "p=", p, q, r, s));
    EXPECT_EQ(std::vector<int32_t>({p, q, r, s}), std::vector<int32_t>({1, 2, 3, 4}));

    int32_t numbers[4] = {9, 9, 9, 9};
    // Reading stops at "x": the count is 2, the 4 is not reached and the last two slots keep their
    // 9.
    EXPECT_EQ(x.extractNumbers("n=1,2,x,4", "n=", numbers), 2);
    EXPECT_EQ(std::vector<int32_t>(numbers, numbers + 4), std::vector<int32_t>({1, 2, 9, 9}));
    // -1 means that the key is missing, 0 that it is there without a readable number.
    EXPECT_EQ(x.extractNumbers("m=1", "n=", numbers), -1);
    EXPECT_EQ(x.extractNumbers("n=", "n=", numbers), 0);
}

TEST(KeyValueExtractorTest, DoubleListsAndTheirIntAndByteCuts) {
    KeyValueExtractor x;
    double d[3] = {};
    EXPECT_EQ(x.extractDoubles("d=1.5 2.5,3", "d=", d), 3);
    EXPECT_EQ(std::vector<double>(d, d + 3), std::vector<double>({1.5, 2.5, 3}));
    // The array's length limits how many numbers are read. With a length of one the value is cut
    // at a blank, unlike in extractDouble, which accepts a blank before its number.
    double one[1] = {};
    EXPECT_EQ(x.extractDoubles("d=1.5 2.5", "d=", one), 1);
    EXPECT_EQ(x.extractDoubles("d= 1.5", "d=", one), 0);  // a list of one double ends at a blank
    EXPECT_EQ(x.extractDoubles("e=1", "d=", d), -1);

    int32_t ints[3] = {};
    // The fraction is dropped towards zero, so -2.9 gives -2, and 1e12 is held at INT32_MAX.
    EXPECT_EQ(x.extractInts("v=1.9 -2.9 1e12", "v=", ints), 3);
    EXPECT_EQ(std::vector<int32_t>(ints, ints + 3), std::vector<int32_t>({1, -2, INT32_MAX}));
    uint8_t bytes[4] = {};
    // Bytes keep the low 8 bits instead of being held at a limit: 256 becomes 0 and -1 becomes
    // 255.
    EXPECT_EQ(x.extractBytes("v=255 256 -1 0x41", "v=", bytes), 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), std::vector<uint8_t>({255, 0, 255, 0x41}));
}

// The keys are read in their written order. The quoted value is consumed with its closing quote,
// so the next key follows after one blank, and the double stands last because it uses up the rest
// of the line.
TEST(KeyValueExtractorTest, UnitsStyleReadingOfALine) {
    KeyValueExtractor units;
    units.setSequential(true);
    const std::string line = "unit=rpm text=\"1/min\" factor=0.5";
    std::string unit, text;
    double factor = 0;
    ASSERT_TRUE(units.extractString(line, "unit=", unit));
    ASSERT_TRUE(units.extractString(line, "text=", text));
    ASSERT_TRUE(units.extractDouble(line, "factor=", factor));
    EXPECT_EQ(unit, "rpm");
    EXPECT_EQ(text, "1/min");
    EXPECT_EQ(factor, 0.5);
}

}  // namespace

// The pre-check must never rule out a key that a free search finds: every key the
// extractor finds in these texts is held, and keys standing only inside a word are not.
TEST(KeyValueExtractorTest, WordStartKeysHoldEveryKeyAFreeSearchFinds) {
    struct Case {
        const char* text;
        const char* key;
        // What mayHold must answer. A needless true only costs a search, but a wrong false would
        // hide a key that is there.
        bool held;
    };
    const Case cases[] = {
        {"pos=1,2", "pos=", true},
        {"  pos=1,2", "pos=", true},
        {"size=3\tpos=1,2", "pos=", true},
        {"label=a=b pos=1", "pos=", true},    // behind a value that holds "=" itself
        {"title+= Pro", "title=", true},      // the appending form
        {"title+= Pro", "title+=", true},
        {"x=\"a b\" c=1", "c=", true},        // after a blank inside quotes: held, never wrong
        {"label=\"a b=c\"", "b=", true},     // a key inside quotes is found by the free search too
        {"a b c pos=1", "pos=", true},       // words without "=" before it
        {"a \t  pos=1", "pos=", true},      // a run of blanks and tabs
        {"a=1\tb=x=y c=3\td=4", "c=", true},  // tabs and blanks taking turns
        {"a=1\tb=x=y c=3\td=4", "d=", true},
        {"a=1\tb=x=y c=3\td=4", "x=", false},
        {"pos", "pos", true},                // a key without "=" is always searched
        {"xpos=1", "pos=", false},
        {"pos2=1,2", "pos=", false},
        {"pos =1", "pos=", false},
        {"pos", "pos=", false},
        {"", "pos=", false},
    };
    for (const Case& c : cases) {
        const WordStartKeys keys(c.text);
        EXPECT_EQ(keys.mayHold(c.key), c.held) << c.text << " / " << c.key;
        std::string value;
        // Checks one direction only: a key found by a new, non-sequential extractor must be held,
        // while a held key need not be found.
        if (KeyValueExtractor().extractString(c.text, c.key, value, KeyValueExtractor::Options{.separator = 0})) {
            EXPECT_TRUE(c.held) << c.text << " / " << c.key;
        }
    }
    // More names than are kept in place: the last ones are still held.
    std::string many;
    for (int i = 0; i < 40; ++i) many += "k" + std::to_string(i) + "=1 ";
    EXPECT_TRUE(WordStartKeys(many).mayHold("k39="));
    EXPECT_TRUE(WordStartKeys(many).mayHold("k0="));
}
