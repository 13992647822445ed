// The register windows: building the all-registers window for 256, 768 and 1280 lines; a full
// refresh against the bare reads of the same registers, with the longest user-interface
// handler it caused and where each side's time went around its requests; and a track cycle
// of six registers (its reads and its user-interface time when nothing changed). Needs a
// display: run under tests/support/run-under-xvfb.

#include "ToolkitBenchMain.h"
#include "SimulatedLine.h"

#include "dialogs/TrackRegisters.h"
#include "dialogs/wx/WindowAlleRegister.h"
#include "dialogs/wx/WindowTrack.h"
#include "settings/MorvexSettings.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/TextCatalogue.h"
#include "widgets/wx/UiThread.h"

#include <wx/evtloop.h>
#include <wx/frame.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Times every piece of work handed to the user-interface thread.
class TimingSink : public UiWorkSink {
public:
    explicit TimingSink(UiWorkSink* inner) : inner_(inner) {}
    void post(UiWork work) override {
        inner_->post([this, work = std::move(work)] {
            const auto start = Clock::now();
            work();
            const double took = std::chrono::duration<double>(Clock::now() - start).count();
            total += took;
            longest = std::max(longest, took);
        });
    }
    bool isUiThread() const override { return inner_->isUiThread(); }
    UiWorkSink* inner() const { return inner_; }
    double total = 0;
    double longest = 0;

private:
    UiWorkSink* inner_;
};

void pump() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (loop != nullptr && loop->Pending()) loop->Dispatch();
    runQueuedWork();
}

// Waits for the next event (at most 5 ms) instead of spinning, so that the waiting
// user-interface thread takes no processor from the worker and the simulated drive.
void waitAndPump() {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->DispatchTimeout(5);
    pump();
}

void BM_AllRegistersConstruction(benchmark::State& state) {
    const int lines = int(state.range(0));
    TestDefinitions definitions({}, false);
    for (int extra = lines - 256, id = 0x800; extra > 0; extra -= 128, ++id) {
        char line[128];
        std::snprintf(line, sizeof line, "regid=0x%x[0] array=128 show=%d type=RW firmware=0-4095", id,
                      std::min(extra, 128));
        definitions.add(line);
    }
    ZolmarPort port;  // offline: construction alone
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(820, 640));
    frame->Show();
    size_t made = 0;
    for (auto _ : state) {
        auto* window = openAllRegistersWindow(frame, port, true);
        made = window->lines().size();
        state.PauseTiming();
        window->Destroy();
        pump();
        state.ResumeTiming();
    }
    state.counters["lines"] = double(made);
    frame->Destroy();
    pump();
}
BENCHMARK(BM_AllRegistersConstruction)->Arg(256)->Arg(768)->Arg(1280)->Unit(benchmark::kMillisecond)->Iterations(5);

// Where a timed pass spent its time around the requests its drive received: before the first
// arrived, from the first to the last, and after the last until the pass ended. The reads
// cost the same on both sides of a pair; a difference shows in the edges.
class RequestSpans {
public:
    // Adds one pass that ran from `start` to `end`, then forgets the link's requests.
    void add(SimulatedSerialLink& link, Clock::time_point start, Clock::time_point end) {
        const auto requests = link.timedRequests();
        link.clearRequests();
        if (requests.empty()) return;
        head_ += seconds(start, requests.front().at);
        span_ += seconds(requests.front().at, requests.back().at);
        tail_ += seconds(requests.back().at, end);
    }
    // Means in milliseconds as "<prefix>_head_ms", "<prefix>_reads_ms" and "<prefix>_tail_ms".
    void report(benchmark::State& state, const std::string& prefix) const {
        const double iterations = double(state.iterations());
        if (iterations == 0) return;
        state.counters[prefix + "_head_ms"] = head_ * 1000 / iterations;
        state.counters[prefix + "_reads_ms"] = span_ * 1000 / iterations;
        state.counters[prefix + "_tail_ms"] = tail_ * 1000 / iterations;
    }

private:
    static double seconds(Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    }
    double head_ = 0, span_ = 0, tail_ = 0;
};

