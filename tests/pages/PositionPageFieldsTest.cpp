/*
 * Checks the rule that lights the position page's enable chain and the roles in its field table.
 * The chain reads its registers through a callback, so a map can stand in for the drive, while the
 * role test walks kPositionFields directly.
 */
#include "pages/PositionPageFields.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(PositionPageFields, EnableChain) {
    // Ena (0x40 bit 0), PosKp > 0 (bit 7), GO (0xD8 bit 11), Lim - and Lim + (bits 3 and 2,
    // inverted: a limit switch that is hit breaks the chain).
    struct Case {
        uint32_t r40, rD8;
        bool on;
    } cases[] = {
        {0x81, 0x800, true},  {0x80, 0x800, false}, {0x01, 0x800, false}, {0x81, 0x000, false},
        {0x89, 0x800, false}, {0x85, 0x800, false}, {0xFFFFFFF3, 0xFFFFFFFF, true},
    };
    for (const auto& c : cases) {
        // at() throws for a register that is not in the map, so reading anything besides 0x40 and
        // 0xD8 fails the test.
        std::map<int32_t, uint32_t> registers{{0x40, c.r40}, {0xD8, c.rD8}};
        EXPECT_EQ(positionEnableChainOn([&](int32_t regid) { return registers.at(regid); }), c.on)
            << std::hex << c.r40 << " " << c.rD8;
    }
}

TEST(PositionPageFields, RolesTheBehaviourRelyOn) {
    std::map<PageFieldRole, std::vector<int32_t>> byRole;
    int lowHalf35 = 0;
    for (const auto& field : kPositionFields) {
        byRole[field.role].push_back(field.regid);
        if (field.regid == 0x1035) ++lowHalf35;
    }
    EXPECT_EQ(byRole[PageFieldRole::Default], std::vector<int32_t>{0x6A});
    EXPECT_EQ(byRole[PageFieldRole::DivisorSource], std::vector<int32_t>{0x7C});
    EXPECT_EQ(byRole[PageFieldRole::Divisor], (std::vector<int32_t>{0x91, 0x70, 0x6D, 0x72}));  // refresh order
    EXPECT_EQ(byRole[PageFieldRole::ScaledSpeed], (std::vector<int32_t>{0x76, 0x77}));
    EXPECT_EQ(lowHalf35, 2);
}

}  // namespace
