// Showing, hiding and refocusing windows that may be missing.

#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/WindowFunctions.h"

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

namespace {

TEST(WindowFunctionsTest, ShowHideAndFocusOnlyWhatExists) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "windows", wxPoint(0, 0), wxSize(300, 200));
    auto* panel = new wxPanel(frame);
    auto* first = new wxTextCtrl(panel, wxID_ANY, "1", wxPoint(10, 10));
    auto* second = new wxTextCtrl(panel, wxID_ANY, "2", wxPoint(10, 50));
    ASSERT_TRUE(guitest::showAndWait(frame));

    // A missing window is answered with false instead of being shown.
    EXPECT_FALSE(showWindowChecked(nullptr, true, true));
    hideWindowChecked(second);
    EXPECT_FALSE(second->IsShown());
    EXPECT_TRUE(showWindowChecked(second, true, false));
    EXPECT_TRUE(second->IsShown());

    const std::vector<wxWindow*> fields{first};
    const std::vector<wxWindow*> others{second};
    // The window to refocus has to be in the list given: `second` exists and is shown, yet it is
    // not in `fields`, so nothing is restored.
    EXPECT_FALSE(restoreFocusInList(fields, second)) << "not in the list";
    EXPECT_FALSE(restoreFocusInList(fields, nullptr));
    // With two lists a match in either is enough; `second` is found in the other one.
    EXPECT_TRUE(restoreFocusInLists(fields, others, second));
    // GTK settles focus through its event loop, so it is waited for instead of being read at once.
    EXPECT_TRUE(guitest::waitUntil([&] { return wxWindow::FindFocus() == second; }));
    frame->Destroy();
}

}  // namespace
