#pragma once
// The Settings page's own widgets as data, in creation order (also the order of its lists
// and of its tab and step order): every register field with its group, bit selection,
// value format, texts and unscaled pixel place, the two titles of the analog inputs and
// the twelve buttons. The window turns each row into its widget; tests check the table
// and find fields by role without a window. Also the page's computed current displays.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

enum class SettingsWidget : uint8_t {
    Text,      // editable number field
    ReadOnly,  // read-only number field
    Chars,     // the axis name (characters packed into the register)
    Binary,    // two buttons switching one bit
    DropDown,  // drop-down list of a bit selection
    Title,     // static title text
    Amps,      // computed current display (in no list, never read)
};

enum class SettingsGroup : uint8_t {
    Motor, MotorFeedback, Servo, ServoCommand, Ain1, Ain2, Current, FuStart, FuStop, Speed,
    PosCurrent, PosSpeed, PosReference, PosParameter,
};

// The label layout of a group: `name` is its caption key (translated when made). The
// drop-downs take a nameless layout of their own (kDropDownLayout).
struct SettingsGroupLayout {
    SettingsGroup group;
    const char* name;
    int32_t descWidth, unitsWidth, spacing, descLeft;
};
inline constexpr SettingsGroupLayout kDropDownLayout{SettingsGroup::Motor, "", -1, 0, 0, 0};
inline constexpr std::array<SettingsGroupLayout, 14> kSettingsGroups{{
    {SettingsGroup::Motor, "Parameter Motor ", 70, 25, 3, -1},
    {SettingsGroup::MotorFeedback, "Parameter Motor Feedback ", 50, 45, 3, 36},
    {SettingsGroup::Servo, "Parameter Servo ", 78, 25, 3, -1},
    {SettingsGroup::ServoCommand, "Servo Command ", 0, 0, 0, -1},
    {SettingsGroup::Ain1, "Servo Command Ain1 ", 0, 0, 3, -1},
    {SettingsGroup::Ain2, "Servo Command Ain2 ", 0, 0, 3, -1},
    {SettingsGroup::Current, "Parameter Current ", 55, 20, 3, -1},
    {SettingsGroup::FuStart, "Parameter FU-Start ", 55, 20, 3, -1},
    {SettingsGroup::FuStop, "Parameter FU-Stop ", 55, 20, 3, -1},
    {SettingsGroup::Speed, "Parameter Speed ", 55, 20, 3, -1},
    {SettingsGroup::PosCurrent, "Parameter Position-Current ", 55, 20, 3, -1},
    {SettingsGroup::PosSpeed, "Parameter Position-Speed ", 55, 20, 3, -1},
    {SettingsGroup::PosReference, "Parameter Pos-Reference ", 55, 20, 3, -1},
    {SettingsGroup::PosParameter, "Parameter Pos-Parameter ", 55, 20, 3, -1},
}};
const SettingsGroupLayout& settingsGroupLayout(SettingsGroup group);

// What a field does beyond showing its register.
enum class SettingsRole : uint8_t {
    Plain,
    Default,       // 0x59: selected after construction and when nothing else can be
    Name,          // 0xF8 axis name
    ServoCommand,  // its choice repaints the page
    PercentC4, PercentC5,  // percent fields that drive the computed current displays
    AmpsC4, AmpsC5,        // the computed current displays
    ScaledSpeed,   // 0x76, 0x77: shown and entered in speed units scaled by 0xCE
    Divisor,       // 0x72: divided by the value of 0x7C
    DivisorSource, // 0x7C
};

