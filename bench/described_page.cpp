// A described page of 300 elements (ten group boxes, each with static texts, read-only
// fields, bit texts, read-back fields and an evaluate element, plus static texts above
// them): creating its window, and one refresh cycle over the pseudo-terminal with every
// wait at zero. The worker phase (every register of the page read and the readings queued,
// the evaluate elements evaluated) is compared with the bare transport reads of the same
// registers (and with the same reads through the program's port without the page), paired
// in one benchmark for the ratio; the user-interface phase (visibility, enabling, group
// boxes, the queued texts shown) is measured on its own. Needs a display: run under
// tests/support/run-under-xvfb.

#include "bench/SimulatedLine.h"
#include "bench/ToolkitBenchMain.h"
#include "core/TextFunctions.h"
#include "settings/PageDescription.h"
#include "tests/support/TestDefinitions.h"
#include "widgets/wx/DescribedPageWindow.h"

#include <wx/frame.h>

#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kGroups = 10;
constexpr int32_t kFirstRegister = 0x20;

// The page's elements and the registers they read, in the order a cycle reads them.
struct PageOfThreeHundred {
    PageOfThreeHundred() : page("Bench") {
        int32_t next = kFirstRegister;
        for (int32_t i = 0; i < 10; ++i) add(stringPrintf("staticText label=\"Heading %d\" pos=%d,2 size=90,16", i, 10 + i * 100));
        for (int32_t g = 0; g < kGroups; ++g) {
            const int32_t x = 10 + (g % 5) * 250, y = 24 + (g / 5) * 380;
            add(stringPrintf("staticBox label=\"Group %d\" pos=%d,%d size=240,370", g, x, y));
            for (int32_t i = 0; i < 10; ++i) {
                add(stringPrintf("staticText label=\"Value %d\" pos=8,%d size=60,16 parent=\"Group %d\"", i, 20 + i * 24, g));
                add(stringPrintf("editRead regid=0x%x pos=120,%d size=60,20 parent=\"Group %d\"", next, 20 + i * 24, g));
                registers.push_back(next++);
            }
            for (int32_t i = 0; i < 5; ++i) {
                add(stringPrintf("infoBinary label=\"Bit %d\" regid=0x%x bit=0 pos=8,%d size=80,16 parent=\"Group %d\"", i,
                           next, 262 + (i % 3) * 20, g));
                registers.push_back(next++);
            }
            for (int32_t i = 0; i < 2; ++i) {
                add(stringPrintf("editWriteRead regid=0x%x pos=150,%d size=60,20 parent=\"Group %d\"", next, 262 + i * 26, g));
                registers.push_back(next++);
            }
            add(stringPrintf("evaluate label=trigger:rising regid=0x%x condition=\"x>100000\" action=\"addLog=over\" "
                       "parent=\"Group %d\"",
                       next, g));
            evaluateRegisters.push_back(next++);
        }
    }
    void add(const std::string& text) {
        MorvexSettingsGUIElement* element = page.description.addElement(MorvexSettingsGUIElement(text));
        element->sourceFile = "bench.txt";
        element->sourceLine = int32_t(page.description.elements.size());
    }
    // Every element gets its widgets again on the next creation.
    void forgetWindows() {
        for (const auto& element : page.description.elements) element->used = false;
        page.description.runningGeometry = ElementGeometry();
    }

    DescribedPage page;
    std::vector<int32_t> registers;          // the fields' registers, read by the worker phase
    std::vector<int32_t> evaluateRegisters;  // the evaluate elements' registers
};

void defineRegisters(SimulatedDrive& drive, const PageOfThreeHundred& page, uint32_t offset) {
    for (int32_t id : page.registers) drive.define(Regid(id), 16, uint32_t(id) * 3 + offset);
    for (int32_t id : page.evaluateRegisters) drive.define(Regid(id), 16, 5);
}

