// The longest time the user-interface thread is kept by a drive operation the user starts
// from a window, against a drive that answers each request after 20 ms: the oscilloscope's
// capture start with eight channels, a register script that sleeps 500 ms between two writes,
// a manual read from a drive that has gone silent, and a field's commit (a write and its
// read-back). Argument 0 runs the operation on the calling thread as the window thread did
// without a drive worker; argument 1 hands it to the drive worker, and the calling thread
// (playing the window thread) only asks, drains what comes back and, while a drive call of its
// own runs on the worker, goes on draining. The time of each iteration is the longest stretch
// between two drains. Aim: at most 16 ms (one frame at 60 Hz). The label is the order of the
// requests one operation sent, which the worker must not change.

#include "bench/NoCaptureView.h"
#include "bench/SimulatedLine.h"
#include "core/TextFunctions.h"
#include "core/WidgetHelperText.h"
#include "dialogs/ManualRegisterAccess.h"
#include "scope/CaptureEngine.h"
#include "scope/ScopePageState.h"
#include "scripting/RegisterScript.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TempDir.h"
#include "widgets/DriveWorker.h"
#include "widgets/UiHandOff.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kAnswerDelayMs = 20;

// The calling thread as the window thread: a queue it drains, and with argument 1 the drive
// worker, to which its own drive calls are routed while it goes on draining. `run` asks for the
// operation; `finished` says when its result has come back.
class WindowThread {
public:
    explicit WindowThread(bool withWorker) {
        setUiWorkSink(&queue_);
        if (withWorker) {
            worker_ = std::make_unique<DriveWorker>();
            setDriveWorker(worker_.get());
            calls_ = std::make_unique<DriveWorkerCalls>(*worker_, [this] { pump(); });
            setDriveCallRouter(calls_.get());
        }
    }
    ~WindowThread() {
        setDriveCallRouter(nullptr);
        if (worker_) worker_->stopAndJoin();
        setDriveWorker(nullptr);
        queue_.drain();
        setUiWorkSink(nullptr);
    }
    // The longest stretch, in seconds, between two moments at which the thread could take
    // the next event: the time it was kept by the operation.
    double longestStall(const std::function<void()>& run, const std::function<bool()>& finished) {
        longest_ = 0;
        lastPump_ = Clock::now();
        run();
        pump();
        while (!finished() || (worker_ && worker_->busy()) || queue_.pending() != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pump();
        }
        return longest_;
    }
    const UiHandOff& handOff() const { return handOff_; }

private:
    void pump() {
        const auto now = Clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double>(now - lastPump_).count());
        queue_.drain();
        lastPump_ = now;
    }
    UiWorkQueue queue_;
    std::unique_ptr<DriveWorker> worker_;
    std::unique_ptr<DriveWorkerCalls> calls_;
    UiHandOff handOff_;
    Clock::time_point lastPump_;
    double longest_ = 0;
};

// The requests of one operation, in order, as the benchmark's label; the line forgets them.
void labelWithRequests(benchmark::State& state, SimulatedSerialLink& line) {
    state.SetLabel(joinStrings(line.requests(), " "));
    line.clearRequests();
}

// A port on a drive that answers after 20 ms, with the registers the operations use.
struct SlowDrive {
    SlowDrive() {
        sim.drive.define(Regid(175), 16, '>');
        for (int c = 0; c < 8; ++c) sim.drive.define(Regid(0x30 + c), 16, 0);
        sim.drive.enableCaptureRecorder();
        sim.drive.setCaptureClock([] { return 0.0; });  // the capture only waits
        ok = openWithoutWaits(sim);
        sim.link.setAnswerDelayMs(kAnswerDelayMs);
    }
    SimulatedPort sim;
    bool ok = false;
};

void captureStartStall(benchmark::State& state) {
    SlowDrive slow;
    if (!slow.ok) return state.SkipWithError("port not opened");
    WindowThread window(state.range(0) != 0);
    ScopePageState page;
    CaptureSelections selections;
    for (int c = 0; c < 8; ++c) selections.channelSource[size_t(c)] = Regid(0x30 + c);
    selections.microsPerDivision = 500000;
    selections.runMode = kRunNormal;
    NoCaptureView view;
    CaptureEngine engine(slow.sim.port, page, selections, view);
    for (auto _ : state) {
        state.SetIterationTime(window.longestStall([&] { engine.startCapture(); }, [&] { return engine.isCapturing(); }));
        engine.stopCaptureThread();
        labelWithRequests(state, slow.sim.link);
    }
}

void scriptStall(benchmark::State& state) {
    SlowDrive slow;
    if (!slow.ok) return state.SkipWithError("port not opened");
    TempDir dir;
    dir.write("sleep.qsf", "SETREGISTER 0x30 5\nSLEEP 500\nSETREGISTER 0x30 6\n");
    WindowThread window(state.range(0) != 0);
    for (auto _ : state) {
        auto script = std::make_shared<RegisterScript>(RegisterScript::kExecute);
        if (script->load(dir.file("sleep.qsf")) != 0) return state.SkipWithError("script not loaded");
        auto done = std::make_shared<bool>(false);
        state.SetIterationTime(window.longestStall(
            [&] {
                runLongOnDriveWorker(window.handOff(), [&slow, script] { script->execute(&slow.sim.port); },
                                 [done] { *done = true; });
            },
            [done] { return *done; }));
        labelWithRequests(state, slow.sim.link);
    }
}

void manualReadStall(benchmark::State& state) {
    SlowDrive slow;
    if (!slow.ok) return state.SkipWithError("port not opened");
    slow.sim.settings.readTimeout = 500;
    slow.sim.link.setSilent(true);
    WindowThread window(state.range(0) != 0);
    for (auto _ : state) {
        auto done = std::make_shared<bool>(false);
        state.SetIterationTime(window.longestStall(
            [&] {
                runOnDriveWorker(window.handOff(), [&slow] { manualRead(slow.sim.port, "0x30"); },
                                 [done] { *done = true; });
            },
            [done] { return *done; }));
        labelWithRequests(state, slow.sim.link);
    }
}

// A field's commit: a write and its read-back, called where the window calls them.
void fieldCommitStall(benchmark::State& state) {
    SlowDrive slow;
    if (!slow.ok) return state.SkipWithError("port not opened");
    WindowThread window(state.range(0) != 0);
    int32_t value = 0;
    for (auto _ : state) {
        state.SetIterationTime(window.longestStall(
            [&] {
                int32_t written = ++value & 0x7fff;
                slow.sim.port.writeAndVerify(Regid(0x30), written, false, false);
            },
            [] { return true; }));
        labelWithRequests(state, slow.sim.link);
    }
}

}  // namespace

BENCHMARK(captureStartStall)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(scriptStall)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(manualReadStall)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(fieldCommitStall)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
