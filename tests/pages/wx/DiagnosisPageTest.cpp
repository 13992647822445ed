// The Diagnosis page against the simulated drive on a pseudo-terminal: its buttons open the
// register windows at their places, switching the register list stops the other list's
// refresh worker first, Close stops a refresh; the debug windows come and go with the shared
// variable "debugWindows" without piling up, and "DEBUG others" receives the statistics text.

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/MessageFunction.h"
#include "dialogs/wx/DialogDebugController.h"
#include "dialogs/wx/WindowAlleRegister.h"
#include "dialogs/wx/WindowManual.h"
#include "dialogs/wx/WindowTrack.h"
#include "drive/RegisterMinMax.h"
#include "pages/wx/BuiltInPages.h"
#include "pages/wx/NBpageDiagnose.h"
#include "settings/DescriptionReader.h"
#include "tests/pages/wx/PagePictures.h"
#include "tests/support/MachineTestFixture.h"
#include "tests/support/FakeShellServices.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/TextCatalogue.h"
#include "core/TranslateString.h"
#include "widgets/wx/ComboBoxTools.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DialogWidget.h"
#include "widgets/wx/Panels.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

int32_t acceptBox(const std::string&, const std::string&, int32_t) { return kMessageOk; }

void click(wxWindow* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

size_t topLevelCount() { return wxTopLevelWindows.GetCount(); }

class DiagnosisPage : public MachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(sim.link.error(), "");
        installToolkitUiSink();
        setMessageFunction(acceptBox);
        getGlobalExpressionItemList().setNumber("debugWindows", 0);
        NBpageDiagnose::setMachineListProvider([this] { return &machines; });
        for (int32_t id = 0x20; id < 0x40; ++id) {
            definitions.add(stringPrintf("regid=0x%x type=RW is32Bit=0 firmware=0-4095", unsigned(id)));
            sim.drive.define(Regid(id), 16, uint32_t(id));
        }
        frame = new wxFrame(nullptr, wxID_ANY, "diagnosis", wxPoint(0, 0), wxSize(900, 700));
        BuiltInPageContext context{sim.port, limits, getMorvexSettings()};
        page = dynamic_cast<NBpageDiagnose*>(createBuiltInPage(kPageDiagnose, frame, context));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(guitest::showAndWait(frame));
    }
    void TearDown() override {
        frame->Destroy();
        guitest::pumpEvents();
        NBpageDiagnose::setMachineListProvider(nullptr);
        getGlobalExpressionItemList().setNumber("debugWindows", 0);
        setMessageFunction(nullptr);
    }
    void tick(bool debugWindows) {
        getGlobalExpressionItemList().setNumber("debugWindows", debugWindows ? 1 : 0);
        page->finishReadOnly(true);
    }

    TestDefinitions definitions{{}, false};
    SimulatedPort sim;
    RegisterMinMax limits;
    StateMachineList machines;
    // Outlives the pages built over it.
    MorvexSettings describedSettings;
    wxFrame* frame = nullptr;
    NBpageDiagnose* page = nullptr;
};

TEST_F(DiagnosisPage, ButtonsOpenTheRegisterWindowsAtTheirPlaces) {
    ASSERT_TRUE(sim.open());
    sim.sent(1);
    // Nine buttons in their order; the four without an action of this program stay off.
    std::vector<std::string> labels, disabled;
    for (ButtonWidget* button : page->buttons()) {
        labels.push_back(toStdString(button->GetLabel()));
        if (!button->IsEnabled()) disabled.push_back(labels.back());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Manual Read/Write", "Track", "Information", "Show all registers",
                                                "Show selection of registers", "Auto-Reso", "Auto-Optimize", "Script",
                                                "Error-Log"}));
    EXPECT_EQ(disabled, (std::vector<std::string>{"Auto-Reso", "Auto-Optimize", "Script", "Error-Log"}));
    page->setOnlineControls(true);
    EXPECT_FALSE(page->button("Script")->IsEnabled());

    click(page->button("Manual Read/Write"));
    ASSERT_NE(page->manualWindow(), nullptr);
    EXPECT_TRUE(page->manualWindow()->IsShown());
    EXPECT_EQ(page->manualWindow()->GetPosition(), wxPoint(158, 3));

    click(page->button("Track"));
    WindowTrack* track = page->trackWindow();
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track->IsShown());
    EXPECT_EQ(track->GetPosition(), wxPoint(398, 3));
    // Closed by its own button, shown again by the next click: the same window.
    click(track->closeButton());
    EXPECT_FALSE(track->IsShown());
    click(page->button("Track"));
    EXPECT_EQ(page->trackWindow(), track);
    EXPECT_TRUE(track->IsShown());

    click(page->button("Show all registers"));
    WindowAlleRegister* all = page->allRegistersWindow();
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->allRegisters());
    EXPECT_EQ(all->GetPosition(), wxPoint(3, 206));
    ASSERT_TRUE(guitest::waitUntil([&] { return !all->refreshing(); }));
    sim.link.clearRequests();
    // Shown already: nothing changes and nothing is read again.
    click(page->button("Show all registers"));
    EXPECT_EQ(page->allRegistersWindow(), all);
    EXPECT_FALSE(all->refreshing());
    EXPECT_FALSE(sim.link.waitForRequests(1, 100));
}

