// Unit labels that follow their register, read back from the label windows: a register
// field's unit label takes the unit of the selected units system, and a closed dialog takes
// its labels out of the process-wide list (an update afterwards touches no freed window).

#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/RegisterDependentLabels.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WindowLabelTarget.h"
#include "widgets/wx/WxText.h"

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class UnitLabels : public ::testing::Test {
protected:
    void SetUp() override {
        getMorvexSettings().units = {MorvexSettingsUnits("units=speed text=rpm system=0"),
                                     MorvexSettingsUnits("units=speed text=rad/s system=1")};
        port.setFirmwareVersion(10, "test");
        frame = new wxFrame(nullptr, wxID_ANY, "unit labels", wxPoint(0, 0), wxSize(360, 160));
        page = new wxPanel(frame);
        ASSERT_TRUE(guitest::showAndWait(frame));
    }
    void TearDown() override {
        frame->Destroy();
        guitest::pumpEvents();
        getMorvexSettings().units.clear();
        getMorvexSettings().systemUnits = 0;
    }
    std::string labelOf(wxWindow* window) { return toStdString(window->GetLabel()); }

    TestDefinitions definitions{{"regid=0x30 is32Bit=0 type=RO units=speed firmware=0-4095"}, false};
    ZolmarPort port;  // only its firmware version matters here
    MorvexSettingsGUIElement element{"editRead regid=0x30 pos=100,20 size=80,24 descWidth=90 unitsWidth=60"};
    wxFrame* frame = nullptr;
    wxPanel* page = nullptr;
};

TEST_F(UnitLabels, FollowTheUnitsSystemAndLeaveTheListWithTheirDialog) {
    const size_t before = getRegisterDependentLabels().size();
    auto* onPage = new wxStaticText(page, wxID_ANY, "  ", wxPoint(10, 10), wxSize(60, 20));
    addRegisterDependentLabel(onPage, Regid(0x30), "  ");

    auto* dialog = new wxDialog(frame, wxID_ANY, "dialog", wxPoint(0, 240), wxSize(300, 100));
    auto* field = new ReadOnlyText(dialog, port, element);
    // Shown for the screenshot only: the labels follow their register whether shown or not.
    dialog->Show();
    guitest::pumpEvents();
    wxWindow* unit = field->labels().unit;
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(labelOf(unit), "Unit reg 0x30");  // the register text until a drive is known
    EXPECT_EQ(getRegisterDependentLabels().size(), before + 2);

    EXPECT_EQ(updateRegisterDependentLabels(port), 2);
    EXPECT_EQ(labelOf(unit), "rpm");
    EXPECT_EQ(labelOf(onPage), "rpm");
    EXPECT_EQ(updateRegisterDependentLabels(port), 0);

    getMorvexSettings().systemUnits = 1;
    EXPECT_EQ(updateRegisterDependentLabels(port), 2);
    EXPECT_EQ(labelOf(unit), "rad/s");
    dialog->Refresh();
    dialog->Update();
    for (int i = 0; i < 10; ++i) guitest::pumpEvents();
    EXPECT_TRUE(guitest::saveScreenshot(guitest::screenshotFolder() + "/unit-labels.png"));

    dialog->Destroy();
    ASSERT_TRUE(guitest::waitUntil([&] { return getRegisterDependentLabels().size() == before + 1; }));
    getMorvexSettings().systemUnits = 0;
    EXPECT_EQ(updateRegisterDependentLabels(port), 1);  // the page's label only
    EXPECT_EQ(labelOf(onPage), "rpm");
}

}  // namespace
