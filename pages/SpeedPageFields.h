/*
 * Describes the widgets of the Speed page as constant tables, so that the code making the page can
 * loop over rows instead of naming each widget. A text field or binary indicator names its group,
 * and the group's row in kSpeedGroups supplies the label layout; pictures have a place of their
 * own and no group. Fields and binaries carry the register they show, whereas pictures carry only
 * their two images and get their state from outside. The order of the rows carries meaning in the
 * field, binary and picture tables, so rows cannot be sorted or regrouped freely.
 */
#pragma once
// The Speed page's 58 text fields in creation order (also the order of its lists and the
// tab order), each with the group whose label layout it takes, and the group layouts. A
// description's "editGroup" item named like a group relabels or moves the whole group.

#include "pages/PageFieldSpec.h"

#include <array>
#include <cstdint>

// One label layout shared by all fields that name it. Changing a row here therefore shifts the
// captions of the whole group, while the fields themselves keep the positions given in their own
// rows.
struct SpeedGroupLayout {
    // The blank at the end is part of the name. It has to be the same in the field and binary rows
    // and in the translation key, or the lookup by name finds nothing.
    const char* name;  // translation key of the group name (the two binary groups: used as is)
    bool translated;
    // Pixel values. The offset is 0 in every group but the first, whose -16 lifts the captions by
    // more than the 12 or 14 pixels its fields are high.
    int32_t descWidth, unitsWidth, spacing, descLeft, descOffsetY;
};
// In the first row the width 58 and the spacing -58 cancel out, which brings a caption that would
// stand beside its field over it. The second analog input has a caption width of 0 because its
// fields stand in the same lines as those of the first: these end at 75 + 40 = 115 and the next
// column starts at 117, so there is no room for a caption between them.
inline constexpr std::array<SpeedGroupLayout, 12> kSpeedGroups{{
    {"NS Speed Above ", true, 58, 0, -58, -1, -16},
    {"NS Speed AI1 ", true, 58, 0, 3, -1, 0},
    {"NS Speed AI2 ", true, 0, 0, 3, -1, 0},
    {"NS Speed Ramp ", true, 58, 0, 3, -1, 0},
    {"NS Speed Limit ", true, 58, 0, 3, -1, 0},
    {"NS Speed PI ", true, 58, 0, 3, -1, 0},
    {"NS Current Ramp ", true, 58, 0, 3, -1, 0},
    {"NS Current PI ", true, 58, 0, 3, -1, 0},
    {"NS Current Id ", true, 58, 0, 3, -1, 0},
    {"NS Current PWM ", true, 58, 0, 3, -1, 0},
    {"NS InfoBinary1 ", false, 0, 0, 3, -1, 0},
    {"NS InfoBinary2 ", false, 0, 0, 3, -1, 0},
}};

