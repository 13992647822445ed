#pragma once
// The oscilloscope's picture with what belongs to it: the canvas, the time and value
// readouts with their deltas, the capture status line and the zoom buttons, over the state
// they share (the view, the markers, the zoom and the trigger settings). The oscilloscope
// page embeds one, fills its view from the page's controls and hands it the captured
// block with the lock that guards it. A page that places the pieces itself has them made
// as its own children: the panel then stays an invisible owner of their shared state.

#include "scope/CanvasHost.h"
#include "scope/SampleBlock.h"
#include "scope/ScopeReadouts.h"
#include "scope/ZoomScale.h"
#include "scope/wx/TraceRenderer.h"

#include <wx/panel.h>
#include <wx/timer.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>

class CanvasOszilloskop;
class ReadoutText;
class wxButton;
class wxCheckBox;

class ScopeTracePanel : public wxPanel, public CanvasHost {
public:
    // Without `piecesParent` the panel lays its pieces out itself; with it the pieces are
    // children of that window at default places, for it to move, and the panel is hidden.
    ScopeTracePanel(wxWindow* parent, const wxSize& canvasSize = wxSize(800, 400),
                    const wxSize& bitmapSize = wxSize(kScopeBitmapWidth, kScopeBitmapHeight),
                    wxWindow* piecesParent = nullptr);
    ~ScopeTracePanel() override;

    // What the page fills in; call redraw() after a change that alters the picture.
    ScopeView& view() { return view_; }
    ZoomControl& zoom() { return zoom_; }
    ScopeMarkers& markers() { return markers_; }
    TriggerSettings& trigger() { return trigger_; }
    // The block in use and the lock the capture thread fills it under (may be null for
    // data that no thread shares). `gaps`: the roll view's gap flags, read under the same lock.
    void setData(const SampleBlock* block, std::mutex* dataLock, const std::vector<uint8_t>* gaps = nullptr);
    void setTimeScale(bool selected, double microsPerDivision);
    void setReadoutOptions(bool withUnits, bool absDelta);
    // The channels' value texts (units, definitions) come from the page.
    void setValueText(std::function<std::string(int channel, int32_t raw, bool withUnits, bool withSuffix)> valueText);
    // Called when the markers or the vertical zoom dropped the channels' rescale references.
    void setReferencesDropped(std::function<void()> callback) { referencesDropped_ = std::move(callback); }

    // Marks the picture out of date and asks for a repaint of what is in view; the grid and
    // traces are drawn into the canvas's bitmap when it paints, only the part in view
    // (several redraws before a paint draw once, a canvas never shown never draws its
    // 8000 x 2400 picture, and a scroll draws the part that comes into view).
    void redraw(bool testPattern = false);
    void renderPending(const BitmapArea& needed) override;
    void zoomIn();
    void zoomOut();
    void zoomReset();
    void setZoomMode(ZoomMode mode);
    void updateZoomButtons();
    // The status event: a colour word (0x1000000 keeps the colour) and a text.
    void showStatus(int colour, const std::string& text);

    // The three trigger indicator pictures (the page's; siblings of this panel's canvas,
    // so children of this panel). Any of them may be null: then none is placed.
    void setTriggerIndicators(wxWindow* level, wxWindow* top, wxWindow* bottom);
    // Moves the indicators to the trigger lines as the view shows them now.
    void placeTriggerIndicators();
    // Places the indicators after `periodMs` (1..5000; a new request restarts the wait),
    // or at once for any other period.
    void requestReposition(int periodMs);
    bool repositionPending() const;

    CanvasOszilloskop* canvas() const { return canvas_; }
    ReadoutText* timeReadout() const { return time_; }
    ReadoutText* deltaTimeReadout() const { return deltaTime_; }
    ReadoutText* valueReadout(int channel) const { return values_[static_cast<size_t>(channel)]; }
    ReadoutText* deltaReadout(int channel) const { return deltas_[static_cast<size_t>(channel)]; }
    ReadoutText* statusLine() const { return status_; }
    wxButton* zoomInButton() const { return zoomInButton_; }
    wxButton* zoomOutButton() const { return zoomOutButton_; }
    wxButton* zoomResetButton() const { return zoomResetButton_; }
    // X, Y, XY.
    wxCheckBox* zoomModeBox(int index) const { return modeBoxes_[static_cast<size_t>(index)]; }

    // CanvasHost
    const ScopeView& canvasView() const override { return view_; }
    const ScopeMarkers& canvasMarkers() const override { return markers_; }
    TriggerGeometry canvasTrigger() const override;
    void setLeftMarker(ScopePoint crosshair) override;
    void setRightMarker(ScopePoint crosshair) override;
    void toggleHold(ScopePoint mouse) override;
    void updateReadouts(ScopePoint crosshair) override;
    // Every readout back to " -" (the values it showed are gone).
    void clearReadouts();
    void canvasScrolled() override;

private:
    void syncZoomIntoView();
    void afterZoom(bool verticalChanged);
    void writeReadouts(const ReadoutTexts& texts);

    ScopeView view_;
    ZoomControl zoom_;
    ScopeMarkers markers_;
    TriggerSettings trigger_;
    CrosshairReadout crosshair_;
    ReadoutInputs readoutInputs_;
    const SampleBlock* block_ = nullptr;
    std::mutex* dataLock_ = nullptr;
    const std::vector<uint8_t>* gaps_ = nullptr;
    std::function<void()> referencesDropped_;
    TraceRenderer renderer_;
    wxFont labelFont_;

    CanvasOszilloskop* canvas_ = nullptr;
    ReadoutText* time_ = nullptr;
    ReadoutText* deltaTime_ = nullptr;
    std::array<ReadoutText*, kTraceChannels> values_{};
    std::array<ReadoutText*, kTraceChannels> deltas_{};
    ReadoutText* status_ = nullptr;
    wxButton* zoomInButton_ = nullptr;
    wxButton* zoomOutButton_ = nullptr;
    wxButton* zoomResetButton_ = nullptr;
    std::array<wxCheckBox*, 3> modeBoxes_{};  // X, Y, XY
    std::array<wxWindow*, 3> indicators_{};   // level, top, bottom
    std::unique_ptr<wxTimer> redrawTimer_;
    bool pictureStale_ = true;
    BitmapArea drawnArea_;  // the part of the bitmap that shows the current picture
    bool testPattern_ = false;
};
