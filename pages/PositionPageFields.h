#pragma once
// The Position page's own widgets in creation order (also the tab order of its text
// fields): the schematic's register fields, its enable indicators, step buttons and
// images, at their unscaled pixel positions.

#include "pages/PageFieldSpec.h"

#include <array>
#include <cstdint>

inline constexpr std::array<PageFieldSpec, 30> kPositionFields = [] {
    using PK = PageFieldKind;
    using PL = PageFieldLayout;
    using PR = PageFieldRole;
    return std::array<PageFieldSpec, 30>{{
    {PK::ReadOnly, 0x6E, 20, 94, 58, 14, PL::CaptionAbove, "0", "", "1"},
    {PK::ReadOnly, 0x91, 213, 94, 58, 14, PL::CaptionAbove, "1", "1", "3", PR::Divisor},
    {PK::ReadOnly, 0x70, 297, 150, 58, 14, PL::CaptionAbove, "1", "1", "3", PR::Divisor},
    {PK::ReadOnly, 0x5D, 552, 150, 58, 14, PL::CaptionAbove, "0", "", "1"},
    {PK::ReadOnly, 0x32, 752, 150, 58, 14, PL::CaptionAbove, "0", "", "1"},
    {PK::ReadOnly, 0x6D, 213, 289, 58, 14, PL::CaptionAbove, "1", "1", "3", PR::Divisor},
    {PK::ReadOnly, 0x26, 552, 288, 58, 14, PL::CaptionAbove, "0", "", "1"},
    {PK::ReadWrite, 0x1035, 225, 534, 58, 12, PL::CaptionBeside, "0", "", "1"},
    {PK::ReadWrite, 0x10ED, 407, 571, 58, 12, PL::CaptionBeside, "0", "", "1"},
    {PK::ReadWrite, 0xC7, 407, 586, 58, 12, PL::CaptionBeside, "0", "", "1"},
    {PK::ReadWrite, 0x6A, 481, 55, 58, 12, PL::CaptionBeside, "0", "", "1", PR::Default},
    {PK::ReadWrite, 0x6B, 481, 70, 58, 12, PL::CaptionBeside, "0", "", "1"},
    {PK::ReadWrite, 0x6C, 481, 85, 58, 12, PL::CaptionBeside, "0", "", "1"},
    {PK::ReadWrite, 0x71, 481, 100, 58, 12, PL::CaptionBeside, "0", "", "1"},
    {PK::ReadWrite, 0x34, 683, 71, 58, 12, PL::CaptionBeside, "32767", "", "1"},
    {PK::ReadWrite, 0x1035, 683, 86, 58, 12, PL::CaptionBeside, "0", "", "1"},
    {PK::Label, 0, 683, 101, 55, 12, PL::None, "", "", "", PR::Calc},
    {PK::ReadOnly, 0xCF, 683, 184, 58, 12, PL::CaptionBeside, "0", "", "1"},
    {PK::ReadOnly, 0x81, 683, 199, 58, 12, PL::CaptionBeside, "0", "", "1"},
    {PK::ReadWrite, 0x79, 122, 123, 58, 12, PL::CaptionBeside, "0", "", "1"},
    {PK::ReadWrite, 0x7E, 84, 265, 58, 12, PL::CaptionAbove, "0", "", "1"},
    {PK::ReadWrite, 0xC9, 481, 197, 58, 12, PL::CaptionBeside, "0", "", "1"},
    {PK::ReadWrite, 0xCA, 481, 212, 58, 12, PL::CaptionBeside, "0", "", "1"},
    {PK::ReadWrite, 0xCB, 481, 227, 58, 12, PL::CaptionBeside, "0", "", "1"},
    {PK::ReadWrite, 0xCD, 481, 242, 58, 12, PL::CaptionBeside, "0", "", "1"},
    {PK::ReadWrite, 0x7C, 243, 39, 58, 12, PL::CaptionBeside, "0", "", "1", PR::DivisorSource},
    {PK::ReadWrite, 0x7D, 243, 54, 58, 12, PL::CaptionBeside, "0", "", "1"},
    {PK::ReadWrite, 0x76, 282, 437, 58, 12, PL::CaptionBeside, "0", "", "1", PR::ScaledSpeed},
    {PK::ReadWrite, 0x77, 475, 534, 58, 12, PL::CaptionBeside, "0", "", "1", PR::ScaledSpeed},
    {PK::ReadWrite, 0x72, 642, 474, 58, 12, PL::CaptionBeside, "1", "1", "3", PR::Divisor},
    }};
}();

// The enable chain: all five on (after invert) switch `enableSwitch` and `enableLed` on.
struct PositionIndicatorSpec {
    const char* label;
    int32_t regid;
    int32_t bit;
    bool invert;
};
// At x 340, y 25 + 13 * i, default width, height 12; read in this order.
inline constexpr std::array<PositionIndicatorSpec, 5> kPositionIndicators{{
    {"Ena", 0x40, 0, false},
    {"PosKp > 0", 0x40, 7, false},
    {"GO", 0xD8, 11, false},
    {"Lim -", 0x40, 3, true},
    {"Lim +", 0x40, 2, true},
}};

struct PositionImageSpec {
    const char* name;
    int32_t regid;  // 0: set by the page
    int32_t bit;
    int16_t x, y;
    const char* onPicture;
    const char* offPicture;
};
// In creation order; the three with a register refresh in the order X8, Toler, Cal.
inline constexpr std::array<PositionImageSpec, 5> kPositionImages{{
    {"Schalter", 0, 0, 365, 131, "switch2_on_index", "switch2_off_index"},
    {"LED", 0, 0, 377, 103, "led_green", "led_red"},
    {"X8", 0x67, 19, 161, 228, "switch1_right_bottom_index", "switch1_right_top_index"},
    {"Toler", 0x40, 13, 34, 167, "led_green", "led_grey"},
    {"Cal", 0x40, 13, 561, 580, "led_green", "led_grey"},
}};

// Step buttons "UP" and "DOWN", 49 x 18.
inline constexpr int16_t kPositionUpX = 730, kPositionUpY = 409, kPositionDownY = 431;
inline constexpr int16_t kPositionMinWidth = 831, kPositionMinHeight = 619;

// Whether all enable indicators are on: each shown state is its bit, complemented with
// invert. `registerValue` answers a register's raw value.
template <typename RegisterValue>
bool positionEnableChainOn(RegisterValue registerValue) {
    for (const auto& indicator : kPositionIndicators) {
        const bool bit = ((uint32_t(registerValue(indicator.regid)) >> indicator.bit) & 1u) != 0;
        if (bit == indicator.invert) return false;
    }
    return true;
}
