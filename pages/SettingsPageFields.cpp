/*
 * Builds the Settings page's widget table at file scope and answers two lookups on top of it.
 * Small constexpr builders each start from one base row and fill in only what their kind of widget
 * needs, so a table row states just its group, register, place and exceptions. Rows that need a
 * combination no builder offers are made by a lambda called on the spot. A row's group leads
 * through settingsGroupLayout to its label layout, and settingsAmpsText computes the text for the
 * rows that show a current.
 */
#include "pages/SettingsPageFields.h"

#include "core/NumberText.h"
#include "core/TextFunctions.h"

#include <cstdlib>

namespace {

using G = SettingsGroup;
using W = SettingsWidget;
using R = SettingsRole;

// The other builders go through here, directly or through another builder. What they leave alone
// keeps the defaults of the struct, such as 49 x 12 pixels, an empty divisor and the plain role.
constexpr SettingsFieldSpec field(W widget, G group, int32_t regid, int16_t x, int16_t y) {
    SettingsFieldSpec s{};
    s.widget = widget;
    s.group = group;
    s.regid = regid;
    s.x = x;
    s.y = y;
    return s;
}
// A whole number.
constexpr SettingsFieldSpec whole(G group, int32_t regid, int16_t x, int16_t y, R role = R::Plain) {
    SettingsFieldSpec s = field(W::Text, group, regid, x, y);
    s.role = role;
    return s;
}
// raw / divisor with `decimals`; percent100 as given.
constexpr SettingsFieldSpec divided(G group, int32_t regid, int16_t x, int16_t y, const char* divisor,
                                    const char* decimals, const char* percent100 = "0") {
    // Divisor and decimals are texts, not numbers. With "100" and "2" a raw 1234 stands for 12.34;
    // with "4096" and "3" a raw 6144 stands for 1.500.
    SettingsFieldSpec s = field(W::Text, group, regid, x, y);
    s.floatdivisor = divisor;
    s.decimals = decimals;
    s.percent100 = percent100;
    return s;
}
// raw / of x 100 as a whole number.
constexpr SettingsFieldSpec percent(G group, int32_t regid, int16_t x, int16_t y, const char* of, R role = R::Plain,
                                    const char* extension = "") {
    // With "32767" a raw 16384 shows as 50, and with "16383" a raw 16383 shows as 100. The
    // extension separates the text keys of two rows on one register: 0xC4 and 0xC5 have a percent
    // row with "_1" and a current row with "_2".
    SettingsFieldSpec s = field(W::Text, group, regid, x, y);
    s.percent100 = of;
    s.role = role;
    s.regidExtension = extension;
    return s;
}
constexpr SettingsFieldSpec readOnly(G group, int32_t regid, int16_t x, int16_t y) {
    return field(W::ReadOnly, group, regid, x, y);
}
// A bit of 0x5A: the left caption writes `invert`.
constexpr SettingsFieldSpec binary(G group, int8_t bit, int16_t x, int16_t y, int16_t w, const char* label,
                                   const char* left, const char* right, bool invert) {
    // With invert false the left button writes 0 and the right one 1, so "cw" is 0 and "ccw" is 1.
    // With invert true it is the other way round: "on" of the motor brake writes 1 and "off"
    // writes 0.
    SettingsFieldSpec s = field(W::Binary, group, 0x5A, x, y);
    s.bit = bit;
    s.bits = 1;
    s.label = label;
    s.textOff = left;
    s.textOn = right;
    s.invert = invert;
    s.w = w;
    s.h = 16;
    return s;
}
constexpr SettingsFieldSpec dropDown(G group, int32_t regid, int8_t bit, int8_t bits, const char* items,
                                     const char* label, const char* descText, int16_t x, int16_t y, int16_t w,
                                     int16_t h, R role = R::Plain) {
    // Several rows may select from one register as long as their bits do not overlap. In 0xA4 the
    // three lists take bits 0 to 4, 5 to 7 and 12 to 14; in 0x5A the motor type takes bits 12 and
    // 13, which no binary row uses.
    SettingsFieldSpec s = field(W::DropDown, group, regid, x, y);
    s.bit = bit;
    s.bits = bits;
    s.format = items;
    s.label = label;
    s.descText = descText;
    s.w = w;
    s.h = h;
    s.role = role;
    return s;
}
constexpr SettingsFieldSpec bitListDropDown(G group, const char* bitNums, const char* items, const char* label,
                                            const char* descText, int16_t x, int16_t y) {
    // First bit and count stay 0 because the bit list makes the selection. The lists "15,1,0" and
    // "14,3,2" keep clear of bits 4, 5, 8, 9, 12 and 13, which other rows select from 0x36.
    SettingsFieldSpec s = dropDown(group, 0x36, 0, 0, items, label, descText, x, y, 60, 17);
    s.bitNums = bitNums;
    return s;
}
// The row is taken and returned by value, so the call can wrap any builder inside the table
// without changing another row.
constexpr SettingsFieldSpec withDesc(SettingsFieldSpec s, const char* descText) {
    s.descText = descText;
    return s;
}
constexpr SettingsFieldSpec withWidth(SettingsFieldSpec s, int16_t w) {
    s.w = w;
    return s;
}
// Register 0 marks a row without a register, so code that reads the table's registers has to pass
// over it.
constexpr SettingsFieldSpec title(G group, const char* text, int16_t x, int16_t y) {
    SettingsFieldSpec s = field(W::Title, group, 0, x, y);
    s.label = text;
    s.w = 40;
    s.h = 10;
    return s;
}
// The register names the percent row this display belongs to; the value itself comes from
// settingsAmpsText. The role tells the two displays apart.
constexpr SettingsFieldSpec amps(int32_t regid, int16_t x, int16_t y, R role) {
    SettingsFieldSpec s = field(W::Amps, G::Current, regid, x, y);
    s.regidExtension = "_2";
    s.role = role;
    return s;
}

// Shared so that both analog inputs offer the same choices. Its four items match the four values
// of the two-bit selections that use it.
constexpr const char* kAnalogMode = "#-10...+10V#!select!0...+10V#4...20mA#+1...+9V";

}  // namespace

