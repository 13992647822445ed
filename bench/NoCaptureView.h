#pragma once
// A capture view that shows nothing: for benchmarks of the capture engine without a window.

#include "scope/CaptureEngine.h"

#include <string>

class NoCaptureView : public CaptureView {
public:
    void showStatus(const std::string&, int32_t) override {}
    void dataReady() override {}
    void captureLabel(const std::string&) override {}
    void setCaptureControlsEnabled(bool, bool) override {}
    void exportScriptVariables() override {}
    void placeTriggerIndicators() override {}
    void captureEnded() override {}
};
