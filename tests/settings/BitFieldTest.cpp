/*
 * Feeds tables of inputs to three small settings types and compares their public fields with the
 * expected values. A bit field is built either from a start bit and a count or from a text of bit
 * numbers, and both ways end in a 32-bit mask. Caption flags take leading markers off a caption,
 * and the label layout is held against its shared default. The table loops stream the input into
 * their messages, so a failing row can be told from the others.
 */
#include "settings/BitField.h"
#include "settings/CaptionFlags.h"
#include "settings/LabelUnitLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The mask is a run of ones from bit 0 and is not moved to the start bit: start 5 with count 2
// gives 3, not 0x60. Shifting a 32-bit value by 32 or more, or by a negative number, is undefined
// in C++, so 32, 33 and -1 must end in all ones without such a shift.
TEST(BitField, MaskOfARunNeverShiftsPastTheWord) {
    struct Case {
        int32_t count;
        uint32_t mask;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}, {16, 0xffff}, {31, 0x7fffffff}, {32, 0xffffffff}, {33, 0xffffffff},
                 {-1, 0xffffffff}};
    for (const auto& c : cases) {
        BitField field(5, c.count, true);
        EXPECT_EQ(field.mask, c.mask) << c.count;
        EXPECT_EQ(field.bit, 5);
        EXPECT_EQ(field.bits, c.count);
        EXPECT_TRUE(field.bitNums.empty());
        EXPECT_TRUE(field.isSigned);
    }
}

// The list keeps the written order, the mask does not depend on it: 7-4 and 4-7 both give 0xf0.
// For 15,1,0 the mask is 0x8000 + 2 + 1 = 0x8003. Entries of -1 set no bit, so -2,0 has the mask
// 1.
TEST(BitField, BitNumberTexts) {
    struct Case {
        const char* text;
        std::vector<int32_t> bits;
        uint32_t mask;
    } cases[] = {
        {"3", {3}, 0x8},
        {"4-7", {4, 5, 6, 7}, 0xf0},
        {"7-4", {7, 6, 5, 4}, 0xf0},
        {"15,1,0", {15, 1, 0}, 0x8003},
        {"14,3,2", {14, 3, 2}, 0x400c},
        {"-2", {-1, -1}, 0},
        {"-2,0", {-1, -1, 0}, 1},
        {"31,33", {31, 33}, 0x80000000},  // bit numbers beyond the word stay out of the mask
        {"", {}, 0},
        {"abc", {}, 0},
        {"1,x,2", {1}, 0x2},  // reading stops at what is not a number
        {" 2 , 5", {2, 5}, 0x24},
    };
    for (const auto& c : cases) {
        BitField field(std::string(c.text), false);
        EXPECT_EQ(field.bitNums, c.bits) << c.text;
        EXPECT_EQ(field.mask, c.mask) << c.text;
        EXPECT_EQ(field.bitNumsText, c.text);
        EXPECT_EQ(field.bit, 0);
        EXPECT_EQ(field.bits, 0);
    }
}

TEST(BitField, HugeRangesAreCutInsteadOfFillingMemory) {
    EXPECT_EQ(BitField(std::string("0-2147483647"), false).bitNums.size(), BitField::kMaxListedBits);
    EXPECT_EQ(BitField(std::string("-2147483648"), false).bitNums.size(), BitField::kMaxListedBits);
    // Two ranges ask for 41 + 40 = 81 numbers and end at the same size as one huge range, so the
    // limit holds for the whole list.
    EXPECT_EQ(BitField(std::string("0-40,1-40"), false).bitNums.size(), BitField::kMaxListedBits);
}

TEST(CaptionFlags, PrefixesAtTheStart) {
    struct Case {
        const char* text;
        const char* caption;
        bool autoLayout, hidden, titled, positionOnly;
    } cases[] = {
        {"Drive", "Drive", true, false, true, false},
        {"!pos!Drive", "Drive", false, false, true, false},
        {"!posnone!Drive", "Drive", false, false, true, false},
        {"!hide!!untitled!Box", "Box", true, true, false, false},
        {"!posonly!!pos!!hide!x", "x", false, true, true, true},
        {"Box !hide!", "Box !hide!", true, false, true, false},  // only at the very start
        {"!HIDE!x", "!HIDE!x", true, false, true, false},
        {"", "", true, false, true, false},
    };
    for (const auto& c : cases) {
        CaptionFlags flags(c.text);
        EXPECT_EQ(flags.caption, c.caption) << c.text;
        EXPECT_EQ(flags.autoLayout, c.autoLayout) << c.text;
        EXPECT_EQ(flags.hidden, c.hidden) << c.text;
        EXPECT_EQ(flags.titled, c.titled) << c.text;
        EXPECT_EQ(flags.positionOnly, c.positionOnly) << c.text;
    }
}

TEST(CaptionFlags, AtMostNinetyNinePrefixes) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "!hide!";
    // Of the 100 prefixes 99 are taken off and the last one stays as caption text.
    EXPECT_EQ(CaptionFlags(text + "x").caption, "!hide!x");
    CaptionFlags reused("!hide!a");
    reused.parse("b");
    EXPECT_FALSE(reused.hidden);  // parsing starts from the defaults
}

TEST(LabelUnitLayout, BuiltInPagesGiveTheFirstNineFields) {
    LabelUnitLayout layout("speed", 80, 30, 5, 2, 1, -1, true, false);
    EXPECT_EQ(layout.name, "speed");
    EXPECT_EQ(layout.descWidth, 80);
    EXPECT_EQ(layout.unitsWidth, 30);
    EXPECT_EQ(layout.spacing, 5);
    EXPECT_EQ(layout.descLeft, 2);
    EXPECT_EQ(layout.descFontCorrection, 1);
    EXPECT_EQ(layout.unitsFontCorrection, -1);
    EXPECT_TRUE(layout.descTransparentBackground);
    EXPECT_FALSE(layout.unitsTransparentBackground);
    EXPECT_EQ(layout.descExpandY, 1);
    EXPECT_EQ(layout.groupCountdown, -1);
    const LabelUnitLayout& defaults = LabelUnitLayout::defaultLayout();
    // Comparing addresses shows that every call hands out the same object.
    EXPECT_EQ(&defaults, &LabelUnitLayout::defaultLayout());
    EXPECT_EQ(defaults, LabelUnitLayout{});
    EXPECT_EQ(defaults.descWidth, 40);
    EXPECT_EQ(defaults.unitsWidth, 20);
    EXPECT_EQ(defaults.spacing, 3);
}

}  // namespace