struct SpeedFieldSpec {
    // Plain text, so the compiler does not notice a misspelled group. Compare it by content and
    // not by address, since equal literals in two tables need not be the same object.
    const char* group;  // a name of kSpeedGroups
    PageFieldSpec field;
};
// 0x10nn is the low and 0x20nn the high half of register nn.
inline constexpr std::array<SpeedFieldSpec, 58> kSpeedFields = [] {
    using PK = PageFieldKind;
    using PL = PageFieldLayout;
    using PR = PageFieldRole;
    // Every row uses the group layout, so its caption depends on the group name beside it. Rows of
    // one group need not be adjacent: 0x5E belongs to "NS Speed Above " but stands between the
    // limit and the PI fields, because the order follows the tab order. Code that handles a group
    // must go through the whole table. No register number occurs twice, yet 0x102F and 0x202F are
    // halves of one register, so writing one must preserve the other. With fewer than 58 rows the
    // array would end in entries whose group is null.
    return std::array<SpeedFieldSpec, 58>{{
        {"NS Speed AI1 ", {PK::ReadOnly, 0x10D5, 75, 79, 40, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed AI1 ", {PK::ReadWrite, 0x102F, 75, 94, 40, 12, PL::Group, "0", "", "1", PR::Default}},
        {"NS Speed AI1 ", {PK::ReadWrite, 0x50, 75, 109, 40, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed AI1 ", {PK::ReadWrite, 0x202F, 75, 124, 40, 12, PL::Group, "1", "4096", "3", PR::Plain}},
        {"NS Speed AI1 ", {PK::ReadOnly, 0x20D5, 75, 139, 40, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed AI2 ", {PK::ReadOnly, 0x10D6, 117, 79, 40, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed AI2 ", {PK::ReadWrite, 0x10D7, 117, 94, 40, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed AI2 ", {PK::ReadWrite, 0x53, 117, 109, 40, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed AI2 ", {PK::ReadWrite, 0x20D7, 117, 124, 40, 12, PL::Group, "1", "4096", "3", PR::Plain}},
        {"NS Speed AI2 ", {PK::ReadOnly, 0x20D6, 117, 139, 40, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0x90, 16, 227, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0x31, 16, 267, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadWrite, 0x1E, 83, 266, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0x5D, 254, 195, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0x32, 495, 196, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0x33, 630, 205, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0x30, 495, 310, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0xA8, 630, 310, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Ramp ", {PK::ReadWrite, 0x1035, 426, 59, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Ramp ", {PK::ReadWrite, 0x10ED, 426, 74, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Ramp ", {PK::ReadWrite, 0xC7, 426, 89, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Limit ", {PK::ReadWrite, 0x34, 425, 109, 40, 12, PL::Group, "32767", "", "1", PR::Plain}},
        {"NS Speed Limit ", {PK::ReadWrite, 0x3F, 425, 124, 40, 12, PL::Group, "32767", "", "1", PR::Plain}},
        {"NS Speed Limit ", {PK::ReadWrite, 0x3E, 425, 139, 40, 12, PL::Group, "32767", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadWrite, 0x5E, 254, 310, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed PI ", {PK::ReadWrite, 0x2C, 758, 104, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed PI ", {PK::ReadWrite, 0x2D, 758, 119, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed PI ", {PK::ReadWrite, 0x2E, 758, 134, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed PI ", {PK::ReadWrite, 0x3B, 758, 149, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadWrite, 0x21, 63, 419, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Current Ramp ", {PK::ReadWrite, 0x25, 193, 339, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Current Ramp ", {PK::ReadWrite, 0xC4, 193, 354, 59, 12, PL::Group, "16383", "", "1", PR::Plain}},
        {"NS Current Ramp ", {PK::ReadWrite, 0xC5, 193, 369, 59, 12, PL::Group, "16383", "", "1", PR::Plain}},
        {"NS Current Ramp ", {PK::ReadWrite, 0xF0, 193, 384, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Current Ramp ", {PK::ReadWrite, 0x46, 193, 399, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Current Ramp ", {PK::ReadWrite, 0x61, 193, 414, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Current Ramp ", {PK::ReadOnly, 0x48, 193, 429, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0x26, 63, 482, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0x22, 263, 483, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0x23, 370, 592, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0x27, 63, 542, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0x28, 63, 592, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0x20, 191, 567, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0x5F, 262, 567, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0x38, 369, 483, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0x39, 369, 521, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0x29, 568, 483, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0x2A, 568, 521, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Speed Above ", {PK::ReadOnly, 0xEB, 698, 423, 58, 14, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Current PI ", {PK::ReadWrite, 0x1C, 500, 420, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Current PI ", {PK::ReadWrite, 0x1D, 500, 435, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Current PI ", {PK::ReadWrite, 0x2B, 500, 450, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Current Id ", {PK::ReadWrite, 0xB2, 500, 538, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Current Id ", {PK::ReadWrite, 0xB5, 500, 553, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Current PWM ", {PK::ReadOnly, 0x8A, 759, 555, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Current PWM ", {PK::ReadWrite, 0x8B, 759, 570, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Current PWM ", {PK::ReadWrite, 0x8C, 759, 585, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
        {"NS Current PWM ", {PK::ReadWrite, 0x8D, 759, 600, 59, 12, PL::Group, "0", "", "1", PR::Plain}},
    }};
}();

// An indicator for one register bit. Bits 3 and 2 of 0x40 carry `invert` here as they do in
// kPositionIndicators, where such an indicator counts as on while its bit is 0.
struct SpeedBinarySpec {
    const char* caption;
    int32_t regid;
    // Counted from 0 at the lowest bit. A 32-bit register allows 0 to 31; the rows here stay
    // within 0 to 15.
    int32_t bit;
    bool invert;
    // Needed to tell indicators apart: "Ena" appears in both binary groups with the same register
    // and bit, so the caption alone does not identify a row.
    const char* group;
    // Within a group the rows are 13 pixels apart, for example 115 and 128, which leaves one pixel
    // between indicators of height 12.
    int16_t x, y;
};
// Default width, height 12; the order of `SpeedPageStates`.
inline constexpr std::array<SpeedBinarySpec, 7> kSpeedBinaries{{
    {"Ena", 0x40, 0, false, "NS InfoBinary1 ", 220, 115},
    {"GO", 0xD8, 11, false, "NS InfoBinary1 ", 220, 128},
    {"Ena", 0x40, 0, false, "NS InfoBinary2 ", 305, 55},
    {"Lim -", 0x40, 3, true, "NS InfoBinary2 ", 305, 68},
    {"Lim +", 0x40, 2, true, "NS InfoBinary2 ", 305, 81},
    {"NcR0", 0x40, 1, true, "NS InfoBinary2 ", 305, 94},
    {"Brk", 0x40, 15, true, "NS InfoBinary2 ", 305, 107},
}};

// Unlike PositionImageSpec there is no register or bit here, so a picture cannot be refreshed from
// its row alone. A new or moved row needs the matching change where the states are worked out, or
// a picture shows the state of its neighbour.
struct SpeedPictureSpec {
    const char* name;
    // Image names for the two states. The off image differs by purpose: the two LEDs beside the
    // switches turn red, while the limit and current lamps turn grey.
    const char* onPicture;
    const char* offPicture;
    int16_t x, y;
};
// In creation order; what each shows comes from `SpeedPageStates`.
inline constexpr std::array<SpeedPictureSpec, 11> kSpeedPictures{{
    {"Schalter1", "switch2_on_index", "switch2_off_index", 213, 176},
    {"LED1", "led_green", "led_red", 223, 148},
    {"Schalter2", "switch2_on_index", "switch2_off_index", 323, 176},
    {"LED2", "led_green", "led_red", 333, 148},
    {"Analog", "switch2_on_index", "switch2_off_index", 165, 177},
    {"Digital", "switch2_on_index", "switch2_off_index", 165, 249},
    {"Torque", "switch1_left_bottom_index", "switch1_left_top_index", 564, 178},
    {"Limit", "led_orange", "led_grey", 469, 110},
    {"Limit+", "led_orange", "led_grey", 469, 125},
    {"Limit-", "led_orange", "led_grey", 469, 140},
    {"Ireduced", "led_orange", "led_grey", 297, 405},
}};

// Step buttons "UP" at 16, 344 and "DOWN" at 16, 366, 49 x 18.
inline constexpr int16_t kSpeedUpX = 16, kSpeedUpY = 344, kSpeedDownY = 366;
