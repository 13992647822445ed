/*
 * Pins down how a register id is parsed from text, checked, written back and packed into a 16-bit
 * and a 32-bit code. Regid::fromText returns a result even for bad input and logs one line about
 * it, so fields and log are checked together. In an id, 0x1000 marks the low half L and 0x2000 the
 * high half H; ids 0x800..0x8ff take an index in brackets, which may be an expression over a
 * variable. Later tests cover that expression, equality against sameRegister, and RegidList, which
 * looks for matching pairs of members.
 */
#include "drive/Regid.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

class RegidTest : public ::testing::Test {
protected:
    // Returns the lines logged since the last call and clears them; the loop over the parse cases
    // relies on this to see just the lines of its own case.
    std::string newLines() { return log.take(); }
    LogCapture log;
};

struct ParseCase {
    const char* text;
    // Includes the half flags, so 0x05 H gives 0x05 + 0x2000 = 0x2005.
    int32_t id;
    bool indexed;
    int32_t index;
    // 0 for none, 1 for S, 2 for U.
    int32_t sign;
    int32_t width;
    const char* written;  // toString of the result
    const char* log;      // the one line logged, "" for none
};

// An incomplete text keeps what was read before the problem: 0x805[3 without its closing bracket
// still gives index 3. Half flags on ids from 0x100 up stay part of the number when written, so
// 0x100 L comes out as 0x1100 and not with a letter.
TEST_F(RegidTest, FromTextReadsFieldsWritesTextAndLogsProblems) {
    const ParseCase cases[] = {
        {"0x1b", 0x1b, false, 0, 0, 0, "0x1b", ""},
        {"  27", 0x1b, false, 0, 0, 0, "0x1b", ""},
        {"TRUE", 1, false, 0, 0, 0, "0x01", ""},
        {"false", 0, false, 0, 0, 0, "0x00", ""},
        {"0x05 L", 0x1005, false, 0, 0, 0, "0x05 L", ""},
        {"0x05 h", 0x2005, false, 0, 0, 0, "0x05 H", ""},
        {"0x05 H L", 0x3005, false, 0, 0, 0, "0x05 L", ""},  // both halves: only L is written
        {"0x05\tL", 0x1005, false, 0, 0, 0, "0x05 L", ""},  // a tab reads like a blank
        {"0x12 u16\th", 0x2012, false, 0, 2, 16, "0x12 U16 H", ""},
        {"0x800[3]", 0x800, true, 3, 0, 0, "0x800[3]", ""},
        {"0x805[ 7 ]", 0x805, true, 7, 0, 0, "0x805[7]", ""},
        {"0x805[0x7f]", 0x805, true, 127, 0, 0, "0x805[127]", ""},
        {"0x80030805", 0x805, true, 3, 0, 0, "0x805[3]", ""},  // a 32-bit code written as text
        {"0x12 S32", 0x12, false, 0, 1, 32, "0x12 S32", ""},
        {"0x12S32", 0x12, false, 0, 1, 32, "0x12 S32", ""},
        {"0x12 u16 l", 0x1012, false, 0, 2, 16, "0x12 U16 L", ""},
        {"0x12 S", 0x12, false, 0, 1, 0, "0x12 S", ""},
        {"0x120 U", 0x120, false, 0, 2, 0, "0x120", ""},  // overrides of ids from 0x100 are not written
        {"0x3ff", 0x3ff, false, 0, 0, 0, "0x3ff", ""},
        // Invalid results are returned and logged as errors.
        {"0x800[128]", 0x800, true, 128, 0, 0, "0x800[128]", "ERROR bad regid 0x800[128] - index too large, max 127\n"},
        {"0x800", 0x800, false, 0, 0, 0, "0x800", "ERROR bad regid 0x800 - id must be in range 0x000..0x3ff\n"},
        {"0x400", 0x400, false, 0, 0, 0, "0x400", "ERROR bad regid 0x400 - id must be in range 0x000..0x3ff\n"},
        {"0x05[2]", 0x05, true, 2, 0, 0, "0x05[2]",
         "ERROR bad regid 0x05[2] - id must be in range 0x800..0x8ff when using an index\n"},
        {"0x100 L", 0x1100, false, 0, 0, 0, "0x1100",
         "ERROR bad regid 0x100 L - id must be in range 0x000..0x3ff\n"},
        {"0x805[2] L", 0x1805, true, 2, 0, 0, "0x1805[2]",
         "ERROR bad regid 0x805[2] L - L H not allowed when using an index\n"},
        // Texts not fully understood give a warning; the last one set wins.
        {"0x12]", 0x12, false, 0, 0, 0, "0x12", "WARN  bad regid 0x12] - scanned beyond\n"},
        {"0x05L", 0x05, false, 0, 0, 0, "0x05", "WARN  bad regid 0x05L - scanned beyond\n"},
        {"0x05 X", 0x05, false, 0, 0, 0, "0x05", "WARN  bad regid 0x05 X - scanned beyond\n"},
        {"0x805[3", 0x805, true, 3, 0, 0, "0x805[3]", "WARN  bad regid 0x805[3 - expected ]\n"},
        {"0x805[]", 0x805, true, 0, 0, 0, "0x805[0]", "WARN  bad regid 0x805[] - index expected after [\n"},
        {"0x805[2 9] S", 0x805, true, 2, 1, 0, "0x805[2]", "WARN  bad regid 0x805[2 9] S - expected ]\n"},
        {"0x805[2 9]x", 0x805, true, 2, 0, 0, "0x805[2]", "WARN  bad regid 0x805[2 9]x - scanned beyond\n"},
        {"", 0, false, 0, 0, 0, "0x00", "WARN  bad regid  - id expected at start\n"},
        {"L", 0, false, 0, 0, 0, "0x00", "WARN  bad regid L - scanned beyond\n"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        Regid r = Regid::fromText(c.text);
        EXPECT_EQ(r.id(), c.id);
        EXPECT_EQ(r.isIndexed(), c.indexed);
        EXPECT_EQ(r.index(), c.index);
        EXPECT_EQ(r.signOverride(), c.sign);
        EXPECT_EQ(r.widthOverride(), c.width);
        EXPECT_EQ(r.arrayLimit(), 0);
        EXPECT_TRUE(r.cacheAllowed());
        EXPECT_EQ(r.toString(), c.written);
        EXPECT_EQ(newLines(), c.log);
    }
}

// The 16-bit code of an indexed id is 0x8000, the index in bits 8 to 14 and the low byte of the
// id: 0x800[3] gives 0x8000 + 0x300 + 0x00 = 0x8300. The 32-bit code is 0x80000000, the index from
// bit 16 up and the full id, here 0x80030800. Plain ids are their own code in both forms, half
// flags included.
TEST_F(RegidTest, CodesFollowTheWireAndMapLayouts) {
    struct {
        const char* text;
        int32_t code16;
        uint32_t code32;
    } const cases[] = {
        {"0x1b", 0x1b, 0x1b},
        {"0x05 L", 0x1005, 0x1005},
        {"0x05 H", 0x2005, 0x2005},
        {"0x3ff", 0x3ff, 0x3ff},
        {"0x800[3]", 0x8300, 0x80030800},
        {"0x8ff[127]", 0xffff, 0x807f08ff},
        {"0x805[0]", 0x8005, 0x80000805},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Regid r = Regid::fromText(c.text);
        EXPECT_EQ(r.code16(), c.code16);
        EXPECT_EQ(r.code32(), c.code32);

        Regid from16;
        // Decoding must give back the 0x800 that the 16-bit code leaves out: 0x8005 has bit 15
        // set, so its low byte 0x05 becomes id 0x805.
        from16.setFromCode16(c.code16);
        EXPECT_EQ(from16, r);
        Regid from32;
        from32.setFromCode32(c.code32);
        EXPECT_EQ(from32, r);
        EXPECT_EQ(Regid(int32_t(c.code32)), r);
        EXPECT_EQ(Regid::isCode32(c.code32), r.isIndexed());
    }
    EXPECT_EQ(newLines(), "");
}

TEST_F(RegidTest, SetFromCode16ClearsOverridesAndLimit) {
    Regid r = Regid::fromText("0x12 S32");
    r.setArrayLimit(9);
    r.setCacheAllowed(false);
    // The code splits into index 3 and low byte 0x00. Overrides or a limit left over from before
    // would otherwise apply to a different register.
    r.setFromCode16(0x8300);
    EXPECT_TRUE(r.isIndexed());
    EXPECT_EQ(r.id(), 0x800);
    EXPECT_EQ(r.index(), 3);
    EXPECT_EQ(r.arrayLimit(), 0);
    EXPECT_EQ(r.signOverride(), 0);
    EXPECT_EQ(r.widthOverride(), 0);
    EXPECT_TRUE(r.cacheAllowed());
    r.setFromCode16(0x1005);
    EXPECT_FALSE(r.isIndexed());
    EXPECT_EQ(r.index(), 0);
    EXPECT_EQ(r.id(), 0x1005);
}

// The 32-bit codes must compare as unsigned: read as int32_t, 0x800008ff is negative and would
// sort ahead of 0x05. Since the index sits above the id, indexed entries sort by index first,
// which puts 0x8ff[0] before 0x800[1].
TEST_F(RegidTest, MapKeysSortPlainIdsBeforeIndexedOnes) {
    const char* ordered[] = {"0x05", "0x3ff", "0x05 L", "0x05 H", "0x8ff[0]", "0x800[1]", "0x801[1]", "0x800[2]"};
    for (size_t i = 1; i < std::size(ordered); ++i) {
        SCOPED_TRACE(ordered[i]);
        EXPECT_LT(Regid::fromText(ordered[i - 1]).code32(), Regid::fromText(ordered[i]).code32());
    }
}

TEST_F(RegidTest, ValidateChecksInOrder) {
    Regid r = Regid::fromText("0x805[5]");
    EXPECT_EQ(r.validate(), "");
    // The limit is the highest index allowed, not a count: index 5 passes with 5 and fails with 4.
    // A limit of 0, as after parsing, means no limit, so index 5 passed above.
    r.setArrayLimit(5);
    EXPECT_EQ(r.validate(), "");
    r.setArrayLimit(4);
    EXPECT_EQ(r.validate(), "index too large, array");
    r.setIndex(128);  // the index limit is checked before the array limit
    EXPECT_EQ(r.validate(), "index too large, max 127");
    r.setIndex(-1);   // a negative index never reaches the wire as element 127
    EXPECT_EQ(r.validate(), "index too large, max 127");
    r.setIndex(1);
    r.setId(0x1805);  // the half flag is checked before the id range
    EXPECT_EQ(r.validate(), "L H not allowed when using an index");
    r.setId(0x900);
    EXPECT_EQ(r.validate(), "id must be in range 0x800..0x8ff when using an index");

    Regid plain(0x20ff);
    EXPECT_EQ(plain.validate(), "");
    plain.setId(-5);
    EXPECT_EQ(plain.validate(), "id must be in range 0x000..0x3ff");
}

TEST_F(RegidTest, IntegerConstructorDecodesCode32) {
    Regid plain(0x1005);
    EXPECT_FALSE(plain.isIndexed());
    EXPECT_EQ(plain.id(), 0x1005);
    // Bit 31 marks an indexed code; 0x80030805 then splits into index 3 and id 0x805. Without that
    // bit the number is taken as the id unchanged, flags included.
    Regid indexed(int32_t(0x80030805U));
    EXPECT_TRUE(indexed.isIndexed());
    EXPECT_EQ(indexed.id(), 0x805);
    EXPECT_EQ(indexed.index(), 3);
    EXPECT_TRUE(indexed.cacheAllowed());
    EXPECT_EQ(Regid().id(), 0);
}

TEST_F(RegidTest, ToStringWritesWidthOnlyWithASign) {
    Regid r(0x12);
    r.setWidthOverride(32);
    EXPECT_EQ(r.toString(), "0x12");
    r.setSignOverride(2);
    EXPECT_EQ(r.toString(), "0x12 U32");
    r.setId(0x2012);
    EXPECT_EQ(r.toString(), "0x12 U32 H");
}

TEST_F(RegidTest, VariableIndexIsEvaluatedAndRefreshed) {
    // The variable counts as 0 until a value is set, so the parsed index is 0 * 2 + 1 = 1.
    Regid r = Regid::fromText("0x805[ax*2+1]");
    EXPECT_EQ(newLines(), "");
    ASSERT_TRUE(r.expansion());
    EXPECT_TRUE(r.expansion()->hasName());
    EXPECT_TRUE(r.isIndexed());
    EXPECT_EQ(r.index(), 1);
    EXPECT_EQ(r.toString(), "0x805[1]");

    // Copies share the expansion, so one refresh serves them all.
    Regid copy = r;
    EXPECT_EQ(copy.expansion().get(), r.expansion().get());
    auto variable = std::dynamic_pointer_cast<RegidExpansionVariableIndex>(r.expansion());
    ASSERT_TRUE(variable);
    EXPECT_EQ(variable->name(), "ax");
    variable->setLastValue(4);
    // The expansion computes 4 * 2 + 1 = 9, and setIndex stores the result in this regid, from
    // which toString writes it as a plain number.
    r.setIndex(r.expansion()->evaluate());
    EXPECT_EQ(r.index(), 9);
    EXPECT_EQ(r.toString(), "0x805[9]");
    EXPECT_EQ(copy.expansion()->evaluate(), 9);
}

// The result is value * factor / divisor + offset, with 1, 1 and 0 where the text leaves a part
// out. For ax/4-1 and -9 that is -9 / 4 = -2, then -3. A divisor of 0 skips the division instead
// of failing: 5 + 3 = 8. Products wrap at 32 bits, so 65536 * 65536 gives 0.
TEST(RegidExpansionTest, ParseAndEvaluate) {
    struct {
        const char* text;
        size_t end;  // position after the expression
        int32_t factor, divisor, offset;
        int32_t value, result;
    } const cases[] = {
        {"ax*2+1]", 6, 2, 1, 1, 4, 9},
        {"ax/4-1]", 6, 1, 4, -1, 9, 1},
        {"ax/4-1]", 6, 1, 4, -1, -9, -3},  // division truncates toward zero
        {"ax/0+3]", 6, 1, 0, 3, 5, 8},
        {"ax/-1]", 5, 1, -1, 0, INT32_MIN, INT32_MIN},  // wraps instead of trapping
        {"_a1]", 3, 1, 1, 0, 7, 7},
        {"  ax ]", 4, 1, 1, 0, 7, 7},  // blanks behind the last item are not consumed
        {"ax * 0x10 ]", 9, 16, 1, 0, 2, 32},
        {"ax*true + false ]", 15, 1, 1, 0, 5, 5},  // a word number needs a blank behind it
        {"ax*-2]", 5, -2, 1, 0, 3, -6},
        {"ax-5", 4, 1, 1, -5, 2, -3},
        {"ax*3/2]", 4, 3, 1, 0, 2, 6},  // only one of * and /: the rest is left to the caller
        {"ax*65536]", 8, 65536, 1, 0, 65536, 0},  // 32-bit wrap-around
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RegidExpansionVariableIndex e;
        auto end = e.parse(c.text, 0);
        ASSERT_TRUE(end);
        EXPECT_EQ(*end, c.end);
        EXPECT_EQ(e.factor(), c.factor);
        EXPECT_EQ(e.divisor(), c.divisor);
        EXPECT_EQ(e.offset(), c.offset);
        e.setLastValue(c.value);
        EXPECT_EQ(e.evaluate(), c.result);
    }
    // A text that breaks off after a valid start, like ax*2+, must fail as a whole and leave no
    // name behind.
    for (const char* bad : {"", "1ax]", "ax*]", "ax/]", "ax+]", "ax-x]", "ax*2+]", "[ax]"}) {
        SCOPED_TRACE(bad);
        RegidExpansionVariableIndex e;
        EXPECT_FALSE(e.parse(bad, 0));
        EXPECT_FALSE(e.hasName());
    }
    // The start is the place behind the bracket, and the result is counted from the beginning of
    // the text: 8 is where ] stands, not the 2 characters read.
    RegidExpansionVariableIndex e;
    EXPECT_EQ(e.parse("0x805[ax]", 6), 8u);
}

TEST_F(RegidTest, FailedExpansionFallsBackToANumber) {
    Regid r = Regid::fromText("0x805[ax*]");
    EXPECT_FALSE(r.expansion());
    EXPECT_TRUE(r.isIndexed());
    EXPECT_EQ(r.index(), 0);
    EXPECT_EQ(newLines(), "WARN  bad regid 0x805[ax*] - expected ]\n");
}

TEST(RegidCompareTest, EqualityIgnoresExpansionAndCacheFlag) {
    // The variable ax has no value yet and gives index 0, the same as the literal; the array
    // limit, in contrast, takes part in the comparison.
    Regid a = Regid::fromText("0x805[ax]");
    Regid b = Regid::fromText("0x805[0]");
    b.setCacheAllowed(false);
    EXPECT_EQ(a, b);
    b.setArrayLimit(3);
    EXPECT_FALSE(a == b);
}

// The relation is not transitive: 0x05 matches both L and H, but these two do not match each
// other, so it cannot group regids or serve as a key. Overrides must agree as well: 0x05 H U and
// 0x05 U32 share the sign but differ in width, 0 against 32.
TEST(RegidCompareTest, SameRegisterMatchesAHalfWithItsWholeRegister) {
    struct {
        const char* a;
        const char* b;
        bool same;
    } const cases[] = {
        {"0x05", "0x05", true},       {"0x05 L", "0x05", true},      {"0x05", "0x05 H", true},
        {"0x05 L", "0x05 H", false},  {"0x05 S", "0x05", false},     {"0x05 L S", "0x05 S", true},
        {"0x05 L", "0x06", false},    {"0x05 L", "0x05 L", true},    {"0x805[1]", "0x805[2]", false},
        {"0x05 H U", "0x05 U32", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        Regid a = Regid::fromText(c.a), b = Regid::fromText(c.b);
        EXPECT_EQ(Regid::sameRegister(a, b), c.same);
        EXPECT_EQ(Regid::sameRegister(b, a), c.same);
    }
}

TEST(RegidListTest, IsNeverEmptyAndAnswersDefaultPastTheEnd) {
    RegidList list;
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list.at(0).id(), 0);
    RegidList one(0x1005);
    EXPECT_EQ(one.size(), 1u);
    EXPECT_EQ(one.at(0).id(), 0x1005);
    // The default regid has id 0, so a caller cannot tell it from a real member with id 0 without
    // checking size.
    Regid past = one.at(5);
    EXPECT_EQ(past.id(), 0);
    EXPECT_TRUE(past.cacheAllowed());

    one.append(Regid(0x20));
    one.assign(Regid(0x30));
    EXPECT_EQ(one.size(), 1u);
    EXPECT_EQ(one.at(0).id(), 0x30);
}

TEST(RegidListTest, MatchesAnyPairNamingTheSameRegister) {
    RegidList low(0x1005);
    RegidList whole(0x05);
    RegidList high(0x2005);
    EXPECT_TRUE(low.matches(whole));
    EXPECT_FALSE(low.matches(high));

    RegidList several(0x10);
    several.append(Regid(0x2005));
    EXPECT_TRUE(several.matches(whole));
    EXPECT_TRUE(whole.matches(several));
    EXPECT_FALSE(several.matches(low));
    EXPECT_TRUE(several.containsSameRegister(Regid(0x05)));
    EXPECT_TRUE(several.containsSameRegister(Regid(0x10)));
    EXPECT_FALSE(several.containsSameRegister(Regid(0x11)));
    EXPECT_TRUE(low.containsSameRegister(Regid(0x05)));
}

}  // namespace
