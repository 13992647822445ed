#pragma once
// The two measurement markers and the hold mode of the oscilloscope. A left click sets the
// left marker, the reference: the channel values and the time at the crosshair are kept,
// and the delta readouts measure against them. A right click sets the right marker, the
// delta point. A click on the same place again clears a marker; hold freezes both markers
// and the crosshair. Marker positions are stored unzoomed (column / zoom factor) so they
// stay on their sample when the zoom changes; 0 means no marker.

#include "scope/ScopeView.h"

#include <array>
#include <cstdint>

// The readouts' values at the crosshair, as the last readout update left them.
struct CrosshairReadout {
    std::array<int32_t, kTraceChannels> values{};
    double timeMs = 0.0;
    int x = 0;
};

struct ScopeMarkers {
    unsigned leftMarkerX = 0;
    unsigned leftMarkerY = 0;
    unsigned rightMarkerX = 0;
    unsigned rightMarkerY = 0;
    bool holdFlag = false;
    std::array<int32_t, kTraceChannels> heldValues{};
    // Hold counts of the value and delta readouts: 0 follow the crosshair, 1 frozen, above
    // 1 written on the next update(s) and counted down to 1.
    int channelValuesHoldCount = 0;
    int channelDeltasHoldCount = 0;
    unsigned channelValuesXRef = 0;
    double channelValuesTimeRefDouble = 0.0;
    unsigned channelDeltaRefsState = 0;  // 0 no reference, 2 set by the left marker

    // Each returns false when hold mode ignored the click. After any of them the page
    // updates its readouts for the point; after setLeft it also drops the channels' rescale
    // references.
    bool setLeft(ScopePoint point, float zoomX, const CrosshairReadout& crosshair);
    bool setRight(ScopePoint point, float zoomX);
    void toggleHold();
    bool hasReference() const { return channelDeltaRefsState == 2; }
};