TEST_F(DiagnosisPage, SwitchingOrClosingARegisterListStopsItsRefresh) {
    ASSERT_TRUE(sim.open());
    sim.sent(1);
    sim.link.setAnswerDelayMs(30);  // long enough that the refresh is still running
    click(page->button("Show all registers"));
    ASSERT_NE(page->allRegistersWindow(), nullptr);
    ASSERT_TRUE(page->allRegistersWindow()->refreshing());

    // The all-registers window goes while its worker reads: the worker is stopped and joined
    // before the window is destroyed (the address sanitizer would see a worker left behind).
    click(page->button("Show selection of registers"));
    EXPECT_EQ(page->allRegistersWindow(), nullptr);
    WindowAlleRegister* selection = page->selectionWindow();
    ASSERT_NE(selection, nullptr);
    EXPECT_FALSE(selection->allRegisters());
    EXPECT_TRUE(selection->IsShown());

    click(page->button("Show all registers"));
    WindowAlleRegister* all = page->allRegistersWindow();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(page->selectionWindow(), nullptr);
    ASSERT_TRUE(all->refreshing());
    RegisterLinesView* area = all->linesView();
    area->Scroll(0, 3);
    ASSERT_GT(area->GetViewStart().y, 0) << "the list is longer than its window";
    click(all->closeButton());
    EXPECT_TRUE(guitest::waitUntil([&] { return !all->refreshing(); }));
    EXPECT_FALSE(all->IsShown());
    // The next click shows it again, at its top, and reads again.
    click(page->button("Show all registers"));
    EXPECT_EQ(page->allRegistersWindow(), all);
    EXPECT_TRUE(all->IsShown());
    EXPECT_EQ(area->GetViewStart(), wxPoint(0, 0));
    EXPECT_TRUE(all->refreshing());
    sim.link.setAnswerDelayMs(0);
    EXPECT_TRUE(guitest::waitUntil([&] { return !all->refreshing(); }));
}

TEST_F(DiagnosisPage, RefreshHooksCountTheirPhasesAndRefreshTheTrackWindow) {
    ASSERT_TRUE(sim.open());
    sim.sent(1);
    page->setShownInNotebook(true);
    // No register window: nothing is read.
    EXPECT_TRUE(page->updateReadOnly());
    EXPECT_FALSE(sim.link.waitForRequests(1, 100));
    EXPECT_TRUE(page->updateAll(0));
    page->finishReadOnly(true);
    EXPECT_EQ(page->updateReadOnlyCounter.count(), 1);
    EXPECT_EQ(page->updateAllCounter.count(), 1);
    EXPECT_EQ(page->updateTickCounter.count(), 1);

    TextCatalogue catalogue(std::map<std::string, std::string>{{"Combo box registers id 0", "0x22"}});
    setTranslationCatalogue(&catalogue);
    click(page->button("Track"));
    setTranslationCatalogue(nullptr);
    WindowTrack* track = page->trackWindow();
    ASSERT_NE(track, nullptr);
    ASSERT_GE(comboBoxFindValue(track->combo(0), 0x22), 0);
    track->combo(0)->SetSelection(comboBoxFindValue(track->combo(0), 0x22));
    wxCommandEvent picked(wxEVT_COMBOBOX, track->combo(0)->GetId());
    picked.SetEventObject(track->combo(0));
    track->combo(0)->ProcessWindowEvent(picked);
    sim.link.clearRequests();
    // The worker phase reads the track window's registers.
    std::thread worker([&] { EXPECT_TRUE(page->updateReadOnly()); });
    worker.join();
    EXPECT_EQ(sim.sent(1), std::vector<std::string>{"3d0022X"});
    // A hidden page reads nothing.
    sim.link.clearRequests();
    page->setShownInNotebook(false);
    EXPECT_TRUE(page->updateReadOnly());
    EXPECT_FALSE(sim.link.waitForRequests(1, 100));
}

