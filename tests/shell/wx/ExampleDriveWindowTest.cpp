// A newcomer's first run, as ./scripts/run sets it up: the example window with morvex-simdrive
// on COM1. Without connecting, Communication > View File... shows the shipped register file
// of the example drive; connecting shows the drive's values, and the actual speed follows a
// set point typed into the page. The picture of the example page online is saved for the
// README when MORVEX_README_SCREENSHOT names a file.
#include "core/MessageFunction.h"
#include "dialogs/wx/WindowManual.h"
#include "pages/wx/DriveStatusBar.h"
#include "pages/wx/NBpageDiagnose.h"
#include "pages/wx/NBpageLogik.h"
#include "shell/DriveSession.h"
#include "shell/MainWindowLayout.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/DriveWorker.h"
#include "widgets/wx/BlinkingStatusBar.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WxText.h"

#include <wx/notebook.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// The number a field shows ("1200.0", "455.574"); NaN for anything else ("0x30", "").
double shownNumber(const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    return text.empty() || end == text.c_str() || *end != '\0' ? std::nan("") : value;
}

// Every window below `window` (itself included), depth first.
void collectWindows(wxWindow* window, std::vector<wxWindow*>& found) {
    found.push_back(window);
    for (wxWindow* child : window->GetChildren()) collectWindows(child, found);
}

// The texts of the static texts below `window` that still show a catalogue key.
std::vector<std::string> rawKeysShown(wxWindow* window, const std::vector<std::string>& prefixes) {
    std::vector<wxWindow*> windows;
    collectWindows(window, windows);
    std::vector<std::string> raw;
    for (wxWindow* each : windows) {
        auto* text = dynamic_cast<wxStaticText*>(each);
        if (text == nullptr) continue;
        const std::string label = toStdString(text->GetLabel());
        for (const std::string& prefix : prefixes)
            if (label.rfind(prefix, 0) == 0) raw.push_back(label);
    }
    return raw;
}

class ExampleDriveWindowTest : public SimulatedDriveWindowTest {
protected:
    // The field of `Field` kind showing register `id` on the notebook's page `page` (the
    // hidden service page has no tab).
    template <typename Field>
    Field* field(size_t page, int32_t id) {
        auto* described = dynamic_cast<MorvexSettingsGUIPage*>(frame->notebook()->GetPage(page));
        if (described == nullptr) return nullptr;
        for (const auto& element : described->page().description.elements)
            if (element->regids.at(0).code32() == Regid(id).code32())
                if (auto* found = dynamic_cast<Field*>(element->widget.value)) return found;
        return nullptr;
    }
};

