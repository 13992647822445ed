// The Logic page's full refresh (its eight I/O registers and four variables, shown in their
// controls) against the bare reads of the same twelve registers on the line. Needs a
// display: run under tests/support/run-under-xvfb.

#include "ToolkitBenchMain.h"
#include "SimulatedLine.h"

#include "drive/RegisterMinMax.h"
#include "pages/wx/NBpageLogik.h"
#include "settings/MorvexSettings.h"
#include "widgets/wx/UiThread.h"

#include <wx/frame.h>

#include <chrono>
#include <vector>

namespace {

void BM_LogicFullRefreshAgainstBareReads(benchmark::State& state) {
    SimulatedPort sim;
    BareTransport bare;
    const std::vector<int32_t> ids = {0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xDA, 0xDB, 0xD1, 0xD3, 0xD2, 0xD4};
    for (int32_t id : ids) {
        sim.drive.define(Regid(id), 16, uint32_t(id & 0x0F));
        bare.drive.define(Regid(id), 16, uint32_t(id & 0x0F));
    }
    if (!openWithoutWaits(sim) || !bare.ok()) {
        state.SkipWithError("no simulated drive");
        return;
    }
    // Both at 115200 baud, as a drive answers on the line (see the Settings page benchmark).
    sim.link.setBaudRate(115200);
    bare.link.setBaudRate(115200);
    installToolkitUiSink();
    RegisterMinMax limits;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(900, 650));
    auto* page = new NBpageLogik(frame, BuiltInPageContext{sim.port, limits, getMorvexSettings()});
    frame->Show();
    // The first layout and paint are not part of a refresh.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < settled) wxTheApp->Yield(true);
    PairedTiming timing;
    for (auto _ : state) {
        if (!timing.time(false, [&] { return page->updateAll(0); })) state.SkipWithError("refresh failed");
        if (!timing.time(true, [&] { return bare.readAll(ids); })) state.SkipWithError("bare read failed");
    }
    timing.report(state);
    frame->Destroy();
    runQueuedWork();
}
BENCHMARK(BM_LogicFullRefreshAgainstBareReads)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) { return runToolkitBenchmarks(argc, argv); }
