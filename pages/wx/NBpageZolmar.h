#pragma once
// The Home page: the start picture with an area that opens the configured home link in the
// browser (at most once in two seconds), and whatever its "GUI=" block adds. It has no
// fields of its own.

#include "pages/wx/BuiltInPage.h"

class NBpageZolmar : public BuiltInPage {
public:
    NBpageZolmar(wxWindow* parent, const BuiltInPageContext& context);

    static PageDescription& pageItems(MorvexSettings& settings) { return settings.page(kPageHome); }

    // Whether the event's position (page pixels, not scaled) lies in the link area.
    bool isInLinkArea(const wxMouseEvent& event);
    bool handCursorShown() const { return handCursorShown_; }

private:
    void createControls() override;
    void onLinkClick(wxMouseEvent& event);
    void onMouseMove(wxMouseEvent& event);

    bool handCursorShown_ = false;
};