TEST_F(ExampleDriveWindowTest, TheExampleRegisterFileAndTheSimulatedDriveShowValues) {
    // After the nine pages built into the program.
    constexpr size_t kConveyor = 9, kDiagnostics = 10;
    ReadOnlyText* beltSpeed = field<ReadOnlyText>(kConveyor, 0x30);
    EditableRegisterField* setPoint = field<EditableRegisterField>(kConveyor, 0x31);
    ReadOnlyText* position = field<ReadOnlyText>(kConveyor, 0x6f);
    ASSERT_TRUE(beltSpeed && setPoint && position);

    // The shipped register file, without any drive: the drive's values as they were saved,
    // the read-only ones included.
    answer = dir.file("conveyor-x1.qrf");
    choose(kMenuViewFile);
    ASSERT_TRUE(guitest::waitUntil([&] { return status() == "File is shown."; })) << status();
    ASSERT_TRUE(guitest::waitUntil([&] { return setPoint->controlText() == "600.0"; })) << setPoint->controlText();
    EXPECT_NEAR(shownNumber(beltSpeed->shownText()), 600.0, 5.0) << beltSpeed->shownText();
    double positionMm = shownNumber(position->shownText());
    EXPECT_TRUE(positionMm >= 0.0 && positionMm < 2500.0) << position->shownText();
    // No picture here: a second grab of the screen in one program returns the first one again
    // under Xvfb, and the online picture below is the one the README shows.

    // Online: the drive's own values, the actual speed at its set point.
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_EQ(frame->statusLine()->fieldText(1), "Firmware: 310");
    EXPECT_EQ(frame->statusLine()->fieldText(2), "Axis: X1");
    ASSERT_TRUE(guitest::waitUntil([&] { return std::abs(shownNumber(beltSpeed->shownText()) - 600.0) < 5.0; },
                                   guitest::Deadline(10000)))
        << beltSpeed->shownText();

    // A set point typed as a user types it: the belt speeds up to it.
    guitest::clickOn(setPoint);
    guitest::pressKey('A', wxMOD_CONTROL);
    guitest::typeText("1200");
    guitest::pressKey(WXK_RETURN);
    ASSERT_TRUE(guitest::waitUntil([&] { return shownNumber(beltSpeed->shownText()) > 700.0; },
                                   guitest::Deadline(10000)))
        << beltSpeed->shownText() << ", set point " << setPoint->controlText();

    // The described page follows the drive as well: speed, set point and following error.
    frame->notebook()->SetSelection(kDiagnostics);
    ReadOnlyText* actual = field<ReadOnlyText>(kDiagnostics, 0x30);
    ReadOnlyText* followingError = field<ReadOnlyText>(kDiagnostics, 0x3a);
    ASSERT_TRUE(actual && followingError);
    ASSERT_TRUE(guitest::waitUntil([&] { return std::abs(shownNumber(actual->shownText()) - 1200.0) < 5.0; },
                                   guitest::Deadline(10000)))
        << actual->shownText();
    EXPECT_EQ(field<EditableRegisterField>(kDiagnostics, 0x31)->controlText(), "1200.0");
    // The set-point drop-down finds the typed set point among its entries.
    ComboBoxWidget* preset = field<ComboBoxWidget>(kDiagnostics, 0x31);
    ASSERT_NE(preset, nullptr);
    EXPECT_TRUE(guitest::waitUntil([&] { return toStdString(preset->GetValue()) == "1200 rpm"; }))
        << toStdString(preset->GetValue());
    EXPECT_FALSE(std::isnan(shownNumber(followingError->shownText()))) << followingError->shownText();
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();

    saveFramePicture("example-online.png", "MORVEX_README_SCREENSHOT");
}

