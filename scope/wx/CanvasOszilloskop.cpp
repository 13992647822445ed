/*
 * Shows the part of a large picture bitmap that is scrolled into view and lays the crosshair,
 * trigger lines and markers over it on each paint, so the bitmap itself stays free of them. Mouse
 * events keep two positions in bitmap pixels, the pointer and the crosshair, which part company
 * while the host reports a hold. A left press starts either a click or a drag, and the drag count
 * decides at release which it was. Painting first lets the host finish the drawing due in the
 * update area, then copies it. Scroll changes reach the host through the event queue.
 */
#include "scope/wx/CanvasOszilloskop.h"

#include "scope/wx/TraceRenderer.h"
#include "widgets/wx/Looks.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/pen.h>
#include <wx/region.h>

#include <algorithm>
#include <cstdlib>

CanvasOszilloskop::CanvasOszilloskop(wxWindow* parent, CanvasHost* host, const wxPoint& position, const wxSize& size,
                                     const wxSize& bitmapSize)
    : host_(host), bitmapWidth_(bitmapSize.GetWidth()), bitmapHeight_(bitmapSize.GetHeight()),
      blankCursor_(wxCURSOR_BLANK) {
    // The whole window is painted from the bitmap: no background erase before it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The window is created in a second step, after the default-constructed base received its
    // background style, so the native window exists with that style from the start.
    Create(parent, wxID_ANY, position, size, wxHSCROLL | wxVSCROLL, "panel");
    bitmap_.Create(bitmapWidth_, bitmapHeight_);
    SetScrollbars(scrollUnit, scrollUnit, bitmapWidth_ / scrollUnit, bitmapHeight_ / scrollUnit, 0, 0);
    Bind(wxEVT_PAINT, &CanvasOszilloskop::onPaint, this);
    Bind(wxEVT_MOTION, &CanvasOszilloskop::onMotion, this);
    Bind(wxEVT_LEFT_DOWN, &CanvasOszilloskop::onLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CanvasOszilloskop::onLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &CanvasOszilloskop::onRightDown, this);
    Bind(wxEVT_MIDDLE_DOWN, &CanvasOszilloskop::onMiddleDown, this);
    Bind(wxEVT_ENTER_WINDOW, &CanvasOszilloskop::onEnterWindow, this);
    Bind(wxEVT_LEAVE_WINDOW, &CanvasOszilloskop::onLeaveWindow, this);
    for (const auto& type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                             wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
                             wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE}) {
        Bind(type, &CanvasOszilloskop::onScrollWin, this);
    }
    // The move to the home position may queue a notice to the host; since it is queued, the host
    // gets it after this constructor has returned.
    scrollHome();
}

CanvasOszilloskop::~CanvasOszilloskop() { SetCursor(wxNullCursor); }

void CanvasOszilloskop::setMouseSettings(int dragTolerance, int speedCtrl, int speedShift, int speedCtrlShift) {
    // A tolerance of 0 is stored too and has a meaning: onMotion then does not pan at all.
    dragTolerance_ = dragTolerance;
    if (speedCtrl != 0) mouseSpeedCtrl_ = speedCtrl;
    if (speedShift != 0) mouseSpeedShift_ = speedShift;
    if (speedCtrlShift != 0) mouseSpeedCtrlShift_ = speedCtrlShift;
}

// Counted in scroll steps, the unit of Scroll and GetViewStart. In a picture 2400 pixels high the
// middle is row 1200; the home offset comes off that and the rest is divided by 10.
int CanvasOszilloskop::homeStepY() const { return (bitmapHeight_ / 2 - kScopeHomeAboveZero) / scrollUnit; }

void CanvasOszilloskop::scrollHome() { Scroll(0, homeStepY()); }

void CanvasOszilloskop::DoScroll(int x, int y) {
    int oldX = 0;
    int oldY = 0;
    GetViewStart(&oldX, &oldY);
    wxScrolledWindow::DoScroll(x, y);
    int newX = 0;
    int newY = 0;
    GetViewStart(&newX, &newY);
    // Whoever moved the view (the roll view following its newest instant, a reset, a drag),
    // the host learns of it, so the zoom reset is offered whenever the view left home.
    if (newX != oldX || newY != oldY) notifyScrolled();
}

void CanvasOszilloskop::followColumn(int column) {
    int x = 0;
    int y = 0;
    GetViewStart(&x, &y);
    const int wanted = std::clamp(column + 1 - GetClientSize().GetWidth(), 0, bitmapWidth_) / scrollUnit;
    if (wanted != x) Scroll(wanted, y);
}

bool CanvasOszilloskop::isAtHome() const {
    int x = 0;
    int y = 0;
    GetViewStart(&x, &y);
    return x == 0 && y == homeStepY();
}

void CanvasOszilloskop::notifyScrolled() {
    CallAfter([this] { host_->canvasScrolled(); });
}

