#pragma once
// What a change of one of the page's drop-down lists does to the capture: write the trigger
// source at once, restart a running capture, stop it, or leave the roll view. Decided here
// without a window; the page carries the actions out (CaptureEngine for the capture).

#include <cstdint>
#include <string>

enum class CaptureList {
    TriggerSource,
    RunMode,
    TimeScale,
    Pretrigger,
    Buffer,
    Edge,
    ChannelSource,  // one of the eight channel source lists
    Other,          // any other drop-down of the page (the step type, ...)
};

struct ComboChangeState {
    bool rollActive = false;       // the roll flag of the running (or last) capture
    bool portOpen = false;
    bool capturing = false;
    bool runSelected = true;       // the run list has a selection
    int32_t runMode = 0;           // its item data
    int32_t channelsWithSource = 0;
};

struct ComboChangeActions {
    std::string error;                 // a box to show ("Nothing selected in Trigger Run!"); nothing else happens
    bool placeAndRedraw = false;       // trigger indicators placed, canvas redrawn
    bool writeTriggerSource = false;   // extended-id flags refreshed, register 20 written
    bool updateUnitsButtons = false;
    bool setCaptureButtons = false;    // the start and stop buttons get captureButtonsEnabled
    bool captureButtonsEnabled = false;
    bool stopCapture = false;
    bool stopRoll = false;             // the roll view is left
    bool requestRerun = false;
    bool skipEvent = false;            // the event goes on to further handlers
};

ComboChangeActions decideComboChange(CaptureList list, const ComboChangeState& state);
