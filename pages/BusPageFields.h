#pragma once
// The Bus page's own fields: RxID, TxID and BTR (shown in the base `btrDisplayKind` picks)
// and the computed NBT, with their captions left of them inside the "CAN-Bus" box.

#include "pages/PageFieldSpec.h"

#include <array>
#include <cstdint>

struct BusFieldSpec {
    const char* caption;  // translation key; also the caption's text
    PageFieldSpec field;
    int16_t captionX, captionY;  // captions are 33 x 14
};

// In creation order; RxID is the default field. The read-write fields have no description
// or units label and start hexadecimal without prefix.
inline constexpr std::array<BusFieldSpec, 4> kBusFields = [] {
    using PK = PageFieldKind;
    using PL = PageFieldLayout;
    using PR = PageFieldRole;
    return std::array<BusFieldSpec, 4>{{
        {"RxID", {PK::ReadWrite, 0x68, 57, 34, 49, 14, PL::None, "0", "", "1", PR::Default}, 24, 34},
        {"TxID", {PK::ReadWrite, 0x69, 57, 56, 49, 14, PL::None, "0", "", "1"}, 24, 56},
        {"BTR", {PK::ReadWrite, 0x73, 57, 78, 49, 14, PL::None, "0", "", "1"}, 24, 78},
        {"NBT", {PK::ReadOnly, 0, 57, 100, 49, 14, PL::None, "", "", "", PR::Calc}, 24, 100},
    }};
}();
// The "CAN-Bus" group box.
inline constexpr int16_t kBusBoxX = 17, kBusBoxY = 12, kBusBoxWidth = 100, kBusBoxHeight = 114;
