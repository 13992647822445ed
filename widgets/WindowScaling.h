#pragma once
// The arithmetic of scaling pages and dialogs with the main window: designed positions,
// sizes and font heights (at factor 1.0) times the current factors. Records keep their
// designed values, so repeated scaling never accumulates rounding errors.

#include <cstdint>

// value x factor, rounded half away from zero ((-10) x 1.5 = -15, 21 x 1.5 = 32).
int32_t scaleCoordinate(int32_t designed, double factor);
// designed x yFactor truncated; with `reduce` ("fontHeightScaledReduce=" > 0) one pixel
// less when that differs from the designed height, so scaled text never outgrows its box.
int32_t scaledFontHeight(int32_t designed, double yFactor, bool reduce);
// The height at factor 1 of a window font read while `yFactor` applied: the window height
// itself at exactly 1.0, 0 for a factor of 0, else height / yFactor rounded.
int32_t designedFontHeight(int32_t windowHeight, double yFactor);
