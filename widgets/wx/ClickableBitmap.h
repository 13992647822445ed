#pragma once
// A picture that can be clicked: LEDs, info images and picture buttons. It is a window of
// its own (GTK's image controls have no window and get no mouse events) that paints its
// current picture, at the window scaling, over the parent's background, so transparent
// pixels stay transparent. A subclass says whether it is clickable and what a click does;
// it can prepare the six state pictures (disabled, hover, normal; each off and on).

#include "widgets/WidgetMixins.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/window.h>

#include <array>
#include <cstdint>
#include <string>

class MorvexSettingsGUIElement;

class ClickableBitmapWidget : public wxWindow, public SetScaleItem {
public:
    // `size` (-1,-1) or (1,1) without `fixed`: the picture's own size; else each given
    // dimension above 0 (the picture is fitted to it).
    ClickableBitmapWidget(wxWindow* parent, const std::string& toolTip, const wxBitmap* bitmap, const wxPoint& position,
                          const wxSize& size, bool fixed = false);
    ~ClickableBitmapWidget() override;

    virtual bool isClickable() const { return false; }
    virtual void onClick() {}

    // Shows another picture (the image cache keeps it); repaints only when it changed.
    void setBitmap(const wxBitmap* bitmap);
    const wxBitmap* currentBitmap() const { return bitmap_; }
    void setScale(const float factors[2]) override;
    // False when unchanged; updates the cursor when the pointer is over this picture.
    bool enableClicks(bool on);
    bool clicksEnabled() const { return clicksEnabled_; }

    // The six state pictures from the off and on pictures and the colours of the looks.
    enum State { kDisabledOff, kHoverOff, kNormalOff, kDisabledOn, kHoverOn, kNormalOn, kStateCount };
    void prepareStatePictures(const wxBitmap& off, const wxBitmap& on, const MorvexSettingsGUIElement* look,
                              const MorvexSettingsGUIElement* element);
    bool hasStatePictures() const { return statePictures_[0].IsOk(); }
    const wxBitmap& statePicture(int state) const { return statePictures_[size_t(state)]; }
    bool pointerInside() const { return pointerInside_; }
    // How many times the window was asked to repaint (a refresh that changes nothing asks none).
    int32_t repaints() const { return repaints_; }

protected:
    void repaint();
    wxSize natural_;
    bool fixed_;

private:
    void onPaint(wxPaintEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onEnter(wxMouseEvent& event);
    void onLeave(wxMouseEvent& event);

    const wxBitmap* bitmap_ = nullptr;
    float factors_[2] = {1.0f, 1.0f};
    bool clicksEnabled_ = true;
    bool pointerInside_ = false;
    std::array<wxBitmap, kStateCount> statePictures_;
    int32_t repaints_ = 0;
};
