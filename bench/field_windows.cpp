// One refresh of 200 read-only field windows over the pseudo-terminal with every wait at
// zero, as the refresh cycle runs it: a worker reads each field through the port and queues
// its reading, then the user-interface thread shows the texts. Against the bare transport
// reads of the same 200 registers: the ratio is what the fields and the port add to the
// line. The last benchmark is the user-interface phase alone (every text changed), per
// field. Needs a display: run under tests/support/run-under-xvfb.

#include "drive/MinimumCOMZolmarPort.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "tests/support/SimulatedPort.h"
#include "widgets/wx/RegisterFields.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kFields = 200;
constexpr int32_t kFirstRegister = 0x20;

void defineRegisters(SimulatedDrive& drive, uint32_t offset) {
    for (int32_t i = 0; i < kFields; ++i) drive.define(Regid(kFirstRegister + i), 16, uint32_t(i * 7) + offset);
}

// 200 fields of one register each, with a divisor, on a page of a frame.
struct FieldPage {
    explicit FieldPage(ZolmarPort& port) {
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1000, 800));
        auto* page = new wxPanel(frame);
        for (int32_t i = 0; i < kFields; ++i) {
            char text[160];
            std::snprintf(text, sizeof text, "editRead regid=0x%x pos=%d,%d size=70,22 floatdivisor=10 decimals=1",
                          kFirstRegister + i, 60 + (i % 8) * 120, 10 + (i / 8) * 30);
            elements.push_back(std::make_unique<MorvexSettingsGUIElement>(text));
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
        sim.port.waitReply = 0;
        sim.port.flushBeforeCommand = 0;
        sim.settings.readTimeout = 1000;  // a busy machine answers late, not never
        ok = sim.open();
    }
    SimulatedPort sim;
    bool ok = false;
};

void fieldWindowsRefresh(benchmark::State& state) {
    OpenPort open;
    if (!open.ok) {
        state.SkipWithError("open failed");
        return;
    }
    FieldPage page(open.sim.port);
    for (auto _ : state) {
        if (!page.refreshOnWorker()) {
            state.SkipWithError("read failed");
            return;
        }
        state.PauseTiming();
        wxTheApp->ProcessPendingEvents();
        open.sim.link.clearRequests();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

void fieldWindowsRefreshAndShow(benchmark::State& state) {
    OpenPort open;
    if (!open.ok) {
        state.SkipWithError("open failed");
        return;
    }
    FieldPage page(open.sim.port);
    for (auto _ : state) {
        if (!page.refreshOnWorker()) {
            state.SkipWithError("read failed");
            return;
        }
        wxTheApp->ProcessPendingEvents();
        open.sim.link.clearRequests();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

void transportReads(benchmark::State& state) {
    SimulatedDrive drive;
    SimulatedSerialLink link(drive);
    defineRegisters(drive, 0);
    ComSettings settings;
    MinimumZolmarPortData data;
    data.waitCommand = 0;
    data.waitReply = 0;
    data.flushBeforeCommand = 0;
    MinimumCOMZolmarPort port(&data, &settings);
    if (port.open(link.deviceName(), 115200) != 0) {
        state.SkipWithError(port.lastError().c_str());
        return;
    }
    int32_t value = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < kFields; ++i) {
            if (!port.readRegister(Regid(kFirstRegister + i), value, false)) {
                state.SkipWithError(port.lastError().c_str());
                return;
            }
        }
        link.clearRequests();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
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
        wxTheApp->ProcessPendingEvents();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }  // the benchmark's options are not the toolkit's
};

}  // namespace

BENCHMARK(fieldWindowsRefresh)->Name("field_windows/200_fields_worker_phase")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(fieldWindowsRefreshAndShow)->Name("field_windows/200_fields_refresh_and_show")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(transportReads)->Name("field_windows/200_transport_reads")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(userInterfacePhase)->Name("field_windows/ui_phase_200_fields")->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "the toolkit did not start: run under tests/support/run-under-xvfb\n");
        return 1;
    }
    wxEventLoop loop;
    wxEventLoopBase::SetActive(&loop);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxTheApp->ProcessPendingEvents();
    wxEventLoopBase::SetActive(nullptr);
    wxEntryCleanup();
    return 0;
}
