/*
 * Turns a gauge's numbers into pixels along one axis. gaugeSpan places the zero point and the
 * value on the axis and returns either the bar between them or a marker around the value;
 * gaugeMarkOffset scales a percentage to the same kind of length.
 */
#include "widgets/GaugeBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

GaugeLayout parseGaugeLayout(const std::string& text) {
    GaugeLayout layout;
    int32_t* fields[] = {&layout.frameWidth, &layout.zeroPosition, &layout.markerWidth, &layout.valueOffset,
                         &layout.leftInset,  &layout.topInset,     &layout.widthAdjust, &layout.heightAdjust};
    std::sscanf(text.c_str(), "%d:%d:%d:%d:%d:%d:%d:%d", fields[0], fields[1], fields[2], fields[3], fields[4],
                fields[5], fields[6], fields[7]);
    return layout;
}

namespace {

int32_t roundAway(double value) { return int32_t(std::lround(value)); }

}  // namespace

std::optional<GaugeSpan> gaugeSpan(int32_t value, int32_t range, int32_t axisStart, int32_t axisLength,
                                   const GaugeLayout& layout) {
    if (range == 0) return std::nullopt;
    const int32_t axisEnd = axisStart + axisLength - 1;
    const auto clampToAxis = [&](int32_t pixel) { return std::clamp(pixel, axisStart, std::max(axisStart, axisEnd)); };
    const double origin = axisStart + axisLength * layout.zeroPosition * 0.01;
    const int32_t originPixel = clampToAxis(roundAway(origin));
    // With an axis from 10 of length 200, zero at 50 percent and no offset, the origin is 110, and
    // value 25 of range 100 ends at 50 + 110 = 160. The 64-bit subtraction cannot overflow.
    const double end = double(int64_t(value) - layout.valueOffset) / range * axisLength + origin;
    // Clamped while still a double: a value far beyond full scale lies beyond 32 bits of pixels.
    const int32_t endPixel = clampToAxis(roundAway(std::clamp(end, double(axisStart), double(std::max(axisStart, axisEnd)))));
    // Ordered by size, because a value below the offset ends before the origin.
    if (layout.markerWidth == 0) return GaugeSpan{std::min(originPixel, endPixel), std::max(originPixel, endPixel)};
    // A marker of 5 pixels at pixel 50 covers 48 to 52.
    const int32_t markerStart = endPixel - layout.markerWidth / 2;
    const int32_t markerEnd = markerStart + layout.markerWidth - 1;
    if (markerEnd < axisStart) return GaugeSpan{axisStart, axisStart};
    return GaugeSpan{clampToAxis(markerStart), std::min(axisEnd, markerEnd)};
}

std::optional<int32_t> gaugeMarkOffset(double percent, int32_t axisLength) {
    // Written as a negation so that NaN gives no mark either.
    if (!(percent > 0)) return std::nullopt;
    return roundAway(axisLength * std::min(percent, 100.0) * 0.01);
}
