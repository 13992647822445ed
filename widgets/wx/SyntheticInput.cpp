/*
 * Turns button flags and pointer offsets into wxUIActionSimulator input; press and release share
 * one helper, and the pointer functions built for EnergySavingPreventer move through the same
 * sendMouseMove as other callers.
 */
#include "widgets/wx/SyntheticInput.h"

#include <wx/gdicmn.h>
#include <wx/uiaction.h>
#include <wx/window.h>

namespace {

void buttons(bool left, bool right, bool middle, bool down) {
    wxUIActionSimulator simulator;
    const std::pair<bool, int> wanted[] = {{left, wxMOUSE_BTN_LEFT}, {right, wxMOUSE_BTN_RIGHT},
                                           {middle, wxMOUSE_BTN_MIDDLE}};
    for (const auto& [asked, button] : wanted) {
        if (!asked) continue;
        if (down) simulator.MouseDown(button);
        else simulator.MouseUp(button);
    }
}

}  // namespace

void sendMouseButtonsDown(bool left, bool right, bool middle) { buttons(left, right, middle, true); }
void sendMouseButtonsUp(bool left, bool right, bool middle) { buttons(left, right, middle, false); }

void sendMouseMove(int dx, int dy) {
    // MouseMove takes screen coordinates, so the offset is added to the current position: from
    // (100, 50), a move by (-3, 2) goes to (97, 52).
    const wxPoint at = wxGetMousePosition();
    wxUIActionSimulator().MouseMove(at.x + dx, at.y + dy);
}

EnergySavingPreventer::Pointer desktopPointer() {
    EnergySavingPreventer::Pointer pointer;
    pointer.position = [](int& x, int& y) {
        const wxPoint at = wxGetMousePosition();
        x = at.x;
        y = at.y;
    };
    pointer.moveBy = [](int dx, int dy) { sendMouseMove(dx, dy); };
    return pointer;
}
