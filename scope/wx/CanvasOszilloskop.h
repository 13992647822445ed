#pragma once
// The oscilloscope's drawing area: a scrolled window over the 8000 x 2400 picture that the
// trace renderer paints. It shows the part of the picture in view (only what the toolkit
// asks to repaint), overlays the crosshair that follows the mouse, the trigger lines and
// the two markers, pans the view when the user drags with the left button, and hands
// clicks to its host's marker operations.

#include "scope/CanvasHost.h"

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/scrolwin.h>

class CanvasOszilloskop : public wxScrolledWindow {
public:
    static constexpr int scrollUnit = 10;  // pixels per scroll step, both directions

    // `bitmapSize` is the drawing's size: the full picture unless a test asks for less.
    CanvasOszilloskop(wxWindow* parent, CanvasHost* host, const wxPoint& position = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, const wxSize& bitmapSize = wxSize(kScopeBitmapWidth, kScopeBitmapHeight));
    ~CanvasOszilloskop() override;

    wxBitmap& bitmap() { return bitmap_; }
    // The part of the bitmap in view, together with `also`, within the bitmap.
    BitmapArea areaInView(const BitmapArea& also) const;
    // Scrolls so that the zero level is in the middle of a window about 400 pixels high.
    void scrollHome();
    // Scrolls sideways so that a bitmap column stands at the visible part's right edge (at the
    // left edge of the bitmap when the column fits the first view); the height is kept.
    void followColumn(int column);
    bool isAtHome() const;
    // Tells the host, through the event queue, that the view moved (every scroll does).
    void notifyScrolled();
    // Speed chosen by the modifier keys on every move, 0 on leaving. Nothing in the
    // system changes the pointer's speed, so the canvas only remembers it.
    void applyPointerSpeed(int speed) { pointerSpeed_ = speed; }
    int pointerSpeed() const { return pointerSpeed_; }

    // The settings the main window copies in: speeds only when not 0, the tolerance always.
    void setMouseSettings(int dragTolerance, int speedCtrl, int speedShift, int speedCtrlShift);

    bool crosshairShown() const { return crosshairShown_; }
    ScopePoint crosshair() const { return {crosshairX_, crosshairY_}; }
    int dragCount() const { return dragCount_; }

protected:
    // Every change of the view, by code or by the user, notifies the host.
    void DoScroll(int x, int y) override;

private:
    int homeStepY() const;
    void onPaint(wxPaintEvent& event);
    void onMotion(wxMouseEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onRightDown(wxMouseEvent& event);
    void onMiddleDown(wxMouseEvent& event);
    void onEnterWindow(wxMouseEvent& event);
    void onLeaveWindow(wxMouseEvent& event);
    void onScrollWin(wxScrollWinEvent& event);

    void endPendingDrag();
    void applyCursorRule();
    wxPoint toBitmap(const wxPoint& windowPoint) const;
    // Repaints the lines of the crosshair at its old and its new place only.
    void moveCrosshair(int x, int y);
    void refreshCrosshairLines(int x, int y);

    CanvasHost* host_;
    wxBitmap bitmap_;
    int bitmapWidth_;
    int bitmapHeight_;
    bool crosshairShown_ = false;
    int crosshairX_ = 0;
    int crosshairY_ = 0;
    int mouseX_ = 0;
    int mouseY_ = 0;
    int dragStartScrollX_ = 0;
    int dragStartScrollY_ = 0;
    int dragStartMouseX_ = 0;
    int dragStartMouseY_ = 0;
    int dragCount_ = 0;
    int dragTolerance_ = 0;
    int mouseSpeedCtrl_ = 0;
    int mouseSpeedShift_ = 0;
    int mouseSpeedCtrlShift_ = 0;
    int pointerSpeed_ = 0;
    wxCursor blankCursor_;
};
