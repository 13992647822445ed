#pragma once
// Paints the oscilloscope picture into the canvas's bitmap in two layers: the background
// (grid, zero line, the start-up test pattern) and on top of it the labels and the traces,
// one polyline per channel. The positions come from TraceGeometry; this class only turns
// them into pens and strokes. Given an area, only that part of the bitmap is made right
// (what lies outside it is left as it comes): a paint needs the few hundred pixels in
// view, not the whole 8000 x 2400 picture. The caller holds the page's data lock around renderTraces,
// since the block is the one the capture thread refills.

#include "scope/SampleBlock.h"
#include "scope/ScopeView.h"
#include "scope/TraceGeometry.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/font.h>

#include <cstdint>
#include <vector>

class TraceRenderer {
public:
    // Background, grid and zero line; with Over on, the old picture stays under the grid.
    void renderGrid(wxBitmap& bitmap, const ScopeView& view, bool testPattern, const BitmapArea* area = nullptr);
    // Labels (with Label on) and the traces of the block, when it holds values.
    // `windowHeight` is the canvas window's height: the file name and firmware lines sit at
    // the top of a canvas scrolled to its home position.
    // `gaps` flags the instants of a roll view that no block covered (see tracePoints).
    void renderTraces(wxBitmap& bitmap, const SampleBlock& block, const ScopeView& view, int windowHeight,
                      const wxFont& labelFont, const std::vector<uint8_t>* gaps = nullptr,
                      const BitmapArea* area = nullptr);

private:
    std::vector<wxPoint> points_;  // reused between channels and frames
    std::vector<size_t> runStarts_;
};

// Drawing through the toolkit's cairo context: no anti-aliasing, so a trace is exactly
// the pixels its points give and the colours stay the channel's own.
void preparePixelExactDc(wxDC& dc);
