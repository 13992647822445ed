// The pages built in code: creating all of them with the drive status bar, as the main window
// does at start; the read-only cycle of a page (the Bus page with a "GUI=BUS" block of read-only
// fields, a group box and a button whose visibility follows shared variables) paired with the
// bare reads of the same registers, for the ratio; and the user-interface phase of that cycle
// when nothing changed, where no window should be redrawn ("paints" counts the paint events the
// toolkit delivered after the phase, "text_sets" the field texts set). A group box that paints
// asks for its children to be repainted some cycles later, and on this toolkit that repaints
// the page under the box again: "paints" shows that echo as well. Needs a display: run
// under tests/support/run-under-xvfb.

#include "bench/SimulatedLine.h"
#include "bench/ToolkitBenchMain.h"
#include "core/GlobalExpressionLists.h"
#include "core/TextFunctions.h"
#include "drive/RegisterMinMax.h"
#include "pages/wx/BuiltInPages.h"
#include "pages/wx/NBpageBus.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"
#include "tests/support/TestDefinitions.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/UiThread.h"

#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/toplevel.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Paint events of every window, as the toolkit delivers them.
class PaintCounter : public wxEventFilter {
public:
    PaintCounter() { wxEvtHandler::AddFilter(this); }
    ~PaintCounter() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_PAINT) ++paints;
        return Event_Skip;
    }
    int64_t paints = 0;
};

// Everything the toolkit has queued, expose events included, for a few milliseconds.
void settle() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    do {
        runQueuedWork();
        while (loop->Pending()) loop->Dispatch();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    } while (std::chrono::steady_clock::now() < until);
}

void destroyAll() {
    for (int i = 0; i < 100 && !wxTopLevelWindows.empty(); ++i) wxTheApp->ProcessIdle();
}

// ---- creation ----

void createAllWithStatusBar(benchmark::State& state) {
    installToolkitUiSink();
    SimulatedPort sim;
    if (!openWithoutWaits(sim)) return state.SkipWithError("open failed");
    MorvexSettings settings;
    DescriptionReader reader(settings, getGlobalExpressionItemList());
    reader.interpretBuiltInLines();
    RegisterMinMax limits;
    const FixedPage order[] = {kPageHome, kPageSettings, kPageLogic,    kPagePosition,
                               kPageSpeed, kPageBus,     kPageDiagnose, kPageMonitor};
    for (auto _ : state) {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1000, 700));
        const BuiltInPageContext context{sim.port, limits, settings};
        createDriveStatusBar(frame, context, wxSize(100, 450));
        auto* notebook = new wxNotebook(frame, wxID_ANY);
        for (FixedPage which : order) {
            if (BuiltInPage* page = createBuiltInPage(which, notebook, context)) notebook->AddPage(page, "page");
        }
        state.PauseTiming();
        frame->Destroy();
        destroyAll();
        state.ResumeTiming();
    }
    removeToolkitUiSink();
}

// ---- the Bus page's read-only cycle ----

constexpr int kFields = 12;

