/*
 * Checks the conversions between raw channel values and the texts of the scope readouts. A raw
 * value becomes text through the drive scaling, a register's divisor or a units record, depending
 * on its definition. The reverse direction parses a readout's number back, and delta readouts
 * combine both, subtracting two texts while keeping their notation and unit. Several cases sit at
 * the limits of 32 bits or at a missing divisor or scaling.
 */
#include "scope/ScopeValueText.h"

#include "core/TextFunctions.h"
#include "drive/MorvexSettingsReg.h"
#include "settings/MorvexSettingsUnits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// Divisor and decimals are strings as in the settings; left empty they count as not given, so the
// drive scaling can be tested by itself.
MorvexSettingsReg definitionWith(const std::string& osciunits, const std::string& floatdivisor = "",
                                 const std::string& decimals = "") {
    MorvexSettingsReg definition;
    definition.osciunits = osciunits;
    definition.floatdivisor = floatdivisor;
    definition.decimals = decimals;
    return definition;
}

TEST(ScopeValueText, SpeedAndCurrentChannelsUseTheDriveScaling) {
    const MorvexSettingsReg speed = definitionWith("Speed");
    const MorvexSettingsReg current = definitionWith("current");
    ScopeValueInputs inputs;
    inputs.scaling = {3000, 100, 2000};
    inputs.definition = &speed;
    // Full scale is 32767, so 16384 * 3000 / 32767 is 1500.05, shown without decimals.
    EXPECT_EQ(valueText(Regid(0x30), 16384, true, true, inputs), "1500 RPM");  // 1500.05
    EXPECT_EQ(valueText(Regid(0x30), 16384, true, false, inputs), "1500");
    EXPECT_EQ(valueText(Regid(0x30), -16384, true, true, inputs), "-1500 RPM");
    EXPECT_EQ(valueText(Regid(0x30), 16384, false, true, inputs), "16384");  // raw without units

    // The product of drive values leaves 32 bits; the text must neither wrap nor be undefined.
    inputs.scaling.speedRPMmax = std::numeric_limits<int32_t>::max();
    // The scaled speed is about -1.4e14, far outside 32 bits, and the text stops at the lowest
    // int32 value.
    EXPECT_EQ(valueText(Regid(0x30), std::numeric_limits<int32_t>::min(), true, false, inputs),
              std::to_string(std::numeric_limits<int32_t>::min()));

    inputs.definition = &current;
    inputs.scaling = {3000, 100, 2000};
    EXPECT_EQ(valueText(Regid(0x31), 1000, true, true, inputs), "14.14 A");
    EXPECT_EQ(valueText(Regid(0x31), 1000, true, false, inputs), "14.14");
    // A zero scaling value must give 0.00 A and not reach the text as an infinite or undefined
    // number.
    inputs.scaling.current200percent = 0;  // no scaling read yet
    EXPECT_EQ(valueText(Regid(0x31), 1000, true, true, inputs), "0.00 A");
}

TEST(ScopeValueText, DivisorAndUnitsDefinitions) {
    const MorvexSettingsReg tenths = definitionWith("", "10", "1");
    ScopeValueInputs inputs;
    inputs.definition = &tenths;
    // 1234 / 10 with one decimal. The unit is requested, but this definition names none, so the
    // number stands alone.
    EXPECT_EQ(valueText(Regid(0x40), 1234, true, true, inputs), "123.4");
    EXPECT_EQ(valueText(Regid(0x40), 1234, false, true, inputs), "1234");

    // A zero divisor falls through to the units record, and without one to the number.
    const MorvexSettingsReg zeroDivisor = definitionWith("", "0", "1");
    inputs.definition = &zeroDivisor;
    EXPECT_EQ(valueText(Regid(0x40), 1234, true, true, inputs), "1234");

    MorvexSettingsUnits mm("units=mm decimals=2 system=-1 divisor=100");
    inputs.units = mm;
    // The definition is cleared so that the units record decides: 1234 / 100 with two decimals is
    // 12.34. Its name "mm" is not appended although the unit is requested.
    inputs.definition = nullptr;
    EXPECT_EQ(valueText(Regid(0x40), 1234, true, true, inputs), "12.34");
    EXPECT_EQ(valueText(Regid(0x40), 1234, false, true, inputs), "1234");
}

