#pragma once
// One field of a page built in code, as data: what the window creates where, with which
// label layout and value format. The windows turn each row into its widget; the logic and
// the tests find fields by role without a window.

#include <cstdint>

enum class PageFieldKind : uint8_t { ReadOnly, ReadWrite, Label };

// The label placements a page uses; the page maps each to its `LabelUnitLayout`.
// Group: the layout of a group the page names beside the field.
enum class PageFieldLayout : uint8_t { None, CaptionAbove, CaptionBeside, Indicator, Default, Group };

// What a field does beyond showing its register.
enum class PageFieldRole : uint8_t { Plain, Default, DivisorSource, Divisor, ScaledSpeed, Calc };

struct PageFieldSpec {
    PageFieldKind kind;
    int32_t regid;  // register number; 0x1000 + n is the low half of register n; 0: none
    int16_t x, y, width, height;
    PageFieldLayout layout;
    // Value format texts as a described field carries them.
    const char* percent100;
    const char* floatdivisor;
    const char* decimals;
    PageFieldRole role = PageFieldRole::Plain;
};
