/*
 * Checks the helpers that turn lists of regid texts into codes, limit a value to the range of its
 * register, and read numbers from named variables. The range comes from the width and sign of the
 * register, narrowed by half flags or a bit selection. A variable used in an index is bound in the
 * global expression list, and a refresh then recomputes the index from its current value. That
 * list is shared between the tests, so each one uses variable names of its own.
 */
#include "core/GlobalExpressionLists.h"
#include "drive/RegidTextList.h"
#include "drive/RegistersInfo.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestDefinitions.h"

#include <gtest/gtest.h>

namespace {

TEST(RegidTextList, TextsToCodesAndBack) {
    std::vector<int32_t> codes{7};
    EXPECT_FALSE(regidsFromTexts({"0x20", "0x21"}, codes, 3));
    EXPECT_EQ(codes, std::vector<int32_t>{7});  // untouched on a count mismatch
    ASSERT_TRUE(regidsFromTexts({"0x20", "0x805[3]", "0x05 H"}, codes, 3));
    EXPECT_EQ(codes, (std::vector<int32_t>{0x20, int32_t(0x80030805U), 0x2005}));
    EXPECT_EQ(regidsToText(codes, 3, ", "), "\"0x20\", \"0x805[3]\", \"0x05 H\"");
    EXPECT_EQ(regidsToText(codes, 1, ";"), "\"0x20\"");
    EXPECT_EQ(regidsToText(codes, 9, ";"), "\"0x20\";\"0x805[3]\";\"0x05 H\"");  // never past the list
}

class ClampTest : public ::testing::Test {
protected:
    LogCapture log;
    // One register for each pairing of width and sign: 0x20 and 0x21 have 16 bits, unsigned and
    // signed, 0x22 and 0x23 have 32 bits, signed and unsigned.
    TestDefinitions definitions{{"regid=0x20 is32Bit=0 isSigned=0 firmware=0-4095",
                                 "regid=0x21 is32Bit=0 isSigned=1 firmware=0-4095",
                                 "regid=0x22 is32Bit=1 isSigned=1 firmware=0-4095",
                                 "regid=0x23 is32Bit=1 isSigned=0 firmware=0-4095"},
                                false};
    RegistersInfo info;
};

// Four signed bits hold -8..7, so 9 becomes 7 and -9 becomes -8. Id 0x2022 is the high half of the
// signed 32-bit register 0x22 and limits 70000 to 32767.
TEST_F(ClampTest, RangeFollowsWidthHalvesAndBitSelection) {
    struct Case {
        int64_t value;
        int32_t id;
        // 0 takes the range from the register or its half; another number takes it from that many
        // bits, with bitsSigned as the sign in place of the register's own.
        int32_t bits;
        bool bitsSigned;
        int64_t expected;
    } cases[] = {
        {70000, 0x20, 0, false, 65535},  {-5, 0x20, 0, false, 0},          {40000, 0x21, 0, false, 32767},
        {-40000, 0x21, 0, false, -32768}, {5000000000LL, 0x22, 0, false, INT32_MAX},
        {2147483648LL, 0x22, 0, false, INT32_MAX}, {-2147483649LL, 0x22, 0, false, INT32_MIN},
        {-1, 0x23, 0, false, 0}, {4294967296LL, 0x23, 0, false, UINT32_MAX},  // whole 32-bit registers
        {70000, 0x2022, 0, false, 32767}, {70000, 0x1023, 0, false, 65535},  // halves of 32-bit registers
        {9, 0x22, 4, true, 7},            {-9, 0x22, 4, true, -8},          {20, 0x20, 4, false, 15},
        {-1, 0x22, 32, false, 0},         {5000000000LL, 0x22, 32, false, 4294967295LL},
        {-5000000000LL, 0x22, 32, true, INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clampToRegisterRange(c.value, Regid(c.id), info, c.bits, c.bitsSigned), c.expected)
            << c.value << " in " << std::hex << c.id;
    }
}

TEST_F(ClampTest, ProblemNamesRegisterValueAndRange) {
    EXPECT_EQ(registerRangeProblem(32767, Regid(0x21), info), "");
    EXPECT_EQ(registerRangeProblem(70000, Regid(0x21), info), "Value 70000 does not fit register 0x21 (-32768..32767)!");
    EXPECT_EQ(registerRangeProblem(-1, Regid(0x23), info), "Value -1 does not fit register 0x23 (0..4294967295)!");
    EXPECT_EQ(registerRangeProblem(2147483648LL, Regid(0x22), info),
              "Value 2147483648 does not fit register 0x22 (-2147483648..2147483647)!");
    EXPECT_EQ(registerRangeProblem(4294967295LL, Regid(0x23), info), "");
    // With four bits and no sign given the range is unsigned, 0..15, although register 0x22 itself
    // is signed.
    EXPECT_EQ(registerRangeProblem(16, Regid(0x22), info, 4), "Value 16 does not fit register 0x22 (0..15)!");
}

TEST(RegidTextList, VariableIndexBindsOnceAndRefreshesOnChange) {
    ExpressionItemList& globals = getGlobalExpressionItemList();
    Regid regid = regidFromText("0x805[axisOfTextListTest*2+1]");
    ASSERT_NE(regid.expansion(), nullptr);
    int32_t value = -1;
    // getNumber returns nullptr for an unknown name; this must hold first, or the check below
    // would not show that binding creates the variable.
    ASSERT_EQ(globals.getNumber("axisOfTextListTest", value), nullptr);

    wzvariable* bound = resolveRegidExpansionVariable(regid);
    ASSERT_NE(bound, nullptr);
    EXPECT_NE(globals.getNumber("axisOfTextListTest", value), nullptr);  // created as 0
    EXPECT_EQ(value, 0);
    EXPECT_EQ(resolveRegidExpansionVariable(regid), bound);

    EXPECT_FALSE(refreshRegidExpansionIndex(regid));  // 0 * 2 + 1, as read
    EXPECT_EQ(regid.index(), 1);
    globals.setNumber("axisOfTextListTest", 3);
    // 3 * 2 + 1 = 7 differs from the stored 1, so the refresh stores it and returns true.
    EXPECT_TRUE(refreshRegidExpansionIndex(regid));
    EXPECT_EQ(regid.index(), 7);

    Regid plain = regidFromText("0x805[2]");
    EXPECT_EQ(resolveRegidExpansionVariable(plain), nullptr);
    EXPECT_FALSE(refreshRegidExpansionIndex(plain));
}

// A list follows its variable-indexed members; the others keep what they were.
TEST(RegidTextList, AListFollowsTheVariablesOfItsIndexedRegids) {
    ExpressionItemList& globals = getGlobalExpressionItemList();
    globals.setNumber("axisOfListTest", 0);
    RegidList list;
    list.assign(regidFromText("0x10"));
    list.append(regidFromText("0x805[axisOfListTest*2+1]"));
    list.append(regidFromText("0x806[4]"));
    refreshRegidExpansionIndexes(list);
    EXPECT_EQ(list.at(1).index(), 1);
    EXPECT_FALSE(refreshRegidExpansionIndexes(list)) << "unchanged variable";
    // 2 * 2 + 1 = 5, and one changed member is enough for true. 0x806[4] has an index but no
    // variable behind it and keeps 4.
    globals.setNumber("axisOfListTest", 2);
    EXPECT_TRUE(refreshRegidExpansionIndexes(list));
    EXPECT_EQ(list.at(0).toString(), "0x10");
    EXPECT_EQ(list.at(1).index(), 5);
    EXPECT_EQ(list.at(2).toString(), "0x806[4]");
    EXPECT_EQ(list.size(), 3u);
}

TEST(RegidTextList, FactorDivisorAndVariableNumbers) {
    ExpressionItemList& globals = getGlobalExpressionItemList();
    globals.setNumber("textListFactor", 4);
    globals.setNumber("textListDivisor", 8);
    double factor = 0;
    int32_t divisor = 0;
    // A comma is read as the decimal sign, so 2,5 gives 2.5.
    EXPECT_TRUE(parseFactorAndDivisor("2,5", "10", factor, divisor));
    EXPECT_DOUBLE_EQ(factor, 2.5);
    EXPECT_EQ(divisor, 10);
    EXPECT_TRUE(parseFactorAndDivisor("textListFactor", "textListDivisor", factor, divisor));
    EXPECT_DOUBLE_EQ(factor, 4);
    EXPECT_EQ(divisor, 8);
    // Failure still overwrites both results, with 0 and 1 in place of the 4 and 8 from before, so
    // a caller that ignores the return value does not keep its old numbers.
    EXPECT_FALSE(parseFactorAndDivisor("noSuchFactorName", "noSuchDivisorName", factor, divisor));
    EXPECT_DOUBLE_EQ(factor, 0);
    EXPECT_EQ(divisor, 1);

    int32_t number = 0;
    EXPECT_TRUE(getVariableNumber("textListDivisor", number));
    EXPECT_EQ(number, 8);
    std::string text;
    EXPECT_TRUE(getVariableNumberText("textListFactor", text));
    EXPECT_EQ(text, "4");
    EXPECT_FALSE(getVariableNumber("noSuchVariableAtAll", number));
    ExpressionItemList own;
    // A list passed in replaces the global one for the search: the name is known there with 8 but
    // not found here.
    EXPECT_FALSE(getVariableNumber("textListDivisor", number, &own));
}

}  // namespace
