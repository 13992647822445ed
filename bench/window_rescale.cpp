// A full rescale of the example window: every step of the main window's rescaling (looks,
// dialogs, the widgets outside pages, the notebook's layout, the shown page with its fields)
// when its client size changes, alternating between 1.25 and 1.0 times the start width.
// Needs a display: run under tests/support/run-under-xvfb.

#include "bench/ToolkitBenchMain.h"
#include "shell/wx/MyApp.h"
#include "shell/wx/MyFrame.h"
#include "shell/wx/MyFrameTools.h"
#include "tests/support/TempDir.h"

#include <filesystem>

namespace {

void BM_FullRescaleOfTheExampleWindow(benchmark::State& state) {
    TempDir dir(true);
    std::filesystem::copy(std::string(MORVEX_SOURCE_DIR) + "/examples", dir.path(),
                          std::filesystem::copy_options::recursive);
    MyFrame* frame = startWindowMode();
    if (frame == nullptr) {
        state.SkipWithError("the example window did not start");
        return;
    }
    frame->Show();
    runQueuedWork();
    const wxSize start = frame->GetClientSize();
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        frame->SetClientSize(wide ? wxSize(start.x * 5 / 4, start.y) : start);
        frame->tools().checkRescale();
    }
    frame->Close(true);
    runQueuedWork();
    endWindowMode();
}
BENCHMARK(BM_FullRescaleOfTheExampleWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return runToolkitBenchmarks(argc, argv, true); }
