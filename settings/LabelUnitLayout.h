#pragma once
// The layout of a labelled register field: description label on the left, the field, the
// units label on the right, with their widths, spacing and offsets. Every page element
// keeps one; the widgets that place the two side labels read it.

#include <array>
#include <cstdint>
#include <string>

struct LabelUnitLayout {
    std::string name;
    int32_t descWidth = 40;
    int32_t unitsWidth = 20;
    int32_t spacing = 3;
    int32_t descLeft = -1;
    std::string regidExtension;  // appended to the register's text keys
    int32_t descFontCorrection = 0;
    int32_t unitsFontCorrection = 0;
    bool descTransparentBackground = false;
    bool unitsTransparentBackground = false;
    int32_t descOffsetY = 0;
    int32_t descExpandY = 1;
    int32_t descSizeY = 0;
    int32_t unitsOffsetY = 0;
    int32_t unitsExpandY = 1;
    int32_t unitsSizeY = 0;
    std::array<int32_t, 3> step{0, 0, 0};
    int32_t descOffsetX = 0;
    int32_t unitsOffsetX = 0;
    int32_t groupCountdown = -1;  // -1: the group of this layout has not started

    bool operator==(const LabelUnitLayout&) const = default;
};
