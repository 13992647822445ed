// The script windows: a line script printing 100 000 lines in the script window against the
// same script run without a window (with the window's memory growth and its longest
// user-interface handler), the processor time of a paused script, the debug controller's
// refresh with 20 machines of 998 lines when nothing changed, and a variables grid over 5000
// variables refreshed unchanged. Needs a display: run under tests/support/run-under-xvfb.

#include "ToolkitBenchMain.h"

#include "core/ExpressionItemList.h"
#include "dialogs/wx/DialogDebugController.h"
#include "dialogs/wx/DialogScript.h"
#include "dialogs/wx/ExpressionListWindows.h"
#include "scripting/StateMachineManager.h"
#include "scripting/ZolmarScript.h"
#include "tests/support/TempDir.h"
#include "widgets/wx/UiThread.h"

#include <wx/evtloop.h>
#include <wx/frame.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Stands in front of the installed sink and measures how long each posted handler runs. The clock
// starts inside the wrapped closure, so the time a handler spends waiting in the queue is not
// counted.
class TimingSink : public UiWorkSink {
public:
    explicit TimingSink(UiWorkSink* inner) : inner_(inner) {}
    void post(UiWork work) override {
        // The closure keeps the moved work until it runs and points back at this object, so the
        // sink must outlive everything posted through it.
        inner_->post([this, work = std::move(work)] {
            const auto start = Clock::now();
            work();
            longest = std::max(longest, std::chrono::duration<double>(Clock::now() - start).count());
        });
    }
    bool isUiThread() const override { return inner_->isUiThread(); }
    UiWorkSink* inner() const { return inner_; }
    double longest = 0;

private:
    UiWorkSink* inner_;
};

// Dispatches the events that are already pending without waiting for new ones, then runs the
// posted work. With no active event loop only the posted work runs.
void pump() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (loop != nullptr && loop->Pending()) loop->Dispatch();
    runQueuedWork();
}

// Waits up to 5 ms for an event before pumping, so a loop that polls for a script's end does not
// spin and compete with the script for the processor.
void waitAndPump() {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->DispatchTimeout(5);
    pump();
}

// The second number in statm is the resident set in pages: 25600 pages of 4096 bytes give 100 MB.
// If the file cannot be read, both numbers stay 0 and so does the result.
double residentMegabytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Counts the processor time of all threads of the process, so a script running on another thread
// is included, while sleeping threads add nothing.
double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Swallows the script's messages, so that the bare run measures interpreting without any display.
class Discard : public ZolmarScriptOutput {
public:
    void scriptOutput(const std::string&, bool) override {}
};

constexpr int kLines = 100000;

