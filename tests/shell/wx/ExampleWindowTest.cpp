// The example configuration opens as the README shows it: its title, its described pages in
// the defined order with the start page selected and the service page hidden by its
// condition. The picture of the window is saved for the README when MORVEX_README_SCREENSHOT
// names a file (scripts/screenshot).
#include "shell/wx/MyFrame.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/PageInteraction.h"
#include "widgets/wx/WxText.h"

#include <wx/notebook.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The labels of every static text inside `window`, at any depth.
std::vector<std::string> staticLabelsBelow(wxWindow* window) {
    std::vector<std::string> labels;
    for (wxWindow* child : window->GetChildren()) {
        if (dynamic_cast<wxStaticText*>(child) != nullptr) labels.push_back(toStdString(child->GetLabel()));
        for (std::string& label : staticLabelsBelow(child)) labels.push_back(std::move(label));
    }
    return labels;
}

using ExampleWindowTest = SimulatedDriveWindowTest;

TEST_F(ExampleWindowTest, ExamplesOpenWithTheirPages) {
    EXPECT_EQ(frame->GetTitle(), "Morvex - conveyor axis X1 V3.03.67");
    std::vector<std::string> tabs;
    for (size_t i = 0; i < frame->notebook()->GetPageCount(); ++i) {
        tabs.push_back(toStdString(frame->notebook()->GetPageText(i)));
    }
    // The drive's pages built into the program first, then the example's own; the example
    // starts on its conveyor page.
    EXPECT_EQ(tabs, (std::vector<std::string>{"Home", "Settings", "Logic", "Position", "Speed", "Bus", "Diagnosis",
                                              "Monitor", "Oscilloscope", "Conveyor", "Diagnostics"}));
    constexpr int kConveyor = 9, kDiagnostics = 10;
    EXPECT_EQ(frame->notebook()->GetSelection(), kConveyor);

    guitest::pumpEvents();
    // The fields show the units of the example's register texts, never a bare text key.
    wxWindow* conveyor = frame->notebook()->GetPage(kConveyor);
    EXPECT_NE(wxWindow::FindWindowByLabel("rpm", conveyor), nullptr);
    EXPECT_NE(wxWindow::FindWindowByLabel("mm", conveyor), nullptr);
    for (const std::string& label : staticLabelsBelow(conveyor)) {
        EXPECT_FALSE(label.starts_with("Text reg ") || label.starts_with("Unit reg ")) << label;
    }
    // The input group's LEDs are its own: no stray LED picture painted over its title.
    auto* conveyorPage = dynamic_cast<MorvexSettingsGUIPage*>(conveyor);
    ASSERT_NE(conveyorPage, nullptr);
    for (const auto& [element, picture] : elementPictures(conveyorPage->page().description))
        EXPECT_NE(element->kind, kKindBitList) << element->label;
    saveFramePicture("main-window-examples.png", "MORVEX_README_SCREENSHOT");

    // The described page as the page library builds it, with its widgets.
    frame->notebook()->SetSelection(kDiagnostics);
    auto* diagnostics = dynamic_cast<MorvexSettingsGUIPage*>(frame->notebook()->GetPage(kDiagnostics));
    ASSERT_NE(diagnostics, nullptr);
    EXPECT_TRUE(diagnostics->IsShown());
    EXPECT_EQ(frame->notebook()->GetSelection(), kDiagnostics);
    EXPECT_NE(wxWindow::FindWindowByLabel("Actual speed", diagnostics), nullptr);
    EXPECT_NE(wxWindow::FindWindowByLabel("Spare 2", diagnostics), nullptr);  // an input LED named by its register text
    for (const std::string& label : staticLabelsBelow(diagnostics)) {
        EXPECT_FALSE(label.starts_with("Text reg ") || label.starts_with("Unit reg ")) << label;
    }
    saveFramePicture("main-window-diagnostics.png");

    closeWindow();
    // The example ships every picture it names: the LEDs and the page's background.
    const std::string log = dir.read("morvex.log");
    EXPECT_NE(log.find("INFO  V3.03.67"), std::string::npos);
    EXPECT_EQ(log.find(") failed! paths="), std::string::npos) << log;
}

}  // namespace
