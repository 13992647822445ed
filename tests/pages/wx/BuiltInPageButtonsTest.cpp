// The buttons a built-in page makes in code take a described button of the page's
// description as their override, matched by label (letter case ignored): it moves, resizes or
// (size 0,0) hides the page's own button and stands as no button of its own; a described
// button that matches none stands beside the page's buttons.

#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "drive/RegisterMinMax.h"
#include "pages/wx/BuiltInPages.h"
#include "settings/DescriptionReader.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/wx/GuiTest.h"
#include "core/GlobalExpressionLists.h"
#include "widgets/wx/WxText.h"

#include <wx/button.h>
#include <wx/frame.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int32_t answerOk(const std::string&, const std::string&, int32_t) { return kMessageOk; }

// Every button of the page (own or described) that shows `label`, letter case ignored.
std::vector<wxButton*> buttonsLabelled(wxWindow* page, const std::string& label) {
    std::vector<wxButton*> found;
    for (wxWindow* child : page->GetChildren()) {
        auto* button = dynamic_cast<wxButton*>(child);
        if (button != nullptr && equalsNoCase(toStdString(button->GetLabel()), label)) found.push_back(button);
    }
    return found;
}

class BuiltInPageButtons : public ::testing::Test {
protected:
    void SetUp() override {
        setMessageFunction(answerOk);
        frame = new wxFrame(nullptr, wxID_ANY, "buttons", wxPoint(0, 0), wxSize(900, 650));
        ASSERT_TRUE(guitest::showAndWait(frame));
    }
    void TearDown() override {
        frame->Destroy();
        guitest::pumpEvents();
        setMessageFunction(nullptr);
    }

    SimulatedPort sim;
    RegisterMinMax limits;
    wxFrame* frame = nullptr;
};

TEST_F(BuiltInPageButtons, AnOwnButtonTakesTheDescribedButtonOfItsLabel) {
    enum Expect { Moved, Resized, Hidden, Unchanged };
    struct Case {
        FixedPage which;
        const char* gui;
        const char* element;
        const char* ownLabel;
        Expect expect;
        wxPoint position;  // Moved: where the button stands; Unchanged: where it stays
        wxSize size;       // Moved and Resized
        size_t described;  // buttons the description adds to the page
    } cases[] = {
        {kPageSettings, "GUI=Settings", "GUIitem=button label=load pos=20,30 size=90,25", "Load", Moved, {20, 30},
         {90, 25}, 0},
        {kPageSettings, "GUI=Settings", "GUIitem=button label=\"Write 2\" size=0,0", "Write 2", Hidden, {}, {}, 0},
        {kPageSettings, "GUI=Settings", "GUIitem=button label=Elsewhere pos=20,30 size=90,25", "Load", Unchanged,
         {556, 537}, {}, 1},
        {kPageLogic, "GUI=Logik", "GUIitem=button label=Up pos=100,120 size=60,30", "UP", Moved, {100, 120}, {60, 30},
         0},
        {kPageSpeed, "GUI=Speed", "GUIitem=button label=DOWN size=0,0", "DOWN", Hidden, {}, {}, 0},
        {kPageDiagnose, "GUI=Diagnose", "GUIitem=button label=track size=160,30", "Track", Resized, {}, {160, 30}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        MorvexSettings described;
        DescriptionReader reader(described, getGlobalExpressionItemList());
        reader.interpretLine(c.gui, "settings.txt", 1);
        reader.interpretLine(c.element, "settings.txt", 2);
        auto* page = createBuiltInPage(c.which, frame, {sim.port, limits, described});
        ASSERT_NE(page, nullptr);
        frame->SendSizeEvent();
        ASSERT_TRUE(guitest::waitUntil([&] { return page->IsShownOnScreen(); }));
        const std::vector<wxButton*> own = buttonsLabelled(page, c.ownLabel);
        EXPECT_EQ(page->describedLists().buttons.size(), c.described);
        EXPECT_EQ(own.size(), 1u) << "one button labelled " << c.ownLabel;
        if (!own.empty()) switch (c.expect) {
        case Moved:
            EXPECT_EQ(own[0]->GetPosition(), c.position);
            EXPECT_EQ(own[0]->GetSize(), c.size);
            break;
        case Resized:
            EXPECT_EQ(own[0]->GetSize(), c.size);
            break;
        case Hidden:
            EXPECT_FALSE(own[0]->IsShown());
            break;
        case Unchanged:
            EXPECT_EQ(own[0]->GetPosition(), c.position);
            break;
        }
        // Gone before its settings.
        page->Destroy();
        guitest::pumpEvents();
    }
}

}  // namespace
