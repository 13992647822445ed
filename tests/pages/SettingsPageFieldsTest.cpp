/*
 * Checks the table that describes the settings page's fields: which registers each group holds, in
 * what order, with which widget, bits, role and number format. Most tests walk kSettingsFields,
 * collect the entries of one kind and compare them with a written-out list, so a field that is
 * added, removed or moved shows up as a difference. The last two go further and run the table's
 * formats and the computed currents on sample values.
 */
#include "pages/SettingsPageFields.h"

#include "widgets/RegisterValueFormat.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using G = SettingsGroup;
using W = SettingsWidget;

// Keeps the table's order, so comparing the result checks the sequence as well as the set of
// registers.
std::vector<int32_t> registersOf(G group, W widget) {
    std::vector<int32_t> regids;
    for (const SettingsFieldSpec& spec : kSettingsFields)
        if (spec.group == group && spec.widget == widget) regids.push_back(spec.regid);
    return regids;
}

TEST(SettingsPageFields, EveryGroupHoldsItsFieldsInCreationOrder) {
    // The counts cover the whole table by widget kind. The group lists below add up to the same 79
    // text fields, so a new one needs both its list and this count changed.
    std::map<W, int> counts;
    for (const SettingsFieldSpec& spec : kSettingsFields) ++counts[spec.widget];
    EXPECT_EQ(counts[W::Text], 79);
    EXPECT_EQ(counts[W::ReadOnly], 3);
    EXPECT_EQ(counts[W::Chars], 1);
    EXPECT_EQ(counts[W::Binary], 8);
    EXPECT_EQ(counts[W::DropDown], 11);
    EXPECT_EQ(counts[W::Title], 2);
    EXPECT_EQ(counts[W::Amps], 2);

    // The editable number fields of each group, in the order they are made (and stepped).
    const std::map<G, std::vector<int32_t>> texts = {
        {G::Motor, {0x59, 0x05, 0x06, 0x0E, 0x4D, 0x4E, 0x4F, 0xF1, 0xA3}},
        {G::MotorFeedback, {0xA7, 0x44, 0xA6, 0x7E}},
        {G::Servo, {0x62, 0x64, 0x20A5, 0x10A5, 0x1065, 0x2065}},
        {G::ServoCommand, {0x1E}},
        {G::Ain1, {0x102F, 0x50, 0x202F}},
        {G::Ain2, {0x10D7, 0x53, 0x20D7}},
        {G::Current, {0x1C, 0x1D, 0x2B, 0x25, 0xC4, 0xC5, 0xF0, 0x46, 0x3C, 0x58, 0x4C, 0xA2}},
        {G::FuStart, {0x1007, 0x1008, 0x100A, 0x100B, 0x100C, 0x100D}},
        {G::FuStop, {0x2007, 0x2008, 0x200A, 0x200B, 0x200C, 0x200D}},
        {G::Speed, {0x2C, 0x2D, 0x2E, 0x3B, 0x5B, 0x5E, 0x1035, 0x10ED, 0x2035, 0x20ED, 0xC7, 0xC8, 0x34, 0x3F, 0x3E}},
        {G::PosCurrent, {0xC9, 0xCA, 0xCB, 0xCD}},
        {G::PosSpeed, {0x6A, 0x6B, 0x6C, 0x71}},
        {G::PosReference, {0x76, 0x77, 0x75}},
        {G::PosParameter, {0x79, 0x72, 0x7C}},
    };
    for (const auto& [group, regids] : texts)
        EXPECT_EQ(registersOf(group, W::Text), regids) << settingsGroupLayout(group).name;
    // A read-only field has its own widget kind and is therefore missing from the text lists
    // above.
    EXPECT_EQ(registersOf(G::MotorFeedback, W::ReadOnly), (std::vector<int32_t>{0x10CF, 0x20CF}));
    EXPECT_EQ(registersOf(G::Servo, W::ReadOnly), (std::vector<int32_t>{0x67}));

    // Groups follow one another without coming back; the buttons come between analog
    // input 2 and the current group.
    for (size_t i = 1; i < kSettingsFields.size(); ++i)
        EXPECT_LE(int(kSettingsFields[i - 1].group), int(kSettingsFields[i].group)) << i;
    // kSettingsButtonsBefore is the index of the first field after the buttons. Inserting a field
    // in an earlier group moves that place, and the index has to move with it.
    EXPECT_EQ(kSettingsFields[kSettingsButtonsBefore - 1].group, G::Ain2);
    EXPECT_EQ(kSettingsFields[kSettingsButtonsBefore].group, G::Current);
}

