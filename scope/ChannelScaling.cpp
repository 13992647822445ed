/*
 * Keeps a channel's reference value at the same screen height while its position or its units per
 * division is edited: a change in one field yields the matching value for the other. Both rescale
 * functions share a ChannelScaling, which holds the last value of each field and the reference
 * height. They return a value only when the other field has to change. Wheel and button steps of a
 * field are worked out separately in stepFieldValue.
 */
#include "scope/ChannelScaling.h"

#include "core/NumberText.h"
#include "scope/ScopeValueText.h"

#include <cmath>
#include <cstdlib>

// Value 50 at 100 units per division, position 10 and zoom 2 gives (10 + 50) * 2 = 120. With udiv
// 0 the position alone counts.
int32_t valueToScreenHeight(int32_t value, int32_t udiv, int32_t pos, int32_t zoom) {
    if (zoom == 0) return 0;
    float height = float(pos);
    if (udiv != 0) height += float(value) / float(udiv) * 100.0f;
    return roundToInt32(double(height * float(zoom)));
}

float divideByZoom(float value, int32_t zoom) {
    if (zoom == 0 || zoom == 1) return value;
    return value / float(zoom);
}

std::optional<int32_t> parseFieldNumber(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    const size_t digitsStart = at;
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Digits past 2^40 are still consumed but no longer added, which keeps the 64-bit value
        // from overflowing.
        if (value < (int64_t(1) << 40)) value = value * 10 + (text[at] - '0');
    }
    if (at == digitsStart) return std::nullopt;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at != text.size()) return std::nullopt;
    return roundToInt32(double(negative ? -value : value));
}

namespace {

int32_t effectiveZoom(int32_t zoom) { return zoom < 1 ? 1 : zoom; }

// The reference's height: fixed by the first rescale after a new reference, then kept.
int32_t referenceHeight(ChannelScaling& scaling, int32_t height) {
    // Later calls ignore `height` until refValid is cleared, so the rounding of successive edits
    // does not add up to a drift.
    if (!scaling.refValid) {
        scaling.refValid = true;
        scaling.refHeight = height;
    }
    return scaling.refHeight;
}

}  // namespace

// Solves the height formula for the units per division. Held value 50, udiv 100 and last position
// 10 at zoom 1 give height 60; moving to 35 leaves d = 25, hence 50 * 100 / 25 = 200. Text that is
// no number leaves the state untouched.
std::optional<int32_t> rescaleChannelPos(ChannelScaling& scaling, const RescaleContext& context,
                                         const std::string& posText, const std::string& udivText) {
    const std::optional<int32_t> newPos = parseFieldNumber(posText);
    if (!newPos) return std::nullopt;
    std::optional<int32_t> result;
    const std::optional<int32_t> udiv = parseFieldNumber(udivText);
    if ((context.mode & kScalePosSetsUDiv) && context.referenceSet && *newPos != scaling.lastPos && udiv) {
        const int32_t zoom = effectiveZoom(context.zoom);
        const int32_t h =
            referenceHeight(scaling, valueToScreenHeight(context.heldValue, *udiv, scaling.lastPos, zoom));
        double t = h;
        switch (zoom) {
            case 1: break;
            case 2: t = h * 0.5; break;
            case 4: t = h * 0.25; break;
            default: t = double(h) / zoom; break;
        }
        const int64_t d = int64_t(roundToInt32(t)) - int64_t(*newPos);
        // At zero distance no units per division fits, and the division below would fail.
        if (d != 0) {
            const int32_t u = roundToInt32(double(context.heldValue) * 100.0 / double(d));
            if (u != *udiv) {
                // Recorded here so that rescaleChannelUDiv, given this same value, sees no change
                // and does not move the position in turn.
                scaling.lastUDiv = u;
                result = u;
            }
        }
    }
    scaling.lastPos = *newPos;
    return result;
}

// The counterpart, solved for the position: height 60 with held value 50 and a new udiv of 200
// gives 60 - 25 = 35.
std::optional<int32_t> rescaleChannelUDiv(ChannelScaling& scaling, const RescaleContext& context,
                                          const std::string& posText, const std::string& udivText) {
    const std::optional<int32_t> newUDiv = parseFieldNumber(udivText);
    if (!newUDiv) return std::nullopt;
    std::optional<int32_t> result;
    const std::optional<int32_t> pos = parseFieldNumber(posText);
    if ((context.mode & kScaleUDivMovesPos) && context.referenceSet && *newUDiv != scaling.lastUDiv && pos) {
        const int32_t zoom = effectiveZoom(context.zoom);
        const int32_t h = referenceHeight(scaling, valueToScreenHeight(context.heldValue, scaling.lastUDiv, *pos, zoom));
        if (*newUDiv != 0) {
            const int64_t t = roundToInt32(double(divideByZoom(float(h), zoom)));
            const int64_t w = roundToInt32(double(context.heldValue) / double(*newUDiv) * 100.0);
            const int32_t p = roundToInt32(double(t - w));
            if (p != *pos) {
                scaling.lastPos = p;
                result = p;
            }
        }
    }
    // Updated even when rescaling is off or skipped, so the next edit is compared with the field's
    // latest number.
    scaling.lastUDiv = *newUDiv;
    return result;
}

int32_t stepFieldValue(StepField field, int32_t value, int32_t step, bool useWheelFactors,
                       const WheelFactors& factors) {
    const int64_t v = value;
    if (!useWheelFactors || field == StepField::other) return roundToInt32(double(v + step));
    if (field == StepField::pos) {
        const float moved = float(step) * factors.position;
        // Truncation is toward zero: a step of 1 with factor 0.5 does not move the position.
        return roundToInt32(double(v) + std::trunc(double(moved)));
    }
    double f = 1.0;
    const int64_t magnitude = v < 0 ? -v : v;  // |INT32_MIN| needs 64 bits
    // The factor rises linearly from 1 at magnitude 100 to the limit at 100000 and keeps rising
    // beyond. With limit 11, a value of 50050 gives 6.
    if (magnitude > 100 && factors.interpolationLimit > 1.0f)
        f = 1.0 + double(magnitude - 100) * (double(factors.interpolationLimit) - 1.0) / 99900.0;
    const double delta = std::trunc(double(step) * double(factors.unitsPerDivision) * f);
    const double next = double(v) + delta;
    // A wheel step neither reaches nor crosses zero: 5 with a delta of -10 becomes 1. Only a value
    // already at 0 can leave in either direction.
    if (v > 0 && next <= 0) return 1;
    if (v < 0 && next >= 0) return -1;
    return roundToInt32(next);
}