TEST(ScopeValueText, ChannelUnitsFollowTheSelectedNameAndSystem) {
    const std::vector<MorvexSettingsUnits> table{MorvexSettingsUnits("units=rpm text=rpm system=1"),
                                                 MorvexSettingsUnits("units=mm text=mm system=1"),
                                                 MorvexSettingsUnits("units=inch text=in system=2")};
    MorvexSettingsReg source;
    source.isSigned = false;
    source.units.setUnits("rpm,mm");
    source.units.setDefaultName("inch");
    // Index 1 picks "mm" from the list "rpm,mm", and the table must also hold that name for system
    // 1.
    auto units = channelUnits(&source, Regid(0x30), 1, 1, nullptr, &table);
    ASSERT_TRUE(units.has_value());
    EXPECT_EQ(units->name, "mm");
    EXPECT_FALSE(units->isSigned);  // the register's signedness travels with the copy
    units = channelUnits(&source, Regid(0x30), 7, 2, nullptr, &table);  // out of range: the default name
    ASSERT_TRUE(units.has_value());
    EXPECT_EQ(units->name, "inch");
    // Index 0 is valid and names rpm, but the table has rpm only for system 1. The default name is
    // not tried here, unlike for an index out of range.
    EXPECT_FALSE(channelUnits(&source, Regid(0x30), 0, 2, nullptr, &table).has_value());  // rpm not in system 2
    EXPECT_FALSE(channelUnits(nullptr, Regid(0x30), 0, 1, nullptr, &table).has_value());

    EXPECT_EQ(channelUnitsText(table[2], true), "in");
    EXPECT_EQ(channelUnitsText(table[2], false), "inch");
    // Without a text of its own the unit shows its name, even when the text is asked for.
    EXPECT_EQ(channelUnitsText(MorvexSettingsUnits("units=bare system=1"), true), "bare");
    EXPECT_EQ(channelUnitsText(std::nullopt, true), "");
}

// Precision drops with size: two decimals below 10 ms, one below 100, none from there on. It is
// chosen before rounding, so 9.999 keeps two decimals and becomes 10.00. From 100 ms the fraction
// is cut, not rounded: -150.7 gives -150. A blank takes the place of the minus sign.
TEST(ScopeValueText, MillisecondTexts) {
    struct Case {
        double t;
        const char* text;
    } cases[] = {
        {5.25, " 5.25ms"}, {12.5, " 12.5ms"}, {150.0, " 150ms"}, {-3.0, "-3.00ms"},
        {-12.5, "-12.5ms"}, {-150.7, "-150ms"}, {0.0, " 0.00ms"}, {9.999, " 10.00ms"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatMilliseconds(c.t), c.text) << c.t;
}

// The integer rounds halves away from zero, 12.5 to 13 and -2.5 to -3, and is held at the int32
// limit for 1e30 while the double keeps the full number. Hexadecimal text is read as 32 bits, so
// 0xFFFFFFFF is -1 in both results. A leading blank is refused, so a finished readout text must
// lose its blank before it is parsed.
TEST(ScopeValueText, ReadingReadoutNumbers) {
    struct Case {
        const char* text;
        bool ok;
        int32_t i;
        double d;
    } cases[] = {
        {"12.50 V", true, 13, 12.5},   {"-2.5", true, -3, -2.5},     {"0x00FF", true, 255, 255.0},
        {"0XfF rpm", true, 255, 255.0}, {"0z17", true, 17, 17.0},     {"1500 RPM", true, 1500, 1500.0},
        {"?", false, 0, 0},            {"", false, 0, 0},            {"0x", false, 0, 0},
        {" 5", false, 0, 0},           {"1e30", true, std::numeric_limits<int32_t>::max(), 1e30},
        {"0xFFFFFFFF", true, -1, -1.0},
    };
    for (const auto& c : cases) {
        int32_t i = 0;
        double d = 0;
        EXPECT_EQ(parseReadoutNumber(c.text, i, d), c.ok) << c.text;
        // On failure the outputs are left unchecked; callers should rely on the return value.
        if (!c.ok) continue;
        EXPECT_EQ(i, c.i) << c.text;
        EXPECT_DOUBLE_EQ(d, c.d) << c.text;
    }
    EXPECT_EQ(countDecimals("12.50 V"), 2);
    EXPECT_EQ(countDecimals("3,125"), 3);
    EXPECT_EQ(countDecimals("1,5.25"), 2);  // the point wins over an earlier comma
    EXPECT_EQ(countDecimals("17"), 0);
    EXPECT_EQ(firstBlankPosition("12\tV"), 2u);
    // Without a blank the result is the text's length, so it can be used directly as the end of
    // the number.
    EXPECT_EQ(firstBlankPosition("12"), 2u);
}

// The flag selects the difference; without it the first text is repeated and the second is not
// subtracted. Hexadecimal results keep four digits but in lower case: 0xFF - 0x10 = 0xef. The
// leading blank stays in front of a minus sign, and a text without a number on either side gives
// no readout.
TEST(ScopeValueText, DeltaReadoutsKeepNotationAndUnit) {
    EXPECT_EQ(deltaReadoutText("12.50 V", "10.00 V", true), " 2.50 V");
    EXPECT_EQ(deltaReadoutText("12.50 V", "10.00 V", false), " 12.50 V");
    EXPECT_EQ(deltaReadoutText("0x00FF", "0x0010", true), " 0x00ef");
    EXPECT_EQ(deltaReadoutText("1500 RPM", "2000 RPM", true), " -500 RPM");
    EXPECT_EQ(deltaReadoutText("17", "20", true), " -3");
    EXPECT_EQ(deltaReadoutText("on", "20", true), std::nullopt);
    EXPECT_EQ(deltaReadoutText("20", "?", true), std::nullopt);
}

}  // namespace
