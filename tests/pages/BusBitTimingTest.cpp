#include "pages/BusBitTiming.h"

#include "widgets/RegisterValueFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(BusBitTiming, DisplayKindSwitchesAtFirmware600) {
    EXPECT_EQ(btrDisplayKind(0), kKindHex);
    EXPECT_EQ(btrDisplayKind(599), kKindHex);
    EXPECT_EQ(btrDisplayKind(600), kKindDecimal);
    EXPECT_EQ(btrDisplayKind(1200), kKindDecimal);
}

TEST(BusBitTiming, NbtOfText) {
    struct Case {
        const char* text;
        int32_t kind;
        std::optional<std::string> nbt;
    } cases[] = {
        {"1c", kKindHex, "312.50"},         // brp 0, tseg2 1, tseg1 12
        {"0", kKindHex, "1666.67"},         // 5000 / 3
        {"0", kKindDecimal, "1666.67"},
        {"28", kKindDecimal, "312.50"},     // decimal 28 is 0x1c
        {"28", kKindHex, "384.62"},         // 0x28: tseg2 2, tseg1 8
        {" 0x1C ", kKindHexPrefixed, "312.50"},
        {"14c", kKindHex, "131.58"},        // brp 1 doubles the divisor
        {"3f00", kKindHex, "26.04"},        // brp 63
        {"ffff", kKindHex, "3.12"},         // all fields at their maximum
        {"1c", kKindDecimal, std::nullopt}, // not a decimal number
        {"", kKindHex, std::nullopt},
        {"x", kKindHex, std::nullopt},
        {"-5", kKindDecimal, std::nullopt},
        {"100000000", kKindHex, std::nullopt},  // beyond 32 bits
    };
    for (const auto& c : cases) EXPECT_EQ(nbtTextOfBtrText(c.text, c.kind), c.nbt) << c.text << " kind " << c.kind;
}

}  // namespace
