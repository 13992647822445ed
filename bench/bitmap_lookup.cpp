// A picture looked up by name when the cache already holds it: the case-insensitive walk
// over the cache's entries (50 pictures, the one asked for last in the list). Needs a display
// for the toolkit: run it under tests/support/run-under-xvfb.

#include "settings/MorvexSettings.h"
#include "tests/support/TempDir.h"
#include "widgets/wx/Bitmaps.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kPictures = 50;

void BM_CachedBitmapLookup(benchmark::State& state) {
    TempDir images;
    wxInitAllImageHandlers();
    wxImage image(16, 16);
    for (int i = 0; i < kPictures; ++i) {
        image.SaveFile(wxString::FromUTF8(images.file("led_" + std::to_string(i) + ".png")), wxBITMAP_TYPE_PNG);
    }
    getMorvexSettings().imagesPath = images.path() + "\\";
    startImageCache();
    for (int i = 0; i < kPictures; ++i) getImageFromList("LED_" + std::to_string(i));
    const std::string last = "led_" + std::to_string(kPictures - 1);
    for (auto _ : state) benchmark::DoNotOptimize(&getImageFromList(last));
    stopImageCache();
}
BENCHMARK(BM_CachedBitmapLookup);

}  // namespace

int main(int argc, char** argv) {
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "the toolkit did not start: run under tests/support/run-under-xvfb\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