BitmapArea CanvasOszilloskop::areaInView(const BitmapArea& also) const {
    // The view is joined with the extra area first and clipped last, so a window larger than the
    // bitmap still yields an area inside it.
    wxRect area(CalcUnscrolledPosition(wxPoint(0, 0)), GetClientSize());
    if (!also.empty()) area.Union(wxRect(also.x, also.y, also.width, also.height));
    area.Intersect(wxRect(0, 0, bitmapWidth_, bitmapHeight_));
    return BitmapArea{area.x, area.y, area.width, area.height};
}

wxPoint CanvasOszilloskop::toBitmap(const wxPoint& windowPoint) const { return CalcUnscrolledPosition(windowPoint); }

void CanvasOszilloskop::endPendingDrag() {
    // A drag whose release the window did not see leaves the count above 0. Cleared here on
    // entering, leaving and pressing, it cannot turn the next plain click into the end of a drag,
    // which would set no marker.
    if (dragCount_ != 0) {
        dragCount_ = 0;
        notifyScrolled();
    }
}

void CanvasOszilloskop::applyCursorRule() { SetCursor(host_->canvasMarkers().holdFlag ? wxNullCursor : blankCursor_); }

void CanvasOszilloskop::refreshCrosshairLines(int x, int y) {
    const wxPoint device = CalcScrolledPosition(wxPoint(x, y));
    const wxSize client = GetClientSize();
    RefreshRect(wxRect(device.x - 1, 0, 3, client.GetHeight()), false);
    RefreshRect(wxRect(0, device.y - 1, client.GetWidth(), 3), false);
}

void CanvasOszilloskop::moveCrosshair(int x, int y) {
    if (crosshairShown_) refreshCrosshairLines(crosshairX_, crosshairY_);
    crosshairX_ = x;
    crosshairY_ = y;
    refreshCrosshairLines(x, y);
}

void CanvasOszilloskop::onEnterWindow(wxMouseEvent& event) {
    endPendingDrag();
    applyCursorRule();
    if (!host_->canvasMarkers().holdFlag) {
        // The crosshair lives in picture coordinates, like every later move puts it.
        const wxPoint p = toBitmap(event.GetPosition());
        mouseX_ = p.x;
        mouseY_ = p.y;
        // The crosshair moves before it is flagged as shown, so the strips at its stale place are
        // not repainted.
        moveCrosshair(p.x, p.y);
        crosshairShown_ = true;
    }
}

void CanvasOszilloskop::onLeaveWindow(wxMouseEvent&) {
    endPendingDrag();
    applyPointerSpeed(0);
    SetCursor(wxNullCursor);
    if (!host_->canvasMarkers().holdFlag) {
        crosshairShown_ = false;
        refreshCrosshairLines(crosshairX_, crosshairY_);
    }
}

void CanvasOszilloskop::onLeftDown(wxMouseEvent& event) {
    endPendingDrag();
    GetViewStart(&dragStartScrollX_, &dragStartScrollY_);
    dragStartMouseX_ = event.GetX();
    dragStartMouseY_ = event.GetY();
    event.Skip();  // the window takes the focus as usual
}

void CanvasOszilloskop::onLeftUp(wxMouseEvent&) {
    // A count above 0 means the view was panned, so this release sets no marker. At 0 it was a
    // click, and the marker goes to the crosshair, which during a hold is not where the pointer
    // is.
    if (dragCount_ != 0) {
        dragCount_ = 0;
        notifyScrolled();
        Refresh(false);
        return;
    }
    host_->setLeftMarker(ScopePoint{crosshairX_, crosshairY_});
    Refresh(false);
}

void CanvasOszilloskop::onRightDown(wxMouseEvent&) {
    host_->setRightMarker(ScopePoint{crosshairX_, crosshairY_});
    Refresh(false);
    applyCursorRule();
}

void CanvasOszilloskop::onMiddleDown(wxMouseEvent&) {
    // The pointer position is kept up to date by onMotion even during a hold, so the crosshair can
    // jump to it when the hold ends.
    host_->toggleHold(ScopePoint{mouseX_, mouseY_});
    if (!host_->canvasMarkers().holdFlag) {
        crosshairX_ = mouseX_;
        crosshairY_ = mouseY_;
    }
    Refresh(false);
    applyCursorRule();
}

void CanvasOszilloskop::onMotion(wxMouseEvent& event) {
    const wxPoint p = toBitmap(event.GetPosition());
    mouseX_ = p.x;
    mouseY_ = p.y;
    if (host_->canvasMarkers().holdFlag) return;
    crosshairShown_ = true;
    moveCrosshair(p.x, p.y);
    host_->updateReadouts(ScopePoint{p.x, p.y});

    const bool ctrl = event.ControlDown();
    const bool shift = event.ShiftDown();
    applyPointerSpeed(ctrl && shift ? mouseSpeedCtrlShift_ : shift ? mouseSpeedShift_ : ctrl ? mouseSpeedCtrl_ : 0);

    if (dragTolerance_ == 0 || !event.LeftIsDown()) return;
    // The distance is taken in window pixels, since bitmap coordinates would shift with the
    // scrolling itself.
    const int dx = event.GetX() - dragStartMouseX_;
    const int dy = event.GetY() - dragStartMouseY_;
    // Once the drag has begun the tolerance no longer counts, so the view can be dragged back to
    // where it started.
    if (dragCount_ != 0 || std::abs(dx) >= dragTolerance_ || std::abs(dy) >= dragTolerance_) {
        // Each move is computed from the start of the drag, so rounding does not add up: from step
        // 20, a pull of 57 pixels to the right gives 20 - 5 = 15.
        Scroll(dragStartScrollX_ - dx / scrollUnit, dragStartScrollY_ - dy / scrollUnit);
        ++dragCount_;
    }
}

