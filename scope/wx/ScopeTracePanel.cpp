/*
 * Ties the oscilloscope canvas, its readouts, status line and zoom buttons to one shared state and
 * decides when the picture is drawn. redraw() only marks the picture stale and asks the canvas to
 * repaint; renderPending() later draws the grid and traces into the canvas's bitmap for the part
 * in view. The zoom is kept in zoom_ and copied into view_ by syncZoomIntoView() before a redraw,
 * a readout or a marker uses it. The captured block is read under the page's lock, in
 * renderPending() and updateReadouts().
 */
#include "scope/wx/ScopeTracePanel.h"

#include "scope/wx/CanvasOszilloskop.h"
#include "scope/wx/ReadoutText.h"
#include "widgets/wx/WxText.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>

namespace {

// Takes the place of a null block_, so the renderer and the readouts are given an object to read
// even before setData().
const SampleBlock kNoData;

// The value text until the page sets its own: channel, unit and suffix are ignored, so a raw 1234
// reads "1234".
std::string plainValueText(int, int32_t raw, bool, bool) { return std::to_string(raw); }

}  // namespace

ScopeTracePanel::ScopeTracePanel(wxWindow* parent, const wxSize& canvasSize, const wxSize& bitmapSize,
                                 wxWindow* piecesParent)
    : wxPanel(parent, wxID_ANY) {
    // Decides the parent of the pieces, the labels of the mode boxes and whether sizers are built
    // at the end.
    const bool ownLayout = piecesParent == nullptr;
    wxWindow* const pieces = ownLayout ? static_cast<wxWindow*>(this) : piecesParent;
    labelFont_ = GetFont();
    labelFont_.SetPixelSize(wxSize(0, 12));
    // The zoom reads the sample step through this pointer, so a later change of view_.xstep
    // reaches it at the next scale update without a call. Both are members of this panel and live
    // equally long.
    zoom_.scale.step = &view_.xstep;
    readoutInputs_.view = &view_;
    readoutInputs_.valueText = plainValueText;

    canvas_ = new CanvasOszilloskop(pieces, this, wxDefaultPosition, canvasSize, bitmapSize);

    const wxSize readoutSize(110, 18);
    auto makeReadout = [&](const char* text) {
        auto* readout = new ReadoutText(pieces, text, wxDefaultPosition, readoutSize);
        wxFont font = readout->GetFont();
        font.SetPixelSize(wxSize(0, 12));
        readout->SetFont(font);
        return readout;
    };
    time_ = makeReadout(kEmptyReadout);
    deltaTime_ = makeReadout(kEmptyReadout);
    for (int c = 0; c < kTraceChannels; ++c) {
        values_[static_cast<size_t>(c)] = makeReadout(kEmptyReadout);
        deltas_[static_cast<size_t>(c)] = makeReadout(kEmptyReadout);
    }

    zoomInButton_ = new wxButton(pieces, wxID_ANY, "2x");
    zoomOutButton_ = new wxButton(pieces, wxID_ANY, "1x");
    zoomResetButton_ = new wxButton(pieces, wxID_ANY, "R");
    const char* modeLabels[3] = {"X", "Y", "XY"};
    const ZoomMode modes[3] = {ZoomMode::X, ZoomMode::Y, ZoomMode::XY};
    for (size_t i = 0; i < 3; ++i) {
        // Placed by a page, the boxes are bare; their tool tips tell them apart.
        modeBoxes_[i] = new wxCheckBox(pieces, wxID_ANY, ownLayout ? modeLabels[i] : "");
        // A copy for the lambda, since the loop's value is gone when the box is clicked. The
        // handler sets all three boxes again, so they act like radio buttons: a click on the
        // ticked box ticks it anew.
        const ZoomMode mode = modes[i];
        modeBoxes_[i]->Bind(wxEVT_CHECKBOX, [this, mode](wxCommandEvent&) { setZoomMode(mode); });
    }
    zoomInButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { zoomIn(); });
    zoomOutButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { zoomOut(); });
    zoomResetButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { zoomReset(); });

    status_ = makeReadout(" idle");

    if (ownLayout) {
        auto* readouts = new wxFlexGridSizer(2, 2, 2);
        readouts->Add(time_);
        readouts->Add(deltaTime_);
        for (int c = 0; c < kTraceChannels; ++c) {
            readouts->Add(values_[static_cast<size_t>(c)]);
            readouts->Add(deltas_[static_cast<size_t>(c)]);
        }
        auto* zoomRow = new wxBoxSizer(wxHORIZONTAL);
        for (wxButton* button : {zoomInButton_, zoomOutButton_, zoomResetButton_}) zoomRow->Add(button);
        auto* modeRow = new wxBoxSizer(wxHORIZONTAL);
        for (wxCheckBox* box : modeBoxes_) modeRow->Add(box);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(readouts);
        column->AddSpacer(6);
        column->Add(zoomRow);
        column->Add(modeRow);
        column->AddSpacer(6);
        column->Add(status_, 0, wxEXPAND);
        auto* top = new wxBoxSizer(wxHORIZONTAL);
        top->Add(canvas_, 0, wxALL, 2);
        top->Add(column, 0, wxALL, 4);
        SetSizerAndFit(top);
    } else {
        // The pieces belong to another window, so the panel itself takes no room and stays out of
        // sight.
        SetSize(0, 0);
        Hide();
    }

    // Comes last because it ticks the boxes, updates the buttons and redraws, which needs the
    // canvas and all the controls to exist.
    setZoomMode(zoom_.mode);
}