// A new row means raising kSettingsFieldCount: with too few rows the compiler fills the end with
// empty text fields of register 0. A row added before the current group also moves
// kSettingsButtonsBefore, which is the sum of the groups ahead of it: 13 + 9 + 14 + 2 + 6 + 6 =
// 50.
const std::array<SettingsFieldSpec, kSettingsFieldCount> kSettingsFields{{
    // Motor
    dropDown(G::Motor, 0x5A, 12, 2, "MOTOR_TYPE_", "Motor Type", "Type", 109, 28, 73, 14),
    whole(G::Motor, 0x59, 109, 50, R::Default),
    divided(G::Motor, 0x05, 109, 67, "10", "1"),
    whole(G::Motor, 0x06, 109, 84),
    divided(G::Motor, 0x0E, 109, 101, "100", "2"),
    divided(G::Motor, 0x4D, 109, 118, "10", "1"),
    divided(G::Motor, 0x4E, 109, 135, "10", "1"),
    whole(G::Motor, 0x4F, 109, 152),
    binary(G::Motor, 8, 109, 169, 49, "Motor Direction", "cw", "ccw", false),
    binary(G::Motor, 18, 109, 190, 49, "Motor Brake", "on", "off", true),
    whole(G::Motor, 0xF1, 109, 211),
    binary(G::Motor, 3, 109, 228, 49, "Motor coast stop", "on", "off", true),
    whole(G::Motor, 0xA3, 109, 249),
    // Motor feedback
    dropDown(G::MotorFeedback, 0xA4, 0, 5, "Motor Feedback Type ", "Motor Feedback", "", 31, 283, 111, 16),
    whole(G::MotorFeedback, 0xA7, 93, 305),
    divided(G::MotorFeedback, 0x44, 93, 322, "10", "0"),
    whole(G::MotorFeedback, 0xA6, 93, 339),
    dropDown(G::MotorFeedback, 0xA4, 5, 3, "Motor Feedback2 Type ", "Motor Feedback 2", "", 31, 395, 111, 16),
    readOnly(G::MotorFeedback, 0x10CF, 93, 417),
    whole(G::MotorFeedback, 0x7E, 93, 434),
    dropDown(G::MotorFeedback, 0xA4, 12, 3, "#:3:4#:4:8#:0:16", "Motor Inc-Out", "Combo Motor Inc-Out Factor", 91,
             484, 51, 16),
    readOnly(G::MotorFeedback, 0x20CF, 91, 506),
    // Servo
    [] {
        // The selection covers bits 0 to 7. Reading it unsigned matters from 128 on: 200 stays
        // 200, where a signed byte would be -56.
        SettingsFieldSpec s = withWidth(readOnly(G::Servo, 0x67, 286, 33), 66);
        s.bit = 0;
        s.bits = 8;
        s.isUnsigned = true;
        s.format = "Servo Type ";
        return s;
    }(),
    withWidth(whole(G::Servo, 0x62, 286, 50), 66),
    [] {
        SettingsFieldSpec s = field(W::Chars, G::Servo, 0xF8, 286, 67);
        s.w = 66;
        s.role = R::Name;
        return s;
    }(),
    binary(G::Servo, 19, 286, 84, 66, "Servo Mains", "AC", "DC", false),
    withWidth(whole(G::Servo, 0x64, 286, 105), 66),
    withWidth(percent(G::Servo, 0x20A5, 286, 122, "32767"), 66),
    withWidth(percent(G::Servo, 0x10A5, 286, 139, "32767"), 66),
    binary(G::Servo, 7, 286, 156, 66, "Servo ZW-monitor", "digital", "analog", false),
    binary(G::Servo, 1, 286, 177, 66, "Servo Regen", "int", "ext", false),
    withWidth(whole(G::Servo, 0x1065, 286, 198), 66),
    withWidth(whole(G::Servo, 0x2065, 286, 215), 66),
    binary(G::Servo, 6, 286, 233, 66, "Servo BTB Power", "mit", "ohne", false),
    dropDown(G::Servo, 0x19, 0, 16, "#8 kHz#24 kHz#20 kHz#16 kHz#12 kHz#8 kHz I16#4 kHz I8#2 kHz I4",
             "Servo Taktfreq.", "", 286, 254, 88, 14),
    dropDown(G::Servo, 0xDC, 0, 8, "#--Off--#!regs!", "Servo Analog out", "Combo Servo Analog Out", 286, 277, 88,
             14),
    // Servo command
    dropDown(G::ServoCommand, 0x36, 12, 2, "#:0:Digital Speed#:2:Analog Speed#:3:Analog Torque#:1:Digi+Ana Speed",
             "Servo Command", "Servo Command 1", 252, 318, 122, 16, R::ServoCommand),
    withDesc(whole(G::ServoCommand, 0x1E, 317, 340), "Servo Command 2"),
    // Analog input 1
    title(G::Ain1, "Text Servo Command Title 1", 252, 359),
    bitListDropDown(G::Ain1, "15,1,0", "#Off#Cmd#-Cmd#sq(Cmd)#N limit", "Servo Command analog Format 1",
                    "Servo Command 3", 252, 379),
    withDesc(whole(G::Ain1, 0x102F, 252, 401), "Servo Command 4"),
    withDesc(whole(G::Ain1, 0x50, 252, 418), "Servo Command 5"),
    withDesc(divided(G::Ain1, 0x202F, 252, 435, "4096", "3", "1"), "Servo Command 6"),
    dropDown(G::Ain1, 0x36, 4, 2, kAnalogMode, "Servo Command Mode 1", "Servo Command 1", 252, 452, 60, 17),
    // Analog input 2
    title(G::Ain2, "Text Servo Command Title 2", 317, 359),
    bitListDropDown(G::Ain2, "14,3,2", "#Off#+Cmd#-Cmd#*Cmd#I limit", "Servo Command analog Format 2", "", 317, 379),
    whole(G::Ain2, 0x10D7, 317, 401),
    whole(G::Ain2, 0x53, 317, 418),
    divided(G::Ain2, 0x20D7, 317, 435, "4096", "3", "1"),
    dropDown(G::Ain2, 0x36, 8, 2, kAnalogMode, "Servo Command Mode 2", "", 317, 452, 60, 17),
    // (the buttons are made here)
    // Current
    whole(G::Current, 0x1C, 460, 50),
    whole(G::Current, 0x1D, 460, 67),
    whole(G::Current, 0x2B, 460, 84),
    whole(G::Current, 0x25, 460, 118),
    percent(G::Current, 0xC4, 460, 135, "16383", R::PercentC4, "_1"),
    amps(0xC4, 460, 152, R::AmpsC4),
    percent(G::Current, 0xC5, 460, 169, "16383", R::PercentC5, "_1"),
    amps(0xC5, 460, 186, R::AmpsC5),
    whole(G::Current, 0xF0, 460, 203),
    percent(G::Current, 0x46, 460, 237, "32767"),
    percent(G::Current, 0x3C, 460, 254, "32767"),
    whole(G::Current, 0x58, 460, 271),
    whole(G::Current, 0x4C, 460, 288),
    whole(G::Current, 0xA2, 460, 305),
    // FU-Start: the low halves
    whole(G::FuStart, 0x1007, 460, 356),
    divided(G::FuStart, 0x1008, 460, 373, "10", "1", "1"),
    divided(G::FuStart, 0x100A, 460, 390, "10", "1", "1"),
    divided(G::FuStart, 0x100B, 460, 407, "10", "1", "1"),
    divided(G::FuStart, 0x100C, 460, 424, "10", "1", "1"),
    divided(G::FuStart, 0x100D, 460, 441, "10", "1", "1"),
    // FU-Stop: the high halves of the same registers
    whole(G::FuStop, 0x2007, 603, 356),
    divided(G::FuStop, 0x2008, 603, 373, "10", "1", "1"),
    divided(G::FuStop, 0x200A, 603, 390, "10", "1", "1"),
    divided(G::FuStop, 0x200B, 603, 407, "10", "1", "1"),
    divided(G::FuStop, 0x200C, 603, 424, "10", "1", "1"),
    divided(G::FuStop, 0x200D, 603, 441, "10", "1", "1"),
    // Speed
    whole(G::Speed, 0x2C, 603, 50),
    whole(G::Speed, 0x2D, 603, 67),
    whole(G::Speed, 0x2E, 603, 84),
    whole(G::Speed, 0x3B, 603, 101),
    whole(G::Speed, 0x5B, 603, 118),
    whole(G::Speed, 0x5E, 603, 135),
    whole(G::Speed, 0x1035, 603, 169),
    whole(G::Speed, 0x10ED, 603, 186),
    whole(G::Speed, 0x2035, 603, 203),
    whole(G::Speed, 0x20ED, 603, 220),
    whole(G::Speed, 0xC7, 603, 254),
    whole(G::Speed, 0xC8, 603, 271),
    percent(G::Speed, 0x34, 603, 288, "32767"),
    percent(G::Speed, 0x3F, 603, 305, "32767"),
    percent(G::Speed, 0x3E, 603, 322, "32767"),
    // Position current
    whole(G::PosCurrent, 0xC9, 748, 50),
    whole(G::PosCurrent, 0xCA, 748, 67),
    whole(G::PosCurrent, 0xCB, 748, 84),
    whole(G::PosCurrent, 0xCD, 748, 101),
    // Position speed
    whole(G::PosSpeed, 0x6A, 748, 152),
    whole(G::PosSpeed, 0x6B, 748, 186),
    whole(G::PosSpeed, 0x6C, 748, 203),
    whole(G::PosSpeed, 0x71, 748, 220),
    // Position reference
    whole(G::PosReference, 0x76, 748, 271, R::ScaledSpeed),
    whole(G::PosReference, 0x77, 748, 288, R::ScaledSpeed),
    whole(G::PosReference, 0x75, 748, 305),
    binary(G::PosReference, 5, 748, 340, 49, "Pos-Referenz Dec-Ramp<<OR>>Dec-Ramp", "Acc", "Lim", true),
    // Position parameters
    whole(G::PosParameter, 0x79, 748, 390),
    [] {
        // The divisor follows the value of 0x7C (the page sets it); until then a plain number.
        SettingsFieldSpec s = divided(G::PosParameter, 0x72, 748, 407, "", "3");
        s.w = 70;
        // The role is how this row is found when the value of 0x7C arrives, so the two roles
        // belong together.
        s.role = R::Divisor;
        return s;
    }(),
    whole(G::PosParameter, 0x7C, 748, 424, R::DivisorSource),
}};

