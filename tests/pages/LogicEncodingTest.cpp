/*
 * Checks the packing of logic input and output settings into register values and back. Most rows
 * decode a raw value, compare the parts and encode them again, so both directions must agree on
 * the bit layout. Values too wide for their place are either cut to their bits or refused,
 * depending on the part.
 */
#include "pages/LogicEncoding.h"

#include <gtest/gtest.h>

namespace {

TEST(LogicEncoding, Inputs) {
    struct Case {
        uint32_t raw;
        int32_t function;
        bool activeHigh;
    } cases[] = {
        {0x8005, 5, true}, {0x0005, 5, false}, {0x0000, 0, false}, {0xFFFF, 0x7FFF, true}, {0x7FFF, 0x7FFF, false},
    };
    // Bit 15 is the level and the 15 bits below it are the function: 0x8005 is function 5, active
    // high.
    for (const auto& c : cases) {
        const LogicInput input = decodeLogicInput(c.raw);
        EXPECT_EQ(input.function, c.function) << std::hex << c.raw;
        EXPECT_EQ(input.activeHigh, c.activeHigh) << std::hex << c.raw;
        EXPECT_EQ(encodeLogicInput(input), c.raw) << std::hex << c.raw;
    }
    // Bits above the function's 15 never reach the level bit.
    EXPECT_EQ(encodeLogicInput({0x18005, false}), 0x0005);
    EXPECT_EQ(decodeLogicInput(0x18005).activeHigh, true);  // bit 15 of the raw bits only
}

TEST(LogicEncoding, Outputs) {
    // The source is the high byte, but the two codes sit in reverse order: second is bits 0 to 3
    // and third bits 4 to 7. So 0x1234 reads as source 0x12, second 4, third 3.
    const LogicOutput read = decodeLogicOutput(0x1234);
    EXPECT_EQ(read.source, 0x12);
    EXPECT_EQ(read.second, 4);
    EXPECT_EQ(read.third, 3);
    EXPECT_EQ(encodeLogicOutput(read), 0x1234);
    EXPECT_EQ(encodeLogicOutput({0x5F, 2, 7}), 0x5F72);
    EXPECT_EQ(encodeLogicOutput({0, 0, 0}), 0x0000);  // "--Off--"
    EXPECT_EQ(encodeLogicOutput({0xFF, 15, 15}), 0xFFFF);
    EXPECT_EQ(encodeLogicOutput({0x12, 0x14, 0x13}), 0x1234);  // codes keep 4 bits
}

TEST(LogicEncoding, SourceAbove0xFFNotOffered) {
    EXPECT_TRUE(isLogicOutputSource(0));
    EXPECT_TRUE(isLogicOutputSource(0xFF));
    EXPECT_FALSE(isLogicOutputSource(0x100));
    EXPECT_FALSE(isLogicOutputSource(0x1F4));  // would write 0xF4
    EXPECT_FALSE(isLogicOutputSource(-1));
    // A source that is too wide is refused as a whole, unlike the two codes, which are masked.
    EXPECT_EQ(encodeLogicOutput({0x1F4, 2, 7}), std::nullopt);
}

}  // namespace
