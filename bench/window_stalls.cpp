// The longest time the user-interface thread is kept by a drive operation the user starts
// from a window, against a drive that answers each request after 20 ms: the oscilloscope's
// capture start with eight channels, a register script that sleeps 500 ms between two writes,
// a manual read from a drive that has gone silent, and a field's commit (a write and its
// read-back). Argument 0 runs the operation on the calling thread as the window thread did
// without a drive worker; argument 1 hands it to the drive worker, and the calling thread
// (playing the window thread) only asks and drains what comes back. The time of each iteration is the longest stretch
// between two moments at which the thread could take the next event: a turn of the work
// handed over (kUiWorkTurn at most, with what arrives meanwhile, as the toolkit's sink runs
// it), and each of the toolkit's own events (layout, drawing) is a stretch of its own. Aim: at
// most 16 ms (one frame at 60 Hz). The label is the order of the requests one operation sent,
// which the worker must not change. The counters give the longest of all iterations: the
// stall ("worst_ms"), one turn of handed-over work ("work_ms") and one toolkit event
// ("drawing_ms"); a stall longer than both is time the busy machine did not run the thread;
// a single piece of work longer than a turn is a turn of its own.
//
// Two operations run on the main window's connection machinery, with the drive worker, on
// the pages built in code and a shown described page of 100 registers, against a drive that
// answers after 20 ms or at once ("answer_ms"): a connect (the firmware read and the full
// refresh that reads every page on the drive worker, then the pages' showing of it on the
// window thread; with "deferred" 1 the built-in pages have no controls yet, as in the
// program, and the connect passes them by), the first showing of such a page after the
// connect (it builds its controls and is filled on the drive worker), and a register script
// writing the described page's 100 registers, each write's notice followed by the controls of
// that register on every page. Needs a display: run under tests/support/run-under-xvfb.

#include "bench/NoCaptureView.h"
#include "bench/SimulatedLine.h"
#include "bench/ToolkitBenchMain.h"
#include "core/GlobalExpressionLists.h"
#include "core/TextFunctions.h"
#include "core/WidgetHelperText.h"
#include "dialogs/ManualRegisterAccess.h"
#include "drive/ParaTab.h"
#include "drive/RegisterMinMax.h"
#include "drive/RegisterWriteWatch.h"
#include "pages/wx/BuiltInPages.h"
#include "scope/CaptureEngine.h"
#include "scope/ScopePageState.h"
#include "scripting/RegisterScript.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"
#include "settings/PageDescription.h"
#include "shell/ConnectionControl.h"
#include "shell/DeferredPageHooks.h"
#include "shell/DriveSession.h"
#include "tests/support/FakeShellWindow.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "widgets/DriveWorker.h"
#include "widgets/UiHandOff.h"
#include "widgets/wx/DescribedPageWindow.h"

#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/toplevel.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kAnswerDelayMs = 20;

