#include "scope/wx/TraceRenderer.h"

#include "scope/TraceGeometry.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/WxText.h"

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include <algorithm>
#include <cmath>

namespace {

ScopeCanvasSize sizeOf(const wxBitmap& bitmap) { return ScopeCanvasSize{bitmap.GetWidth(), bitmap.GetHeight()}; }

// The area drawn: the one asked for, or the whole bitmap.
BitmapArea drawnArea(const ScopeCanvasSize& size, const BitmapArea* area) {
    return area != nullptr ? *area : BitmapArea{0, 0, size.width, size.height};
}

void drawTestPattern(wxDC& dc, const ScopeCanvasSize& size) {
    const double pi = 3.14159265358979323846;
    const wxPen pens[4] = {*wxCYAN_PEN, *wxGREEN_PEN, *wxWHITE_PEN, wxPen(wxColour(255, 255, 0), 1)};
    std::vector<wxPoint> curve;
    curve.reserve(static_cast<size_t>(size.width) + 1);
    for (int k = 0; k < 4; ++k) {
        curve.clear();
        curve.emplace_back(-1, size.height);  // the first segment starts at height 0
        for (int i = 0; i < size.width; ++i) {
            const double angle = 3.0 * pi * i / size.width + (k >= 2 ? pi : 0.0);
            const double f = (k % 2 == 0) ? std::sin(angle) : std::cos(angle);
            const int height = static_cast<int>(100.0 * f + size.zeroRow());
            curve.emplace_back(i, size.height - height);
        }
        dc.SetPen(pens[k]);
        dc.DrawLines(static_cast<int>(curve.size()), curve.data());
    }
}

}  // namespace

void preparePixelExactDc(wxDC& dc) {
    if (wxGraphicsContext* gc = dc.GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);
}

void TraceRenderer::renderGrid(wxBitmap& bitmap, const ScopeView& view, bool testPattern, const BitmapArea* area) {
    if (!bitmap.IsOk()) return;
    wxMemoryDC dc(bitmap);
    preparePixelExactDc(dc);
    const ScopeCanvasSize size = sizeOf(bitmap);
    const BitmapArea drawn = drawnArea(size, area);
    const wxBrush background(toWxColour(schemeColour(view.inverted, view.background)));
    dc.SetBackground(background);
    if (!view.over) {
        // Only the background is cut to the area. Lines and traces that meet it are drawn
        // whole, since the drawing library sets other pixels along a cut edge than the whole
        // line has there; what they cover outside the area is drawn again when it comes into view.
        dc.SetClippingRegion(drawn.x, drawn.y, drawn.width, drawn.height);
        dc.Clear();
        dc.DestroyClippingRegion();
    }

    const GridLines grid = gridLines(view.horizontalFactor(), view.verticalFactor(), size);
    dc.SetPen(wxPen(toWxColour(schemeColour(view.inverted, view.grid)), 1));
    // The solid lines run across the area and a pixel beyond it only.
    const int top = std::max(drawn.y - 1, 0);
    const int bottom = std::min(drawn.y + drawn.height + 1, size.height);
    const int left = std::max(drawn.x - 1, 0);
    const int right = std::min(drawn.x + drawn.width + 1, size.width);
    for (int column : grid.columns) {
        if (drawn.meets(column, 0, column, size.height, 1)) dc.DrawLine(column, top, column, bottom);
    }
    for (int row : grid.rows) {
        if (drawn.meets(0, row, size.width, row, 1)) dc.DrawLine(left, row, right, row);
    }

    if (view.zero) {
        dc.SetPen(wxPen(toWxColour(schemeColour(view.inverted, view.zeroLine)), 1));
        dc.DrawLine(left, size.zeroRow(), right, size.zeroRow());
    }
    if (testPattern) drawTestPattern(dc, size);
    dc.SelectObject(wxNullBitmap);
}