struct SettingsFieldSpec {
    SettingsWidget widget;
    SettingsGroup group;
    int32_t regid;          // 0x10nn low half, 0x20nn high half of register nn; 0: none
    int8_t bit = 0;         // the bit selection's first bit ...
    int8_t bits = 0;        // ... and count (0: the whole register); a binary's bit
    const char* bitNums = "";  // a bit list instead ("15,1,0")
    const char* format = "";   // drop-down items or key prefix; a read-only field's format
    const char* percent100 = "0";
    const char* floatdivisor = "";
    const char* decimals = "1";
    const char* label = "";     // label key; a title's text
    const char* descText = "";  // description text (the fallback key)
    // A binary: the left button's caption writes `invert` into the bit, the right one's
    // writes its negation.
    const char* textOff = "";
    const char* textOn = "";
    bool invert = false;
    const char* regidExtension = "";  // appended to the register's text keys
    int16_t x = 0, y = 0, w = 49, h = 12;
    SettingsRole role = SettingsRole::Plain;
    bool isUnsigned = false;  // the bit selection reads unsigned
};

inline constexpr size_t kSettingsFieldCount = 106;
extern const std::array<SettingsFieldSpec, kSettingsFieldCount> kSettingsFields;
// The buttons are made before the field of this index (the first of the current group),
// after analog input 2.
inline constexpr size_t kSettingsButtonsBefore = 50;

enum class SettingsButton : uint8_t { Load, Save, Print, MailTo, Read0, Write0, Read1, Write1, Read2, Write2, Up, Down };
struct SettingsButtonSpec {
    SettingsButton button;
    const char* label;  // translated when made
    int16_t x, y;
    const char* toolTip;  // key, translated when made
};
inline constexpr int16_t kSettingsButtonWidth = 48, kSettingsButtonHeight = 17;
inline constexpr std::array<SettingsButtonSpec, 12> kSettingsButtons{{
    {SettingsButton::Load, "Load", 556, 537, "Tooltip Button Load"},
    {SettingsButton::Save, "Save", 619, 537, "Tooltip Button Save"},
    {SettingsButton::Print, "Print", 556, 560, "Tooltip Button Print"},
    {SettingsButton::MailTo, "Mail to", 619, 560, "Tooltip Button Email"},
    {SettingsButton::Read0, "Read 0", 701, 537, "Tooltip Read 0"},
    {SettingsButton::Write0, "Write 0", 763, 537, "Tooltip Write 0"},
    {SettingsButton::Read1, "Read 1", 701, 560, "Tooltip Read 1"},
    {SettingsButton::Write1, "Write 1", 763, 560, "Tooltip Write 1"},
    {SettingsButton::Read2, "Read 2", 701, 582, "Tooltip Read 2"},
    {SettingsButton::Write2, "Write 2", 763, 582, "Tooltip Write 2"},
    {SettingsButton::Up, "UP", 321, 536, "Tooltip Button Up"},
    {SettingsButton::Down, "DOWN", 321, 558, "Tooltip Button Down"},
}};

// The EEPROM bank commands: writing a bank number (0..2) to 0x83 makes the drive read its
// parameters from that bank, to 0x84 save them into it; the drive answers nothing for the
// time it is busy.
inline constexpr int32_t kEepromReadRegister = 0x83;
inline constexpr int32_t kEepromWriteRegister = 0x84;
inline constexpr int32_t kEepromBusyMs = 2000;
// Bit 0 of the status register: the drive's power stage is enabled.
inline constexpr int32_t kDriveStatusRegister = 0x40;
// The registers the full refresh reads first: the speed scale and the device current.
inline constexpr int32_t kSpeedScaleRegister = 0xCE;
// The register whose value divides the 0x72 field (increments per mm).
inline constexpr int32_t kDivisorRegister = 0x7C;
inline constexpr int32_t kDeviceCurrentRegister = 0xC6;
// Writing these changes the speed scale: it is read again.
inline constexpr bool changesSpeedScale(int32_t regid) { return regid == 0x59 || regid == 0xC8; }

// The text of a computed current display from the text of its percent field: p / 100 x
// deviceCurrent / 10 ("%.1f"), times 1.5 x 1.41421 for the peak current of 0xC4. None when
// the percent text is no whole number (the display keeps its text).
std::optional<std::string> settingsAmpsText(const std::string& percentText, int32_t deviceCurrent, bool peak);
