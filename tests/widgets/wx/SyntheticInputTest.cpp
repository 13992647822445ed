// Synthetic mouse input reaches the X server: a relative move moves the pointer, and a
// press and release of the left button click the window under it.
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/SyntheticInput.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include <gtest/gtest.h>

namespace {

TEST(SyntheticInput, MovesThePointerAndClicksWithTheLeftButton) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "input", wxPoint(0, 0), wxSize(300, 200));
    auto* button = new wxButton(frame, wxID_ANY, "press", wxPoint(40, 40), wxSize(120, 60));
    ASSERT_TRUE(guitest::showAndWait(frame));
    {
        guitest::EventCounter clicks(button, wxEVT_BUTTON);  // goes before the button

        const wxPoint centre = button->ClientToScreen(wxPoint(60, 30));
        wxUIActionSimulator().MouseMove(centre.x + 5, centre.y + 4);
        ASSERT_TRUE(guitest::waitUntil([&] { return wxGetMousePosition() == wxPoint(centre.x + 5, centre.y + 4); }));
        sendMouseMove(-5, -4);
        EXPECT_TRUE(guitest::waitUntil([&] { return wxGetMousePosition() == centre; }));

        sendMouseButtonsDown(true, false, false);
        sendMouseButtonsUp(true, false, false);
        EXPECT_TRUE(clicks.waitFor(1));
    }
    frame->Destroy();
    guitest::pumpEvents();
}

}  // namespace
