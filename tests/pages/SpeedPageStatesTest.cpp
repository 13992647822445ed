/*
 * Feeds raw register words to speedPageStates and checks the flags it returns. The first word
 * carries the enable inputs in its low bits and the status lights higher up, the second the go
 * bit, the third the mode. Each test passes zero for the words its flags do not need.
 */
#include "pages/SpeedPageStates.h"

#include <gtest/gtest.h>

namespace {

TEST(SpeedPageStates, ModeSwitches) {
    // Bits 12-13 read as one number: 0 is digital, 1 both, 2 analog, 3 analog with torque.
    struct Case {
        uint32_t mode36;
        bool analog, digital, torque;
    } cases[] = {
        {0x0000, false, true, false}, {0x1000, true, true, false}, {0x2000, true, false, false},
        {0x3000, true, false, true},  {0xCFFF, false, true, false},  // only bits 12-13 count
    };
    for (const auto& c : cases) {
        const SpeedPageStates s = speedPageStates(0, 0, c.mode36);
        EXPECT_EQ(s.analog, c.analog) << std::hex << c.mode36;
        EXPECT_EQ(s.digital, c.digital) << std::hex << c.mode36;
        EXPECT_EQ(s.torque, c.torque) << std::hex << c.mode36;
    }
}

TEST(SpeedPageStates, EnableChains) {
    // The first chain needs bit 0 of r40 and 0x0800 in rD8. The second ignores rD8 but also needs
    // bits 1, 2, 3 and 15 of r40 clear.
    struct Case {
        uint32_t r40, rD8;
        bool first, second;
    } cases[] = {
        {0x0001, 0x0800, true, true},
        {0x8001, 0x0800, true, false},  // brake breaks only the second chain
        {0x0001, 0x0000, false, true},  // no GO
        {0x0000, 0x0800, false, false}, // not enabled
        {0x0009, 0x0800, true, false},  // Lim - hit
        {0x0005, 0x0800, true, false},  // Lim + hit
        {0x0003, 0x0800, true, false},  // NcR0
    };
    for (const auto& c : cases) {
        const SpeedPageStates s = speedPageStates(c.r40, c.rD8, 0);
        EXPECT_EQ(s.firstChain, c.first) << std::hex << c.r40 << " " << c.rD8;
        EXPECT_EQ(s.secondChain, c.second) << std::hex << c.r40 << " " << c.rD8;
    }
    // limPlus, limMinus, ncR0 and brk are true while their bit is clear: 0x8009 sets bits 3 and
    // 15, so limMinus and brk are false.
    const SpeedPageStates s = speedPageStates(0x8009, 0x0800, 0);
    EXPECT_TRUE(s.ena1 && s.ena2 && s.go && s.limPlus && s.ncR0);
    EXPECT_FALSE(s.limMinus || s.brk);
}

TEST(SpeedPageStates, StatusLights) {
    for (int bit = 20; bit <= 27; ++bit) {
        const bool lit = bit != 23 && bit != 24;  // 231 = 0xE7 over bits 20..27
        EXPECT_EQ(speedPageStates(1u << bit, 0, 0).iReduced, lit) << bit;
    }
    EXPECT_FALSE(speedPageStates(0x0FFFFFFF & ~0x0FF00000u, 0, 0).iReduced);
    const SpeedPageStates limits = speedPageStates(0x000A0000, 0, 0);  // bits 17 and 19
    EXPECT_TRUE(limits.limit);
    EXPECT_FALSE(limits.limitPlus);
    EXPECT_TRUE(limits.limitMinus);
}

}  // namespace