// The calling thread as the window thread: a queue it drains, and with argument 1 the drive
// worker, to which it hands its drive work. `run` asks for the
// operation; `finished` says when its result has come back.
class WindowThread {
public:
    explicit WindowThread(bool withWorker) : toolkitSink_(getUiWorkSink()) {
        setUiWorkSink(&queue_);
        if (withWorker) {
            worker_ = std::make_unique<DriveWorker>();
            setDriveWorker(worker_.get());
        }
    }
    ~WindowThread() {
        if (worker_) worker_->stopAndJoin();
        setDriveWorker(nullptr);
        queue_.drain();
        setUiWorkSink(toolkitSink_);
    }
    // The longest stretch, in seconds, between two moments at which the thread could take
    // the next event: the time it was kept by the operation.
    double longestStall(const std::function<void()>& run, const std::function<bool()>& finished) {
        longest_ = longestWork_ = longestDrawing_ = 0;
        lastFree_ = Clock::now();
        run();
        pump();
        while (!finished() || (worker_ && worker_->busy()) || queue_.pending() != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            pump();
        }
        free();  // the last drain ran what the operation's end handed over
        return longest_;
    }
    // Of the last operation, in seconds: the longest run of the work handed to the window
    // thread, and the longest of the toolkit's own events (layout, drawing) between.
    double longestWork() const { return longestWork_; }
    double longestDrawing() const { return longestDrawing_; }
    const UiHandOff& handOff() const { return handOff_; }

private:
    static double seconds(Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    }
    // A moment at which the thread could take the next event: ends a stretch. Returns it.
    Clock::time_point free() {
        const auto now = Clock::now();
        longest_ = std::max(longest_, seconds(lastFree_, now));
        lastFree_ = now;
        return now;
    }
    // As the toolkit's sink runs it: a turn of the handed-over work (kUiWorkTurn at most),
    // then each of the toolkit's own events, each a stretch of its own, as the event loop
    // takes them; turns and events alternate until no work is left.
    void pump() {
        for (bool more = true; more;) {
            const auto start = free();
            more = queue_.drainFor(kUiWorkTurn);
            wxTheApp->ProcessPendingEvents();
            longestWork_ = std::max(longestWork_, seconds(start, Clock::now()));
            for (wxEventLoopBase* loop = wxEventLoopBase::GetActive(); loop != nullptr && loop->Pending();) {
                const auto event = free();
                loop->Dispatch();
                longestDrawing_ = std::max(longestDrawing_, seconds(event, Clock::now()));
            }
        }
    }
    UiWorkSink* toolkitSink_;
    UiWorkQueue queue_;
    std::unique_ptr<DriveWorker> worker_;
    UiHandOff handOff_;
    Clock::time_point lastFree_;
    double longest_ = 0;
    double longestWork_ = 0;
    double longestDrawing_ = 0;
};

// The longest of all iterations as counters, in milliseconds, since the mean time hides a
// single long one: "worst_ms" the stall, "work_ms" the work handed to the window thread,
// "drawing_ms" the toolkit's layout and drawing.
class WorstStall {
public:
    explicit WorstStall(const WindowThread& window) : window_(window) {}
    double operator()(double stall) {
        stall_ = std::max(stall_, stall);
        work_ = std::max(work_, window_.longestWork());
        drawing_ = std::max(drawing_, window_.longestDrawing());
        return stall;
    }
    void report(benchmark::State& state) const {
        state.counters["worst_ms"] = stall_ * 1000;
        state.counters["work_ms"] = work_ * 1000;
        state.counters["drawing_ms"] = drawing_ * 1000;
    }

private:
    const WindowThread& window_;
    double stall_ = 0, work_ = 0, drawing_ = 0;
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
    WorstStall worst(window);
    for (auto _ : state) {
        state.SetIterationTime(
            worst(window.longestStall([&] { engine.startCapture(); }, [&] { return engine.isCapturing(); })));
        engine.stopCaptureThread();
        labelWithRequests(state, slow.sim.link);
    }
    worst.report(state);
}

void scriptStall(benchmark::State& state) {
    SlowDrive slow;
    if (!slow.ok) return state.SkipWithError("port not opened");
    TempDir dir;
    dir.write("sleep.qsf", "SETREGISTER 0x30 5\nSLEEP 500\nSETREGISTER 0x30 6\n");
    WindowThread window(state.range(0) != 0);
    WorstStall worst(window);
    for (auto _ : state) {
        auto script = std::make_shared<RegisterScript>(RegisterScript::kExecute);
        if (script->load(dir.file("sleep.qsf")) != 0) return state.SkipWithError("script not loaded");
        auto done = std::make_shared<bool>(false);
        state.SetIterationTime(worst(window.longestStall(
            [&] {
                runLongOnDriveWorker(window.handOff(), [&slow, script] { script->execute(&slow.sim.port); },
                                 [done] { *done = true; });
            },
            [done] { return *done; })));
        labelWithRequests(state, slow.sim.link);
    }
    worst.report(state);
}

void manualReadStall(benchmark::State& state) {
    SlowDrive slow;
    if (!slow.ok) return state.SkipWithError("port not opened");
    slow.sim.settings.readTimeout = 500;
    slow.sim.link.setSilent(true);
    WindowThread window(state.range(0) != 0);
    WorstStall worst(window);
    for (auto _ : state) {
        auto done = std::make_shared<bool>(false);
        state.SetIterationTime(worst(window.longestStall(
            [&] {
                runOnDriveWorker(window.handOff(), [&slow] { manualRead(slow.sim.port, "0x30"); },
                                 [done] { *done = true; });
            },
            [done] { return *done; })));
        labelWithRequests(state, slow.sim.link);
    }
    worst.report(state);
}

