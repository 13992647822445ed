/*
 * Checks the Speed page's field table as data, with no window or drive. One test walks every entry
 * and requires a known group, a register of its own and a single default field in the whole table.
 * The other looks entries up by register and passes their scale settings to RegisterValueFormat,
 * so a changed divisor or decimal count shows up as a wrong text.
 */
#include "pages/SpeedPageFields.h"

#include "widgets/RegisterValueFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

TEST(SpeedPageFields, EveryFieldHasItsGroupAndOneDefault) {
    int defaults = 0;
    std::set<int32_t> registers;
    for (const auto& spec : kSpeedFields) {
        bool found = false;
        for (const auto& group : kSpeedGroups) found = found || std::strcmp(group.name, spec.group) == 0;
        EXPECT_TRUE(found) << spec.group;
        if (spec.field.role == PageFieldRole::Default) {
            ++defaults;
            EXPECT_EQ(spec.field.regid, 0x102F);
        }
        EXPECT_TRUE(registers.insert(spec.field.regid).second) << std::hex << spec.field.regid << " twice";
    }
    EXPECT_EQ(defaults, 1);
}

TEST(SpeedPageFields, FormatsShowTheirScale) {
    // The high half of 0x2F is shown as raw / 4096 with three decimals; the limits as
    // percentages of 32767.
    struct Case {
        int32_t regid, raw;
        // Scale belongs to the entry: 16384 gives 50 for 0x34, while 16383 already gives 100 for
        // 0xC4.
        const char* shown;
    } cases[] = {{0x202F, 6144, "1.500"}, {0x20D7, 4096, "1.000"}, {0x34, 16384, "50"}, {0xC4, 16383, "100"},
                 {0x50, 1234, "1234"}};
    for (const auto& c : cases) {
        const SpeedFieldSpec* spec = nullptr;
        for (const auto& s : kSpeedFields)
            if (s.field.regid == c.regid) spec = &s;
        ASSERT_NE(spec, nullptr) << std::hex << c.regid;
        RegisterValueFormat format(nullptr, Regid(c.regid), spec->field.percent100, spec->field.floatdivisor,
                                   spec->field.decimals, kKindDecimal);
        EXPECT_EQ(format.format(c.raw, uint32_t(c.raw), nullptr), c.shown) << std::hex << c.regid;
    }
}

}  // namespace
