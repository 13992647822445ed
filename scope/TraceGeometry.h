#pragma once
// The arithmetic of the oscilloscope picture, without a window: where a sample, a grid line,
// a trigger line or a marker lands on the drawing bitmap, which colours the scheme gives,
// and which sample instant lies under a pixel. All results are in bitmap pixels with y
// downwards (row 0 at the top); a value's height counts up from the middle row.
//
// Coordinates are clamped while they are still floating numbers: a huge zoom, position or
// sample value would otherwise overflow the integer conversion, and the drawing library
// fails on coordinates far beyond the bitmap. The clamp lies far outside the bitmap, so
// what is visible keeps its place and slope.

#include "scope/SampleBlock.h"
#include "scope/ScopeView.h"
#include "settings/Colour.h"

#include <optional>
#include <string>
#include <vector>

struct ScopeCanvasSize {
    int width = kScopeBitmapWidth;
    int height = kScopeBitmapHeight;
    int zeroRow() const { return height / 2; }
};

// A rectangle of the bitmap in pixels: the part of the picture that a paint needs drawn.
struct BitmapArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool contains(const BitmapArea& other) const {
        return !empty() && other.x >= x && other.y >= y && other.x + other.width <= x + width &&
               other.y + other.height <= y + height;
    }
    // Whether a box from (x0, y0) to (x1, y1) inclusive, widened by `margin`, meets the area.
    bool meets(int x0, int y0, int x1, int y1, int margin) const {
        return x1 + margin >= x && x0 - margin < x + width && y1 + margin >= y && y0 - margin < y + height;
    }
};

// The colour scheme of the inverted picture.
Colour invertColour(Colour colour);
Colour shiftColour(Colour colour, int amount);
Colour schemeColour(bool inverted, Colour colour);
// 0 when not inverted; else +amount on a light stored background (r + g + b above 270),
// -amount on a dark one.
int traceColourShift(const ScopeView& view);
Colour traceColour(const ScopeView& view, int channel);

// Rounds half away from zero to int, the value clamped to the int range first.
int roundHalfAway(double value);

// Bitmap column of sample instant n (x = n x xstep x zoom, cut toward zero after +0.01).
int sampleColumn(uint32_t instant, float xstep, float zoomX, const ScopeCanvasSize& size);
// Bitmap row of a (converted) value of a channel.
int valueRow(double value, int udiv, int pos, int zoomY, const ScopeCanvasSize& size);

// The positions of the grid lines: columns of the vertical lines, rows of the horizontal
// ones. Lines closer than 2 pixels to the previous one are left out.
struct GridLines {
    std::vector<int> columns;
    std::vector<int> rows;
};
GridLines gridLines(float zoomX, int zoomY, const ScopeCanvasSize& size);

// Pen width and dot size of the traces for the line and point modes and Join.
struct TracePen {
    int width = 1;
    int dot = 1;
};
TracePen tracePen(const ScopeView& view);

// The points of one channel's trace, left to right, up to the first instant beyond the
// bitmap's right edge. Returns false when the channel is not drawn.
//
// A roll view marks the instants no block covered in `gaps` (one flag per instant, 1 a gap).
// A gap breaks the trace unless the view's roll gap rule bridges it (bit 1 with Join on,
// bit 0 with Join off): then it is drawn at the channel's last value. A gap before the
// channel's first value is never drawn, as no value is known there. `runStarts` receives the
// indices into `points` where a new polyline begins (always 0 first when there are points).
bool tracePoints(const SampleBlock& block, const ScopeView& view, int channel,
                 const ScopeCanvasSize& size, std::vector<ScopePoint>& points,
                 const std::vector<uint8_t>* gaps = nullptr, std::vector<size_t>* runStarts = nullptr);
// A channel's value as drawn: the stored value, or its low 16 bits for unsigned channels.
int32_t channelSample(const SampleBlock& block, const ScopeView& view, int channel, uint32_t instant);

// The top rows of the channel labels, one for each wanted row in drawing order: a label that
// would stand over one placed before it (two channels at one Pos) moves down below that one,
// by whole lines until it stands clear.
std::vector<int> stackedLabelRows(const std::vector<int>& wanted, int lineHeight);

// The sample instant under a bitmap column, as the readouts pick it: the nearer of the two
// instants around it, the later one when the column reaches its drawn position.
uint32_t instantAtColumn(int column, float xstep, float zoomX);
// Marker position as stored: the column divided by the zoom factor, cut to unsigned.
unsigned markerPosition(int coordinate, float zoomX);
// Column where a stored marker position is drawn at the zoom in force.
int markerColumn(unsigned position, float zoomX);

// Where the trigger lines lie. What the page's trigger controls select:
struct TriggerSettings {
    int timeScaleData = 0;      // data of the selected time scale entry; 0: none
    int pretriggerData = -1;    // data of the selected pretrigger entry; -1: no selection
    int bufferData = 0;         // data of the selected buffer entry
    int triggerIndex = -1;      // index of the selected trigger source entry
    uint32_t triggerRegister = 0;  // that entry's register when it is not a channel
    std::string levelText;         // the trigger level field
};
struct TriggerGeometry {
    int channel = 0;
    int x = 0;
    int y = 0;
    int pretriggerPercent = 0;
    bool hasX = false;
    bool hasY = false;
    bool valid() const { return hasX || hasY; }
};
TriggerGeometry triggerGeometry(const TriggerSettings& settings, const ScopeView& view,
                                const ScopeCanvasSize& size);
// The trigger level text as a number: empty gives 0; an optional sign and decimal digits
// only, else nothing.
std::optional<long> triggerLevel(const std::string& text);

// Where the three trigger indicator pictures beside the canvas go: the level mark left of
// the canvas at the trigger row, the position marks above and below it at the trigger
// column. `device` is the trigger point in the canvas window's coordinates; `canvas` the
// canvas's place and size in its parent. A mark follows the view but never leaves the
// canvas's edge by more than its own size.
struct IndicatorRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
struct TriggerIndicators {
    bool showLevel = false;
    bool showPosition = false;
    ScopePoint level;
    ScopePoint top;
    ScopePoint bottom;
};
TriggerIndicators triggerIndicators(const TriggerGeometry& geometry, ScopePoint device, const IndicatorRect& canvas,
                                    int levelWidth, int levelHeight, int positionWidth, int positionHeight);
