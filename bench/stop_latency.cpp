// How soon a Stop reaches the drive while the drive worker is busy with long work: the time
// from the step generator's Stop (its 0 handed to the drive worker) and from the Test box's
// "O" (the window's write, handed to the drive worker's short lane) to the
// moment the drive received the request's bytes. The long work, started before and still
// running: a register script in its 20 s SLEEP, a save of 230 registers from a drive that
// answers each request after 20 ms, and a capture waiting for its trigger. Every request is
// answered after 20 ms. Aim: at most one request time + 5 ms (25 ms). When the worker had
// one queue for all its work, a Stop waited for the whole long job: the rest of the SLEEP
// (up to 20 s), the rest of the save (230 × 20 ms, some 4.6 s).

#include "bench/NoCaptureView.h"
#include "bench/SimulatedLine.h"
#include "drive/ZolmarLoadSave.h"
#include "scope/CaptureEngine.h"
#include "scope/ScopePageState.h"
#include "scope/StepGenerator.h"
#include "scripting/RegisterScript.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "widgets/DriveWorker.h"
#include "widgets/UiHandOff.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kAnswerDelayMs = 20;
constexpr int32_t kSavedRegisters = 230;
constexpr int32_t kFirstSaved = 0x40;
const char* const kZero = "3100000000X";

enum LongWork { kScriptSleep, kSlowSave, kWaitingCapture };
enum Asked { kStepStop, kTestStop };

class SilentStepView : public StepView {
public:
    void setStepControlsEnabled(bool) override {}
    void setStepButtonsEnabled(bool) override {}
    void exportScriptVariables() override {}
};

// The window program's set-up around a slow drive: the drive worker, to which this thread (it
// plays the window thread) hands its drive work.
struct BusyWindow {
    BusyWindow() : definitions(lines(), false) {
        sim.drive.define(Regid(175), 16, '>');
        sim.drive.define(Regid(0x31), 32, 0);
        sim.drive.define(Regid(0x30), 16, 0);  // the script's register and the capture's channel
        for (int32_t id = kFirstSaved; id < kFirstSaved + kSavedRegisters; ++id) sim.drive.define(Regid(id), 16, id);
        sim.drive.enableCaptureRecorder();
        sim.drive.setCaptureClock([] { return 0.0; });  // the buffer never fills: the capture waits
        ok = openWithoutWaits(sim);
        sim.link.setAnswerDelayMs(kAnswerDelayMs);
        setUiWorkSink(&queue);
        worker = std::make_unique<DriveWorker>(&sim.port.driveLock());
        setDriveWorker(worker.get());
    }
    ~BusyWindow() {
        setDriveWorker(nullptr);
        worker->stopAndJoin();
        queue.drain();
        setUiWorkSink(nullptr);
    }
    static std::initializer_list<std::string> lines() {
        static const std::initializer_list<std::string> definitionLines = {
            "regid=0x31 is32Bit=1 isSigned=1 type=RW firmware=0-4095"};
        return definitionLines;
    }

    // The seconds from `ask` to the moment the drive received the step register's 0.
    double secondsToZero(const std::function<void()>& ask) {
        sim.link.clearRequests();
        const auto asked = Clock::now();
        ask();
        for (;;) {
            for (const auto& request : sim.link.timedRequests())
                if (request.text == kZero) return std::chrono::duration<double>(request.at - asked).count();
            if (Clock::now() - asked > std::chrono::seconds(30)) return 30.0;
            queue.drain();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    TestDefinitions definitions;
    SimulatedPort sim;
    bool ok = false;
    UiWorkQueue queue;
    UiHandOff window;
    std::unique_ptr<DriveWorker> worker;
};

void stopWhileBusy(benchmark::State& state) {
    const auto work = LongWork(state.range(0));
    const auto asked = Asked(state.range(1));
    BusyWindow busy;
    if (!busy.ok) return state.SkipWithError("port not opened");
    TempDir dir;
    dir.write("sleep.qsf", "SETREGISTER 0x30 5\nSLEEP 20000\nSETREGISTER 0x30 6\n");
    std::vector<Regid> saved;
    for (int32_t id = kFirstSaved; id < kFirstSaved + kSavedRegisters; ++id) saved.emplace_back(id);
    ScopePageState page;
    CaptureSelections selections;
    selections.channelSource[0] = Regid(0x30);
    selections.microsPerDivision = 5000000;
    selections.runMode = kRunNormal;
    NoCaptureView captureView;
    CaptureEngine capture(busy.sim.port, page, selections, captureView);
    SilentStepView stepView;
    StepGenerator steps(busy.sim.port, stepView);

    std::atomic<bool> stopLongWork{false};
    for (auto _ : state) {
        stopLongWork = false;
        std::atomic<bool> longWorkRuns{false};
        // The long work, started first and still running when the Stop comes.
        if (work == kScriptSleep) {
            auto script = std::make_shared<RegisterScript>(RegisterScript::kExecute);
            if (script->load(dir.file("sleep.qsf")) != 0) return state.SkipWithError("script not loaded");
            script->setStopCheck([&] { return stopLongWork.load() || driveWorkStopRequested(); });
            runLongOnDriveWorker(busy.window, [&, script] {
                longWorkRuns = true;
                script->execute(&busy.sim.port);
            });
        } else if (work == kSlowSave) {
            runLongOnDriveWorker(busy.window, [&] {
                longWorkRuns = true;
                ZolmarLoadSave::saveRegistersToFile(busy.sim.port, dir.file("saved.qrf"), saved, 1.1, nullptr,
                                                    [&](size_t, size_t) { return !stopLongWork.load(); });
            });
        } else {
            capture.startCapture();
            while (!capture.isCapturing()) busy.queue.drain();
            longWorkRuns = true;
        }
        while (!longWorkRuns) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        double seconds = 0;
        if (asked == kStepStop) {
            // The step generator runs, and the long work is well under way.
            StepFields fields;
            fields.stepType = 0x31;
            fields.time1 = fields.time2 = "50";
            steps.start(fields);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            seconds = busy.secondsToZero([&] { steps.stop(); });
        } else {
            // The Test box's "+" and then "O", handed to the drive worker as the window hands
            // them: the "O" is timed.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ZolmarPort& port = busy.sim.port;
            runOnDriveWorker(busy.window, [&port] { port.writeRegisterLocked(Regid(0x31), 6827, true); });
            seconds = busy.secondsToZero(
                [&] { runOnDriveWorker(busy.window, [&port] { port.writeRegisterLocked(Regid(0x31), 0, true); }); });
        }
        state.SetIterationTime(seconds);

        stopLongWork = true;
        if (work == kWaitingCapture) capture.stopCaptureThread();
        while (busy.worker->busy()) busy.queue.drain();
    }
    static const char* const kWork[] = {"script in SLEEP", "save of 230 registers", "capture waiting for its trigger"};
    state.SetLabel(std::string(asked == kStepStop ? "Stop" : "\"O\"") + " during a " + kWork[work]);
}

}  // namespace

BENCHMARK(stopWhileBusy)
    ->ArgsProduct({{kScriptSleep, kSlowSave, kWaitingCapture}, {kStepStop, kTestStop}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_MAIN();