TEST_F(DiagnosisPage, DebugWindowsComeAndGoWithTheVariableWithoutPilingUp) {
    script("pump.sm", "state init\na = a + 1\nend state\n");
    ASSERT_TRUE(machines.runCommand("add pump " + dir.file("pump.sm")));
    tick(false);
    EXPECT_EQ(page->globalGrids(), nullptr);
    EXPECT_EQ(page->debugOthersWindow(), nullptr);
    const size_t before = topLevelCount();

    tick(true);
    ASSERT_NE(page->globalGrids(), nullptr);
    ASSERT_NE(page->internGrids(), nullptr);
    ASSERT_NE(page->debugOthersWindow(), nullptr);
    ASSERT_NE(page->debugController(), nullptr);
    EXPECT_TRUE(page->globalGrids()->isShown());
    EXPECT_TRUE(page->internGrids()->isShown());
    EXPECT_TRUE(page->debugOthersWindow()->IsShown());
    EXPECT_TRUE(page->debugController()->IsShown());
    EXPECT_TRUE(machines.debugWindows());
    // The controller starts at "NONE": no machine has its pair until the filter asks.
    EXPECT_TRUE(page->machineGrids().empty());
    page->debugController()->select("ALL");
    tick(true);
    ASSERT_EQ(page->machineGrids().size(), 1U);
    EXPECT_EQ(page->machineGrids()[0]->name, "pump");
    EXPECT_EQ(toStdString(page->machineGrids()[0]->windows->variables()->GetTitle()), "pump variables");
    EXPECT_TRUE(page->machineGrids()[0]->isShown());

    // The first text begins with the timer report: 21 sleeps of 0 to 20 ms.
    const std::string text = toStdString(page->debugOthersWindow()->textField()->GetValue());
    EXPECT_EQ(text.rfind("Info: Sleep(), supported minimum timer resolution=", 0), 0U) << text;
    const std::regex report(
        "Info: Sleep\\(\\), supported minimum timer resolution=[0-9]+ \\(ms\\), current timer resolution is unknown\n"
        "  test (  [0-9]+=[0-9]+\\.[0-9]){21}\n\n"
        "updateAll=0 0\\.00/s  updateReadOnly=0 0\\.00/s  updateTick=[0-9]+ 0\\.00/s\n\n[^]*");
    EXPECT_TRUE(std::regex_match(text, report)) << text.substr(0, 400);
    EXPECT_NE(text.find("\n\nStateMachines:\n- - - - - - - - - - - - - - - - - - - -\n0:pump, uniqueId="),
              std::string::npos);

    // Each tick replaces the statistics (the window does not grow); off hides everything and
    // changes nothing.
    tick(true);
    const std::string again = toStdString(page->debugOthersWindow()->textField()->GetValue());
    EXPECT_EQ(again.rfind("Info: Sleep(), supported minimum timer resolution=", 0), 0U) << again.substr(0, 200);
    EXPECT_EQ(again.find("Info: Sleep()", 1), std::string::npos) << "one block, not two";
    const size_t length = again.length();
    EXPECT_LT(length, text.length() + text.length() / 2);
    tick(false);
    EXPECT_FALSE(page->globalGrids()->isShown());
    EXPECT_FALSE(page->internGrids()->isShown());
    EXPECT_FALSE(page->machineGrids()[0]->isShown());
    EXPECT_FALSE(page->debugOthersWindow()->IsShown());
    EXPECT_FALSE(page->debugController()->IsShown());
    EXPECT_FALSE(machines.debugWindows());
    tick(false);
    EXPECT_EQ(page->debugOthersWindow()->textField()->GetValue().length(), length);

    // Switching on and off again reuses the same windows.
    const size_t afterFirst = topLevelCount();
    EXPECT_EQ(afterFirst, before + 8);  // three pairs, "DEBUG others" and the controller
    for (int i = 0; i < 5; ++i) {
        tick(true);
        EXPECT_TRUE(page->machineGrids()[0]->isShown());
        tick(false);
    }
    EXPECT_EQ(topLevelCount(), afterFirst);

    // A machine that is gone loses its pair from the shown ones; a new one gets its own.
    machines.clear();
    script("fan.sm", "state init\nb = 1\nend state\n");
    ASSERT_TRUE(machines.runCommand("add fan " + dir.file("fan.sm")));
    tick(true);
    ASSERT_EQ(page->machineGrids().size(), 1U);
    EXPECT_EQ(page->machineGrids()[0]->name, "fan");
    EXPECT_EQ(topLevelCount(), afterFirst + 2);
}

