#pragma once
// The static text of a described element on pages laid out in code (the Settings page). An
// element without a width or height makes no text; every element goes to the page's
// include dumps all the same, so the dumps list what the page was asked to show.

#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/WidgetMixins.h"

#include <wx/stattext.h>

class StaticTextWidget : public WidgetKiller {
public:
    StaticTextWidget(wxWindow* parent, const MorvexSettingsGUIElement& element);
    ~StaticTextWidget() override = default;

    // The text window (it belongs to the parent), or null when none was made.
    wxStaticText* text() const { return text_; }
    const MorvexSettingsGUIElement& look() const { return look_; }

protected:
    void kill() override;

private:
    MorvexSettingsGUIElement look_;  // a copy: the element may be rebuilt while the text lives
    wxStaticText* text_ = nullptr;
};
