/*
 * Shows one picture in a window of its own and passes a left-button release on to the subclass's
 * onClick. Changes of picture or scale store the new state and ask for a repaint; onPaint then
 * fetches the scaled picture and draws it. The picture is held as a plain pointer and never
 * deleted here, so it must outlive its showing. The hand cursor and the click depend on the same
 * test, clicks enabled and isClickable, so the cursor matches what a click would do.
 */
#include "widgets/wx/ClickableBitmap.h"

#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "settings/PropertyTokenizer.h"
#include "widgets/wx/BitmapHelper.h"
#include "widgets/wx/Looks.h"

#include <wx/dcbuffer.h>

namespace {

// The picture under the pointer, so that enabling clicks can fix its cursor at once.
ClickableBitmapWidget* underPointer = nullptr;

bool defaultSize(const wxSize& size) { return size == wxDefaultSize || size == wxSize(1, 1); }

// With a 32x16 picture, (-1,-1) gives 32x16 and (40,-1) gives 40x16. A missing picture counts as
// 1x1, so the window still gets a valid size.
wxSize naturalSize(const wxBitmap* bitmap, const wxSize& size, bool fixed) {
    const wxSize own = bitmap != nullptr && bitmap->IsOk() ? bitmap->GetSize() : wxSize(1, 1);
    if (defaultSize(size) && !fixed) return own;
    return wxSize(size.x > 0 ? size.x : own.x, size.y > 0 ? size.y : own.y);
}

}  // namespace

ClickableBitmapWidget::ClickableBitmapWidget(wxWindow* parent, const std::string& toolTip, const wxBitmap* bitmap,
                                             const wxPoint& position, const wxSize& size, bool fixed)
    : natural_(naturalSize(bitmap, size, fixed)), fixed_(fixed || !defaultSize(size)), bitmap_(bitmap) {
    Create(parent, wxID_ANY, position, natural_, wxBORDER_NONE, "staticBitmap");
    // wxAutoBufferedPaintDC needs this style; in return onPaint must fill the whole background
    // itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!toolTip.empty()) setToolTipText(this, toolTip);
    Bind(wxEVT_PAINT, &ClickableBitmapWidget::onPaint, this);
    Bind(wxEVT_LEFT_UP, &ClickableBitmapWidget::onLeftUp, this);
    Bind(wxEVT_ENTER_WINDOW, &ClickableBitmapWidget::onEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &ClickableBitmapWidget::onLeave, this);
}

// Without this, a later picture allocated at the same address would pass for the one under the
// pointer.
ClickableBitmapWidget::~ClickableBitmapWidget() {
    if (underPointer == this) underPointer = nullptr;
}

void ClickableBitmapWidget::repaint() {
    ++repaints_;
    Refresh(true);
}

// Pictures are compared by address, so new pixels in the same bitmap object cause no repaint.
void ClickableBitmapWidget::setBitmap(const wxBitmap* bitmap) {
    if (bitmap == bitmap_) return;
    bitmap_ = bitmap;
    // A picture laid out at its own size: the window takes the size of the new one.
    if (!fixed_ && bitmap_ != nullptr && bitmap_->IsOk() && bitmap_->GetSize() != natural_) {
        // natural_ keeps the unscaled size while the window takes the scaled one; storing the
        // scaled size here would apply the factors twice.
        natural_ = bitmap_->GetSize();
        SetSize(scaledBitmapFor(*bitmap_, natural_, factors_, fixed_).GetSize());
    }
    repaint();
}

void ClickableBitmapWidget::setScale(const float factors[2]) {
    factors_[0] = factors[0];
    factors_[1] = factors[1];
    if (bitmap_ != nullptr) repaint();
}

bool ClickableBitmapWidget::enableClicks(bool on) {
    if (on == clicksEnabled_) return false;
    clicksEnabled_ = on;
    // A picture elsewhere needs no cursor change now: onEnter makes the same choice when the
    // pointer arrives.
    if (underPointer == this) SetCursor(on && isClickable() ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    return true;
}

void ClickableBitmapWidget::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // Transparent pixels show the parent's background.
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    // Clearing comes before the early return, so a window without a picture shows plain background
    // instead of old pixels.
    dc.Clear();
    if (bitmap_ == nullptr || !bitmap_->IsOk()) return;
    const wxBitmap& shown = scaledBitmapFor(*bitmap_, natural_, factors_, fixed_);
    if (shown.IsOk()) dc.DrawBitmap(shown, 0, 0, true);
}

void ClickableBitmapWidget::onLeftUp(wxMouseEvent&) {
    if (clicksEnabled_ && isClickable()) onClick();
}

void ClickableBitmapWidget::onEnter(wxMouseEvent&) {
    pointerInside_ = true;
    underPointer = this;
    SetCursor(clicksEnabled_ && isClickable() ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
}

void ClickableBitmapWidget::onLeave(wxMouseEvent&) {
    pointerInside_ = false;
    // The test keeps a late leave event from wiping out a picture the pointer has entered since.
    if (underPointer == this) underPointer = nullptr;
    SetCursor(wxNullCursor);
}

void ClickableBitmapWidget::prepareStatePictures(const wxBitmap& off, const wxBitmap& on,
                                                 const MorvexSettingsGUIElement* look,
                                                 const MorvexSettingsGUIElement* element) {
    wxColour mode;
    wxColour disabled(64, 64, 64), normalOff(128, 128, 128), hover(255, 255, 255), normalOn(200, 200, 200);
    if (InheritsBackgroundColour() || UseBackgroundColour()) normalOff = GetBackgroundColour();
    // Only colours that are set replace the current ones, so successive calls layer: a later
    // source wins where it says something.
    const auto take = [&](const MorvexSettingsGUIElement& from) {
        if (!from.where.empty()) {
            Colour colour;
            if (readColourText(from.where, colour)) mode = toWxColour(colour);
        }
        if (from.colourBack.isSet()) disabled = toWxColour(from.colourBack);
        if (from.colourText.isSet()) normalOff = toWxColour(from.colourText);
        if (from.descColour.isSet()) hover = toWxColour(from.descColour);
        if (from.unitsColour.isSet()) normalOn = toWxColour(from.unitsColour);
    };
    const MorvexSettingsGUIElement& buttonColour = getMorvexSettings().looks[kLookButtonColour];
    // A separate element is used alone over the defaults; otherwise the button colours come first
    // and the look overrides them.
    if (element != nullptr && element != &buttonColour) {
        take(*element);
    } else {
        take(buttonColour);
        if (look != nullptr) take(*look);
    }
    statePictures_[kDisabledOff] = greyscaleBitmap(off, disabled, mode);
    statePictures_[kHoverOff] = recolourBitmap(off, hover, mode);
    statePictures_[kNormalOff] = recolourBitmap(off, normalOff, mode);
    statePictures_[kDisabledOn] = greyscaleBitmap(on, disabled, mode);
    statePictures_[kHoverOn] = recolourBitmap(on, hover, mode);
    statePictures_[kNormalOn] = recolourBitmap(on, normalOn, mode);
}
