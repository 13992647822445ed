#pragma once
// The layout of a labelled register field: description label on the left, the field, the
// units label on the right, with their widths, spacing and offsets. Every page element
// keeps one; the widgets that place the two side labels read it.

#include <array>
#include <cstdint>
#include <string>
#include <utility>

struct LabelUnitLayout {
    LabelUnitLayout() = default;
    // The built-in pages give the first nine fields; every other field keeps its default.
    LabelUnitLayout(std::string name_, int32_t descWidth_, int32_t unitsWidth_, int32_t spacing_, int32_t descLeft_,
                    int32_t descFontCorrection_ = 0, int32_t unitsFontCorrection_ = 0,
                    bool descTransparentBackground_ = false, bool unitsTransparentBackground_ = false)
        : name(std::move(name_)), descWidth(descWidth_), unitsWidth(unitsWidth_), spacing(spacing_),
          descLeft(descLeft_), descFontCorrection(descFontCorrection_), unitsFontCorrection(unitsFontCorrection_),
          descTransparentBackground(descTransparentBackground_),
          unitsTransparentBackground(unitsTransparentBackground_) {}
    // The record every field without a layout of its own uses, made on first use.
    static const LabelUnitLayout& defaultLayout() {
        static const LabelUnitLayout layout;
        return layout;
    }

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
