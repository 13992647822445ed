// The oscilloscope picture: one full frame (grid and traces into the 8000 x 2400 bitmap)
// for 8 channels of 4000 instants and for 1 channel of 4999; repainting what is in view;
// a crosshair move with its readouts and the repainted strips; one zoom step with its
// redraw. Needs a display: run under tests/support/run-under-xvfb.

#include "bench/ToolkitBenchMain.h"
#include "scope/wx/CanvasOszilloskop.h"
#include "scope/wx/ReadoutText.h"
#include "scope/wx/ScopeTracePanel.h"

#include <wx/frame.h>

#include <cmath>

namespace {

const Colour kColours[kTraceChannels] = {
    Colour::rgb(255, 255, 0), Colour::rgb(0, 255, 255), Colour::rgb(255, 0, 255), Colour::rgb(0, 255, 0),
    Colour::rgb(255, 128, 0), Colour::rgb(128, 128, 255), Colour::rgb(255, 255, 255), Colour::rgb(255, 0, 0),
};

// Sine waves of different periods, one per channel.
SampleBlock makeBlock(uint32_t channels, uint32_t instants) {
    SampleBlock block(channels * instants);
    block.channels = channels;
    block.count = channels * instants;
    for (uint32_t n = 0; n < instants; ++n) {
        for (uint32_t c = 0; c < channels; ++c) {
            block.values[n * channels + c] =
                static_cast<int32_t>(1000.0 * std::sin(n * (c + 1) * 0.004) + 300.0 * std::sin(n * 0.05 * (c + 2)));
        }
    }
    return block;
}

struct Scope {
    Scope(uint32_t channels, uint32_t instants) : block(makeBlock(channels, instants)) {
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1100, 500));
        panel = new ScopeTracePanel(frame, wxSize(800, 400));
        ScopeView& view = panel->view();
        for (uint32_t c = 0; c < channels; ++c) {
            ScopeChannelView& channel = view.channels[c];
            channel.hasSource = true;
            channel.column = static_cast<int>(c);
            channel.udiv = 1000;
            channel.pos = 0;
            channel.colour = kColours[c];
        }
        view.xstep = 8000.0f / static_cast<float>(instants);
        panel->setData(&block, &lock);
        panel->setTimeScale(true, 1000.0);
        panel->trigger().timeScaleData = 1;
        panel->trigger().bufferData = static_cast<int>(channels * instants);
        panel->trigger().pretriggerData = 512;
        panel->trigger().triggerIndex = 0;
        frame->Show();
        for (int i = 0; i < 50; ++i) wxTheApp->Yield(true);
        panel->redraw();
        frame->Update();
    }
    ~Scope() {
        frame->Destroy();
        wxTheApp->Yield(true);
    }
    SampleBlock block;
    std::mutex lock;
    wxFrame* frame = nullptr;
    ScopeTracePanel* panel = nullptr;
};

void BM_FullFrame(benchmark::State& state) {
    Scope scope(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    for (auto _ : state) {
        scope.panel->redraw();
        scope.panel->canvas()->Update();
    }
}
BENCHMARK(BM_FullFrame)->Args({8, 4000})->Args({1, 4999})->Unit(benchmark::kMillisecond);

// The two layers of a frame on their own: 0 the background (clear, grid, zero line),
// 1 the traces of 8 x 4000 over it.
void BM_FrameLayer(benchmark::State& state) {
    Scope scope(8, 4000);
    TraceRenderer renderer;
    wxBitmap& bitmap = scope.panel->canvas()->bitmap();
    const ScopeView& view = scope.panel->view();
    // A paint draws only the part in view: the first whole drawing would time the
    // system's first touch of the bitmap's memory.
    renderer.renderGrid(bitmap, view, false);
    for (auto _ : state) {
        if (state.range(0) == 0) {
            renderer.renderGrid(bitmap, view, false);
        } else {
            renderer.renderTraces(bitmap, scope.block, view, 400, wxNullFont);
        }
    }
}
BENCHMARK(BM_FrameLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_VisibleRegion(benchmark::State& state) {
    Scope scope(8, 4000);
    CanvasOszilloskop* canvas = scope.panel->canvas();
    for (auto _ : state) {
        canvas->Refresh(false);
        canvas->Update();
    }
}
BENCHMARK(BM_VisibleRegion)->Unit(benchmark::kMillisecond);

void BM_CrosshairMove(benchmark::State& state) {
    Scope scope(8, 4000);
    CanvasOszilloskop* canvas = scope.panel->canvas();
    int readoutPaints = 0, canvasPaints = 0;
    auto count = [](int& paints) {
        return [&paints](wxPaintEvent& event) {
            ++paints;
            event.Skip();
        };
    };
    for (int c = 0; c < kTraceChannels; ++c) scope.panel->valueReadout(c)->Bind(wxEVT_PAINT, count(readoutPaints));
    canvas->Bind(wxEVT_PAINT, count(canvasPaints));
    int x = 0;
    for (auto _ : state) {
        wxMouseEvent move(wxEVT_MOTION);
        move.SetEventObject(canvas);
        move.m_x = 50 + (x++ % 700);
        move.m_y = 100 + (x % 200);
        canvas->GetEventHandler()->ProcessEvent(move);
        // One repaint of the window, as the toolkit paints after a move: the canvas strips and
        // the readouts whose text changed (the counters say how many). An update per window
        // would add a wait on the display server for each.
        scope.frame->Update();
    }
    state.counters["readout_paints"] = double(readoutPaints) / double(state.iterations());
    state.counters["canvas_paints"] = double(canvasPaints) / double(state.iterations());
}
BENCHMARK(BM_CrosshairMove)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_ZoomStep(benchmark::State& state) {
    Scope scope(8, 4000);
    scope.panel->setZoomMode(ZoomMode::XY);
    bool in = true;
    for (auto _ : state) {
        if (in) {
            scope.panel->zoomIn();
        } else {
            scope.panel->zoomOut();
        }
        in = !in;
        scope.panel->canvas()->Update();
    }
}
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runToolkitBenchmarks(argc, argv); }