ScopeTracePanel::~ScopeTracePanel() {
    if (redrawTimer_) redrawTimer_->Stop();
}

// Only the pointers are kept: block, lock and gap flags must outlive their use here or be replaced
// by another call. Nothing is repainted; the caller follows with redraw().
void ScopeTracePanel::setData(const SampleBlock* block, std::mutex* dataLock, const std::vector<uint8_t>* gaps) {
    block_ = block;
    dataLock_ = dataLock;
    gaps_ = gaps;
}

void ScopeTracePanel::setTimeScale(bool selected, double microsPerDivision) {
    readoutInputs_.timeScaleSelected = selected;
    readoutInputs_.microsPerDivision = microsPerDivision;
}

void ScopeTracePanel::setReadoutOptions(bool withUnits, bool absDelta) {
    readoutInputs_.withUnits = withUnits;
    readoutInputs_.absDelta = absDelta;
}

void ScopeTracePanel::setValueText(
    std::function<std::string(int channel, int32_t raw, bool withUnits, bool withSuffix)> valueText) {
    // An empty function falls back to the plain number, since calling an empty std::function
    // throws.
    readoutInputs_.valueText = valueText ? std::move(valueText) : plainValueText;
}

void ScopeTracePanel::syncZoomIntoView() {
    zoom_.scale.update();
    // A per-pixel zoom entry follows the sample step, so a new capture can change the factor
    // here, outside a redraw. The picture drawn at the old factor is then stale as a whole:
    // otherwise the next scroll draws its new part at the new factor beside the old one (two
    // grids of different spacing side by side).
    if (view_.zoomX != zoom_.scale.factor || view_.zoomY != zoom_.zoomY) {
        pictureStale_ = true;
        if (canvas_ != nullptr) canvas_->Refresh(false);
    }
    // Copied only after the comparison above, which would otherwise find no difference.
    view_.zoomX = zoom_.scale.factor;
    view_.zoomY = zoom_.zoomY;
}

// The pattern flag is stored anew by each call, so any plain redraw(), such as the one after a
// zoom, takes the test pattern away again.
void ScopeTracePanel::redraw(bool testPattern) {
    syncZoomIntoView();
    pictureStale_ = true;
    testPattern_ = testPattern;
    placeTriggerIndicators();
    canvas_->Refresh(false);
}

void ScopeTracePanel::renderPending(const BitmapArea& needed) {
    // A picture that is current and already covers the needed part costs nothing; a scroll beyond
    // drawnArea_ or a stale picture goes on to draw.
    if (!pictureStale_ && drawnArea_.contains(needed)) return;
    pictureStale_ = false;
    wxBitmap& bitmap = canvas_->bitmap();
    const BitmapArea whole{0, 0, bitmap.GetWidth(), bitmap.GetHeight()};
    // With Over on each picture is drawn over the last: only the whole bitmap keeps them all.
    drawnArea_ = view_.over ? whole : canvas_->areaInView(needed);
    renderer_.renderGrid(bitmap, view_, testPattern_, &drawnArea_);
    // The grid above needs no samples, so the capture thread is held up only while the traces are
    // drawn. Without a lock to take, the unique_lock stays empty and releases nothing.
    std::unique_lock<std::mutex> lock;
    if (dataLock_ != nullptr) lock = std::unique_lock<std::mutex>(*dataLock_);
    renderer_.renderTraces(bitmap, block_ != nullptr ? *block_ : kNoData, view_, canvas_->GetClientSize().GetHeight(),
                           labelFont_, gaps_, &drawnArea_);
}