TEST_F(DiagnosisPage, PausedTextWindowTakesNoText) {
    tick(true);
    DialogScrollingTextWidget* window = page->debugOthersWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->pauseBox(), nullptr);
    window->pauseBox()->SetValue(true);
    const wxString shown = window->textField()->GetValue();
    tick(true);
    EXPECT_EQ(window->textField()->GetValue(), shown);
}

// The controller's filter decides which machines have their pair (the pairs are kept and
// shown again, never made twice); its GLOBAL and INTERN buttons toggle the pairs of the
// global and the internal list at the next tick; the page keeps the controller's texts current.
TEST_F(DiagnosisPage, TheDebugControllerFiltersTheMachinePairsAndTogglesTheListPairs) {
    script("pump.sm", "state init\na = a + 1\nend state\n");
    script("fan.sm", "state init\nb = 1\nend state\n");
    ASSERT_TRUE(machines.runCommand("add pump " + dir.file("pump.sm")));
    ASSERT_TRUE(machines.runCommand("add fan " + dir.file("fan.sm")));
    tick(true);
    DialogDebugController* controller = page->debugController();
    ASSERT_NE(controller, nullptr);
    wxComboBox* selector = controller->selector();
    auto choose = [&](const std::string& text) {
        const int index = selector->FindString(toWxString(text), true);
        ASSERT_NE(index, wxNOT_FOUND) << text;
        selector->SetSelection(index);
        wxCommandEvent event(wxEVT_COMBOBOX, selector->GetId());
        event.SetEventObject(selector);
        selector->ProcessWindowEvent(event);
    };
    auto shownPairs = [&] {
        std::vector<std::string> names;
        for (DebugGridPair* pair : page->machineGrids()) names.push_back(pair->isShown() ? pair->name : "hidden " + pair->name);
        return names;
    };
    using Names = std::vector<std::string>;
    const struct {
        const char* filter;
        Names pairs;
    } cases[] = {{"ALL", {"pump", "fan"}}, {"fan", {"fan"}},           {"NONE", {}},
                 {"pump", {"pump"}},       {"ALL", {"pump", "fan"}}};
    std::map<std::string, DebugGridPair*> seen;
    size_t windows = 0;
    for (const auto& c : cases) {
        choose(c.filter);
        tick(true);
        EXPECT_EQ(shownPairs(), c.pairs) << c.filter;
        for (DebugGridPair* pair : page->machineGrids()) {
            if (seen.count(pair->name)) {
                EXPECT_EQ(seen[pair->name], pair) << "reused: " << pair->name;
            }
            seen[pair->name] = pair;
        }
        for (const auto& [name, pair] : seen) {
            const bool selected = std::find(c.pairs.begin(), c.pairs.end(), name) != c.pairs.end();
            EXPECT_EQ(pair->isShown(), selected) << c.filter << ": " << name;
        }
        if (windows == 0) windows = topLevelCount();
    }
    EXPECT_EQ(topLevelCount(), windows) << "no window made twice";

    // The selected machine's identity in the controller, refreshed by the page's tick.
    choose("pump");
    tick(true);
    EXPECT_EQ(toStdString(controller->infoText()->GetValue()).rfind("pump, uniqueId=", 0), 0U)
        << toStdString(controller->infoText()->GetValue());

    DebugGridPair* global = page->globalGrids();
    DebugGridPair* intern = page->internGrids();
    ASSERT_TRUE(global->isShown() && intern->isShown());
    click(controller->button(DialogDebugController::kGlobal));
    EXPECT_TRUE(global->isShown()) << "toggled at the next tick";
    tick(true);
    EXPECT_FALSE(global->isShown());
    EXPECT_TRUE(intern->isShown());
    tick(true);
    EXPECT_FALSE(global->isShown()) << "a mark toggles once";
    click(controller->button(DialogDebugController::kGlobal));
    tick(true);
    EXPECT_TRUE(global->windows->variables()->IsShown() && global->windows->functions()->IsShown());
    // One window of the pair shown is enough to hide both.
    intern->windows->functions()->Show(false);
    click(controller->button(DialogDebugController::kIntern));
    tick(true);
    EXPECT_FALSE(intern->windows->variables()->IsShown());
    EXPECT_FALSE(intern->windows->functions()->IsShown());
    EXPECT_TRUE(global->isShown());
}