// A field's commit: a write and its read-back, handed to the drive worker as the window hands it.
void fieldCommitStall(benchmark::State& state) {
    SlowDrive slow;
    if (!slow.ok) return state.SkipWithError("port not opened");
    WindowThread window(state.range(0) != 0);
    int32_t value = 0;
    WorstStall worst(window);
    for (auto _ : state) {
        auto done = std::make_shared<bool>(false);
        state.SetIterationTime(worst(window.longestStall(
            [&] {
                int32_t written = ++value & 0x7fff;
                runOnDriveWorker(
                    window.handOff(),
                    [&slow, written]() mutable { slow.sim.port.writeAndVerify(Regid(0x30), written, false, false); },
                    [done] { *done = true; });
            },
            [done] { return *done; })));
        labelWithRequests(state, slow.sim.link);
    }
    worst.report(state);
}

// ---- the main window's connection machinery with its pages ----

// 100 writable 16-bit registers of the built-in table: the described page shows them, the
// built-in pages show some of them too, and the notice burst's script writes them.
std::vector<int32_t> pageRegisters() {
    std::vector<int32_t> registers;
    for (const ParaTabEntry& entry : builtInParaTab())
        if (entry.type == kRegisterTypeReadWrite && !entry.is32Bit && registers.size() < 100)
            registers.push_back(entry.number);
    return registers;
}

// A described page: ten group boxes, each with ten registers shown by a read-only field and an
// editable field.
void describeRegisterPage(DescribedPage& page, const std::vector<int32_t>& registers) {
    auto add = [&page](const std::string& text) {
        MorvexSettingsGUIElement* element = page.description.addElement(MorvexSettingsGUIElement(text));
        element->sourceFile = "bench.txt";
        element->sourceLine = int32_t(page.description.elements.size());
    };
    for (size_t g = 0; g * 10 < registers.size(); ++g) {
        add(stringPrintf("staticBox label=\"Group %d\" pos=%d,%d size=240,300", int(g), 10 + int(g % 5) * 250,
                         10 + int(g / 5) * 310));
        for (size_t i = g * 10; i < std::min(registers.size(), g * 10 + 10); ++i) {
            const int y = 20 + int(i % 10) * 26;
            add(stringPrintf("editRead regid=0x%x pos=8,%d size=60,20 parent=\"Group %d\"", registers[i], y, int(g)));
            add(stringPrintf("editWriteRead regid=0x%x pos=120,%d size=60,20 parent=\"Group %d\"", registers[i], y,
                             int(g)));
        }
    }
}

// The described page in the refresh machinery, as the main window wraps it: the full refresh
// reads on the drive worker, the showing follows on the window thread.
class DescribedPageHooks : public PageRefreshHooks {
public:
    explicit DescribedPageHooks(MorvexSettingsGUIPage& page) : page_(page) {}
    Kind kind() const override { return Kind::Described; }
    std::string name() const override { return page_.page().name(); }
    bool updateReadOnly() override { return page_.readAllRegisters(true); }
    bool updateAll(int32_t) override { return page_.readAfterConnect(false); }
    void finishUpdateAll() override { page_.finishRefresh(false); }
    void onRegisterWritten(const RegisterWrittenNotice& notice) override { page_.visitWidgetLists(notice); }
    void finishReadOnly(bool online) override {
        if (online) page_.finishRefresh(true);
    }

private:
    MorvexSettingsGUIPage& page_;
};