// A linear search over the 14 groups, each of which has its layout. The first layout is returned
// only for a value outside the enumeration. The reference points into a constant table and stays
// valid. The layout for drop-downs is not in that table, so asking for the motor group does not
// return it.
const SettingsGroupLayout& settingsGroupLayout(SettingsGroup group) {
    for (const SettingsGroupLayout& layout : kSettingsGroups)
        if (layout.group == group) return layout;
    return kSettingsGroups.front();
}

std::optional<std::string> settingsAmpsText(const std::string& percentText, int32_t deviceCurrent, bool peak) {
    // Tested before parsing, so an empty percent field gives no text however the parser treats an
    // empty string.
    if (percentText.empty()) return std::nullopt;
    int64_t p = 0;
    if (!parseWholeSigned(percentText, INT32_MIN, INT32_MAX, p)) return std::nullopt;
    // The percentage becomes a double before the division, so 155 counts as 1.55 and not as 1. The
    // device current is in tenths: 150 percent of 80 gives 1.5 x 8.0 = 12.0.
    double amps = double(p) / 100.0 * double(deviceCurrent) / 10.0;
    // The same 12.0 becomes 12.0 x 2.121315 = 25.46 as a peak value, shown as "25.5".
    if (peak) amps *= 1.5 * 1.41421;
    return stringPrintf("%.1f", amps);
}