TEST_F(ExampleDriveWindowTest, TheDrivePagesShowTheirTextsAndTheStatusBarTheDrivesSpeedAndCurrent) {
    // The drive's pages built into the program, then the example's own; the page the example
    // names as its start page is the one shown.
    std::vector<std::string> titles;
    for (size_t page = 0; page < frame->notebook()->GetPageCount(); ++page)
        titles.push_back(toStdString(frame->notebook()->GetPageText(page)));
    EXPECT_EQ(titles, (std::vector<std::string>{"Home", "Settings", "Logic", "Position", "Speed", "Bus", "Diagnosis",
                                                "Monitor", "Oscilloscope", "Conveyor", "Diagnostics"}));
    EXPECT_EQ(titles.at(size_t(frame->notebook()->GetSelection())), "Conveyor");

    // No LED of the status bar, nor of the conveyor page, shows its catalogue key.
    auto* bar = dynamic_cast<DriveStatusBar*>(frame->driveStatusBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(rawKeysShown(bar, {"IO_BIT_", "STATUS_BIT_"}), std::vector<std::string>{});
    EXPECT_EQ(rawKeysShown(frame->notebook(), {"IN_0"}), std::vector<std::string>{});
    // The English window names its test types in English.
    EXPECT_EQ(toStdString(bar->testTypeBox()->GetValue()), "Speed");

    // The Logic page's lists hold the example's functions and registers, not their keys.
    auto* logic = dynamic_cast<NBpageLogik*>(frame->builtInPage(kPageLogic));
    ASSERT_NE(logic, nullptr);
    for (const auto& row : logic->inputRows()) {
        ASSERT_GT(row.function->GetCount(), 1u);
        for (unsigned entry = 0; entry < row.function->GetCount(); ++entry)
            EXPECT_EQ(toStdString(row.function->GetString(entry)).find("ComboLogic"), std::string::npos);
    }
    for (const auto& row : logic->outputRows()) {
        EXPECT_GT(row.combos[0]->GetCount(), 2u) << "registers to show on an output";
        for (wxComboBox* combo : row.combos)
            for (unsigned entry = 0; entry < combo->GetCount(); ++entry)
                EXPECT_EQ(toStdString(combo->GetString(entry)).find("ComboLogic"), std::string::npos);
    }

    // Group box captions stand out from what is drawn behind them: dark on the light page
    // pictures of the Logic page and the conveyor page.
    auto luminance = [](const wxColour& colour) {
        return 0.2126 * colour.Red() + 0.7152 * colour.Green() + 0.0722 * colour.Blue();
    };
    EXPECT_LT(luminance(logic->ioBox()->GetForegroundColour()), 128.0)
        << toStdString(logic->ioBox()->GetForegroundColour().GetAsString());
    wxWindow* caption = wxWindow::FindWindowByLabel("Digital inputs", frame->notebook()->GetPage(9));
    ASSERT_NE(caption, nullptr);
    EXPECT_LT(luminance(caption->GetForegroundColour()), 128.0);
    // The Diagnostics page keeps the pane's white on its blue (its controls are built once
    // asked for: the page was never shown).
    frame->ensurePageControls(frame->notebook()->GetPage(10));
    wxWindow* motion = wxWindow::FindWindowByLabel("Motion", frame->notebook()->GetPage(10));
    ASSERT_NE(motion, nullptr);
    EXPECT_GT(luminance(motion->GetForegroundColour()), 128.0);

    // Online: the speed and current of the running belt, in the status bar as on the page.
    choose(kMenuCom1);
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->session().connectionState() == DriveSession::kOnline; },
                                   guitest::Deadline(10000)))
        << status();
    ASSERT_TRUE(guitest::waitUntil([&] { return std::abs(shownNumber(toStdString(bar->speedText()->GetLabel())) - 600.0) < 10.0; },
                                   guitest::Deadline(10000)))
        << toStdString(bar->speedText()->GetLabel());
    const double amps = shownNumber(toStdString(bar->currentText()->GetLabel()));
    EXPECT_TRUE(amps > 0.2 && amps < 5.0) << toStdString(bar->currentText()->GetLabel());
    // The Logic page shows how the example drive's inputs are wired.
    frame->notebook()->SetSelection(size_t(frame->notebook()->FindPage(logic)));
    EXPECT_TRUE(guitest::waitUntil([&] {
        return toStdString(logic->inputRows()[0].function->GetValue()) == "Limit switch +" &&
               toStdString(logic->inputRows()[2].function->GetValue()) == "Enable";
    }, guitest::Deadline(10000)))
        << toStdString(logic->inputRows()[0].function->GetValue());

    // The Diagnosis page's manual read/write window opens whole: every control inside it, none
    // over another (the group box around them aside).
    auto* diagnosis = dynamic_cast<NBpageDiagnose*>(frame->builtInPage(kPageDiagnose));
    ASSERT_NE(diagnosis, nullptr);
    frame->notebook()->SetSelection(size_t(frame->notebook()->FindPage(diagnosis)));
    ASSERT_TRUE(guitest::waitUntil([&] { return diagnosis->IsShownOnScreen(); }));
    ASSERT_TRUE(guitest::clickUntil(diagnosis->button("Manual Read/Write"), [&] {
        return diagnosis->manualWindow() != nullptr && diagnosis->manualWindow()->IsShownOnScreen();
    }));
    WindowManual* manual = diagnosis->manualWindow();
    EXPECT_EQ(manual->GetPosition(), wxPoint(158, 3));
    const wxRect inside(manual->GetClientSize());
    std::vector<wxWindow*> controls;
    collectWindows(manual, controls);
    std::vector<wxWindow*> placed;
    for (wxWindow* control : controls) {
        if (control == manual || !control->IsShown()) continue;
        if (dynamic_cast<wxStaticBox*>(control) == nullptr) {
            for (wxWindow* other : placed)
                EXPECT_FALSE(control->GetRect().Intersects(other->GetRect()))
                    << toStdString(control->GetLabel()) << " over " << toStdString(other->GetLabel());
            placed.push_back(control);
        }
        if (auto* text = dynamic_cast<wxStaticText*>(control)) {
            EXPECT_GE(text->GetSize().GetWidth(), text->GetTextExtent(text->GetLabel()).GetWidth())
                << toStdString(text->GetLabel());
        }
        EXPECT_TRUE(inside.Contains(control->GetRect()))
            << toStdString(control->GetClassInfo()->GetClassName()) << " \"" << toStdString(control->GetLabel())
            << "\" at " << control->GetRect().x << "," << control->GetRect().y << " " << control->GetRect().width << "x"
            << control->GetRect().height << " outside " << inside.width << "x" << inside.height;
    }
    EXPECT_TRUE(guitest::saveScreenshot(guitest::screenshotFolder() + "/example-manual.png"));
}

}  // namespace
