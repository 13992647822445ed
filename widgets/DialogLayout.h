#pragma once
// The sizes the dialogs compute, kept apart from the windows so they are tested without a
// display: grid row heights from the font, column widths that grow with the dialog, and the
// progress window's default gauge size.

#include <cstdint>

// 1 + 1.25 x |font height|, truncated; 0 (leave the row height alone) for a font without a
// height (0 or `unsetHeight`).
int32_t gridRowHeightForFont(int32_t fontHeight, int32_t unsetHeight);
// A width measured at `measuredTotal` scaled to `newTotal` (truncated); unchanged without a
// measured total.
int32_t scaledColumnWidth(int32_t measuredWidth, int32_t newTotal, int32_t measuredTotal);

// The gauge of a progress window: 300 x 75 where a size of 0 is asked for.
inline int32_t progressGaugeWidth(int32_t width) { return width == 0 ? 300 : width; }
inline int32_t progressGaugeHeight(int32_t height) { return height == 0 ? 75 : height; }
// The height of the progress window's text: the look's font height (half the gauge's height
// when the look has none) plus 4.
inline int32_t progressTextHeight(int32_t lookFontHeight, int32_t gaugeHeight) {
    return (lookFontHeight > 0 ? lookFontHeight : gaugeHeight / 2) + 4;
}