// In bitmap coordinates, as if the canvas were not scrolled; placeTriggerIndicators() converts
// them.
TriggerGeometry ScopeTracePanel::canvasTrigger() const {
    const wxBitmap& bitmap = canvas_->bitmap();
    return triggerGeometry(trigger_, view_, ScopeCanvasSize{bitmap.GetWidth(), bitmap.GetHeight()});
}

// The zoom has already changed when this runs, as the step is taken while the argument is
// evaluated. The page hears of dropped references only when the vertical factor changed.
void ScopeTracePanel::afterZoom(bool verticalChanged) {
    if (verticalChanged && referencesDropped_) referencesDropped_();
    updateZoomButtons();
    redraw();
}

void ScopeTracePanel::zoomIn() { afterZoom(zoom_.zoomIn()); }
void ScopeTracePanel::zoomOut() { afterZoom(zoom_.zoomOut()); }

void ScopeTracePanel::zoomReset() {
    // Scrolls first, because updateZoomButtons() asks whether the canvas is at home to set the
    // reset button.
    canvas_->scrollHome();
    afterZoom(zoom_.reset());
}

void ScopeTracePanel::setZoomMode(ZoomMode mode) {
    zoom_.mode = mode;
    // SetValue sends no checkbox event, so this does not call itself through the handlers bound in
    // the constructor.
    modeBoxes_[0]->SetValue(mode == ZoomMode::X);
    modeBoxes_[1]->SetValue(mode == ZoomMode::Y);
    modeBoxes_[2]->SetValue(mode == ZoomMode::XY);
    updateZoomButtons();
    redraw();
}

void ScopeTracePanel::updateZoomButtons() {
    const ZoomButtonsState state = zoom_.buttons(canvas_->isAtHome());
    zoomInButton_->Enable(state.zoomInEnabled);
    zoomOutButton_->Enable(state.zoomOutEnabled);
    zoomResetButton_->Enable(state.resetEnabled);
    // An empty label means keep the one shown, and an equal one is not set again, which spares the
    // button a needless repaint.
    if (!state.zoomInLabel.empty() && toWxString(state.zoomInLabel) != zoomInButton_->GetLabel()) {
        zoomInButton_->SetLabel(toWxString(state.zoomInLabel));
    }
    if (!state.zoomOutLabel.empty() && toWxString(state.zoomOutLabel) != zoomOutButton_->GetLabel()) {
        zoomOutButton_->SetLabel(toWxString(state.zoomOutLabel));
    }
}

void ScopeTracePanel::showStatus(int colour, const std::string& text) { status_->applyStatus(colour, text); }

void ScopeTracePanel::writeReadouts(const ReadoutTexts& texts) {
    // A text that is not set leaves its readout as it stands; clearReadouts() therefore sets every
    // one.
    if (texts.time) time_->setText(*texts.time);
    if (texts.deltaTime) deltaTime_->setText(*texts.deltaTime);
    for (size_t c = 0; c < kTraceChannels; ++c) {
        if (texts.values[c]) values_[c]->setText(*texts.values[c]);
        if (texts.deltas[c]) deltas_[c]->setText(*texts.deltas[c]);
    }
}

void ScopeTracePanel::updateReadouts(ScopePoint crosshair) {
    syncZoomIntoView();
    ReadoutTexts texts;
    {
        // The texts are computed under the lock but written to the windows after it is released,
        // so the capture thread does not wait for the user interface.
        std::unique_lock<std::mutex> lock;
        if (dataLock_ != nullptr) lock = std::unique_lock<std::mutex>(*dataLock_);
        // Taken afresh at each call, since setData() changes only block_.
        readoutInputs_.block = block_ != nullptr ? block_ : &kNoData;
        texts = computeReadouts(crosshair, readoutInputs_, markers_, crosshair_);
    }
    writeReadouts(texts);
}

