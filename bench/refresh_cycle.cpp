// The read-only refresh cycle of the main window's machinery against the bare transport: a
// page of 50 register fields over the pseudo-terminal with every wait at zero. The machinery
// runs the worker phase (the drive's status register, then the page's fields through the
// port with its read cache) and the user-interface phase; the bare variant reads the same 50
// registers through the RS232 transport alone. cycles/s of each gives the ratio, and the
// paired benchmark times both in the same iterations; the last one times the
// user-interface phase on its own.

#include "bench/SimulatedLine.h"
#include "drive/ParaTab.h"
#include "settings/MorvexSettings.h"
#include "shell/ConnectionControl.h"
#include "tests/support/FakeShellWindow.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TestDefinitions.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kFields = 50;
constexpr int kClearEvery = 64;  // cycles between clearing the drive's request record

std::vector<int32_t> pageRegisters() {
    std::vector<int32_t> registers;
    for (const ParaTabEntry& entry : builtInParaTab())
        if (entry.type == kRegisterTypeReadOnly && !entry.is32Bit && int(registers.size()) < kFields)
            registers.push_back(entry.number);
    return registers;
}

// The machinery connected to the simulated drive on COM1, with one page of 50 fields.
struct Machinery {
    SimulatedDrive drive;
    SimulatedSerialLink link{drive};
    UiWorkQueue queue;
    FakeShellWindow window;
    std::unique_ptr<DriveSession> session;
    std::unique_ptr<ConnectionControl> control;
    std::vector<std::string> journal;
    std::mutex journalLock;
    std::unique_ptr<FakeShellPage> page;
    std::string error;

    Machinery() {
        defineBuiltInRegisters(drive);
        drive.define(0x1b, 16, 0x0456);
        ::setenv("MORVEX_COM1", link.deviceName().c_str(), 1);
        MorvexSettings& settings = getMorvexSettings();
        settings.comWaitCommand = 0;
        settings.comWaitReply = 0;
        settings.comFlushBeforeCommand = 0;
        setUiWorkSink(&queue);
        session = std::make_unique<DriveSession>(false);
        ConnectionControl::Timing timing;
        timing.cycleWaitMs = 100;
        control = std::make_unique<ConnectionControl>(*session, window, timing);
        page = std::make_unique<FakeShellPage>(PageRefreshHooks::Kind::Home, "page", session->port(), pageRegisters(), journal,
                                               journalLock);
        control->setShownPages({page.get()});
        control->InitPort("COM1");
        queue.drain();
        if (session->connectionState() != DriveSession::kOnline) error = "not online";
    }
    ~Machinery() {
        control.reset();
        session.reset();
        queue.drain();
        setUiWorkSink(nullptr);
    }
    void trim(int count) {
        if (count % kClearEvery == 0) {
            link.clearRequests();
            std::lock_guard<std::mutex> lock(journalLock);
            journal.clear();
        }
    }
};

void machineryCycle(benchmark::State& state) {
    Machinery m;
    if (!m.error.empty()) return state.SkipWithError(m.error.c_str());
    int count = 0;
    for (auto _ : state) {
        if (!m.control->updateReadOnly()) return state.SkipWithError("cycle failed");
        m.queue.drain();
        m.trim(++count);
    }
    state.counters["cycles/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void bareTransportReads(benchmark::State& state) {
    BareTransport bare(9600);
    defineBuiltInRegisters(bare.drive);
    if (!bare.ok()) return state.SkipWithError(bare.error().c_str());
    const std::vector<int32_t> registers = pageRegisters();
    int count = 0;
    for (auto _ : state) {
        if (!bare.readAll(registers)) return state.SkipWithError(bare.error().c_str());
        if (++count % kClearEvery == 0) bare.link.clearRequests();
    }
    state.counters["cycles/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The machinery's cycle and the bare reads in the same iterations: the ratio.
void machineryCycleAgainstBareReads(benchmark::State& state) {
    Machinery m;
    if (!m.error.empty()) return state.SkipWithError(m.error.c_str());
    BareTransport bare(9600);
    defineBuiltInRegisters(bare.drive);
    if (!bare.ok()) return state.SkipWithError(bare.error().c_str());
    const std::vector<int32_t> registers = pageRegisters();
    PairedTiming timing;
    int count = 0;
    for (auto _ : state) {
        if (!timing.time(true, [&] { return bare.readAll(registers); })) return state.SkipWithError(bare.error().c_str());
        if (!timing.time(false, [&] {
                const bool cycled = m.control->updateReadOnly();
                m.queue.drain();
                return cycled;
            }))
            return state.SkipWithError("cycle failed");
        m.trim(++count);
        if (count % kClearEvery == 0) bare.link.clearRequests();
    }
    timing.report(state);
}

// The user-interface phase alone: each iteration runs a worker phase untimed, then times
// the posted work (the file menu's state and the user-interface phase). A fixed count of
// iterations, since every one costs a whole cycle on the line.
void uiPhase(benchmark::State& state) {
    Machinery m;
    if (!m.error.empty()) return state.SkipWithError(m.error.c_str());
    int count = 0;
    for (auto _ : state) {
        m.control->updateReadOnly();
        m.trim(++count);
        auto start = std::chrono::steady_clock::now();
        m.queue.drain();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

}  // namespace

BENCHMARK(machineryCycle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(bareTransportReads)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(machineryCycleAgainstBareReads)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(uiPhase)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);
BENCHMARK_MAIN();
