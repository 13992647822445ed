// A described page of 300 elements (ten group boxes, each with static texts, read-only
// fields, bit texts, read-back fields and an evaluate element, plus static texts above
// them): creating its window, and one refresh cycle over the pseudo-terminal with every
// wait at zero. The worker phase (every register of the page read and the readings queued,
// the evaluate elements evaluated) is compared with the bare transport reads of the same
// registers (and with the same reads through the program's port without the page); the
// user-interface phase (visibility, enabling, group boxes, the queued texts
// shown) is measured on its own. Needs a display: run under tests/support/run-under-xvfb.

#include "drive/MinimumCOMZolmarPort.h"
#include "settings/PageDescription.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"
#include "widgets/wx/DescribedPageWindow.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kGroups = 10;
constexpr int32_t kFirstRegister = 0x20;

std::string format(const char* pattern, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// The page's elements and the registers they read, in the order a cycle reads them.
struct PageOfThreeHundred {
    PageOfThreeHundred() : page("Bench") {
        int32_t next = kFirstRegister;
        for (int32_t i = 0; i < 10; ++i) add(format("staticText label=\"Heading %d\" pos=%d,2 size=90,16", i, 10 + i * 100));
        for (int32_t g = 0; g < kGroups; ++g) {
            const int32_t x = 10 + (g % 5) * 250, y = 24 + (g / 5) * 380;
            add(format("staticBox label=\"Group %d\" pos=%d,%d size=240,370", g, x, y));
            for (int32_t i = 0; i < 10; ++i) {
                add(format("staticText label=\"Value %d\" pos=8,%d size=60,16 parent=\"Group %d\"", i, 20 + i * 24, g));
                add(format("editRead regid=0x%x pos=120,%d size=60,20 parent=\"Group %d\"", next, 20 + i * 24, g));
                registers.push_back(next++);
            }
            for (int32_t i = 0; i < 5; ++i) {
                add(format("infoBinary label=\"Bit %d\" regid=0x%x bit=0 pos=8,%d size=80,16 parent=\"Group %d\"", i,
                           next, 262 + (i % 3) * 20, g));
                registers.push_back(next++);
            }
            for (int32_t i = 0; i < 2; ++i) {
                add(format("editWriteRead regid=0x%x pos=150,%d size=60,20 parent=\"Group %d\"", next, 262 + i * 26, g));
                registers.push_back(next++);
            }
            add(format("evaluate label=trigger:rising regid=0x%x condition=\"x>100000\" action=\"addLog=over\" "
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
            definitions.add(format("regid=0x%x is32Bit=0 isSigned=1 type=RW firmware=0-4095", id));
        }
        defineRegisters(sim.drive, description, 0);
        sim.port.waitReply = 0;
        sim.port.flushBeforeCommand = 0;
        sim.settings.readTimeout = 1000;  // a busy machine answers late, not never
        ok = sim.open();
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

    TestDefinitions definitions{{}, false};
    PageOfThreeHundred description;
    SimulatedPort sim;
    bool ok = false;
    wxFrame* frame = nullptr;
};

void createPage(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        MorvexSettingsGUIPage* page = bench.create();
        state.PauseTiming();
        delete page;
        wxTheApp->ProcessPendingEvents();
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
        wxTheApp->ProcessPendingEvents();
        state.counters["requests"] = double(bench.sim.link.requests().size());
        bench.sim.link.clearRequests();
        state.ResumeTiming();
    }
}

void bareReads(benchmark::State& state) {
    PageOfThreeHundred description;
    SimulatedDrive drive;
    SimulatedSerialLink link(drive);
    defineRegisters(drive, description, 0);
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
    std::vector<int32_t> all = description.evaluateRegisters;
    all.insert(all.end(), description.registers.begin(), description.registers.end());
    int32_t value = 0;
    for (auto _ : state) {
        for (int32_t id : all) {
            if (!port.readRegister(Regid(id), value, false)) {
                state.SkipWithError(port.lastError().c_str());
                return;
            }
        }
        link.clearRequests();
    }
}

// The same reads through the program's port (drive-access lock, statistics) without the page:
// what the port itself adds to the line, apart from the page.
void portReads(benchmark::State& state) {
    Bench bench;
    if (!bench.ok) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<int32_t> all = bench.description.evaluateRegisters;
    all.insert(all.end(), bench.description.registers.begin(), bench.description.registers.end());
    int32_t value = 0;
    for (auto _ : state) {
        std::thread worker([&] {
            uint32_t raw = 0;
            for (int32_t id : all) bench.sim.port.readRegister(Regid(id), value, raw, false);
        });
        worker.join();
        bench.sim.link.clearRequests();
    }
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
        wxTheApp->ProcessPendingEvents();
        page->finishRefresh(false);
    }
}

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }  // the benchmark's options are not the toolkit's
};

}  // namespace

BENCHMARK(createPage)->Name("described_page/create_300_elements")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(workerPhase)->Name("described_page/worker_phase_180_registers")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bareReads)->Name("described_page/bare_reads_180_registers")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(portReads)->Name("described_page/port_reads_180_registers")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(userInterfacePhase)->Name("described_page/ui_phase")->UseRealTime()->Unit(benchmark::kMillisecond);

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
