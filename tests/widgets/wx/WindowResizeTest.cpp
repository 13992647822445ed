// Scaling windows with the main window: designed places times the factors (half away from
// zero), font heights truncated and reduced by one, "DONOTAPPLY" leaving fonts alone, a
// dialog keeping its place, and unchanged factors touching nothing.

#include "settings/MorvexSettings.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/WindowResize.h"

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Some platforms report a font's pixel height as a negative number, so only its size is compared.
int pixelHeight(wxWindow* window) { return std::abs(window->GetFont().GetPixelSize().GetHeight()); }

class WindowResize : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "resize", wxPoint(0, 0), wxSize(400, 300));
        panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
        // The negative and odd coordinates make the rounding visible at a factor of 1.5. Without
        // wxST_NO_AUTORESIZE the label could resize itself to its text when its font changes.
        text = new wxStaticText(panel, wxID_ANY, "Speed", wxPoint(-10, 21), wxSize(60, 20), wxST_NO_AUTORESIZE);
        wxFont font = text->GetFont();
        font.SetPixelSize(wxSize(0, 13));
        text->SetFont(font);
        ASSERT_TRUE(guitest::showAndWait(frame));
        // Read back from the control, because the font may not get exactly the 13 pixels asked
        // for; the expected heights are worked out from this value.
        designedHeight = pixelHeight(text);
    }
    void TearDown() override {
        // The factors and the font reduction are shared by the whole process, so they are put back
        // for the tests that follow.
        setCurrentScaleFactors(1.0, 1.0);
        getMorvexSettings().fontHeightScaledReduce = 1;
        frame->Destroy();
        guitest::pumpEvents();
    }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    wxStaticText* text = nullptr;
    int designedHeight = 0;
};

TEST_F(WindowResize, PlacesSizesAndFontsFollowTheFactorsFromTheirDesignedValues) {
    WindowResizeInfoList list;
    list.setMainWindow(panel);
    list.addChildren(false, "test");
    ASSERT_EQ(list.children().size(), 1u);
    EXPECT_EQ(list.children()[0].designedFontHeight, designedHeight);

    EXPECT_TRUE(list.apply(1.5, 1.5, false, false, "test"));
    // -10 * 1.5 is -15 exactly, while 21 * 1.5 is 31.5 and goes away from zero to 32.
    EXPECT_EQ(text->GetPosition(), wxPoint(-15, 32));
    EXPECT_EQ(text->GetSize(), wxSize(90, 30));
    // For a designed height of 13 this is 19.5, cut to 19, less one: 18.
    EXPECT_EQ(pixelHeight(text), int(designedHeight * 1.5) - 1) << "truncated, then one less";
    EXPECT_FALSE(list.apply(1.5, 1.5, false, false, "test"));

    getMorvexSettings().fontHeightScaledReduce = 0;
    // The factors apply to the designed height and not to the current one: 13 * 1.2 is 15.6, cut
    // to 15, with no reduction now.
    EXPECT_TRUE(list.apply(1.2, 1.2, false, false, "test"));
    EXPECT_EQ(pixelHeight(text), int(designedHeight * 1.2));

    EXPECT_TRUE(list.apply(1.0, 1.0, false, false, "test"));
    // Exact equality shows that no rounding error builds up over the earlier scalings.
    EXPECT_EQ(text->GetRect(), wxRect(-10, 21, 60, 20));
    EXPECT_EQ(pixelHeight(text), designedHeight);
}

TEST_F(WindowResize, DoNotApplyMovesButKeepsTheFont) {
    WindowResizeInfo info(text);
    ASSERT_TRUE(info.resolveFontHeight(true));
    info.apply(2.0, 2.0, "", "DONOTAPPLY");
    EXPECT_EQ(text->GetRect(), wxRect(-20, 42, 120, 40));
    EXPECT_EQ(pixelHeight(text), designedHeight);
}

TEST_F(WindowResize, ADialogKeepsItsPlaceAndOnlyGrows) {
    auto* dialog = new wxDialog(frame, wxID_ANY, "dialog", wxPoint(50, 60), wxSize(200, 100));
    new wxStaticText(dialog, wxID_ANY, "inside", wxPoint(10, 10), wxSize(50, 20));
    WindowResizeInfoList list;
    list.setMainWindow(dialog);
    list.addChildren(false, "dialog");
    // Taken after the dialog exists, since its real place may differ from the one asked for.
    const wxPoint before = dialog->GetPosition();
    EXPECT_TRUE(list.apply(1.5, 1.5, true, false, "dialog"));
    EXPECT_EQ(dialog->GetPosition(), before);
    EXPECT_EQ(dialog->GetSize(), wxSize(300, 150));
    dialog->Destroy();
}

}  // namespace