void CanvasOszilloskop::onScrollWin(wxScrollWinEvent& event) {
    // This event arrives before the view has moved. The notice is queued and so runs later, and
    // Skip leaves the scrolling to the window.
    notifyScrolled();
    event.Skip();
}

void CanvasOszilloskop::onPaint(wxPaintEvent&) {
    const wxRect update = GetUpdateRegion().GetBox();
    const wxPoint updateAt = CalcUnscrolledPosition(update.GetPosition());
    // The host brings the bitmap up to date before the copy below; done later, this paint would
    // show old content.
    host_->renderPending(BitmapArea{updateAt.x, updateAt.y, update.GetWidth(), update.GetHeight()});
    wxPaintDC dc(this);
    DoPrepareDC(dc);
    preparePixelExactDc(dc);
    if (bitmap_.IsOk()) {
        // Copy only the parts the toolkit asks for: a crosshair move repaints two thin strips.
        wxMemoryDC source(bitmap_);
        for (wxRegionIterator it(GetUpdateRegion()); it; ++it) {
            const wxRect rect = it.GetRect();
            const wxPoint at = CalcUnscrolledPosition(rect.GetPosition());
            dc.Blit(at.x, at.y, rect.GetWidth(), rect.GetHeight(), &source, at.x, at.y);
        }
    }
    const ScopeView& view = host_->canvasView();
    const bool inverted = view.inverted;
    const wxColour zero = toWxColour(schemeColour(inverted, view.zeroLine));

    // The lines span only the part repainted, plus a pixel: stroked the picture's whole
    // length they cost more than the rest of a crosshair move. A dashed line starts on a
    // multiple of 420 pixels, which hold a whole number of every pen's dash pattern (the
    // toolkit's dots, short dashes and dot-dashes repeat every 4, 15 and 21 pixels), so
    // its dashes stand where the picture-long line has them.
    constexpr int kDashPeriods = 420;
    // All limits are in bitmap pixels, like the shifted device context. With the repaint starting
    // at column 1001, left is 1000 and a dashed line begins at 1000 / 420 * 420 = 840.
    const int top = std::max(updateAt.y - 1, 0);
    const int bottom = std::min(updateAt.y + update.GetHeight() + 1, bitmapHeight_);
    const int left = std::max(updateAt.x - 1, 0);
    const int right = std::min(updateAt.x + update.GetWidth() + 1, bitmapWidth_);
    auto across = [&](int y, bool dashed) {
        if (y >= top && y < bottom) dc.DrawLine(dashed ? left / kDashPeriods * kDashPeriods : left, y, right, y);
    };
    auto down = [&](int x, bool dashed) {
        if (x >= left && x < right) dc.DrawLine(x, dashed ? top / kDashPeriods * kDashPeriods : top, x, bottom);
    };

    if (crosshairShown_ && crosshairX_ >= 0 && crosshairX_ < bitmapWidth_ && crosshairY_ >= 0 &&
        crosshairY_ < bitmapHeight_) {
        dc.SetPen(wxPen(zero, 1));
        down(crosshairX_, false);
        across(crosshairY_, false);
    }

    if (view.trig) {
        const TriggerGeometry trigger = host_->canvasTrigger();
        if (trigger.valid()) {
            Colour colour = trigger.channel >= 0 && trigger.channel < kTraceChannels
                                ? view.channels[static_cast<size_t>(trigger.channel)].colour
                                : view.trigger;
            if (inverted) colour = shiftColour(colour, traceColourShift(view));
            dc.SetPen(wxPen(toWxColour(colour), 1, wxPENSTYLE_DOT_DASH));
            if (trigger.hasY) across(trigger.y, true);
            if (trigger.hasX) down(trigger.x, true);
        }
    }

    const ScopeMarkers& markers = host_->canvasMarkers();
    const struct {
        unsigned position;
        wxPenStyle style;
    } lines[2] = {{markers.leftMarkerX, wxPENSTYLE_DOT}, {markers.rightMarkerX, wxPENSTYLE_SHORT_DASH}};
    for (const auto& line : lines) {
        // Position 0 stands for a marker that is not set.
        if (line.position == 0) continue;
        const int x = markerColumn(line.position, view.horizontalFactor());
        // A marker under the crosshair is drawn in the other scheme so it stays visible.
        const bool flip = x == crosshairX_;
        // The comparison swaps the scheme when the marker shares the crosshair's column, whichever
        // scheme is in force.
        dc.SetPen(wxPen(toWxColour(schemeColour(inverted != flip, view.zeroLine)), 1, line.style));
        down(x, true);
    }
}
