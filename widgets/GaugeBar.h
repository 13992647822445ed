#pragma once
// The arithmetic of a bar gauge, without any window: the layout numbers of a gauge element,
// which pixels of the axis the bar (or the marker) covers for a value's share of the range,
// and where the percentage mark goes. The window only paints these pixels.

#include <cstdint>
#include <optional>
#include <string>

struct GaugeLayout {
    int32_t frameWidth = 1;
    int32_t zeroPosition = 0;  // percent of the axis where the bar starts
    int32_t markerWidth = 0;   // 0: a bar; else a marker of that many pixels
    int32_t valueOffset = 0;
    int32_t leftInset = 0, topInset = 0, widthAdjust = 0, heightAdjust = 0;
};
// "frame:zero:marker:offset:left:top:width:height"; reading stops at the first number that
// does not match, the rest keep their defaults.
GaugeLayout parseGaugeLayout(const std::string& text);

// A gauge element narrower than high is vertical.
inline bool gaugeIsHorizontal(int32_t width, int32_t height) { return width >= height; }

// The pixels along the axis (start, length) that the bar covers, inclusive.
struct GaugeSpan {
    int32_t from = 0;
    int32_t to = 0;
    bool operator==(const GaugeSpan&) const = default;
};
// None for range 0 (no value can be shown). The end is clamped to the axis.
std::optional<GaugeSpan> gaugeSpan(int32_t value, int32_t range, int32_t axisStart, int32_t axisLength,
                                   const GaugeLayout& layout);

// The mark's offset from the axis start for `percent` (capped at 100); none for 0 or less.
std::optional<int32_t> gaugeMarkOffset(double percent, int32_t axisLength);
