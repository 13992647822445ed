/*
 * Multiplies designed coordinates and font heights by the current factors, and divides a window's
 * font height back to its designed value.
 */
#include "widgets/WindowScaling.h"

#include <cmath>

int32_t scaleCoordinate(int32_t designed, double factor) { return int32_t(std::lround(designed * factor)); }

int32_t scaledFontHeight(int32_t designed, double yFactor, bool reduce) {
    int32_t height = int32_t(designed * yFactor);
    // 21 x 1.5 = 31.5 is truncated to 31, then reduced to 30.
    if (reduce && height != designed) --height;
    return height;
}

int32_t designedFontHeight(int32_t windowHeight, double yFactor) {
    if (yFactor == 1.0) return windowHeight;
    if (yFactor == 0.0) return 0;
    return int32_t(windowHeight / yFactor + 0.5);
}
