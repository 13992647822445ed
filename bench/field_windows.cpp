// One refresh of 200 read-only field windows over the pseudo-terminal with every wait at
// zero, as the refresh cycle runs it: a worker reads each field through the port and queues
// its reading, then the user-interface thread shows the texts. Against the bare transport
// reads of the same 200 registers: the ratio is what the fields and the port add to the
// line (also paired in one benchmark). The last benchmark is the user-interface phase alone
// (every text changed), per field. Needs a display: run under tests/support/run-under-xvfb.

#include "bench/SimulatedLine.h"
#include "bench/ToolkitBenchMain.h"
#include "core/TextFunctions.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/wx/RegisterFields.h"

#include <wx/frame.h>
#include <wx/panel.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kFields = 200;
constexpr int32_t kFirstRegister = 0x20;

void defineRegisters(SimulatedDrive& drive, uint32_t offset) {
    for (int32_t i = 0; i < kFields; ++i) drive.define(Regid(kFirstRegister + i), 16, uint32_t(i * 7) + offset);
}

std::vector<int32_t> fieldRegisters() {
    std::vector<int32_t> registers;
    for (int32_t i = 0; i < kFields; ++i) registers.push_back(kFirstRegister + i);
    return registers;
}

// 200 fields of one register each, with a divisor, on a page of a frame.
struct FieldPage {
    explicit FieldPage(ZolmarPort& port) {
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1000, 800));
        auto* page = new wxPanel(frame);
        for (int32_t i = 0; i < kFields; ++i) {
            elements.push_back(std::make_unique<MorvexSettingsGUIElement>(
                stringPrintf("editRead regid=0x%x pos=%d,%d size=70,22 floatdivisor=10 decimals=1", kFirstRegister + i,
                             60 + (i % 8) * 120, 10 + (i / 8) * 30)));
            fields.push_back(new ReadOnlyText(page, port, *elements.back()));
        }
        frame->Show();
    }
    ~FieldPage() { frame->Destroy(); }

    // The worker phase on a thread of its own, as the refresh cycle runs it.
    bool refreshOnWorker() {
        bool allRead = true;
        std::thread worker([&] {
            for (ReadOnlyText* field : fields) allRead = field->refreshFromRegister() && allRead;
        });
        worker.join();
        return allRead;
    }

    wxFrame* frame;
    std::vector<std::unique_ptr<MorvexSettingsGUIElement>> elements;
    std::vector<ReadOnlyText*> fields;
};

struct OpenPort {
    OpenPort() {
        defineRegisters(sim.drive, 0);
        ok = openWithoutWaits(sim);
    }
    SimulatedPort sim;
    bool ok = false;
};

// The worker phase, timed alone or with the user-interface phase that shows its texts.
void fieldWindowsRefresh(benchmark::State& state, bool timeShowing) {
    OpenPort open;
    if (!open.ok) return state.SkipWithError("open failed");
    FieldPage page(open.sim.port);
    for (auto _ : state) {
        if (!page.refreshOnWorker()) return state.SkipWithError("read failed");
        if (!timeShowing) state.PauseTiming();
        runQueuedWork();
        open.sim.link.clearRequests();
        if (!timeShowing) state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

void fieldWindowsWorkerPhase(benchmark::State& state) { fieldWindowsRefresh(state, false); }
void fieldWindowsRefreshAndShow(benchmark::State& state) { fieldWindowsRefresh(state, true); }

void transportReads(benchmark::State& state) {
    BareTransport bare;
    defineRegisters(bare.drive, 0);
    const std::vector<int32_t> registers = fieldRegisters();
    for (auto _ : state) {
        if (!bare.readAll(registers)) return state.SkipWithError(bare.error().c_str());
        bare.link.clearRequests();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

// The worker phase and the transport reads in the same iterations: the ratio.
void workerPhaseAgainstTransportReads(benchmark::State& state) {
    OpenPort open;
    BareTransport bare;
    defineRegisters(bare.drive, 0);
    if (!open.ok || !bare.ok()) return state.SkipWithError("open failed");
    FieldPage page(open.sim.port);
    const std::vector<int32_t> registers = fieldRegisters();
    timeAgainstBareReads(state, bare, registers, open.sim.link, [&] { return page.refreshOnWorker(); },
                         [] { runQueuedWork(); });
}

// The user-interface phase alone: the queued readings of 200 fields become texts, each one
// different from the last (the drive's values alternate between two sets).
void userInterfacePhase(benchmark::State& state) {
    OpenPort open;
    if (!open.ok) {
        state.SkipWithError("open failed");
        return;
    }
    FieldPage page(open.sim.port);
    uint32_t flip = 0;
    for (auto _ : state) {
        state.PauseTiming();
        defineRegisters(open.sim.drive, flip ^= 1);
        const bool read = page.refreshOnWorker();
        open.sim.link.clearRequests();
        state.ResumeTiming();
        if (!read) {
            state.SkipWithError("read failed");
            return;
        }
        runQueuedWork();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

}  // namespace

BENCHMARK(fieldWindowsWorkerPhase)->Name("field_windows/200_fields_worker_phase")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(fieldWindowsRefreshAndShow)->Name("field_windows/200_fields_refresh_and_show")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(transportReads)->Name("field_windows/200_transport_reads")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(workerPhaseAgainstTransportReads)->Name("field_windows/200_fields_worker_phase_against_transport_reads")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(userInterfacePhase)->Name("field_windows/ui_phase_200_fields")->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return runToolkitBenchmarks(argc, argv); }
