#pragma once
// What the oscilloscope's readouts show for a crosshair position: the time from the trigger
// instant and each channel's value there, and against the left marker's reference the time
// and value differences. The hold counts of the markers decide which readouts are written
// (above 1: this time, then counted down; 1: frozen). No window and no box here: the page
// hands in the block (holding its data lock) and writes the texts into its readout windows.

#include "scope/SampleBlock.h"
#include "scope/ScopeMarkers.h"
#include "scope/ScopeView.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

inline constexpr const char* kEmptyReadout = " -";

struct ReadoutInputs {
    const SampleBlock* block = nullptr;  // the block in use; the caller holds the data lock
    const ScopeView* view = nullptr;
    bool timeScaleSelected = true;     // the time scale list has a selection
    double microsPerDivision = 0.0;    // of the selected time scale
    int triggerX = 0;                  // column of the trigger instant, from the last placement
    bool withUnits = false;            // Units check box
    bool absDelta = false;             // AbsDelta check box
    // The channel's value text for a raw value (the page resolves the channel's units and
    // register definition); with the suffix it carries " RPM", " A" and the like.
    std::function<std::string(int channel, int32_t raw, bool withUnits, bool withSuffix)> valueText;
};

// The new text of each readout; none leaves the readout as it is.
struct ReadoutTexts {
    std::optional<std::string> time;
    std::optional<std::string> deltaTime;
    std::array<std::optional<std::string>, kTraceChannels> values;
    std::array<std::optional<std::string>, kTraceChannels> deltas;
};

// The readouts for crosshair point p. Updates the crosshair readout kept for the markers
// (values, time, x) and counts the hold counts down.
ReadoutTexts computeReadouts(ScopePoint p, const ReadoutInputs& inputs, ScopeMarkers& markers,
                             CrosshairReadout& crosshair);
