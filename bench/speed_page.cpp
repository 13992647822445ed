// The Speed page's read-only cycle over the pseudo-terminal with every wait at zero: the
// worker phase (its read-only fields and the status, input and mode registers, inside the
// cycle's read cache) paired with the bare transport reads of the same requests, for the
// ratio; and the user-interface phase (the queued readings shown, the status texts and
// pictures set) when nothing changed and when every value changed. "text_sets" counts the
// field texts actually set per phase. Needs a display: run under
// tests/support/run-under-xvfb.

#include "bench/SimulatedLine.h"
#include "bench/ToolkitBenchMain.h"
#include "core/TextFunctions.h"
#include "drive/RegisterMinMax.h"
#include "pages/SpeedPageFields.h"
#include "pages/wx/NBpageSpeedController.h"
#include "settings/MorvexSettings.h"
#include "tests/support/TestDefinitions.h"
#include "widgets/wx/RegisterFields.h"

#include <wx/frame.h>

#include <set>
#include <vector>

namespace {

// The whole registers the cycle asks, in its order: the registers of the read-only fields
// (a register once: both halves of 0xD5 and 0xD6 share one request), then 0x40, 0xD8, 0x36.
std::vector<int32_t> cycleRequests() {
    std::vector<int32_t> requests;
    std::set<int32_t> seen;
    for (const SpeedFieldSpec& row : kSpeedFields) {
        if (row.field.kind != PageFieldKind::ReadOnly || !seen.insert(row.field.regid & 0xFFF).second) continue;
        requests.push_back(row.field.regid & 0xFFF);
    }
    for (int32_t id : {0x40, 0xD8, 0x36}) requests.push_back(id);
    return requests;
}

struct Bench {
    Bench() {
        for (int32_t id : {0x40, 0xD5, 0xD6}) {
            definitions.add(stringPrintf("regid=0x%x is32Bit=1 isSigned=0 type=RO firmware=0-4095", id));
            lines.define(id, 32, 0);
        }
        ok = lines.open();
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(900, 680));
        page = new NBpageSpeedController(frame, BuiltInPageContext{lines.sim.port, limits, getMorvexSettings()});
        page->setShownInNotebook(true);
        frame->Show();
        runQueuedWork();
    }
    ~Bench() { delete frame; }
    bool workerPhase() {
        return readOnCycleWorker(lines.sim.port, [this] { return page->updateReadOnly(); });
    }
    // Every register of the cycle takes a value of its own, a new one for each `round`.
    void setValues(uint32_t round) {
        for (int32_t id : cycleRequests())
            lines.sim.drive.write(Regid(id), uint32_t(id) * 7 + round, lines.sim.drive.width(Regid(id)));
        lines.sim.drive.write(Regid(0x40), round % 2 ? 0x00EE800Fu : 0x00020001u, 32);
        lines.sim.drive.write(Regid(0xD8), round % 2 ? 0u : 0x800u, 16);
        lines.sim.drive.write(Regid(0x36), (round % 4) << 12, 16);
    }
    int64_t textSets() const {
        int64_t sets = 0;
        for (ReadOnlyText* field : page->readOnlyTexts) sets += field->textSets();
        return sets;
    }

    TestDefinitions definitions{{}, false};
    PairedLines lines;
    RegisterMinMax limits;
    bool ok = false;
    wxFrame* frame = nullptr;
    NBpageSpeedController* page = nullptr;
};

void readOnlyCycleAgainstBareReads(benchmark::State& state) {
    Bench bench;
    if (!bench.ok) return state.SkipWithError("open failed");
    timeAgainstBareReads(state, bench.lines.bare, cycleRequests(), bench.lines.sim.link, [&] { return bench.workerPhase(); },
                         [&] {
                             runQueuedWork();
                             bench.page->finishReadOnly(true);
                         });
}

// The same requests through the program's port on a worker inside a read cache, without the
// page: what the port itself adds to the line, against which the page's share shows.
void portReadsAgainstBareReads(benchmark::State& state) {
    Bench bench;
    if (!bench.ok) return state.SkipWithError("open failed");
    const std::vector<int32_t> requests = cycleRequests();
    auto portReads = [&] {
        return readOnCycleWorker(bench.lines.sim.port, [&] {
            bool read = true;
            int32_t value = 0;
            uint32_t raw = 0;
            for (int32_t id : requests) read = bench.lines.sim.port.readRegisterLocked(Regid(id), value, raw, false) && read;
            return read;
        });
    };
    timeAgainstBareReads(state, bench.lines.bare, requests, bench.lines.sim.link, portReads, [] {});
}

// The user-interface phase: the read-only fields' queued readings handled, then the status
// texts and pictures set. `changing` gives every register a new value before each cycle.
void userInterfacePhase(benchmark::State& state, bool changing) {
    Bench bench;
    if (!bench.ok) return state.SkipWithError("open failed");
    uint32_t round = 0;
    bench.setValues(round);
    // Settle the first display (and the repeated looks of a status text that just changed).
    for (int i = 0; i < 10; ++i) {
        if (!bench.workerPhase()) return state.SkipWithError("read failed");
        runQueuedWork();
        bench.page->finishReadOnly(true);
    }
    int64_t sets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (changing) bench.setValues(++round);
        const bool read = bench.workerPhase();
        bench.lines.sim.link.clearRequests();
        const int64_t before = bench.textSets();
        state.ResumeTiming();
        if (!read) return state.SkipWithError("read failed");
        runQueuedWork();
        bench.page->finishReadOnly(true);
        state.PauseTiming();
        sets += bench.textSets() - before;
        state.ResumeTiming();
    }
    state.counters["text_sets"] = state.iterations() ? double(sets) / double(state.iterations()) : 0;
}

void unchanged(benchmark::State& state) { userInterfacePhase(state, false); }
void allChanged(benchmark::State& state) { userInterfacePhase(state, true); }

}  // namespace

BENCHMARK(readOnlyCycleAgainstBareReads)->Name("speed_page/read_only_cycle_against_bare_reads")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(portReadsAgainstBareReads)->Name("speed_page/port_reads_against_bare_reads")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(unchanged)->Name("speed_page/ui_phase_nothing_changed")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(allChanged)->Name("speed_page/ui_phase_everything_changed")->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return runToolkitBenchmarks(argc, argv); }
