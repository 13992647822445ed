// The drive status bar's status cycle: the worker reads the error word, the three LED groups
// (48 LEDs), the speed and the current and hands one reading over; measured is the
// user-interface phase that shows it. Twice: with every text, gauge, LED and message box
// changed, and with nothing changed, where no window may be redrawn (the "repaints" counter
// says how many were). Needs a display: run under tests/support/run-under-xvfb.

#include "bench/SimulatedLine.h"
#include "bench/ToolkitBenchMain.h"
#include "core/GlobalExpressionLists.h"
#include "drive/RegisterMinMax.h"
#include "pages/wx/DriveStatusBar.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/UiThread.h"

#include <wx/frame.h>
#include <wx/toplevel.h>

#include <thread>

namespace {

// The two settings are bitwise complements in the LED registers (0xaaaa against 0x5555), so every
// bit of them changes on a flip. The last four registers keep their values in both, so a change in
// the gauges comes from 0xa8 and 0x5f alone.
void setDrive(SimulatedDrive& drive, bool flip) {
    drive.define(Regid(0x8f), 32, flip ? 0x00030003u : 0x000c000cu);
    drive.define(Regid(0xd8), 16, flip ? 0x5555u : 0xaaaau);
    drive.define(Regid(0x40), 32, flip ? 0x55555555u : 0xaaaaaaaau);
    drive.define(Regid(0xa8), 32, flip ? 8000u : 16000u);
    drive.define(Regid(0x5f), 16, flip ? 300u : 700u);
    drive.define(Regid(0xce), 16, 3000);
    drive.define(Regid(0x34), 16, 20000);
    drive.define(Regid(0xd9), 16, 1000);
    drive.define(Regid(0xc6), 16, 80);
}

// Handed-over work runs first, because it can raise the paint events that the loop then
// dispatches. An event loop must be active: the pointer is used unchecked.
void userInterfacePhase() {
    runQueuedWork();
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (loop->Pending()) loop->Dispatch();
}

void statusCycleUiPhase(benchmark::State& state, bool changing) {
    TempDir images;
    wxImage picture(14, 14);
    for (const char* name : {"led_green.png", "led_grey.png", "led_orange.png"})
        picture.SaveFile(wxString::FromUTF8(images.file(name)), wxBITMAP_TYPE_PNG);
    getMorvexSettings().imagesPath = images.path() + "/";
    startImageCache();
    installToolkitUiSink();
    {
        // These are the three registers that setDrive() defines with 32 bits; the widths have to
        // agree.
        TestDefinitions definitions{{"regid=0x8f isSigned=0 is32Bit=1 type=R firmware=0-4095",
                                     "regid=0x40 isSigned=0 is32Bit=1 type=R firmware=0-4095",
                                     "regid=0xa8 isSigned=1 is32Bit=1 type=R firmware=0-4095"},
                                    false};
        SimulatedPort sim;
        setDrive(sim.drive, false);
        if (!openWithoutWaits(sim)) {
            state.SkipWithError("open failed");
            stopImageCache();
            return;
        }
        MorvexSettings settings;
        DescriptionReader reader(settings, getGlobalExpressionItemList());
        reader.interpretBuiltInLines();
        RegisterMinMax limits;
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(400, 900));
        // The frame is the bar's parent, so destroying the frame also deletes the bar.
        auto* bar = new DriveStatusBar(frame, BuiltInPageContext{sim.port, limits, settings}, wxSize(100, 450), false);
        frame->Show();
        // The join ends the worker before `ok` is read and keeps the reading out of the
        // user-interface phase; what the worker handed over waits for userInterfacePhase().
        auto cycle = [&] {
            bool ok = false;
            std::thread worker([&] { ok = bar->updateStatus(0); });
            worker.join();
            return ok;
        };
        // An untimed first fill, shown at once, so that the unchanged case compares its first
        // reading with one already on display.
        std::thread([&] { bar->updateAll(0); }).join();
        userInterfacePhase();
        bool flip = false;
        int64_t repaints = 0;
        for (auto _ : state) {
            state.PauseTiming();
            // The first pass sets flip to true, the opposite of the state filled above: 0xa8 goes
            // from 16000 to 8000, then back on the next pass, so each reading differs from the one
            // before.
            if (changing) setDrive(sim.drive, flip = !flip);
            // Taken before the read, so that repaints from both the read and the showing count.
            const int64_t before = bar->repaints();
            const bool read = cycle();
            // Keeps the recorded requests from piling up over the iterations.
            sim.link.clearRequests();
            state.ResumeTiming();
            if (!read) {
                state.SkipWithError("read failed");
                break;
            }
            userInterfacePhase();
            state.PauseTiming();
            repaints += bar->repaints() - before;
            state.ResumeTiming();
        }
        // kAvgIterations divides the sum by the iterations: 240 repaints in 60 iterations show as
        // 4.
        state.counters["repaints"] = benchmark::Counter(double(repaints), benchmark::Counter::kAvgIterations);
        // Destroy() on a frame only queues the deletion; the idle passes below carry it out.
        frame->Destroy();
        // The bar goes while the settings that hold its described items still exist.
        for (int i = 0; i < 100 && !wxTopLevelWindows.empty(); ++i) wxTheApp->ProcessIdle();
    }
    removeToolkitUiSink();
    stopImageCache();
}

void everythingChanged(benchmark::State& state) { statusCycleUiPhase(state, true); }
void nothingChanged(benchmark::State& state) { statusCycleUiPhase(state, false); }

}  // namespace

// Real time makes the wall clock, not the thread's processor time, decide the iteration count.
BENCHMARK(everythingChanged)->Name("status_bar/ui_phase_all_changed")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(nothingChanged)->Name("status_bar/ui_phase_unchanged")->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return runToolkitBenchmarks(argc, argv, true); }
