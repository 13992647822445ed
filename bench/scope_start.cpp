// How long the oscilloscope's Start keeps the user-interface thread: the capture
// configuration written to the drive (capabilities, trigger, channel sources, channel count,
// cycle code, divider) on a line paced at 115200 baud, for one and for eight channels, up to
// the moment the capture thread runs. The thread is stopped outside the timing.

#include "bench/NoCaptureView.h"
#include "bench/SimulatedLine.h"
#include "scope/CaptureEngine.h"
#include "scope/ScopePageState.h"
#include "tests/support/SimulatedDrive.h"
#include "widgets/UiHandOff.h"

#include <benchmark/benchmark.h>

namespace {

void startStall(benchmark::State& state) {
    const int channels = int(state.range(0));
    UiWorkQueue queue;
    setUiWorkSink(&queue);
    SimulatedPort sim;
    sim.drive.define(Regid(175), 16, '>');
    for (int c = 0; c < channels; ++c) sim.drive.define(Regid(0x30 + c), 16, 0);
    sim.drive.enableCaptureRecorder();
    // The buffer never fills: the thread polls until it is stopped.
    sim.drive.setCaptureClock([] { return 0.0; });
    sim.link.setBaudRate(115200);
    if (!openWithoutWaits(sim)) return state.SkipWithError("port not opened");
    ScopePageState page;
    CaptureSelections selections;
    for (int c = 0; c < channels; ++c) selections.channelSource[size_t(c)] = Regid(0x30 + c);
    selections.microsPerDivision = 500000;
    selections.buffer = 1000;
    selections.runMode = kRunNormal;
    NoCaptureView view;
    {
        CaptureEngine engine(sim.port, page, selections, view);
        for (auto _ : state) {
            if (!engine.startCapture()) return state.SkipWithError("no start");
            state.PauseTiming();
            engine.stopCaptureThread();
            queue.drain();
            sim.link.clearRequests();
            state.ResumeTiming();
        }
    }
    queue.drain();
    setUiWorkSink(nullptr);
}

}  // namespace

BENCHMARK(startStall)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK_MAIN();
