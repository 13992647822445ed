#pragma once
// The main of a benchmark that needs the toolkit: the application without command-line
// handling of its own, the program's style sheet for controls, an active event loop and the
// toolkit's hand-off sink, then the benchmarks. Needs a display: run under
// tests/support/run-under-xvfb.

#include "widgets/wx/ToolkitStyle.h"
#include "widgets/wx/UiThread.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>

#include <benchmark/benchmark.h>

#include <cstdio>

class ToolkitBenchApp : public wxApp {
public:
    bool OnInit() override { return true; }  // the benchmark's options are not the toolkit's
};

inline int runToolkitBenchmarks(int argc, char** argv, bool imageHandlers = false) {
    wxApp::SetInstance(new ToolkitBenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "the toolkit did not start: run under tests/support/run-under-xvfb\n");
        return 1;
    }
    if (imageHandlers) wxInitAllImageHandlers();
    // The controls as the program sizes and draws them.
    installCompactControlStyle();
    wxEventLoop loop;
    wxEventLoopBase::SetActive(&loop);
    // Workers hand their readings to the windows through the sink, as in the program.
    installToolkitUiSink();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    runQueuedWork();
    removeToolkitUiSink();
    wxEventLoopBase::SetActive(nullptr);
    wxEntryCleanup();
    return 0;
}