// Runs the same script twice in each pass, first in a window and then stepped directly on this
// thread, and adds up the two times separately.
void BM_HundredThousandLinesInTheWindow(benchmark::State& state) {
    TempDir dir;
    dir.write("print.qvx", "for i = 0 i < " + std::to_string(kLines) + " inc i\n  msg line %i\nend for\n");
    installToolkitUiSink();
    // The toolkit's sink has to be installed first, because the timing sink forwards to whichever
    // sink it finds here.
    TimingSink sink(getUiWorkSink());
    setUiWorkSink(&sink);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(300, 200));
    frame->Show();
    double window = 0, bare = 0, growth = 0;
    for (auto _ : state) {
        const double before = residentMegabytes();
        auto start = Clock::now();
        auto* dialog = new DialogScript(frame, wxPoint(100, 200), wxSize(800, 600), dir.file("print.qvx"), nullptr,
                                        wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        while (dialog->isRunning()) waitAndPump();
        // Output posted just before the script ended can still be queued; showing it belongs to
        // the window's time.
        pump();
        window += std::chrono::duration<double>(Clock::now() - start).count();
        // Taken while the dialog still exists, so its contents count. The largest growth of the
        // passes is kept, since a later pass can reuse memory that an earlier one released.
        growth = std::max(growth, residentMegabytes() - before);
        dialog->Destroy();
        pump();

        start = Clock::now();
        Discard discard;
        ZolmarScript interpreter;
        // The output hook is set before the first step, so no message is produced without a
        // receiver.
        interpreter.hooks.output = &discard;
        interpreter.open(dir.file("print.qvx"), nullptr);
        // Steps until the result is anything but kOk, which covers the script's end as well as an
        // error.
        while (interpreter.step() == ZolmarScript::kOk) {
        }
        bare += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double n = double(state.iterations());
    state.counters["window_ms"] = window / n * 1000;
    state.counters["bare_ms"] = bare / n * 1000;
    // Both sums cover the same number of passes, so no division by n is needed: 3 s in windows
    // against 1.5 s bare gives 2.
    state.counters["ratio"] = window / bare;
    state.counters["memory_growth_mb"] = growth;
    state.counters["longest_ui_ms"] = sink.longest * 1000;
    // The frame goes while the timing sink still works. The inner sink is then put back, because
    // the timing sink lives on this stack and the global pointer would dangle after the return.
    frame->Destroy();
    pump();
    setUiWorkSink(sink.inner());
}
BENCHMARK(BM_HundredThousandLinesInTheWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PausedScriptProcessorTime(benchmark::State& state) {
    TempDir dir;
    // The loop is long enough that the script is still unfinished when the measurement ends.
    dir.write("loop.qvx", "for i = 0 i < 100000000 inc i\n  let x = x + 1\nend for\n");
    installToolkitUiSink();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(300, 200));
    frame->Show();
    auto* dialog = new DialogScript(frame, wxPoint(100, 200), wxSize(800, 600), dir.file("loop.qvx"), nullptr,
                                    wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    dialog->setPaused(true);
    pump();
    // Gives the script time to reach its pause, so that work done before it is not measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double share = 0;
    for (auto _ : state) {
        const double cpu = processSeconds();
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // This thread sleeps through the interval, so the time used comes almost wholly from other
        // threads: 25 ms within 500 ms is a share of 0.05, shown as 5 percent. Each pass
        // overwrites the last.
        share = (processSeconds() - cpu) / std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["core_percent"] = share * 100;
    // The script is paused in mid-loop and would not end by itself, so it is stopped before its
    // window's parent is destroyed.
    dialog->stopAndJoin();
    frame->Destroy();
    pump();
}
BENCHMARK(BM_PausedScriptProcessorTime)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DebugControllerRefreshUnchanged(benchmark::State& state) {
    TempDir dir;
    std::string text = "state init\n";
    for (int line = 2; line < 997; ++line) text += "  v" + std::to_string(line % 50) + " = " + std::to_string(line) + "\n";
    text += "  continue\nend state\n";
    dir.write("long.sm", text);
    StateMachineList machines;
    for (int m = 0; m < 20; ++m) {
        machines.add("m" + std::to_string(m), dir.file("long.sm"), nullptr);
        machines.runCommand("tick m" + std::to_string(m) + " 1");  // a current line: the listing shows
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(300, 200));
    frame->Show();
    auto* controller = new DialogDebugController(frame, machines);
    controller->select("m7");
    // The first refresh fills the controls outside the timing, so the timed ones find nothing
    // changed.
    controller->refresh();
    pump();
    for (auto _ : state) controller->refresh();
    state.counters["machines"] = double(machines.size());
    state.counters["listing_lines"] = double(machines.at(7)->script().lineCount());
    state.counters["source_chars"] = double(controller->sourceText()->GetLastPosition());
    frame->Destroy();
    pump();
}
BENCHMARK(BM_DebugControllerRefreshUnchanged)->Unit(benchmark::kMillisecond);

void BM_VariableGridRefreshUnchanged(benchmark::State& state) {
    ExpressionItemList list;
    for (int v = 0; v < 5000; ++v) list.setNumber("variable" + std::to_string(v), v * 7);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(300, 200));
    frame->Show();
    // The callback hands out the address of the local list, which is declared earlier and
    // therefore outlives this object.
    ExpressionListWindows windows(frame, "bench functions", "bench variables", [&list] { return &list; });
    windows.functions()->Hide();
    // Fills the grid once before timing; no value changes afterwards.
    windows.refresh();
    pump();
    for (auto _ : state) windows.refresh();
    state.counters["variables"] = double(list.variableCount());
    frame->Destroy();
    pump();
}
BENCHMARK(BM_VariableGridRefreshUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return runToolkitBenchmarks(argc, argv); }