// The page's "GUI=Diagnose" items stand beside its buttons over its background picture and
// are read by the read-only cycle and the full refresh.
TEST_F(DiagnosisPage, DescribedItemsAreShownOverTheBackgroundAndRefreshed) {
    const wxColour backgroundColour(255, 128, 0);
    PagePictures pictures("blank_1-page", backgroundColour);
    DescriptionReader reader(describedSettings, getGlobalExpressionItemList());
    int32_t line = 0;
    for (const char* text : {"GUI=Diagnose", "GUIitem=editRead regid=0x30 pos=300,40 size=80,24"})
        reader.interpretLine(text, "settings.txt", ++line);
    page->Destroy();
    page = dynamic_cast<NBpageDiagnose*>(createBuiltInPage(kPageDiagnose, frame, {sim.port, limits, describedSettings}));
    ASSERT_NE(page, nullptr);
    frame->SendSizeEvent();
    ASSERT_TRUE(guitest::waitUntil([&] { return page->IsShownOnScreen(); }));
    page->setShownInNotebook(true);
    EXPECT_EQ(page->backgroundName(), "blank_1-page");
    ASSERT_EQ(page->describedLists().readOnlyTexts.size(), 1u);
    ReadOnlyText* shown = page->describedLists().readOnlyTexts.front();
    EXPECT_EQ(shown->GetPosition(), wxPoint(300, 40));
    EXPECT_TRUE(shown->IsShownOnScreen());
    EXPECT_EQ(page->buttons().size(), 9u);
    // The page has no selected field: a focused item is read like every other.
    shown->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return wxWindow::FindFocus() == shown; }));
    EXPECT_EQ(page->selection().selected(), nullptr);

    ASSERT_TRUE(sim.open());
    sim.sent(1);
    const bool ok = readOnCycleWorker(sim.port, [&] { return page->updateReadOnly(); });
    page->finishReadOnly(true);
    EXPECT_TRUE(ok);
    EXPECT_EQ(sim.sent(1), std::vector<std::string>{"3d0030X"});
    EXPECT_TRUE(guitest::waitUntil([&] { return shown->shownText() == "48"; })) << shown->shownText();

    sim.drive.define(Regid(0x30), 16, 99);
    EXPECT_TRUE(page->updateAll(0));
    EXPECT_TRUE(guitest::waitUntil([&] { return shown->shownText() == "99"; })) << shown->shownText();

    page->Refresh();
    page->Update();
    EXPECT_TRUE(guitest::waitUntil([&] { return guitest::screenPixel(page, wxPoint(2, 2)) == backgroundColour; }));
    guitest::saveScreenshot(guitest::screenshotFolder() + "/diagnosis-page-described.png");
}

}  // namespace
namespace {

// The "Information" button runs the action list of the description's button element of that
// name, which stands as no button of its own.
TEST_F(DiagnosisPage, TheInformationButtonRunsTheActionListOfItsDescribedOverride) {
    struct Case {
        const char* element;
        const char* variable;  // set by the click, or none
        std::vector<std::string> requests;  // what the click asks of the main window
    } cases[] = {
        {"GUIitem=button label=Information expression=\"diagnosisInformation=7\"", "diagnosisInformation", {}},
        {"GUIitem=button label=information action=\"addLog=asked\"", nullptr, {"log(asked)"}},
        {"GUIitem=button label=Information action=\"setFocus=Var1\" pos=300,300", nullptr, {"focus(Var1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        FakeShellServices shell;
        MorvexSettings described;
        DescriptionReader reader(described, getGlobalExpressionItemList());
        reader.interpretLine("GUI=Diagnose", "settings.txt", 1);
        reader.interpretLine(c.element, "settings.txt", 2);
        page->Destroy();
        page = dynamic_cast<NBpageDiagnose*>(createBuiltInPage(kPageDiagnose, frame, {sim.port, limits, described}));
        ASSERT_NE(page, nullptr);
        frame->SendSizeEvent();
        ASSERT_TRUE(guitest::waitUntil([&] { return page->IsShownOnScreen(); }));
        EXPECT_TRUE(page->describedLists().buttons.empty());
        EXPECT_EQ(page->buttons().size(), 9u);
        if (c.variable != nullptr) getGlobalExpressionItemList().setNumber(c.variable, 0);
        guitest::clickOn(page->button("Information"));
        if (c.variable != nullptr) {
            double value = 0;
            EXPECT_TRUE(guitest::waitUntil([&] {
                getGlobalExpressionItemList().getDouble(c.variable, value);
                return value == 7;
            })) << value;
        }
        EXPECT_TRUE(guitest::waitUntil([&] { return shell.requests == c.requests; }))
            << ::testing::PrintToString(shell.requests);
        // Gone before its settings.
        page->Destroy();
        page = nullptr;
        guitest::pumpEvents();
        page = dynamic_cast<NBpageDiagnose*>(createBuiltInPage(kPageDiagnose, frame, {sim.port, limits, getMorvexSettings()}));
    }
}

}  // namespace
