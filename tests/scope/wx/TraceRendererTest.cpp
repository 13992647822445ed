#include "scope/wx/TraceRenderer.h"

#include "scope/TraceGeometry.h"
#include "tests/support/wx/GuiTest.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <cstdio>

TEST(TraceRendererProbe, Pixels) {
    wxBitmap bitmap(40, 24);
    ScopeView view;
    view.zero = false;
    view.grid = view.background;
    TraceRenderer r;
    r.renderGrid(bitmap, view, false);
    SampleBlock block(8);
    block.channels = 1;
    block.count = 4;
    block.values = {0, 0, 500, 1000, 0, 0, 0, 0};
    view.channels[0].hasSource = true;
    view.channels[0].column = 0;
    view.channels[0].udiv = 1000;
    view.xstep = 10;
    view.channels[0].colour = Colour::rgb(255, 255, 255);
    r.renderTraces(bitmap, block, view, 24, wxNullFont);
    wxImage img = bitmap.ConvertToImage();
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 40; ++x) std::printf("%c", img.GetRed(x, y) > 128 ? '#' : img.GetRed(x, y) > 0 ? '+' : '.');
        std::printf("\n");
    }
}
