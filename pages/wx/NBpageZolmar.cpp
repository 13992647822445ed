/*
 * Makes part of the start picture act as a link. Mouse events on the page are tested against the
 * configured rectangle in isInLinkArea: a left release inside it opens the home address, and
 * movement across its edge swaps the pointer. The guard from homeLinkGuard decides whether a click
 * may open the browser yet.
 */
#include "pages/wx/NBpageZolmar.h"

#include "core/TranslateString.h"
#include "pages/HomeLink.h"
#include "widgets/wx/BrowserLaunch.h"

#include <wx/cursor.h>

NBpageZolmar::NBpageZolmar(wxWindow* parent, const BuiltInPageContext& context)
    : BuiltInPage(parent, context, Kind::Home, kPageHome, "Home") {
    createControlsUnlessDeferred();
}

void NBpageZolmar::createControls() {
    beginConstruction("startup-page");
    endConstruction();
    // The page paints its picture itself, so the clicks on it reach the page.
    Bind(wxEVT_LEFT_UP, &NBpageZolmar::onLinkClick, this);
    Bind(wxEVT_MOTION, &NBpageZolmar::onMouseMove, this);
}

bool NBpageZolmar::isInLinkArea(const wxMouseEvent& event) {
    const MorvexSettings& s = settings();
    const wxPoint at = event.GetPosition();
    return isInHomeLinkArea(s.homeURL, s.homeURLClick.left, s.homeURLClick.top, s.homeURLClick.right,
                            s.homeURLClick.bottom, at.x, at.y);
}

void NBpageZolmar::onLinkClick(wxMouseEvent& event) {
    if (!isInLinkArea(event)) return;
    HomeLinkGuard& guard = homeLinkGuard();
    // Clicks refused here return before guard.opened(), so they do not count as openings.
    if (!guard.mayOpen()) return;
    viewFileInBrowser(TranslateString(settings().homeURL), true);
    // Taken after the browser call returned (it may take seconds), failed or not.
    guard.opened();
}

void NBpageZolmar::onMouseMove(wxMouseEvent& event) {
    const bool inside = isInLinkArea(event);
    // The flag limits SetCursor to the moments the pointer crosses the edge; moves that stay on
    // one side change nothing.
    if (inside && !handCursorShown_) {
        handCursorShown_ = true;
        SetCursor(wxCursor(wxCURSOR_HAND));
    } else if (!inside && handCursorShown_) {
        handCursorShown_ = false;
        SetCursor(wxNullCursor);
    }
}
