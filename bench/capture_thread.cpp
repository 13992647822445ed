// The capture thread reading the drive's capture buffer over a pseudo-terminal: with every
// wait at zero and 50-word chunks (words a second, time a chunk), and on a line paced at
// 115200 baud with 256-word chunks (the share of the line's rate the payload reaches).

#include "bench/NoCaptureView.h"
#include "bench/SimulatedLine.h"
#include "core/Stopwatch.h"
#include "scope/CaptureEngine.h"
#include "scope/ScopePageState.h"
#include "tests/support/SimulatedDrive.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A Normal-mode capture of one channel, `buffer` values a pass in chunks of `chunk`, on a
// drive whose buffer is always full.
struct CaptureBench {
    CaptureBench(uint32_t buffer, int32_t chunk, uint32_t baud) {
        sim.drive.define(Regid(175), 16, '>');
        sim.drive.enableCaptureRecorder(0x3fff);
        std::atomic<double>* now = &clock;
        sim.drive.setCaptureClock([now] { return now->fetch_add(1000.0); });
        sim.link.setBaudRate(baud);
        ok = openWithoutWaits(sim);
        selections.channelSource[0] = Regid(0x31);
        selections.microsPerDivision = 500000;
        selections.buffer = buffer;
        selections.runMode = kRunNormal;
        engine.settings.chunk = chunk;
    }
    ~CaptureBench() { engine.stopCaptureThread(); }

    // Waits until the thread published another block; false after 10 s.
    bool nextBlock() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(page.dataLock);
                if (page.blockInUse != last && page.numberOfValuesCaptured != 0) {
                    last = page.blockInUse;
                    return true;
                }
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    }

    std::atomic<double> clock{1000.0};
    SimulatedPort sim;
    ScopePageState page;
    CaptureSelections selections;
    NoCaptureView view;
    CaptureEngine engine{sim.port, page, selections, view};
    const SampleBlock* last = nullptr;
    bool ok = false;
};

void runPasses(benchmark::State& state, CaptureBench& bench, uint32_t buffer, uint32_t chunk) {
    if (!bench.ok) return state.SkipWithError("port not opened");
    if (!bench.engine.startCapture() || !bench.nextBlock()) return state.SkipWithError("no capture");
    const double start = secondsSinceStart();
    int64_t passes = 0;
    for (auto _ : state) {
        if (!bench.nextBlock()) return state.SkipWithError("capture stalled");
        ++passes;
        if (passes % 64 == 0) bench.sim.link.clearRequests();
    }
    const double seconds = secondsSinceStart() - start;
    const double words = double(passes) * buffer;
    state.counters["words_per_s"] = words / seconds;
    state.counters["ms_per_chunk"] = seconds * 1000 / (double(passes) * ((buffer + chunk - 1) / chunk));
    state.counters["line_share"] = 0;
    state.SetItemsProcessed(int64_t(words));
}

// Every wait at zero, 50 words a chunk, 2000 values a pass.
void captureZeroWaits(benchmark::State& state) {
    CaptureBench bench(2000, 50, 0);
    runPasses(state, bench, 2000, 50);
}

// 115200 baud, 256 words a chunk: the payload's share of the line (10 bits a byte, 2 bytes
// a word), each pass including its count poll and re-arm.
void captureLineRate(benchmark::State& state) {
    const uint32_t baud = 115200;
    CaptureBench bench(2000, 256, baud);
    runPasses(state, bench, 2000, 256);
    const double wordsPerSecond = state.counters["words_per_s"];
    state.counters["line_share"] = wordsPerSecond * 2 * 10 / baud;
}

// The yardstick: the same 50-word chunk reads through the port from the benchmark's own
// thread, without the capture thread around them.
void portChunkReads(benchmark::State& state) {
    CaptureBench bench(2000, 50, 0);
    if (!bench.ok) return state.SkipWithError("port not opened");
    bench.sim.port.writeRegisterLocked(Regid(24), 0, false);
    std::vector<int32_t> words(50);
    int64_t chunks = 0;
    for (auto _ : state) {
        const uint32_t request = chunks % 40 == 0 ? 50 : (50 | 0x8000);
        if (bench.sim.port.writeNbitRead16(Regid(23), uint16_t(request), words.data(), 50) != 50)
            return state.SkipWithError("short read");
        if (++chunks % 4096 == 0) bench.sim.link.clearRequests();
    }
    state.SetItemsProcessed(chunks * 50);
}

}  // namespace

BENCHMARK(portChunkReads)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(captureZeroWaits)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(captureLineRate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);
BENCHMARK_MAIN();