void TraceRenderer::renderTraces(wxBitmap& bitmap, const SampleBlock& block, const ScopeView& view, int windowHeight,
                                 const wxFont& labelFont, const std::vector<uint8_t>* gaps,
                                 const BitmapArea* area) {
    if (!bitmap.IsOk()) return;
    wxMemoryDC dc(bitmap);
    preparePixelExactDc(dc);
    const ScopeCanvasSize size = sizeOf(bitmap);
    const BitmapArea drawn = drawnArea(size, area);
    const int zy = view.verticalFactor();

    if (view.label) {
        dc.SetFont(labelFont);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(toWxColour(schemeColour(view.inverted, view.zeroLine)));
        const int fontHeight = labelFont.IsOk() ? labelFont.GetPixelSize().GetHeight() : 12;
        // Height above the bottom edge: half the window above the zero row, but never above the
        // top of the home view (the first line would stand out of sight in a tall window).
        const int top = std::min(windowHeight / 2, kScopeHomeAboveZero) + size.zeroRow() - 2;
        dc.DrawText(toWxString(view.fileName), 10, size.height - top);
        dc.DrawText(toWxString(view.firmwareText), 10, size.height - (top - fontHeight - 2));
        std::vector<int> labelled;
        std::vector<int> wanted;
        for (int ch = 0; ch < kTraceChannels; ++ch) {
            const ScopeChannelView& c = view.channels[static_cast<size_t>(ch)];
            if (!c.hasSource || !c.shown || c.udiv == 0 || c.sourceText.empty()) continue;
            labelled.push_back(ch);
            wanted.push_back(size.height - (c.pos * zy + size.zeroRow()));
        }
        const std::vector<int> rows = stackedLabelRows(wanted, fontHeight + 2);
        for (size_t i = 0; i < labelled.size(); ++i) {
            const ScopeChannelView& c = view.channels[static_cast<size_t>(labelled[i])];
            std::string text = std::to_string(labelled[i] + 1) + ": " + c.sourceText;
            if (!c.unitsText.empty()) text += "{" + c.unitsText + "}";
            dc.SetTextForeground(toWxColour(traceColour(view, labelled[i])));
            dc.DrawText(toWxString(text), 10, rows[i]);
        }
    }

    if (block.channels > 0 && block.count > 0) {
        const TracePen pen = tracePen(view);
        std::vector<ScopePoint> trace;
        for (int ch = 0; ch < kTraceChannels; ++ch) {
            if (!tracePoints(block, view, ch, size, trace, gaps, &runStarts_) || trace.empty()) continue;
            wxPen channelPen(toWxColour(traceColour(view, ch)), pen.width);
            if (view.join) {
                // Round joins and caps cost the drawing library a curve at every sample;
                // bevelled joins and square caps cover the same pixels at a 1-pixel pen.
                channelPen.SetJoin(wxJOIN_BEVEL);
                channelPen.SetCap(wxCAP_PROJECTING);
            }
            dc.SetPen(channelPen);
            points_.resize(trace.size());
            for (size_t i = 0; i < trace.size(); ++i) points_[i] = wxPoint(trace[i].x, trace[i].y);
            if (view.join) {
                // One polyline per run between gaps.
                for (size_t r = 0; r < runStarts_.size(); ++r) {
                    const size_t first = runStarts_[r];
                    const size_t end = r + 1 < runStarts_.size() ? runStarts_[r + 1] : points_.size();
                    if (end - first == 1) {
                        dc.DrawPoint(points_[first]);
                        continue;
                    }
                    // Stroked in pieces of a few dozen points that share their end points: the
                    // drawing library fills each piece within its own small box, where one long
                    // line across the picture would be scanned as a whole; pieces outside the
                    // drawn area are left out.
                    constexpr size_t kPiece = 64;
                    for (size_t start = first; start + 1 < end; start += kPiece) {
                        const size_t count = std::min(kPiece + 1, end - start);
                        const wxPoint* piece = points_.data() + start;
                        int top = piece[0].y;
                        int bottom = top;
                        for (size_t k = 1; k < count; ++k) {
                            top = std::min(top, piece[k].y);
                            bottom = std::max(bottom, piece[k].y);
                        }
                        if (drawn.meets(piece[0].x, top, piece[count - 1].x, bottom, pen.width)) {
                            dc.DrawLines(static_cast<int>(count), piece);
                        }
                    }
                }
            } else if (pen.width > 1) {
                for (const wxPoint& p : points_) {
                    if (drawn.meets(p.x, p.y, p.x, p.y, pen.width)) dc.DrawLine(p, p);
                }
            } else {
                for (const wxPoint& p : points_) {
                    if (drawn.meets(p.x, p.y, p.x, p.y, 0)) dc.DrawPoint(p);
                }
            }
        }
    }
    dc.SelectObject(wxNullBitmap);
}
