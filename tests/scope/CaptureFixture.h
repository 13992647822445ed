#pragma once
// What the capture tests share: the port on a simulated drive whose recorder runs on a clock
// the test moves, the page's state and selections, a view that records what reached the
// user-interface side, the hand-off drained by the test, and the message boxes shown.

#include "core/MessageFunction.h"
#include "core/Stopwatch.h"
#include "scope/CaptureEngine.h"
#include "scope/ScopePageState.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"
#include "widgets/UiHandOff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Message boxes, from whichever thread shows them.
struct ShownBoxes {
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& texts() {
        static std::vector<std::string> t;
        return t;
    }
    static int32_t record(const std::string& message, const std::string& caption, int32_t) {
        std::lock_guard<std::mutex> hold(mutex());
        texts().push_back(caption + ": " + message);
        return kMessageOk;
    }
    static std::vector<std::string> take() {
        std::lock_guard<std::mutex> hold(mutex());
        std::vector<std::string> taken;
        taken.swap(texts());
        return taken;
    }
};

// The page's side: every call as one line.
class RecordingCaptureView : public CaptureView {
public:
    void showStatus(const std::string& text, int32_t colour) override {
        lines.push_back("status" + text);
        lastColour = colour;
    }
    void dataReady() override { ++dataReadyCount; }
    void captureLabel(const std::string& text) override { lines.push_back("label " + text); }
    void setCaptureControlsEnabled(bool enable, bool idle) override {
        lines.push_back(std::string("controls ") + (enable ? "1" : "0") + (idle ? "1" : "0"));
        controlsEnabled = enable;
    }
    void exportScriptVariables() override { ++exports; }
    void placeTriggerIndicators() override { ++placements; }
    void captureEnded() override { ++ends; }

    bool saw(const std::string& line) const {
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }

    std::vector<std::string> lines;
    int32_t lastColour = 0;
    int32_t dataReadyCount = 0;
    int32_t exports = 0;
    int32_t placements = 0;
    int32_t ends = 0;
    bool controlsEnabled = true;
};

class CaptureFixture : public ::testing::Test {
protected:
    // The recorder's clock: each reading moves it on by `clockStep` seconds, so a buffer is
    // full at the first poll unless a test slows it down.
    std::atomic<double> clockNow{1000.0};
    std::atomic<double> clockStep{100.0};

    void SetUp() override {
        ShownBoxes::take();
        setMessageFunction(ShownBoxes::record);
        setUiWorkSink(&queue);
        ASSERT_EQ(sim.link.error(), "");
        sim.drive.define(Regid(175), 16, '>');
        sim.drive.define(Regid(16), 16, 0);
        sim.drive.define(Regid(22), 16, 0);
        sim.drive.enableCaptureRecorder();
        sim.drive.setCaptureCapabilities(1);
        sim.drive.setCaptureClock([this] {
            double now = clockNow.load();
            while (!clockNow.compare_exchange_weak(now, now + clockStep.load())) {
            }
            return now;
        });
        sim.port.setWaitReply(0);
        sim.port.setFlushBeforeCommand(0);
        ASSERT_TRUE(sim.open());
        selections.channelSource[0] = Regid(0x31);
        selections.microsPerDivision = 500000;
        selections.buffer = 500;
        selections.runMode = kRunSingle;
        engine.settings.combos = true;
    }
    void TearDown() override {
        engine.stopCaptureThread();
        queue.drain();
        sim.port.close();
        setUiWorkSink(nullptr);
        setMessageFunction(nullptr);
    }

    // Drains the hand-off until the condition holds; false after the deadline.
    bool drainUntil(const std::function<bool()>& condition, int32_t timeoutMs = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            queue.drain();
            if (condition()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool waitUntilIdle(int32_t timeoutMs = 5000) {
        return drainUntil([this] { return !engine.isCapturing(); }, timeoutMs);
    }

    TestDefinitions definitions{{"regid=0x15 is32Bit=1 type=RW firmware=0-4095",
                                 "regid=0x14 is32Bit=1 type=RW firmware=0-4095"},
                                false};
    UiWorkQueue queue;
    SimulatedPort sim;
    ScopePageState page;
    CaptureSelections selections;
    RecordingCaptureView view;
    CaptureEngine engine{sim.port, page, selections, view};
};
