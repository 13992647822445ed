/*
 * Computes row heights and column widths by plain arithmetic, without keeping state.
 */
#include "widgets/DialogLayout.h"

#include <cstdlib>

int32_t gridRowHeightForFont(int32_t fontHeight, int32_t unsetHeight) {
    if (fontHeight == 0 || fontHeight == unsetHeight) return 0;
    // The sign is dropped: -12 gives 1 + 15 = 16.
    return 1 + int32_t(1.25 * std::abs(double(fontHeight)));
}

int32_t scaledColumnWidth(int32_t measuredWidth, int32_t newTotal, int32_t measuredTotal) {
    if (measuredTotal <= 0) return measuredWidth;
    return int32_t(double(measuredWidth) * double(newTotal) / double(measuredTotal));
}