void BM_FullRefreshAgainstBareReads(benchmark::State& state) {
    SimulatedPort sim;
    BareTransport bare;
    std::vector<int32_t> ids;
    std::string list;
    for (int32_t id = 0x20; id < 0x20 + 128; ++id) {
        ids.push_back(id);
        list += std::to_string(id) + "\n";
        sim.drive.define(Regid(id), 16, uint32_t(id));
        bare.drive.define(Regid(id), 16, uint32_t(id));
    }
    TestDefinitions definitions({}, false);
    TempDir dir;
    std::ofstream(dir.file("Reglist.txt")) << list;
    const std::string savedList = getMorvexSettings().regListFile;
    getMorvexSettings().regListFile = dir.file("Reglist.txt");
    if (!openWithoutWaits(sim) || !bare.ok()) {
        state.SkipWithError("no simulated drive");
        return;
    }
    installToolkitUiSink();
    TimingSink sink(getUiWorkSink());
    setUiWorkSink(&sink);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(820, 640));
    frame->Show();
    auto* window = openAllRegistersWindow(frame, sim.port, false);
    while (window->refreshing()) pump();
    sink.longest = 0;
    sim.link.clearRequests();
    bare.link.clearRequests();
    PairedTiming timing;
    RequestSpans windowSpans, bareSpans;
    for (auto _ : state) {
        auto start = Clock::now();
        timing.time(false, [&] {
            window->refreshIfOnline();
            while (window->refreshing()) waitAndPump();
            return true;
        });
        windowSpans.add(sim.link, start, Clock::now());
        start = Clock::now();
        timing.time(true, [&] { return bare.readAll(ids); });
        bareSpans.add(bare.link, start, Clock::now());
    }
    timing.report(state);
    windowSpans.report(state, "phase");
    bareSpans.report(state, "bare");
    state.counters["lines"] = double(window->lines().size());
    state.counters["longest_ui_ms"] = sink.longest * 1000;
    frame->Destroy();
    pump();
    setUiWorkSink(sink.inner());
    getMorvexSettings().regListFile = savedList;
}
BENCHMARK(BM_FullRefreshAgainstBareReads)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TrackCycleUnchanged(benchmark::State& state) {
    SimulatedPort sim;
    for (int32_t id = 0x30; id < 0x36; ++id) sim.drive.define(Regid(id), 16, uint32_t(id));
    TestDefinitions definitions({}, false);
    if (!openWithoutWaits(sim)) {
        state.SkipWithError("no simulated drive");
        return;
    }
    TextCatalogue catalogue;
    for (int32_t n = 0; n < 6; ++n)
        catalogue.texts["Combo box registers id " + std::to_string(n)] = "0x3" + std::to_string(n);
    setTranslationCatalogue(&catalogue);
    writeTrackListPreference("0x30;0x31;0x32;0x33;0x34;0x35");
    installToolkitUiSink();
    TimingSink sink(getUiWorkSink());
    setUiWorkSink(&sink);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(820, 640));
    frame->Show();
    auto* window = openTrackWindow(frame, sim.port, nullptr);
    window->updateValues(false);  // the texts are shown once: later cycles change nothing
    pump();
    sink.total = 0;
    const size_t before = sim.link.requests().size();
    for (auto _ : state) {
        window->updateValues(false);
        pump();
    }
    const double iterations = double(state.iterations());
    state.counters["reads_per_cycle"] = double(sim.link.requests().size() - before) / iterations;
    state.counters["ui_ms_per_cycle"] = sink.total * 1000 / iterations;
    frame->Destroy();
    pump();
    setUiWorkSink(sink.inner());
    setTranslationCatalogue(nullptr);
}
BENCHMARK(BM_TrackCycleUnchanged)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) { return runToolkitBenchmarks(argc, argv); }
