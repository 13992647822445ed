/*
 * Works out the readout texts for one crosshair position and leaves its values, time and column in
 * the crosshair record, from which ScopeMarkers::setLeft() takes its reference. A hold count of 1
 * leaves the measured texts unset, so what the readouts show stays. The counts set by a click or
 * by hold go down only at the end, after the time and the channels have both used them.
 */
#include "scope/ScopeReadouts.h"

#include "scope/ScopeValueText.h"
#include "scope/TraceGeometry.h"

#include <cmath>

ReadoutTexts computeReadouts(ScopePoint p, const ReadoutInputs& inputs, ScopeMarkers& markers,
                             CrosshairReadout& crosshair) {
    ReadoutTexts texts;
    const ScopeView& view = *inputs.view;
    const float zx = view.horizontalFactor();
    // This path returns before the countdown, so a pending write survives until a time scale is
    // selected.
    if (!inputs.timeScaleSelected) {
        texts.time = texts.deltaTime = kEmptyReadout;
        for (int c = 0; c < kTraceChannels; ++c) texts.values[c] = texts.deltas[c] = kEmptyReadout;
        return texts;
    }

    // One division is 100 pixels; the time counts from the trigger instant.
    crosshair.x = p.x;
    // Zoom is divided out first: column 350 with the trigger at 100 and zoom 2 is 125 columns,
    // which at 1000 µs per division is 1.25 ms.
    const double columns = std::trunc(static_cast<double>(p.x - inputs.triggerX) / zx);
    const double t = columns / 100.0 * inputs.microsPerDivision / 1000.0;
    crosshair.timeMs = t;
    if (markers.channelValuesHoldCount != 1) texts.time = formatMilliseconds(t);
    if (markers.channelDeltaRefsState != 2) {
        texts.deltaTime = kEmptyReadout;
    } else if (markers.channelDeltasHoldCount != 1) {
        // Without absDelta the delta readout shows the plain time at the point, not a difference.
        texts.deltaTime = formatMilliseconds(inputs.absDelta ? t - markers.channelValuesTimeRefDouble : t);
    }

    const SampleBlock* block = inputs.block;
    const uint32_t channels = block != nullptr ? block->channels : 0;
    const uint32_t instant = instantAtColumn(p.x, view.xstep, zx);
    for (int c = 0; c < kTraceChannels; ++c) {
        const ScopeChannelView& channel = view.channels[static_cast<size_t>(c)];
        if (!channel.hasSource) {
            texts.values[c] = texts.deltas[c] = kEmptyReadout;
            continue;
        }
        const bool hasColumn = channel.column >= 0 && static_cast<uint32_t>(channel.column) < channels;
        // 64 bits keep the product from wrapping. A column of -1 gives a meaningless index, but
        // hasColumn is then false and is tested first, as it is for a null block.
        const uint64_t index = static_cast<uint64_t>(instant) * channels + static_cast<uint32_t>(channel.column);
        if (!hasColumn || index >= block->count || index >= block->capacity()) {
            if (markers.channelValuesHoldCount != 1) texts.values[c] = kEmptyReadout;
            if (markers.channelDeltasHoldCount != 1) texts.deltas[c] = kEmptyReadout;
            continue;
        }
        const int32_t v = channelSample(*block, view, c, instant);
        // Stored even while the readouts are frozen; channels skipped above keep their previous
        // value here.
        crosshair.values[static_cast<size_t>(c)] = v;
        // A readout stands one blank from its label.
        auto readout = [&](int32_t value) {
            std::string text(1, ' ');
            text += inputs.valueText(c, value, inputs.withUnits, true);
            return text;
        };
        if (markers.channelValuesHoldCount != 1) texts.values[c] = readout(v);
        if (markers.channelDeltaRefsState != 2) {
            texts.deltas[c] = kEmptyReadout;
        } else if (markers.channelDeltasHoldCount != 1) {
            const int32_t held = markers.heldValues[static_cast<size_t>(c)];
            const std::string reference = inputs.valueText(c, held, inputs.withUnits, true);
            const std::string current = inputs.valueText(c, v, inputs.withUnits, true);
            if (std::optional<std::string> delta = deltaReadoutText(current, reference, inputs.absDelta)) {
                texts.deltas[c] = *delta;
            } else {
                // A named state or "?" has no number: show the raw difference instead.
                const int32_t raw = inputs.absDelta ? static_cast<int32_t>(static_cast<uint32_t>(v) - static_cast<uint32_t>(held)) : v;
                // The unsigned subtraction wraps where a signed one would overflow.
                texts.deltas[c] = readout(raw);
            }
        }
    }
    // A count of 2 was written in this pass and becomes 1, frozen from the next pass on; 0 stays
    // 0.
    if (markers.channelValuesHoldCount > 1) --markers.channelValuesHoldCount;
    if (markers.channelDeltasHoldCount > 1) --markers.channelDeltasHoldCount;
    return texts;
}
