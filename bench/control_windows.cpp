// The user-interface phase of a page of 64 LEDs (eight groups of eight bits) and 8 gauges:
// the refresh worker reads the sixteen registers and queues what changed; the
// user-interface thread then shows it. Measured twice: with every LED and bar changed, and
// with nothing changed, where no control may be redrawn (the "repaints" counter says how many
// were). Needs a display: run under tests/support/run-under-xvfb.

#include "bench/SimulatedLine.h"
#include "bench/ToolkitBenchMain.h"
#include "core/TextFunctions.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "tests/support/TempDir.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/Gauges.h"
#include "widgets/wx/Leds.h"

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/toplevel.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kGroups = 8;  // of eight LEDs each
constexpr int32_t kGauges = 8;
constexpr int32_t kLedRegister = 0x20;
constexpr int32_t kGaugeRegister = 0x30;

void defineRegisters(SimulatedDrive& drive, bool flip) {
    for (int32_t i = 0; i < kGroups; ++i) drive.define(Regid(kLedRegister + i), 16, flip ? 0x55u : 0xaau);
    for (int32_t i = 0; i < kGauges; ++i) drive.define(Regid(kGaugeRegister + i), 16, flip ? 20u : 80u);
}

struct ControlPage {
    explicit ControlPage(ZolmarPort& port) {
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1000, 700));
        auto* page = new wxPanel(frame);
        for (int32_t i = 0; i < kGroups; ++i) {
            elements.push_back(std::make_unique<MorvexSettingsGUIElement>(
                stringPrintf("bitList regid=0x%x bit=0 bits=8 pos=%d,10 format=Bit", kLedRegister + i, 10 + i * 110)));
            leds.push_back(createLedList(page, port, *elements.back(), nullptr));
        }
        for (int32_t i = 0; i < kGauges; ++i) {
            elements.push_back(std::make_unique<MorvexSettingsGUIElement>(stringPrintf(
                "gauge regid=0x%x pos=%d,300 size=100,20 percent100=100", kGaugeRegister + i, 10 + i * 110)));
            gauges.push_back(createGauge(page, port, *elements.back(), nullptr));
        }
        frame->Show();
    }
    ~ControlPage() { frame->Destroy(); }

    // The worker phase, as the refresh cycle runs it.
    bool refreshOnWorker() {
        bool allRead = true;
        std::thread worker([&] {
            for (AnAusAnzeigeList* list : leds) allRead = list->readValue() && allRead;
            for (ReadOnlyGauge* gauge : gauges) allRead = gauge->refreshFromRegister() && allRead;
        });
        worker.join();
        return allRead;
    }
    int64_t repaints() const {
        int64_t count = 0;
        for (AnAusAnzeigeList* list : leds)
            for (size_t i = 0; i < list->size(); ++i) count += list->led(i)->repaints();
        for (ReadOnlyGauge* gauge : gauges) count += gauge->repaints();
        return count;
    }

    wxFrame* frame;
    std::vector<std::unique_ptr<MorvexSettingsGUIElement>> elements;
    std::vector<AnAusAnzeigeList*> leds;
    std::vector<ReadOnlyGauge*> gauges;
};

// The queued changes are handled and the windows painted.
void userInterfacePhase() {
    runQueuedWork();
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (loop->Pending()) loop->Dispatch();
}

void controlsUiPhase(benchmark::State& state, bool changing) {
    TempDir images;
    wxImage picture(12, 12);
    picture.SaveFile(wxString::FromUTF8(images.file("led_green.png")), wxBITMAP_TYPE_PNG);
    picture.SaveFile(wxString::FromUTF8(images.file("led_grey.png")), wxBITMAP_TYPE_PNG);
    getMorvexSettings().imagesPath = images.path() + "/";
    startImageCache();
    {
        SimulatedPort sim;
        defineRegisters(sim.drive, false);
        if (!openWithoutWaits(sim)) {
            state.SkipWithError("open failed");
            stopImageCache();
            return;
        }
        ControlPage page(sim.port);
        page.refreshOnWorker();
        userInterfacePhase();
        bool flip = false;
        int64_t repaints = 0;
        for (auto _ : state) {
            state.PauseTiming();
            if (changing) defineRegisters(sim.drive, flip = !flip);
            const int64_t before = page.repaints();
            const bool read = page.refreshOnWorker();
            sim.link.clearRequests();
            state.ResumeTiming();
            if (!read) {
                state.SkipWithError("read failed");
                break;
            }
            userInterfacePhase();
            state.PauseTiming();
            repaints += page.repaints() - before;
            state.ResumeTiming();
        }
        state.counters["repaints"] = benchmark::Counter(double(repaints), benchmark::Counter::kAvgIterations);
    }
    // The frame goes at idle time; its pictures belong to the cache, which goes after it.
    for (int i = 0; i < 100 && !wxTopLevelWindows.empty(); ++i) wxTheApp->ProcessIdle();
    stopImageCache();
}

void everythingChanged(benchmark::State& state) { controlsUiPhase(state, true); }
void nothingChanged(benchmark::State& state) { controlsUiPhase(state, false); }

}  // namespace

BENCHMARK(everythingChanged)->Name("control_windows/ui_phase_64_leds_8_gauges_all_changed")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(nothingChanged)->Name("control_windows/ui_phase_64_leds_8_gauges_unchanged")->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return runToolkitBenchmarks(argc, argv, true); }