void ScopeTracePanel::clearReadouts() {
    ReadoutTexts texts;
    texts.time = texts.deltaTime = kEmptyReadout;
    for (size_t c = 0; c < kTraceChannels; ++c) texts.values[c] = texts.deltas[c] = kEmptyReadout;
    writeReadouts(texts);
}

void ScopeTracePanel::setLeftMarker(ScopePoint crosshair) {
    // The marker is placed with the view's horizontal factor, which must be the current zoom's.
    syncZoomIntoView();
    if (!markers_.setLeft(crosshair, view_.horizontalFactor(), crosshair_)) return;
    updateReadouts(crosshair);
    // Only a left marker that was really set gets here; the right marker drops no references.
    if (referencesDropped_) referencesDropped_();
}

void ScopeTracePanel::setRightMarker(ScopePoint crosshair) {
    syncZoomIntoView();
    if (!markers_.setRight(crosshair, view_.horizontalFactor())) return;
    updateReadouts(crosshair);
}

void ScopeTracePanel::toggleHold(ScopePoint mouse) {
    markers_.toggleHold();
    updateReadouts(mouse);
}

void ScopeTracePanel::canvasScrolled() {
    // Period 0 lies outside the timer's range, so the indicators move at once with the picture.
    // The buttons follow because the reset button depends on the scroll position.
    requestReposition(0);
    updateZoomButtons();
}

void ScopeTracePanel::setTriggerIndicators(wxWindow* level, wxWindow* top, wxWindow* bottom) {
    indicators_ = {level, top, bottom};
    placeTriggerIndicators();
}

void ScopeTracePanel::placeTriggerIndicators() {
    const TriggerGeometry geometry = canvasTrigger();
    // Stored before the test for missing indicators, as the readouts use the trigger position even
    // on a page without the pictures.
    readoutInputs_.triggerX = geometry.x;
    if (indicators_[0] == nullptr || indicators_[1] == nullptr || indicators_[2] == nullptr) return;
    // From bitmap to window coordinates: with the canvas scrolled 300 pixels to the right, a
    // trigger at x 500 lies at 200.
    const wxPoint device = canvas_->CalcScrolledPosition(wxPoint(geometry.x, geometry.y));
    const wxPoint at = canvas_->GetPosition();
    const wxSize size = canvas_->GetSize();
    const wxSize levelSize = indicators_[0]->GetSize();
    // The top picture's size also serves for the bottom one, so the two should be equally large.
    const wxSize positionSize = indicators_[1]->GetSize();
    const TriggerIndicators placed =
        triggerIndicators(geometry, ScopePoint{device.x, device.y}, IndicatorRect{at.x, at.y, size.GetWidth(), size.GetHeight()},
                          levelSize.GetWidth(), levelSize.GetHeight(), positionSize.GetWidth(), positionSize.GetHeight());
    // Moved before it is shown, so a hidden indicator does not flash at its old place.
    if (placed.showLevel) indicators_[0]->Move(placed.level.x, placed.level.y);
    if (placed.showPosition) {
        indicators_[1]->Move(placed.top.x, placed.top.y);
        indicators_[2]->Move(placed.bottom.x, placed.bottom.y);
    }
    indicators_[0]->Show(placed.showLevel);
    indicators_[1]->Show(placed.showPosition);
    indicators_[2]->Show(placed.showPosition);
}

void ScopeTracePanel::requestReposition(int periodMs) {
    if (periodMs >= 1 && periodMs <= 5000) {
        // Timer and handler are made once, at the first delayed request; binding at every request
        // would pile up handlers.
        if (!redrawTimer_) {
            redrawTimer_ = std::make_unique<wxTimer>(this);
            Bind(wxEVT_TIMER, [this](wxTimerEvent& event) {
                if (redrawTimer_ && &event.GetTimer() == redrawTimer_.get()) {
                    redrawTimer_->Stop();
                    placeTriggerIndicators();
                } else {
                    // Events of other timers that reach this panel are passed on to their own
                    // handlers.
                    event.Skip();
                }
            });
        }
        // StartOnce on a running timer restarts it. If no timer can be started, the indicators are
        // placed at once instead of not at all.
        if (redrawTimer_->StartOnce(periodMs)) return;
    }
    placeTriggerIndicators();
}

bool ScopeTracePanel::repositionPending() const { return redrawTimer_ && redrawTimer_->IsRunning(); }