struct BusBench {
    BusBench() {
        installToolkitUiSink();
        getGlobalExpressionItemList().setNumber("benchService", 1);
        getGlobalExpressionItemList().setNumber("benchArmed", 1);
        for (int32_t i = 0; i < kFields; ++i) {
            definitions.add(stringPrintf("regid=0x%x is32Bit=0 isSigned=1 type=RO firmware=0-4095", 0x30 + i));
            lines.define(0x30 + i, 16, uint32_t(100 + i));
            registers.push_back(0x30 + i);
        }
        for (int32_t id : {0x68, 0x69, 0x73}) {
            definitions.add(stringPrintf("regid=0x%x is32Bit=0 isSigned=0 type=RW firmware=0-4095", id));
            lines.sim.drive.define(Regid(id), 16, 0x10);
        }
        ok = lines.open();
        DescriptionReader reader(settings, getGlobalExpressionItemList());
        int32_t line = 0;
        reader.interpretLine("GUI=BUS", "settings.txt", ++line);
        reader.interpretLine("GUIitem=staticBox label=Service pos=300,10 size=300,420 visible=benchService==1",
                             "settings.txt", ++line);
        for (int32_t i = 0; i < kFields; ++i) {
            reader.interpretLine(stringPrintf("GUIitem=editRead regid=0x%x pos=10,%d size=80,28 parent=Service",
                                              0x30 + i, 20 + 32 * i),
                                 "settings.txt", ++line);
        }
        reader.interpretLine("GUIitem=button label=Arm pos=300,440 size=100,28 visible=benchArmed==1", "settings.txt",
                             ++line);
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(900, 700));
        page = new NBpageBus(frame, BuiltInPageContext{lines.sim.port, limits, settings});
        page->setShownInNotebook(true);
        frame->Show();
        settle();
    }
    ~BusBench() {
        frame->Destroy();
        destroyAll();
        removeToolkitUiSink();
    }
    bool workerPhase() {
        return readOnCycleWorker(lines.sim.port, [this] { return page->updateReadOnly(); });
    }
    int64_t textSets() const {
        int64_t sets = 0;
        for (ReadOnlyText* field : page->describedLists().readOnlyTexts) sets += field->textSets();
        return sets;
    }

    TestDefinitions definitions{{}, false};
    PairedLines lines;
    RegisterMinMax limits;
    MorvexSettings settings;
    std::vector<int32_t> registers;
    bool ok = false;
    wxFrame* frame = nullptr;
    NBpageBus* page = nullptr;
};

void readOnlyCycleAgainstBareReads(benchmark::State& state) {
    BusBench bench;
    if (!bench.ok) return state.SkipWithError("open failed");
    timeAgainstBareReads(state, bench.lines.bare, bench.registers, bench.lines.sim.link,
                         [&] { return bench.workerPhase(); },
                         [&] {
                             runQueuedWork();
                             bench.page->finishReadOnly(true);
                         });
}

// The user-interface phase of the cycle: the queued readings shown, then the described items'
// conditions. `changing` gives every register a new value and flips the box's visibility
// before each cycle, so that the counters show what a change costs.
void userInterfacePhase(benchmark::State& state, bool changing) {
    BusBench bench;
    if (!bench.ok) return state.SkipWithError("open failed");
    for (int i = 0; i < 5; ++i) {
        if (!bench.workerPhase()) return state.SkipWithError("read failed");
        runQueuedWork();
        bench.page->finishReadOnly(true);
        settle();
    }
    PaintCounter counter;
    int64_t sets = 0;
    int64_t paints = 0;
    uint32_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (changing) {
            ++round;
            for (int32_t id : bench.registers) bench.lines.sim.drive.write(Regid(id), uint32_t(id) * 3 + round, 16);
            getGlobalExpressionItemList().setNumber("benchService", round % 2);
        }
        const bool read = bench.workerPhase();
        bench.lines.sim.link.clearRequests();
        const int64_t before = bench.textSets();
        state.ResumeTiming();
        if (!read) return state.SkipWithError("read failed");
        runQueuedWork();
        bench.page->finishReadOnly(true);
        state.PauseTiming();
        const int64_t paintsBefore = counter.paints;
        settle();
        paints += counter.paints - paintsBefore;
        sets += bench.textSets() - before;
        state.ResumeTiming();
    }
    getGlobalExpressionItemList().setNumber("benchService", 1);
    state.counters["text_sets"] = benchmark::Counter(double(sets), benchmark::Counter::kAvgIterations);
    state.counters["paints"] = benchmark::Counter(double(paints), benchmark::Counter::kAvgIterations);
}

void nothingChanged(benchmark::State& state) { userInterfacePhase(state, false); }
void everythingChanged(benchmark::State& state) { userInterfacePhase(state, true); }

}  // namespace

BENCHMARK(createAllWithStatusBar)->Name("built_in_pages/create_all_with_status_bar")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(readOnlyCycleAgainstBareReads)->Name("built_in_pages/bus_read_only_cycle_against_bare_reads")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(nothingChanged)->Name("built_in_pages/bus_ui_phase_nothing_changed")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(everythingChanged)->Name("built_in_pages/bus_ui_phase_everything_changed")->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return runToolkitBenchmarks(argc, argv, true); }
