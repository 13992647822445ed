// The Settings page over the pseudo-terminal with every wait at zero: building the page
// (its 110 widgets), its full refresh against the bare transport reads of the distinct
// registers it shows (paired: "ratio" is refresh / bare reads), and how long the
// user-interface thread takes to run posted work while an EEPROM command keeps the drive
// busy for its 2 s. Needs a display: run under tests/support/run-under-xvfb.

#include "bench/SimulatedLine.h"
#include "bench/ToolkitBenchMain.h"
#include "drive/RegisterMinMax.h"
#include "pages/SettingsPageFields.h"
#include "pages/wx/NBpageEinstellungen.h"
#include "settings/MorvexSettings.h"
#include "tests/support/TestDefinitions.h"
#include "widgets/UiHandOff.h"
#include "widgets/wx/UiThread.h"

#include <wx/frame.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Setup {
    Setup() {
        installToolkitUiSink();
        defineBuiltInRegisters(sim.drive);
        ok = openWithoutWaits(sim);
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(860, 660));
        frame->Show();
    }
    ~Setup() { frame->Destroy(); }
    NBpageEinstellungen* makePage() {
        return new NBpageEinstellungen(frame, BuiltInPageContext{sim.port, limits, settings});
    }

    TestDefinitions definitions{{}, true};
    SimulatedPort sim;
    RegisterMinMax limits;
    MorvexSettings settings;
    wxFrame* frame = nullptr;
    bool ok = false;
};

void settingsPageCreate(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        NBpageEinstellungen* page = setup.makePage();
        benchmark::DoNotOptimize(page);
        state.PauseTiming();
        page->Destroy();
        runQueuedWork();
        state.ResumeTiming();
    }
}
BENCHMARK(settingsPageCreate)->Unit(benchmark::kMillisecond);

// The whole registers behind the page's fields (a half is read as its register).
std::vector<int32_t> distinctRegisters() {
    std::set<int32_t> seen = {kSpeedScaleRegister, kDeviceCurrentRegister, kDriveStatusRegister};
    std::vector<int32_t> registers(seen.begin(), seen.end());
    for (const SettingsFieldSpec& spec : kSettingsFields) {
        if (spec.regid == 0 || spec.widget == SettingsWidget::Amps) continue;
        const int32_t whole = spec.regid & 0xff;
        if (seen.insert(whole).second) registers.push_back(whole);
    }
    return registers;
}

void settingsPageFullRefresh(benchmark::State& state) {
    Setup setup;
    if (!setup.ok) return state.SkipWithError("open failed");
    BareTransport bare;
    defineBuiltInRegisters(bare.drive);
    if (!bare.ok()) return state.SkipWithError(bare.error().c_str());
    // Both at 115200 baud, as a drive answers on the line: the page's own work is then
    // measured against the reads it cannot avoid, not against an unpaced pseudo-terminal.
    setup.sim.link.setBaudRate(115200);
    bare.link.setBaudRate(115200);
    NBpageEinstellungen* page = setup.makePage();
    page->setShownInNotebook(true);
    const std::vector<int32_t> registers = distinctRegisters();
    PairedTiming timing;
    for (auto _ : state) {
        if (!timing.time(false, [&] { return page->updateAll(0); })) return state.SkipWithError("refresh failed");
        if (!timing.time(true, [&] { return bare.readAll(registers); })) return state.SkipWithError("bare read failed");
    }
    runQueuedWork();
    timing.report(state);
    state.counters["registers"] = double(registers.size());
}
BENCHMARK(settingsPageFullRefresh)->Unit(benchmark::kMillisecond);

// Posted work runs on the user-interface thread while the drive is busy: the longest wait
// from posting to running, over one EEPROM command.
void settingsPageEepromAnswers(benchmark::State& state) {
    Setup setup;
    if (!setup.ok) return state.SkipWithError("open failed");
    NBpageEinstellungen* page = setup.makePage();
    page->setOnlineControls(true);
    // The new page's first layout and paint are not part of what the user waits for during
    // a command: let them happen before timing.
    const Clock::time_point settled = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < settled) wxTheApp->Yield(true);
    double longest = 0;
    std::vector<double> answers;
    for (auto _ : state) {
        if (!page->writeEeprom(0)) return state.SkipWithError("refused");
        while (page->eepromRunning()) {
            const Clock::time_point posted = Clock::now();
            bool ran = false;
            getUiWorkSink()->post([&] { ran = true; });
            while (!ran) wxTheApp->Yield(true);
            const double took = std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
            longest = std::max(longest, took);
            answers.push_back(took);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    state.counters["longest_answer_ms"] = longest;
    std::sort(answers.begin(), answers.end());
    if (!answers.empty()) {
        state.counters["median_answer_ms"] = answers[answers.size() / 2];
        state.counters["answers_over_50ms"] =
            double(answers.end() - std::upper_bound(answers.begin(), answers.end(), 50.0));
        state.counters["answers"] = double(answers.size());
    }
}
BENCHMARK(settingsPageEepromAnswers)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    return runToolkitBenchmarks(argc, argv);
}