// The connection control on COM1 (the slow drive's pseudo-terminal) with the built-in pages
// (Home to Monitor) and the described page in a shown window, every wait of the port at zero.
// The described page is the one shown, its controls built; with `deferControls` the built-in
// pages have none until they are first shown, as in the program.
struct MachineryWithPages {
    explicit MachineryWithPages(bool deferControls = false) : registers(pageRegisters()), described("Registers") {
        defineBuiltInRegisters(drive);
        drive.define(Regid(0x1b), 16, 0x0456);
        ::setenv("MORVEX_COM1", link.deviceName().c_str(), 1);
        MorvexSettings& settings = getMorvexSettings();
        settings.comWaitCommand = 0;
        settings.comWaitReply = 0;
        settings.comFlushBeforeCommand = 0;
        static const bool builtInLines = [] {
            DescriptionReader(getMorvexSettings(), getGlobalExpressionItemList()).interpretBuiltInLines();
            return true;
        }();
        (void)builtInLines;
        session = std::make_unique<DriveSession>(false);
        ConnectionControl::Timing timing;
        timing.cycleWaitMs = 100;
        control = std::make_unique<ConnectionControl>(*session, shell, timing);
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1300, 800));
        auto* notebook = new wxNotebook(frame, wxID_ANY);
        const BuiltInPageContext context{session->port(), limits, settings, deferControls};
        std::vector<PageRefreshHooks*> pages;
        for (FixedPage which : {kPageHome, kPageSettings, kPageLogic, kPagePosition, kPageSpeed, kPageBus, kPageDiagnose,
                                kPageMonitor}) {
            BuiltInPage* page = createBuiltInPage(which, notebook, context);
            if (page == nullptr) continue;
            notebook->AddPage(page, "page");
            if (deferControls) {
                deferred.push_back(std::make_unique<DeferredPageHooks>(
                    *page, [page] { return page->controlsBuilt(); }, [page] { page->ensureControls(); }, *control));
                pages.push_back(deferred.back().get());
            } else {
                pages.push_back(page);
            }
        }
        describeRegisterPage(described, registers);
        auto* describedWindow = dynamic_cast<MorvexSettingsGUIPage*>(createDescribedPage(notebook, described, session->port()));
        if (describedWindow == nullptr) return;
        notebook->AddPage(describedWindow, "Registers", true);
        describedHooks = std::make_unique<DescribedPageHooks>(*describedWindow);
        pages.push_back(describedHooks.get());
        control->setShownPages(pages);
        frame->Show();
        settle();
        ok = true;
    }
    ~MachineryWithPages() {
        control->shutdown();
        control.reset();
        session.reset();
        frame->Destroy();
        for (int i = 0; i < 100 && !wxTopLevelWindows.empty(); ++i) wxTheApp->ProcessIdle();
    }
    bool online() const { return session->connectionState() == DriveSession::kOnline; }
    // The window drawn and laid out before an operation is timed.
    static void settle() {
        const auto until = Clock::now() + std::chrono::milliseconds(200);
        while (Clock::now() < until) {
            runQueuedWork();
            for (wxEventLoopBase* loop = wxEventLoopBase::GetActive(); loop != nullptr && loop->Pending();) loop->Dispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Connects through the window's command and waits until the drive worker is through; the
    // stall of it.
    double connect(WindowThread& window) {
        return window.longestStall([this] { control->InitPort("COM1"); }, [this] { return online(); });
    }
    // Goes offline through the window's command, untimed.
    void close(WindowThread& window) {
        window.longestStall([this] { control->onComChange(ShellWindowSide::kMenuOffline); },
                            [this] { return !session->port().isOpen(); });
        settle();
    }

    TestDefinitions definitions{{}, true};
    SimulatedDrive drive;
    SimulatedSerialLink link{drive};
    std::vector<int32_t> registers;
    DescribedPage described;
    RegisterMinMax limits;
    FakeShellWindow shell;
    std::unique_ptr<DriveSession> session;
    std::unique_ptr<ConnectionControl> control;
    std::unique_ptr<DescribedPageHooks> describedHooks;
    std::vector<std::unique_ptr<DeferredPageHooks>> deferred;
    wxFrame* frame = nullptr;
    bool ok = false;
};

// Untimed: counts the iteration's requests and closes its window and drive.
void endIteration(benchmark::State& state, std::unique_ptr<MachineryWithPages>& machinery, WindowThread& window) {
    state.PauseTiming();
    state.counters["requests"] = double(machinery->link.requests().size());
    machinery->close(window);
    machinery.reset();
    state.ResumeTiming();
}

// A connect: the firmware read and the full refresh of every page on the drive worker, and the
// pages' showing of what it read on the window thread; with argument `deferred` the built-in
// pages have no controls, and the connect leaves them to their first showing. Each
// connect is the first of a new window, so that every control has its first reading to show.
void connectPageFillStall(benchmark::State& state) {
    WindowThread window(true);
    WorstStall worst(window);
    for (auto _ : state) {
        state.PauseTiming();
        auto machinery = std::make_unique<MachineryWithPages>(state.range(1) != 0);
        machinery->link.setAnswerDelayMs(int32_t(state.range(0)));
        state.ResumeTiming();
        if (!machinery->ok) return state.SkipWithError("the pages were not built");
        state.SetIterationTime(worst(machinery->connect(window)));
        if (!machinery->online()) return state.SkipWithError("not online");
        endIteration(state, machinery, window);
    }
    worst.report(state);
}

// The first showing of a built-in page after a connect that passed it by (its controls not
// built yet): the page builds its controls on the window thread, then is filled on the drive
// worker and shows what it read. Argument: the page.
void firstShowingStall(benchmark::State& state) {
    WindowThread window(true);
    WorstStall worst(window);
    const auto which = PageRefreshHooks::Kind(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto machinery = std::make_unique<MachineryWithPages>(true);
        if (!machinery->ok) return state.SkipWithError("the pages were not built");
        machinery->connect(window);
        if (!machinery->online()) return state.SkipWithError("not online");
        MachineryWithPages::settle();
        machinery->link.clearRequests();
        DeferredPageHooks* page = nullptr;
        for (const auto& hooks : machinery->deferred)
            if (hooks->kind() == which) page = hooks.get();
        if (page == nullptr) return state.SkipWithError("no such page");
        state.ResumeTiming();
        state.SetIterationTime(worst(window.longestStall([page] { page->setShownInNotebook(true); }, [] { return true; })));
        endIteration(state, machinery, window);
    }
    worst.report(state);
}

// A register script writing the described page's 100 registers as the menu runs it: on the
// drive worker's long lane, each write the drive took told to the window thread as a notice,
// which every page's controls of that register follow.
void noticeBurstStall(benchmark::State& state) {
    WindowThread window(true);
    MachineryWithPages machinery;
    if (!machinery.ok) return state.SkipWithError("the pages were not built");
    machinery.connect(window);
    if (!machinery.online()) return state.SkipWithError("not online");
    MachineryWithPages::settle();
    machinery.link.setAnswerDelayMs(int32_t(state.range(0)));
    TempDir dir;
    ZolmarPort* port = &machinery.session->port();
    WorstStall worst(window);
    int32_t round = 0;
    for (auto _ : state) {
        // Every round writes other values, so that each control has a new text to show.
        ++round;
        std::string lines;
        for (int32_t id : machinery.registers) lines += stringPrintf("SETREGISTER 0x%x %d\n", id, int(id + round % 2 * 100));
        dir.write("burst.qsf", lines);
        auto script = std::make_shared<RegisterScript>(RegisterScript::kExecute);
        if (script->load(dir.file("burst.qsf")) != 0) return state.SkipWithError("script not loaded");
        auto done = std::make_shared<bool>(false);
        state.SetIterationTime(worst(window.longestStall(
            [&] {
                runLongOnDriveWorker(window.handOff(),
                                     [script, port, writes = machinery.control->noticeOfEachWrite()] {
                                         const RegisterWriteWatch watch(writes);
                                         script->execute(port);
                                     },
                                     [done] { *done = true; });
            },
            [done] { return *done; })));
        state.counters["requests"] = double(machinery.link.requests().size());
        machinery.link.clearRequests();
    }
    worst.report(state);
}

}  // namespace

BENCHMARK(captureStartStall)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(scriptStall)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(manualReadStall)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(fieldCommitStall)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(connectPageFillStall)->ArgNames({"answer_ms", "deferred"})->ArgsProduct({{kAnswerDelayMs, 0}, {0, 1}})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(firstShowingStall)->ArgName("page")
    ->Arg(int64_t(PageRefreshHooks::Kind::Settings))->Arg(int64_t(PageRefreshHooks::Kind::Speed))
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(noticeBurstStall)->ArgName("answer_ms")->Arg(kAnswerDelayMs)->Arg(0)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return runToolkitBenchmarks(argc, argv, true); }