TEST(SettingsPageFields, BitSelectionsAndBinaryPolarities) {
    struct Binary {
        int bit;
        const char* writesOne;  // the caption whose button writes 1
    };
    // The list is in table order, as the comparison goes by index. The bit numbers are not sorted.
    const std::vector<Binary> binaries = {{8, "ccw"}, {18, "on"}, {3, "on"}, {19, "DC"},
                                          {7, "analog"}, {1, "ext"}, {6, "ohne"}, {5, "Acc"}};
    std::vector<Binary> found;
    for (const SettingsFieldSpec& spec : kSettingsFields) {
        if (spec.widget != W::Binary) continue;
        EXPECT_EQ(spec.regid, 0x5A);
        // An inverted field swaps the meaning of its two buttons, so there the off caption is the
        // one that writes 1.
        found.push_back({spec.bit, spec.invert ? spec.textOff : spec.textOn});
    }
    ASSERT_EQ(found.size(), binaries.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].bit, binaries[i].bit) << i;
        EXPECT_STREQ(found[i].writesOne, binaries[i].writesOne) << i;
    }

    struct Drop {
        int32_t regid;
        int bit, bits;
        std::string bitNums;
    };
    // A drop-down takes either a run of bits, given by first bit and width, or separate bits named
    // in bitNums. In the second form bit and width stay 0, as for "15,1,0" in register 0x36.
    const std::vector<Drop> drops = {{0x5A, 12, 2, ""}, {0xA4, 0, 5, ""},  {0xA4, 5, 3, ""},   {0xA4, 12, 3, ""},
                                     {0x19, 0, 16, ""}, {0xDC, 0, 8, ""},  {0x36, 12, 2, ""},  {0x36, 0, 0, "15,1,0"},
                                     {0x36, 4, 2, ""},  {0x36, 0, 0, "14,3,2"}, {0x36, 8, 2, ""}};
    std::vector<Drop> dropsFound;
    for (const SettingsFieldSpec& spec : kSettingsFields)
        if (spec.widget == W::DropDown) dropsFound.push_back({spec.regid, spec.bit, spec.bits, spec.bitNums});
    ASSERT_EQ(dropsFound.size(), drops.size());
    for (size_t i = 0; i < drops.size(); ++i) {
        EXPECT_EQ(dropsFound[i].regid, drops[i].regid) << i;
        EXPECT_EQ(dropsFound[i].bit, drops[i].bit) << i;
        EXPECT_EQ(dropsFound[i].bits, drops[i].bits) << i;
        EXPECT_EQ(dropsFound[i].bitNums, drops[i].bitNums) << i;
    }
}

TEST(SettingsPageFields, RolesNameTheParticularFields) {
    // The widget is stored with the register because 0xC4 and 0xC5 each appear twice: once as an
    // editable percent text and once as an amps display.
    std::map<SettingsRole, std::vector<std::pair<W, int32_t>>> byRole;
    for (const SettingsFieldSpec& spec : kSettingsFields)
        if (spec.role != SettingsRole::Plain) byRole[spec.role].push_back({spec.widget, spec.regid});
    using P = std::vector<std::pair<W, int32_t>>;
    // Comparing whole lists also catches a role that is given to a second field or to none.
    EXPECT_EQ(byRole[SettingsRole::Default], (P{{W::Text, 0x59}}));
    EXPECT_EQ(byRole[SettingsRole::Name], (P{{W::Chars, 0xF8}}));
    EXPECT_EQ(byRole[SettingsRole::ServoCommand], (P{{W::DropDown, 0x36}}));
    EXPECT_EQ(byRole[SettingsRole::PercentC4], (P{{W::Text, 0xC4}}));
    EXPECT_EQ(byRole[SettingsRole::PercentC5], (P{{W::Text, 0xC5}}));
    EXPECT_EQ(byRole[SettingsRole::AmpsC4], (P{{W::Amps, 0xC4}}));
    EXPECT_EQ(byRole[SettingsRole::AmpsC5], (P{{W::Amps, 0xC5}}));
    EXPECT_EQ(byRole[SettingsRole::ScaledSpeed], (P{{W::Text, 0x76}, {W::Text, 0x77}}));
    EXPECT_EQ(byRole[SettingsRole::Divisor], (P{{W::Text, 0x72}}));
    EXPECT_EQ(byRole[SettingsRole::DivisorSource], (P{{W::Text, 0x7C}}));
}

// For example, 6144 shows as 1.500, which is 6144 / 4096, and 8192 in 0xC4 as 50, which is half of
// 16384. In 0x34 it takes 16384 to show 50, as full scale there is 32767.
TEST(SettingsPageFields, FormatsShowTheirScale) {
    struct Case {
        int32_t regid, raw;
        const char* shown;
    } cases[] = {
        {0x05, 123, "12.3"},   {0x0E, 1234, "12.34"}, {0x44, 123, "12"},    {0x202F, 6144, "1.500"},
        {0x1008, 55, "5.5"},   {0x200D, -15, "-1.5"}, {0xC4, 8192, "50"},   {0x34, 16384, "50"},
        {0x10A5, 32767, "100"}, {0x59, 1234, "1234"}, {0x72, 5000, "5000"},
    };
    for (const auto& c : cases) {
        const SettingsFieldSpec* spec = nullptr;
        // The widget has to be compared too, since a register such as 0xC4 also belongs to an amps
        // display.
        for (const auto& s : kSettingsFields)
            if (s.widget == W::Text && s.regid == c.regid) spec = &s;
        // Stops before the null pointer is used when the table has no text field for the register.
        ASSERT_NE(spec, nullptr) << std::hex << c.regid;
        RegisterValueFormat format(nullptr, Regid(c.regid), spec->percent100, spec->floatdivisor, spec->decimals,
                                   kKindDecimal);
        EXPECT_EQ(format.format(c.raw, uint32_t(c.raw), nullptr), c.shown) << std::hex << c.regid;
    }
}

TEST(SettingsPageFields, ComputedCurrents) {
    struct Case {
        const char* percent;
        int32_t deviceCurrent;
        bool peak;
        std::optional<std::string> shown;
    } cases[] = {
        {"50", 200, false, "10.0"},
        {"50", 200, true, "21.2"},
        {"100", 85, false, "8.5"},
        {"-20", 100, false, "-2.0"},
        {"0", 0, true, "0.0"},
        {"", 200, false, std::nullopt},      // no whole number: the display keeps its text
        {"12.5", 200, false, std::nullopt},
        {"abc", 200, false, std::nullopt},
    };
    // The device current counts in tenths of an ampere: 50 percent of 200 is 100 tenths, shown as
    // 10.0. The peak form shows 21.2 for the same input. An entry of 0 is a valid number and gives
    // 0.0, not the empty result.
    for (const auto& c : cases)
        EXPECT_EQ(settingsAmpsText(c.percent, c.deviceCurrent, c.peak), c.shown) << c.percent << " " << c.peak;
}

}  // namespace
