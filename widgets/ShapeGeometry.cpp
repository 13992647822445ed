/*
 * Computes panel rectangles, line end points and ellipse rectangles from an element's position,
 * size and border, using integer pixels throughout.
 */
#include "widgets/ShapeGeometry.h"

#include <algorithm>
#include <cstdlib>

LineGeometry LineGeometry::of(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t border) {
    const int32_t width = shapeLineWidth(border);
    const int32_t half = width / 2;
    LineGeometry line;
    line.panel = {x + std::min(dx, 0) - half, y + std::min(dy, 0) - half, std::abs(dx) + width, std::abs(dy) + width};
    // A negative offset starts the line at the panel's far side. For x 20, dx -10 and border 3 the
    // panel starts at 9 and is 13 wide, so x1 is 11 and x2 is 1.
    line.x1 = dx < 0 ? line.panel.width - half - 1 : half;
    line.y1 = dy < 0 ? line.panel.height - half - 1 : half;
    line.x2 = line.x1 + dx;
    line.y2 = line.y1 + dy;
    return line;
}

LineGeometry LineGeometry::scaled(double xFactor, double yFactor) const {
    LineGeometry line = *this;
    line.x1 = int32_t(x1 * xFactor);
    line.x2 = int32_t(x2 * xFactor);
    line.y1 = int32_t(y1 * yFactor);
    line.y2 = int32_t(y2 * yFactor);
    return line;
}

ShapeRect ellipseRect(int32_t width, int32_t height, int32_t border, double xFactor, double yFactor) {
    // Border 1 or 2 gives inset 0, border 3 gives 1.
    const int32_t inset = (shapeLineWidth(border) - 1) / 2;
    return {inset, inset, int32_t(width * xFactor) - inset, int32_t(height * yFactor) - inset};
}
