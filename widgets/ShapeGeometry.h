#pragma once
// Where the lines and ellipses of a page are painted, without any window: the line's panel
// (large enough for the pen on both ends) and its end points, the ellipse's rectangle, both
// at the page's scale factors. A line's "size" is the offset to its end point and may be
// negative; an ellipse's "size" is its bounding box.

#include <cstdint>

struct ShapeRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ShapeRect&) const = default;
};

// Pen width from the element's "border": values below 2 give 1.
inline int32_t shapeLineWidth(int32_t border) { return border < 2 ? 1 : border; }

struct LineGeometry {
    ShapeRect panel;                  // on the parent
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // designed end points in panel coordinates

    // A line from (x, y) to (x + dx, y + dy) drawn with `border`.
    static LineGeometry of(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t border);
    // The end points at scale factors (truncated toward zero).
    LineGeometry scaled(double xFactor, double yFactor) const;
};

// The ellipse inside a panel of the designed size, at scale factors, inset by half the pen.
ShapeRect ellipseRect(int32_t width, int32_t height, int32_t border, double xFactor, double yFactor);
