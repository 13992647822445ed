/*
 * Turns sample values, markers and trigger settings into pixel positions and colours for the scope
 * bitmap, holding no state of its own. A trace starts in tracePoints, which asks drawsChannel
 * whether the channel can be drawn, then takes each instant through sampleColumn, channelSample,
 * the optional unit conversion and valueRow. Grid and trigger positions apply the same zoom
 * factors, so they line up with the trace. Floating values are limited before they become
 * integers, because converting an out-of-range value or a NaN is undefined behaviour.
 */
#include "scope/TraceGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

uint8_t clampChannel(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// How far outside the bitmap a coordinate may lie before it is clamped: far enough that a
// line to a clamped point keeps its visible slope, near enough for the drawing library's
// fixed-point coordinates.
constexpr double kClampFactor = 16.0;

// The range is lopsided because the bitmap itself spans 0 to width: a width of 1000 allows -16000
// to 17000, which is 16 widths beyond either edge. NaN needs its own test since std::clamp would
// hand it back unchanged.
double clampColumn(double x, const ScopeCanvasSize& size) {
    const double limit = kClampFactor * size.width;
    if (std::isnan(x)) return 0.0;
    return std::clamp(x, -limit, limit + size.width);
}

double clampHeight(double y, const ScopeCanvasSize& size) {
    const double limit = kClampFactor * size.height;
    if (std::isnan(y)) return 0.0;
    return std::clamp(y, -limit, limit + size.height);
}

// Both int limits are exact in a double, so the clamped value always fits the cast.
int toIntClamped(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

}  // namespace

Colour invertColour(Colour colour) {
    colour.red = static_cast<uint8_t>(255 - colour.red);
    colour.green = static_cast<uint8_t>(255 - colour.green);
    colour.blue = static_cast<uint8_t>(255 - colour.blue);
    return colour;
}

// Each channel saturates instead of wrapping: 250 shifted by 20 gives 255, not 14. A shift that
// saturates cannot be undone by the opposite shift.
Colour shiftColour(Colour colour, int amount) {
    colour.red = clampChannel(colour.red + amount);
    colour.green = clampChannel(colour.green + amount);
    colour.blue = clampChannel(colour.blue + amount);
    return colour;
}

Colour schemeColour(bool inverted, Colour colour) { return inverted ? invertColour(colour) : colour; }

// The sum uses the background as stored, before any inversion. Exactly 270, such as 90 + 90 + 90,
// still counts as dark.
int traceColourShift(const ScopeView& view) {
    if (!view.inverted) return 0;
    const int sum = view.background.red + view.background.green + view.background.blue;
    return sum > 270 ? view.invertAmount : -view.invertAmount;
}

// In the inverted scheme a trace keeps its hue roughly and is only made lighter or darker, unlike
// colours that go through schemeColour. The channel must be a valid index, as it is not checked
// here.
Colour traceColour(const ScopeView& view, int channel) {
    const Colour colour = view.channels[static_cast<size_t>(channel)].colour;
    return view.inverted ? shiftColour(colour, traceColourShift(view)) : colour;
}

// Negative values are mirrored so that both signs round alike: 2.5 gives 3 and -2.5 gives -3. A
// plain floor(value + 0.5) would turn -2.5 into -2.
int roundHalfAway(double value) {
    return toIntClamped(value >= 0.0 ? std::floor(value + 0.5) : -std::floor(0.5 - value));
}

// The added 0.01 makes up for float products that fall just short of a whole pixel: instant 3 at a
// step of 0.333 gives 0.999, which lands on column 1 instead of 0.
int sampleColumn(uint32_t instant, float xstep, float zoomX, const ScopeCanvasSize& size) {
    const double x = clampColumn(static_cast<double>(static_cast<float>(instant) * xstep * zoomX), size);
    return x >= 0.0 ? static_cast<int>(x + 0.01) : -static_cast<int>(0.01 - x);
}

// One udiv of value is 100 pixels high, and pos is added before the zoom, so the offset grows with
// it. With value 1500, udiv 1000, pos 20 and zoom 1 the height is 170; on a bitmap 600 high that
// is row 600 - (170 + 300) = 130. A udiv of 0 puts the value at pos instead of dividing by zero.
int valueRow(double value, int udiv, int pos, int zoomY, const ScopeCanvasSize& size) {
    double y = udiv != 0 ? value / udiv * 100.0 + pos : static_cast<double>(pos);
    y = clampHeight(y * zoomY, size);
    const int height = y >= 0.0 ? static_cast<int>(y + 0.5) : -static_cast<int>(0.5 - y);
    // Heights count up from the middle row; bitmap rows count down from the top.
    return size.height - (height + size.zeroRow());
}

GridLines gridLines(float zoomX, int zoomY, const ScopeCanvasSize& size) {
    GridLines lines;
    const double zx = zoomX > 0.0f ? zoomX : 1.0;
    const double spacing = kScopePixelsPerDivision * zx;
    // A tiny zoom-out puts many lines on one pixel: step over those that would land
    // closer than 2 pixels, so the loop runs at most width / 2 times.
    const long stride = spacing >= 2.0 ? 1 : static_cast<long>(std::ceil(2.0 / spacing));
    // INT_MIN stands for "no line yet"; it must be tested before the subtraction below, which
    // would overflow with it.
    int previous = INT_MIN;
    for (long k = 0;; k += stride) {
        // Each column is computed from k rather than by adding up spacings, so rounding errors do
        // not accumulate across the picture.
        const double x = static_cast<double>(static_cast<float>(k * kScopePixelsPerDivision) * static_cast<float>(zx));
        if (x >= size.width) break;
        const int column = static_cast<int>(x);
        if (previous != INT_MIN && column - previous < 2) continue;
        lines.columns.push_back(column);
        previous = column;
    }
    // Rows are laid out from the bottom edge upwards, so the first one is size.height itself. A
    // zoom below 1 counts as 1, which keeps the loop advancing.
    const long rowSpacing = static_cast<long>(kScopePixelsPerDivision) * (zoomY < 1 ? 1 : zoomY);
    for (long y = 0; y < size.height; y += rowSpacing) {
        lines.rows.push_back(size.height - static_cast<int>(y));
    }
    return lines;
}

// With Join on, only the line mode counts and the width is 1, 3 or 5. With Join off, only the
// point mode counts: dots of 1, 2 and 3 give widths of 1, 3 and 5.
TracePen tracePen(const ScopeView& view) {
    TracePen pen;
    pen.width = view.lineMode == 2 ? 5 : view.lineMode == 1 ? 3 : 1;
    pen.dot = view.pointMode == 2 ? 3 : view.pointMode == 1 ? 2 : 1;
    if (view.join) {
        pen.dot = 1;
    } else {
        pen.width = 2 * pen.dot - 1;
    }
    return pen;
}

// The negative test on column must come before the cast, which would turn -1 into a huge unsigned
// number. Requiring a nonzero udiv keeps channels without a scale out of the trace.
bool ScopeView::drawsChannel(int channel, uint32_t channelsCaptured) const {
    if (channel < 0 || channel >= kTraceChannels) return false;
    const ScopeChannelView& c = channels[static_cast<size_t>(channel)];
    return c.column >= 0 && static_cast<uint32_t>(c.column) < channelsCaptured && c.hasSource && c.shown &&
           c.udiv != 0;
}

// Relies on a valid channel and a column that is not negative, which tracePoints establishes
// through drawsChannel. For an unsigned channel a stored -1 becomes 65535.
int32_t channelSample(const SampleBlock& block, const ScopeView& view, int channel, uint32_t instant) {
    const ScopeChannelView& c = view.channels[static_cast<size_t>(channel)];
    const int32_t value = block.at(instant, static_cast<uint32_t>(c.column));
    return c.isUnsigned ? static_cast<int32_t>(static_cast<uint32_t>(value) & 0xFFFFu) : value;
}

// Both outputs are cleared first, so a false return leaves them empty. True can also come with no
// points, when every instant is an unbridged gap. For gap flags 0, 1, 0 without bridging there are
// two points and runStarts is 0, 1; with bridging there are three points and runStarts is 0.
bool tracePoints(const SampleBlock& block, const ScopeView& view, int channel, const ScopeCanvasSize& size,
                 std::vector<ScopePoint>& points, const std::vector<uint8_t>* gaps, std::vector<size_t>* runStarts) {
    points.clear();
    if (runStarts != nullptr) runStarts->clear();
    if (block.channels == 0 || block.count == 0 || !view.drawsChannel(channel, block.channels)) return false;
    const ScopeChannelView& c = view.channels[static_cast<size_t>(channel)];
    const float zx = view.horizontalFactor();
    const int zy = view.verticalFactor();
    // The second bound keeps the loop within the block's capacity even if it reports more
    // instants.
    const uint32_t instants = std::min(block.instants(), block.capacity() / block.channels);
    const bool bridge = (view.rollDrawGap & (view.join ? 2 : 1)) != 0;
    points.reserve(instants);
    bool haveLast = false;
    bool broken = true;  // the next point starts a polyline
    int32_t last = 0;
    for (uint32_t n = 0; n < instants; ++n) {
        const int column = sampleColumn(n, view.xstep, zx, size);
        if (column >= size.width) break;
        int32_t raw = 0;
        // Instants beyond the end of a shorter gaps list count as covered.
        if (gaps != nullptr && n < gaps->size() && (*gaps)[n] != 0) {
            if (!bridge) {
                broken = true;
                continue;
            }
            if (!haveLast) continue;
            raw = last;
        } else {
            raw = channelSample(block, view, channel, n);
            // The value is remembered before conversion, so a bridged gap passes through toUnits
            // like a real sample.
            last = raw;
            haveLast = true;
        }
        double value = raw;
        if (c.toUnits) value = c.toUnits(value);
        // Recorded before the push, when the size is still the index of the point about to be
        // added.
        if (broken && runStarts != nullptr) runStarts->push_back(points.size());
        broken = false;
        points.push_back(ScopePoint{column, valueRow(value, c.udiv, c.pos, zy, size)});
    }
    return true;
}

// Inverts sampleColumn, working in unzoomed pixels. With a step of 2.5 and zoom 1, column 7 gives
// 7 / 2.5 = 2.8, so q is 2; instant 3 is drawn at 7.5 cut to 7, which the column has reached, so
// the result is 3. Column 6 stays at 2. The limit 4294967040 is the largest float below 2^32, and
// still leaves room for q + 1.
uint32_t instantAtColumn(int column, float xstep, float zoomX) {
    const float zx = zoomX > 0.0f ? zoomX : 1.0f;
    const float x = static_cast<float>(std::max(column, 0)) / zx;
    const uint32_t p = x >= 4294967040.0f ? 4294967040u : static_cast<uint32_t>(x);
    if (!(xstep > 0.0f)) return p;
    const float quotient = static_cast<float>(p) / xstep;
    const uint32_t q = quotient >= 4294967040.0f ? 4294967040u : static_cast<uint32_t>(quotient);
    const float next = static_cast<float>(q + 1) * xstep;
    return static_cast<float>(p) >= std::trunc(next) ? q + 1 : q;
}

// The position is in unzoomed pixels, so a marker keeps its place on the trace when the zoom
// changes. The negated comparison sends negative values and NaN to 0.
unsigned markerPosition(int coordinate, float zoomX) {
    const float zx = zoomX > 0.0f ? zoomX : 1.0f;
    const float p = static_cast<float>(coordinate) / zx;
    if (!(p > 0.0f)) return 0;
    return p >= 4294967040.0f ? 4294967040u : static_cast<unsigned>(p);
}

// Going there and back can lose pixels: column 5 at zoom 2 is stored as 2 and drawn at column 4.
int markerColumn(unsigned position, float zoomX) {
    const double x = static_cast<double>(static_cast<float>(position) * (zoomX > 0.0f ? zoomX : 1.0f));
    return toIntClamped(x);
}

std::optional<long> triggerLevel(const std::string& text) {
    if (text.empty()) return 0L;
    size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    // A sign without digits is not a number.
    if (i == text.size()) return std::nullopt;
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    }
    // strtoll saturates on overflow, so even an overlong number ends at an int limit: 3000000000
    // becomes 2147483647.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<long>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The two lines are found independently: a level text that is no number still leaves the vertical
// line. Without a time scale or any channel with a source, neither is set.
TriggerGeometry triggerGeometry(const TriggerSettings& settings, const ScopeView& view, const ScopeCanvasSize& size) {
    TriggerGeometry g;
    if (settings.timeScaleData == 0) return g;
    int withSource = 0;
    for (const ScopeChannelView& c : view.channels) {
        if (c.hasSource) ++withSource;
    }
    if (withSource == 0) return g;
    switch (settings.pretriggerData) {
        case 768: g.pretriggerPercent = 75; break;
        case 512: g.pretriggerPercent = 50; break;
        case 256: g.pretriggerPercent = 25; break;
        default: g.pretriggerPercent = 0; break;
    }
    // The buffer is shared by the channels with a source, hence the division. A buffer of 1000 at
    // 50 percent with two such channels puts the trigger at instant 250, so at column 250 for step
    // 1 and zoom 1.
    const double x = static_cast<double>(view.xstep) * (g.pretriggerPercent / 100.0 * settings.bufferData) *
                     view.horizontalFactor() / withSource;
    g.x = toIntClamped(clampColumn(x, size));
    g.hasX = true;

    g.channel = settings.triggerIndex;
    if ((g.channel < 0 || g.channel >= kTraceChannels) && settings.triggerRegister != 0) {
        // One past the last channel means "not found" and fails the range check below, so no level
        // line is set.
        g.channel = kTraceChannels;
        for (int c = 0; c < kTraceChannels; ++c) {
            if (view.channels[static_cast<size_t>(c)].hasSource &&
                view.channels[static_cast<size_t>(c)].sourceRegister == settings.triggerRegister) {
                g.channel = c;
                break;
            }
        }
    }
    if (g.channel >= 0 && g.channel < kTraceChannels) {
        const ScopeChannelView& c = view.channels[static_cast<size_t>(g.channel)];
        const std::optional<long> level = triggerLevel(settings.levelText);
        if (c.hasSource && level && c.udiv != 0) {
            // Same scaling as valueRow, so the line meets samples of that value: level 500 at udiv
            // 1000 and pos 0 lies 50 pixels above the middle row at zoom 1.
            const double r = clampHeight((100.0 / c.udiv * static_cast<double>(*level) + c.pos) * view.verticalFactor(), size);
            g.y = size.zeroRow() - roundHalfAway(r);
            g.hasY = true;
        }
    }
    return g;
}

// Each mark is centred on the trigger point, then held so that it stops just outside the canvas.
// For a canvas 400 high and a mark 10 high, a trigger at 1000 gives 995, limited to 400.
TriggerIndicators triggerIndicators(const TriggerGeometry& geometry, ScopePoint device, const IndicatorRect& canvas,
                                    int levelWidth, int levelHeight, int positionWidth, int positionHeight) {
    TriggerIndicators placed;
    if (geometry.hasY) {
        const int t = std::clamp(device.y - levelHeight / 2, -levelHeight, canvas.height);
        placed.level = {canvas.x - levelWidth - 1, canvas.y + t};
        placed.showLevel = true;
    }
    if (geometry.hasX) {
        const int s = std::clamp(device.x - positionWidth / 2, -positionWidth, canvas.width);
        placed.top = {canvas.x + s, canvas.y - positionHeight - 1};
        placed.bottom = {canvas.x + s, canvas.y + canvas.height + 1};
        placed.showPosition = true;
    }
    return placed;
}

std::vector<int> stackedLabelRows(const std::vector<int>& wanted, int lineHeight) {
    std::vector<int> rows;
    rows.reserve(wanted.size());
    for (int row : wanted) {
        // A move can push the label onto one already passed in this scan, so the scan repeats
        // until nothing moves. It ends because rows only grow. Wanted rows 100, 100, 105 with a
        // line height of 12 become 100, 112, 124.
        for (bool moved = true; moved;) {
            moved = false;
            for (int placed : rows)
                if (row > placed - lineHeight && row < placed + lineHeight) {
                    row = placed + lineHeight;
                    moved = true;
                }
        }
        rows.push_back(row);
    }
    return rows;
}
