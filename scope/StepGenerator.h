#pragma once
// The step generator: drives a test signal into one drive register while the oscilloscope
// records the answer: value 1 held for time 1, value 2 for time 2, optionally a stop value
// for its time, over and over until stopped. The loop runs on a joinable thread of its own;
// stopping wakes it, and the drive worker joins it and only then writes 0, so that 0 is the
// last value the register receives and the window never waits for a write on the line. It
// is one of the window's motions: a modal box stops it before it opens, and while it runs it
// holds a halt for the guard of the program's close.

#include "drive/RegisterWriteWatch.h"
#include "scope/StoppableWait.h"
#include "widgets/UiHandOff.h"
#include "widgets/WindowMotions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

class ZolmarPort;

// The page's side, called on the user-interface thread only.
class StepView {
public:
    virtual ~StepView() = default;
    virtual void setStepControlsEnabled(bool enable) = 0;
    virtual void setStepButtonsEnabled(bool enable) = 0;
    virtual void exportScriptVariables() = 0;
};

// The step controls as the page's window holds them.
struct StepFields {
    std::optional<int32_t> stepType;  // item data: the register (Current 0x21, Torque 0x90, Speed 0x31, Position 0x6e)
    std::string value1 = "15000", time1 = "500", value2 = "-15000", time2 = "500", stopValue = "0", stopTime = "1000";
    bool twoStepsOnly = true;         // the Step2x check box
};

// The values the loop writes; set before the thread starts and only read while it runs.
struct StepValues {
    int32_t stepRegister = 0;
    int32_t value1 = 0, value2 = 0, stopValue = 0;
    uint32_t time1 = 0, time2 = 0, stopTime = 0;  // ms; stopTime 0: no third value
};

class StepGenerator : public WindowMotion {
public:
    StepGenerator(ZolmarPort& port, StepView& view);
    // Stops a running loop (with the final 0 while the port is open).
    ~StepGenerator() override;
    StepGenerator(const StepGenerator&) = delete;
    StepGenerator& operator=(const StepGenerator&) = delete;

    // Checks the fields (each failure its box, nothing started) and starts the loop.
    bool start(const StepFields& fields);
    // Ends the loop and writes 0 to the step register while the port is open, on the drive
    // worker: the calling thread does not wait for the drive.
    void stop();
    void stopMotion() override { stop(); }
    // Allows or forbids the generator on this page; forbidding stops it.
    void enable(bool allow);
    // Hears of each value the steps and the Stop's 0 write, so that every display of the step
    // register follows them. Set before the first start.
    void setWriteListener(RegisterWriteWatch::Listener writes) { writes_ = std::move(writes); }
    bool running() const { return thread_.joinable(); }
    bool allowed() const { return allowed_; }
    const StepValues& values() const { return values_; }

private:
    // A loop asked to stop, until its thread is joined and its 0 written: done once, by the
    // first of the drive worker's job, the next loop before its first write, or the end.
    class EndingLoop {
    public:
        EndingLoop(std::thread thread, int32_t stepRegister) : thread_(std::move(thread)), register_(stepRegister) {}
        // False when the 0 was not written to an open port.
        bool finish(ZolmarPort& port, bool showErr);

    private:
        std::mutex mutex_;
        std::thread thread_;
        int32_t register_;
        bool finished_ = false;
    };

    // Told once a loop has made its last write: the close's halt cannot join the thread,
    // which the window thread owns, and its 0 must still come after the last set-point.
    class LoopEnd {
    public:
        void tell();
        // False when the loop had not ended within `wait`.
        bool waitFor(std::chrono::milliseconds wait);

    private:
        std::mutex mutex_;
        std::condition_variable told_;
        bool ended_ = false;
    };

    void loop(std::shared_ptr<StoppableWait> wait, StepValues values, std::shared_ptr<EndingLoop> previous,
              std::shared_ptr<LoopEnd> end);
    // A failed write ended the loop: the thread is joined, 0 written, controls enabled.
    void onLoopFailed(std::thread::id loopId);
    void stopThread();

    ZolmarPort& port_;
    StepView& view_;
    StepValues values_;
    bool allowed_ = false;
    UiHandOff handOff_;
    RegisterWriteWatch::Listener writes_;
    std::shared_ptr<StoppableWait> wait_;
    std::thread thread_;
    std::shared_ptr<EndingLoop> ending_;
    MotionHalt halt_;  // set while a loop runs
    WindowMotionRegistration motion_{*this};
};
