#pragma once
// What the trace drawing, the canvas overlays and the readouts need to know of the
// oscilloscope page, as one plain record: per channel its column in the captured block, its
// position and units per division, its colour and whether it is drawn; the page's colours
// and check boxes, the line and point modes, the sample spacing and the zoom in force. The
// page fills it from its controls on the user-interface thread before it draws; "has a
// source" is decided there without asking the user, so drawing never opens a box.

#include "scope/CaptureConfiguration.h"
#include "settings/Colour.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// The channel rows of the page (the capture engine counts them the same way).
inline constexpr int kTraceChannels = kScopeChannels;  // one trace per capture channel
// The drawing bitmap and its grid: one division is 100 pixels at zoom 1.
inline constexpr int kScopeBitmapWidth = 8000;
inline constexpr int kScopeBitmapHeight = 2400;
inline constexpr int kScopePixelsPerDivision = 100;
// The canvas's home position shows the bitmap from this far above the zero row: a window
// about 400 pixels high then has the zero level in its middle.
inline constexpr int kScopeHomeAboveZero = 200;

struct ScopePoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScopePoint&) const = default;
};

struct ScopeChannelView {
    bool hasSource = false;  // the channel's source list selects a register
    bool shown = true;       // the channel's check box
    int column = -1;         // index of the channel's values within an instant; -1 none
    int pos = 0;             // Pos field: height of the channel's zero in pixels at zoom 1
    int udiv = 0;            // UDiv field: raw units per division; 0 hides the channel
    Colour colour = Colour::rgb(255, 255, 0);
    bool isUnsigned = false;  // values are the low 16 bits without sign
    uint32_t sourceRegister = 0;  // register of the selected source (0 none)
    std::string sourceText;       // the source list's text, for the label
    std::string unitsText;        // the units' display text, for the label
    // The units' raw-to-unit conversion, when the units have one.
    std::function<double(double)> toUnits;
};

struct ScopeView {
    std::array<ScopeChannelView, kTraceChannels> channels;
    Colour background = Colour::rgb(0, 0, 0);
    Colour grid = Colour::rgb(64, 64, 64);
    Colour zeroLine = Colour::rgb(160, 160, 160);
    Colour trigger = Colour::rgb(255, 0, 0);
    bool join = true;       // Join: connect the samples
    bool over = false;      // Over: keep the old picture under the new traces
    bool zero = true;       // Zero: draw the zero line
    bool label = false;     // Label: file name, firmware and channel names
    bool trig = true;       // Trig: draw the trigger lines
    bool inverted = false;  // InvColours
    int invertAmount = 100;  // colour shift of the traces in the inverted scheme
    int lineMode = 0;        // 0..2: pen width 1, 3, 5
    int pointMode = 0;       // 0..2: dot size 1, 2, 3
    // Roll views: bit 1 bridges the gaps between blocks in Join mode, bit 0 in point mode.
    int rollDrawGap = 0;
    float xstep = 2.0f;      // pixels per sample instant at zoom 1
    float zoomX = 1.0f;      // the horizontal zoom factor in force (ZoomScale::factor)
    int zoomY = 1;           // the vertical zoom level
    std::string fileName;      // the loaded file, for the label
    std::string firmwareText;  // the firmware the shown data belong to, for the label

    float horizontalFactor() const { return zoomX > 0.0f ? zoomX : 1.0f; }
    int verticalFactor() const { return zoomY < 1 ? 1 : zoomY; }
    bool drawsChannel(int channel, uint32_t channelsCaptured) const;
};
