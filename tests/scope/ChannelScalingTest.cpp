#include "scope/ChannelScaling.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(ChannelScaling, ScreenHeight) {
    struct Case {
        int32_t value, udiv, pos, zoom, height;
    } cases[] = {
        {1000, 100, 0, 1, 1000}, {1000, 200, 50, 2, 1100}, {5, 0, 7, 3, 21},  // udiv 0: only Pos
        {1000, 100, 0, 0, 0},    {1, 3, 0, 1, 33},         {-1, 200, 0, 1, -1},  // -0.5 rounds away
        {kMax, 1, kMax, 1000, kMax}, {kMin, 1, kMin, 1000, kMin},  // held within 32 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(valueToScreenHeight(c.value, c.udiv, c.pos, c.zoom), c.height) << c.value << "/" << c.udiv;
    EXPECT_FLOAT_EQ(divideByZoom(10.0f, 0), 10.0f);
    EXPECT_FLOAT_EQ(divideByZoom(10.0f, 4), 2.5f);
}

TEST(ChannelScaling, FieldNumbers) {
    EXPECT_EQ(parseFieldNumber(" -200 "), -200);
    EXPECT_EQ(parseFieldNumber("+7"), 7);
    EXPECT_EQ(parseFieldNumber("99999999999"), kMax);
    EXPECT_EQ(parseFieldNumber(""), std::nullopt);
    EXPECT_EQ(parseFieldNumber("1.5"), std::nullopt);
    EXPECT_EQ(parseFieldNumber("-"), std::nullopt);
}

TEST(ChannelScaling, WithoutModeOrReferenceOnlyTheEditedFieldChanges) {
    ChannelScaling s{0, 100, false, 0};
    EXPECT_EQ(rescaleChannelUDiv(s, {0, true, 1000, 1}, "0", "200"), std::nullopt);
    EXPECT_EQ(s.lastUDiv, 200);
    EXPECT_EQ(rescaleChannelPos(s, {0, true, 1000, 1}, "50", "200"), std::nullopt);
    EXPECT_EQ(s.lastPos, 50);
    EXPECT_EQ(rescaleChannelUDiv(s, {3, false, 1000, 1}, "50", "300"), std::nullopt);  // no reference
    EXPECT_FALSE(s.refValid);
    // A text that is no number stores nothing.
    EXPECT_EQ(rescaleChannelUDiv(s, {3, true, 1000, 1}, "50", "abc"), std::nullopt);
    EXPECT_EQ(s.lastUDiv, 300);
}

TEST(ChannelScaling, UDivChangeKeepsTheReferenceAtItsHeight) {
    ChannelScaling s{0, 100, false, 0};
    EXPECT_EQ(rescaleChannelUDiv(s, {kScaleUDivMovesPos, true, 1000, 1}, "0", "200"), 500);
    EXPECT_EQ(s.lastPos, 500);
    EXPECT_EQ(s.lastUDiv, 200);
    EXPECT_TRUE(s.refValid);
    EXPECT_EQ(s.refHeight, 1000);
    // Later edits keep using the height fixed first: 1000 - 1000/400*100 = 750.
    EXPECT_EQ(rescaleChannelUDiv(s, {kScaleUDivMovesPos, true, 1000, 1}, "500", "400"), 750);
    EXPECT_EQ(s.refHeight, 1000);
    // UDiv 0 leaves Pos alone but is remembered.
    EXPECT_EQ(rescaleChannelUDiv(s, {kScaleUDivMovesPos, true, 1000, 1}, "750", "0"), std::nullopt);
    EXPECT_EQ(s.lastUDiv, 0);
    // With zoom 2 the height is halved before the new Pos is taken.
    ChannelScaling z{0, 100, false, 0};
    EXPECT_EQ(rescaleChannelUDiv(z, {kScaleUDivMovesPos, true, 1000, 2}, "0", "200"), 500);
    EXPECT_EQ(z.refHeight, 2000);
}

TEST(ChannelScaling, PosChangeRecomputesUDiv) {
    ChannelScaling s{0, 100, false, 0};
    // Height 1000 stays: Pos 500 leaves 500 pixels, 1000 * 100 / 500 = 200.
    EXPECT_EQ(rescaleChannelPos(s, {kScalePosSetsUDiv, true, 1000, 1}, "500", "100"), 200);
    EXPECT_EQ(s.lastUDiv, 200);
    EXPECT_EQ(s.lastPos, 500);
    // Moving onto the reference's height gives no divisor: nothing written.
    EXPECT_EQ(rescaleChannelPos(s, {kScalePosSetsUDiv, true, 1000, 1}, "1000", "200"), std::nullopt);
    EXPECT_EQ(s.lastPos, 1000);
    // A held value of 0 makes every new UDiv 0.
    ChannelScaling zero{0, 100, false, 0};
    EXPECT_EQ(rescaleChannelPos(zero, {kScalePosSetsUDiv, true, 0, 1}, "300", "100"), 0);
    // Extreme values stay within 32 bits.
    ChannelScaling big{0, 1, false, 0};
    EXPECT_EQ(rescaleChannelPos(big, {kScalePosSetsUDiv, true, kMax, 1}, "-1", "1"), 100);  // 64-bit d: no wrap to a negative UDiv
}

TEST(ChannelScaling, FieldSteps) {
    const WheelFactors plain;
    const WheelFactors fast{2.5f, 3.0f, 1000.0f};
    struct Case {
        StepField field;
        int32_t value, step;
        bool wheel;
        WheelFactors factors;
        int32_t result;
    } cases[] = {
        {StepField::other, 10, -3, true, fast, 7},     {StepField::pos, 10, 3, false, fast, 13},
        {StepField::pos, 10, 3, true, fast, 17},       {StepField::pos, 10, -3, true, fast, 3},  // -7.5 cut to -7
        {StepField::udiv, 1, -1, true, plain, 1},      {StepField::udiv, -1, 1, true, plain, -1},
        {StepField::udiv, 0, -1, true, plain, -1},     {StepField::udiv, 100, 1, true, plain, 101},
        {StepField::udiv, 50100, 1, true, plain, 50601},  // factor 1 + 50000 * 999 / 99900 = 501
        {StepField::udiv, 50100, -1, true, WheelFactors{1, 1, 1}, 50099},  // no acceleration at limit 1
        {StepField::udiv, 5, -9, true, fast, 1},
        {StepField::other, kMax, 1, false, plain, kMax},
        {StepField::udiv, kMin, 1, true, plain, kMin + 21474836},  // |INT32_MIN| without overflow
    };
    for (const auto& c : cases)
        EXPECT_EQ(stepFieldValue(c.field, c.value, c.step, c.wheel, c.factors), c.result) << c.value << " " << c.step;
}

}  // namespace