struct Bench {
    Bench() {
        for (int32_t id = kFirstRegister; id < kFirstRegister + 200; ++id) {
            definitions.add(stringPrintf("regid=0x%x is32Bit=0 isSigned=1 type=RW firmware=0-4095", id));
        }
        defineRegisters(sim.drive, description, 0);
        defineRegisters(bare.drive, description, 0);
        ok = openWithoutWaits(sim) && bare.ok();
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1300, 820));
        frame->Show();
    }
    // The page goes before its description: the window is deleted now, not at the next idle.
    ~Bench() { delete frame; }
    MorvexSettingsGUIPage* create() {
        description.forgetWindows();
        return static_cast<MorvexSettingsGUIPage*>(createDescribedPage(frame, description.page, sim.port));
    }
    bool workerPhase(MorvexSettingsGUIPage* page) {
        bool read = false;
        std::thread worker([&] { read = page->readAllRegisters(false); });
        worker.join();
        return read;
    }
    // Every register a cycle reads, the evaluate elements' first.
    std::vector<int32_t> allRegisters() const {
        std::vector<int32_t> all = description.evaluateRegisters;
        all.insert(all.end(), description.registers.begin(), description.registers.end());
        return all;
    }
    void clearRequests() {
        sim.link.clearRequests();
        bare.link.clearRequests();
    }

    TestDefinitions definitions{{}, false};
    PageOfThreeHundred description;
    SimulatedPort sim;
    BareTransport bare;
    bool ok = false;
    wxFrame* frame = nullptr;
};

void createPage(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        MorvexSettingsGUIPage* page = bench.create();
        state.PauseTiming();
        delete page;
        runQueuedWork();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(bench.description.page.description.elements.size()));
}

void workerPhase(benchmark::State& state) {
    Bench bench;
    if (!bench.ok) {
        state.SkipWithError("open failed");
        return;
    }
    MorvexSettingsGUIPage* page = bench.create();
    for (auto _ : state) {
        if (!bench.workerPhase(page)) {
            state.SkipWithError("read failed");
            return;
        }
        state.PauseTiming();
        runQueuedWork();
        state.counters["requests"] = double(bench.sim.link.requests().size());
        bench.sim.link.clearRequests();
        state.ResumeTiming();
    }
}

void bareReads(benchmark::State& state) {
    Bench bench;
    if (!bench.ok) return state.SkipWithError("open failed");
    const std::vector<int32_t> all = bench.allRegisters();
    for (auto _ : state) {
        if (!bench.bare.readAll(all)) return state.SkipWithError(bench.bare.error().c_str());
        bench.clearRequests();
    }
}

// The worker phase and the bare reads of its registers in the same iterations: the ratio.
void workerPhaseAgainstBareReads(benchmark::State& state) {
    Bench bench;
    if (!bench.ok) return state.SkipWithError("open failed");
    MorvexSettingsGUIPage* page = bench.create();
    const std::vector<int32_t> all = bench.allRegisters();
    timeAgainstBareReads(state, bench.bare, all, bench.sim.link, [&] { return bench.workerPhase(page); },
                         [] { runQueuedWork(); });
}

// The same reads through the program's port (read cache, definitions, traces) on a worker,
// without the page, against the bare reads: what the port itself adds to the line.
void portReadsAgainstBareReads(benchmark::State& state) {
    Bench bench;
    if (!bench.ok) return state.SkipWithError("open failed");
    const std::vector<int32_t> all = bench.allRegisters();
    auto portReads = [&] {
        bool read = true;
        std::thread worker([&] {
            int32_t value = 0;
            uint32_t raw = 0;
            for (int32_t id : all) read = bench.sim.port.readRegisterLocked(Regid(id), value, raw, false) && read;
        });
        worker.join();
        return read;
    };
    timeAgainstBareReads(state, bench.bare, all, bench.sim.link, portReads, [] {});
}

// The user-interface phase: the queued readings (every value changed) become texts, and the
// cycle's visibility, enabling and group boxes run.
void userInterfacePhase(benchmark::State& state) {
    Bench bench;
    if (!bench.ok) {
        state.SkipWithError("open failed");
        return;
    }
    MorvexSettingsGUIPage* page = bench.create();
    uint32_t flip = 0;
    for (auto _ : state) {
        state.PauseTiming();
        defineRegisters(bench.sim.drive, bench.description, flip ^= 1);
        const bool read = bench.workerPhase(page);
        bench.sim.link.clearRequests();
        state.ResumeTiming();
        if (!read) {
            state.SkipWithError("read failed");
            return;
        }
        runQueuedWork();
        page->finishRefresh(false);
    }
}

}  // namespace

BENCHMARK(createPage)->Name("described_page/create_300_elements")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(workerPhase)->Name("described_page/worker_phase_180_registers")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bareReads)->Name("described_page/bare_reads_180_registers")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(workerPhaseAgainstBareReads)->Name("described_page/worker_phase_against_bare_reads")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(portReadsAgainstBareReads)->Name("described_page/port_reads_against_bare_reads")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(userInterfacePhase)->Name("described_page/ui_phase")->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return runToolkitBenchmarks(argc, argv); }
