// The register windows against the simulated drive on a pseudo-terminal: the all-registers
// window's lines after a refresh and a Close during one, the manual window's read and write
// with the 0.25 s rule, and the track window's values refreshed from a worker.

#include "core/MessageFunction.h"
#include "dialogs/wx/WindowAlleRegister.h"
#include "dialogs/wx/WindowManual.h"
#include "dialogs/wx/WindowTrack.h"
#include "settings/MorvexSettings.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/TextCatalogue.h"
#include "core/TranslateString.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/ComboBoxTools.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WindowResize.h"
#include "widgets/wx/WxText.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include <wx/statbox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Requests = std::vector<std::string>;

std::vector<std::string> boxes;
int32_t recordBox(const std::string& message, const std::string& caption, int32_t) {
    boxes.push_back(caption + ": " + message);
    return kMessageOk;
}

void click(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

void enter(wxTextCtrl* field) {
    wxCommandEvent event(wxEVT_TEXT_ENTER, field->GetId());
    event.SetEventObject(field);
    field->ProcessWindowEvent(event);
}

class RegisterWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sim.link.error(), "");
        installToolkitUiSink();
        boxes.clear();
        setMessageFunction(recordBox);
        savedList = getMorvexSettings().regListFile;
        sim.settings.readTimeout = 1000;
        sim.drive.define(Regid(0x1b), 16, 100);
        sim.drive.define(Regid(0x20), 16, 0xfffe);
        sim.drive.define(Regid(0x21), 32, 70000);
        sim.drive.define(Regid(0x22), 16, 5);
        Regid element(0x805);
        element.setIndexed(true);
        element.setIndex(1);
        sim.drive.define(element, 32, 42);
        frame = new wxFrame(nullptr, wxID_ANY, "register windows", wxPoint(0, 0), wxSize(820, 640));
        page = new wxPanel(frame);
        ASSERT_TRUE(guitest::showAndWait(frame));
    }
    void TearDown() override {
        frame->Destroy();
        guitest::pumpEvents();
        getMorvexSettings().regListFile = savedList;
        setMessageFunction(nullptr);
    }
    void open() {
        ASSERT_TRUE(sim.open());
        sim.sent(1);
    }
    void useList(const std::string& text) {
        std::ofstream(dir.file("Reglist.txt")) << text;
        getMorvexSettings().regListFile = dir.file("Reglist.txt");
    }
    // What the list draws for line n.
    static std::string lineText(WindowAlleRegister* window, size_t n) {
        return toStdString(window->linesView()->GetItemText(long(n)));
    }

    TestDefinitions definitions{{"regid=0x20 type=RW is32Bit=0 isSigned=1 firmware=0-4095",
                                 "regid=0x21 type=RO is32Bit=1 isSigned=0 firmware=0-4095",
                                 "regid=0x22 type=RW is32Bit=0 isSigned=0 firmware=0-4095",
                                 "regid=0x23 type=WO is32Bit=0 firmware=0-4095",
                                 "regid=0x805[0] array=4 show=2 type=RW is32Bit=1 firmware=0-4095"},
                                false};
    SimulatedPort sim;
    TempDir dir;
    std::string savedList;
    wxFrame* frame = nullptr;
    wxPanel* page = nullptr;
};

TEST_F(RegisterWindows, SelectionWindowShowsTheDrivesValuesAfterItsRefresh) {
    open();
    useList("0x21\n0x20\n0x23\n0x805[1]\n");
    auto* window = new WindowAlleRegister(page, wxPoint(3, 6), wxSize(800, 399), sim.port, false);
    ASSERT_TRUE(guitest::waitUntil([&] { return !window->refreshing(); }));
    EXPECT_EQ(sim.sent(3), (Requests{"3d0021X", "3d0020X", "3d8105X"}));  // the write-only 0x23 is not listed
    ASSERT_EQ(window->linesView()->GetItemCount(), 3);
    EXPECT_EQ(lineText(window, 0).substr(0, 27), "0x21 (RO): 0x00011170 70000");
    EXPECT_EQ(lineText(window, 1).substr(0, 27), "0x20 (RW): 0xfffe     -2   ");
    EXPECT_EQ(lineText(window, 2).substr(0, 27), "[  1](RW): 0x0000002a 42   ");
    EXPECT_TRUE(window->updateButton()->IsEnabled());
    EXPECT_TRUE(window->printButton()->IsEnabled());
    EXPECT_FALSE(wxIsBusy());
    EXPECT_EQ(toStdString(window->saveButton()->GetLabel()), "Save selection of registers");

    // Update reads them all again.
    sim.drive.write(Regid(0x20), 3, 16);
    click(window->updateButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return !window->refreshing() && lineText(window, 1).find("0x0003") != std::string::npos; }));
    EXPECT_EQ(sim.sent(3).size(), 3U);
}

// The lines are drawn by the list, not text controls: what a user selects is still copied
// with Ctrl+C, one line each.
TEST_F(RegisterWindows, SelectedLinesAreCopiedAsTheyAreShown) {
    useList("0x20\n0x21\n0x22\n");
    auto* window = new WindowAlleRegister(page, wxPoint(3, 6), wxSize(800, 399), sim.port, false);
    RegisterLinesView* view = window->linesView();
    view->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    view->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxCommandEvent copy(wxEVT_MENU, wxID_COPY);  // what the list's Ctrl+C sends
    copy.SetEventObject(view);
    view->ProcessWindowEvent(copy);
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject data;
    EXPECT_TRUE(wxTheClipboard->GetData(data));
    wxTheClipboard->Close();
    EXPECT_EQ(toStdString(data.GetText()), lineText(window, 0) + "\n" + lineText(window, 2) + "\n");
}

TEST_F(RegisterWindows, OfflineWindowShowsDashesAndReadsNothing) {
    useList("0x20\n0x21\n");
    auto* window = new WindowAlleRegister(page, wxPoint(3, 6), wxSize(800, 399), sim.port, false);
    EXPECT_FALSE(window->refreshing());
    EXPECT_EQ(lineText(window, 0).substr(0, 30), "0x20 (RW): -          -       ");
    EXPECT_FALSE(window->updateButton()->IsEnabled());
    EXPECT_FALSE(window->saveButton()->IsEnabled());
    EXPECT_FALSE(window->printButton()->IsEnabled());
    window->refreshIfOnline();
    EXPECT_FALSE(window->refreshing());
    click(window->updateButton());
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: Drive is offline!"});
    EXPECT_FALSE(sim.link.waitForRequests(1, 50));
}

// A list file with a line that names no register: the window says why it lists nothing,
// and reads nothing from the drive.
TEST_F(RegisterWindows, ASelectionWhoseListIsRefusedSaysWhyAndReadsNothing) {
    open();
    useList("0x20\n0x21x\n");
    auto* window = new WindowAlleRegister(page, wxPoint(3, 6), wxSize(800, 399), sim.port, false);
    ASSERT_TRUE(guitest::waitUntil([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: Can't load the list of registers to show!\n" +
                                              dir.file("Reglist.txt") + ", line 2: \"0x21x\": scanned beyond"});
    EXPECT_EQ(window->linesView()->GetItemCount(), 0);
    EXPECT_FALSE(sim.link.waitForRequests(1, 50));
}

TEST_F(RegisterWindows, CloseDuringARefreshStopsItAndEndsTheBusyCursor) {
    open();
    std::string list;
    for (int id = 0x40; id < 0x80; ++id) list += std::to_string(id) + "\n";
    useList(list);
    sim.link.setAnswerDelayMs(20);
    auto* window = new WindowAlleRegister(page, wxPoint(3, 6), wxSize(800, 399), sim.port, false);
    ASSERT_TRUE(window->refreshing());
    EXPECT_TRUE(wxIsBusy());
    ASSERT_TRUE(sim.link.waitForRequests(2, 5000));
    click(window->closeButton());
    EXPECT_FALSE(window->refreshing());
    EXPECT_FALSE(window->IsShown());
    EXPECT_FALSE(wxIsBusy());
    const size_t read = sim.link.requests().size();
    EXPECT_LT(read, 64U);
    guitest::pumpEvents();  // the worker's own end arrives late and changes nothing
    EXPECT_FALSE(wxIsBusy());
    EXPECT_EQ(sim.link.requests().size(), read);
    // Shown again, it refreshes again; destroying it in the middle joins the worker.
    window->Show();
    window->refreshIfOnline();
    EXPECT_TRUE(window->refreshing());
    window->Destroy();
    guitest::pumpEvents();
    EXPECT_FALSE(wxIsBusy());
}

TEST_F(RegisterWindows, AllRegistersWindowAgainstTheSimulatedDrive) {
    open();
    auto* window = openAllRegistersWindow(page, sim.port, true);
    ASSERT_TRUE(guitest::waitUntil([&] { return !window->refreshing(); }, std::chrono::seconds(30)));
    // 0x00..0xff less the write-only 0x23, then the two shown elements of 0x805.
    ASSERT_EQ(window->lines().size(), 255U + 2U);
    EXPECT_EQ(lineText(window, 0x20).substr(0, 27), "0x20 (RW): 0xfffe     -2   ");
    EXPECT_EQ(lineText(window, 255).substr(0, 5), "0x805");
    EXPECT_EQ(lineText(window, 256).substr(0, 27), "[  1](RW): 0x0000002a 42   ");
    // Only for the picture: let the server draw the enabled buttons.
    frame->Refresh();
    guitest::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    guitest::saveScreenshot(guitest::screenshotFolder() + "/all-registers-window.png");
}

TEST_F(RegisterWindows, ManualWindowReadsAndWritesByTheFocusedRow) {
    open();
    double now = 10.0;
    WindowManual::setClock([&now] { return now; });
    std::vector<RegisterWrittenNotice> notices;
    page->Bind(EVT_REGISTER_WRITTEN, [&notices](RegisterWrittenEvent& event) { notices.push_back(event.notice()); });
    auto* window = openManualWindow(page, sim.port);
    guitest::pumpEvents();

    window->readIdField()->SetValue("0x20");
    window->readIdField()->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return window->readIdField()->HasFocus(); }));
    guitest::pumpEvents();
    now += 0.1;
    enter(window->readIdField());  // just clicked into: ignored once
    EXPECT_FALSE(sim.link.waitForRequests(1, 50));
    enter(window->readIdField());
    EXPECT_EQ(sim.sent(1), (Requests{"3d0020X"}));
    EXPECT_EQ(toStdString(window->readResult()->GetLabel()), "-2\n(0xfffffffe)");

    window->writeIdField()->SetValue("0x22");
    window->writeValueField()->SetValue("0x10");
    window->writeValueField()->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return window->writeValueField()->HasFocus(); }));
    guitest::pumpEvents();
    now += 1.0;  // long after the focus change: the first Enter writes
    enter(window->writeValueField());
    EXPECT_EQ(sim.sent(2), (Requests{"220010X", "3d0022X"}));
    ASSERT_EQ(notices.size(), 1U);

    window->writeValueField()->SetValue("1O");
    click(window->writeButton());
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: Wrong value!"});
    click(window->closeButton());
    EXPECT_FALSE(window->IsShown());
    WindowManual::setClock(nullptr);
}

// The Diagnosis page asks for the size the rows fit in: the rows must still be laid out, not
// left piled up at the panel's corner.
TEST_F(RegisterWindows, ManualWindowShowsItsRowsInsideItsGroupBox) {
    auto* window = openManualWindow(page, sim.port);
    guitest::pumpEvents();
    wxStaticBox* box = nullptr;
    for (wxWindow* child : window->GetChildren())
        if (box == nullptr) box = dynamic_cast<wxStaticBox*>(child);
    ASSERT_NE(box, nullptr);
    const std::vector<wxWindow*> controls = {window->writeButton(),     window->writeIdField(),
                                             window->writeValueField(), window->readButton(),
                                             window->readIdField(),     window->readResult(),
                                             window->closeButton()};
    for (size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(box->GetRect().Contains(controls[i]->GetRect())) << i;
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->GetRect().Intersects(controls[j]->GetRect())) << i << " " << j;
    }
    EXPECT_LT(window->writeButton()->GetPosition().y, window->readButton()->GetPosition().y);
    EXPECT_LT(window->readButton()->GetPosition().y, window->closeButton()->GetPosition().y);
    // The row labels show their whole text ("ID register" is wider than the 60 pixels asked).
    for (wxWindow* child : window->GetChildren()) {
        auto* label = dynamic_cast<wxStaticText*>(child);
        if (label == nullptr || label == window->readResult() || label->GetLabel().empty()) continue;
        EXPECT_GE(label->GetSize().x, label->GetTextExtent(label->GetLabel()).x) << label->GetLabel();
    }
    // Each value stands under its register identifier, whatever width the labels took.
    EXPECT_EQ(window->writeValueField()->GetPosition().x, window->writeIdField()->GetPosition().x);
    EXPECT_EQ(window->readIdField()->GetPosition().x, window->writeIdField()->GetPosition().x);
    EXPECT_EQ(window->readResult()->GetPosition().x, window->readIdField()->GetPosition().x);
    guitest::saveWindowPicture(window, guitest::screenshotFolder() + "/manual-window.png");
}

TEST_F(RegisterWindows, TrackWindowFollowsItsSelectionsFromAWorker) {
    open();
    TextCatalogue catalogue({{"Combo box registers id 1", "0x20"}, {"Combo box registers id 2", "0x21"}});
    setTranslationCatalogue(&catalogue);
    writeTrackListPreference("0x21;0x20;0x00");
    auto* window = openTrackWindow(page, sim.port, nullptr);
    setTranslationCatalogue(nullptr);
    guitest::pumpEvents();
    EXPECT_EQ(comboBoxGetSelectedValue(window->combo(0)), 0x21);
    EXPECT_EQ(comboBoxGetSelectedValue(window->combo(1)), 0x20);
    for (size_t i = 2; i < kTrackCount; ++i) EXPECT_EQ(comboBoxGetSelectedValue(window->combo(i)), 0);
    EXPECT_EQ(toStdString(window->valueLabel(0)->GetLabel()), " -");
    // As wide as it is placed, every row inside it.
    EXPECT_EQ(window->GetSize().x, 250);
    for (size_t i = 0; i < kTrackCount; ++i) {
        EXPECT_GE(window->combo(i)->GetPosition().x, 0);
        EXPECT_LE(window->valueLabel(i)->GetRect().GetRight(), window->GetClientSize().x) << i;
    }
    guitest::saveWindowPicture(window, guitest::screenshotFolder() + "/track-window.png");

    bool updated = false;
    std::thread worker([&] { updated = window->updateValues(true); });
    worker.join();
    EXPECT_TRUE(updated);
    EXPECT_EQ(sim.sent(2), (Requests{"3d0021X", "3d0020X"}));
    ASSERT_TRUE(guitest::waitUntil([&] { return toStdString(window->valueLabel(1)->GetLabel()) == " -2 (0xfffe)"; }));
    EXPECT_EQ(toStdString(window->valueLabel(0)->GetLabel()), " 70000 (0x11170)");
    EXPECT_EQ(toStdString(window->valueLabel(2)->GetLabel()), " -");

    // Hidden, a refresh that asks only for shown windows reads nothing.
    window->Hide();
    EXPECT_TRUE(window->updateValues(true));
    EXPECT_FALSE(sim.link.waitForRequests(1, 50));
    window->Show();

    // A long value takes the small font; choosing "--Off--" stores the choice.
    sim.drive.write(Regid(0x21), 0xfffffff0, 32);
    ASSERT_TRUE(window->updateValues(false));
    ASSERT_TRUE(guitest::waitUntil([&] { return toStdString(window->valueLabel(0)->GetLabel()) == " 4294967280 (0xfffffff0)"; }));
    // Where even the small font leaves it wider than its label, a smaller one shows it whole.
    EXPECT_LE(window->valueLabel(0)->GetFont().GetPixelSize().GetHeight(), window->smallFont().GetPixelSize().GetHeight());
    EXPECT_LE(window->valueLabel(0)->GetTextExtent(window->valueLabel(0)->GetLabel()).x,
              window->valueLabel(0)->GetClientSize().x);
    comboBoxSelectIndex(window->combo(1), comboBoxFindValue(window->combo(1), 0));
    wxCommandEvent selected(wxEVT_COMBOBOX, window->combo(1)->GetId());
    selected.SetEventObject(window->combo(1));
    window->combo(1)->ProcessWindowEvent(selected);
    EXPECT_EQ(readTrackListPreference(), "0x21;0x00;0x00;0x00;0x00;0x00");
    ASSERT_TRUE(guitest::waitUntil([&] { return toStdString(window->valueLabel(1)->GetLabel()) == " -"; }));
}

// A track window opened while the program is scaled down: its value fonts follow the scale
// the window was built at, so a long value takes a font smaller than a short one's, small
// enough to be read whole (before,
// the labels kept the font the scaling gave them and the small font stayed at its unscaled
// height, as large as that: a long value did not get smaller and was cut).
TEST_F(RegisterWindows, TrackWindowValueFontsFollowTheScaleItWasOpenedAt) {
    struct ScaleBack {
        ~ScaleBack() { setCurrentScaleFactors(1.0, 1.0); }
    } scaleBack;
    setCurrentScaleFactors(0.8, 0.8);
    open();
    TextCatalogue catalogue(std::map<std::string, std::string>{{"Combo box registers id 1", "0x21"}});
    setTranslationCatalogue(&catalogue);
    writeTrackListPreference("0x21");
    auto* window = openTrackWindow(page, sim.port, nullptr);
    setTranslationCatalogue(nullptr);
    guitest::pumpEvents();
    ASSERT_EQ(comboBoxGetSelectedValue(window->combo(0)), 0x21);
    const int large = window->largeFont().GetPixelSize().GetHeight();
    const int small = window->smallFont().GetPixelSize().GetHeight();
    EXPECT_LT(small, large);
    EXPECT_EQ(window->valueLabel(1)->GetFont().GetPixelSize().GetHeight(), large) << "the labels' scaled font";

    const auto heightShowing = [&](uint32_t value, const std::string& text) {
        sim.drive.write(Regid(0x21), value, 32);
        EXPECT_TRUE(window->updateValues(false));
        EXPECT_TRUE(guitest::waitUntil([&] { return toStdString(window->valueLabel(0)->GetLabel()) == text; }))
            << toStdString(window->valueLabel(0)->GetLabel());
        return window->valueLabel(0)->GetFont().GetPixelSize().GetHeight();
    };
    // Smaller than the font of a label still showing " -", and read whole.
    const auto readWhole = [&] {
        const wxStaticText* label = window->valueLabel(0);
        const int room = std::min(label->GetClientSize().x, window->GetClientSize().x - label->GetPosition().x);
        return label->GetTextExtent(label->GetLabel()).x <= room;
    };
    EXPECT_LT(heightShowing(0xfffffff0, " 4294967280 (0xfffffff0)"), window->valueLabel(1)->GetFont().GetPixelSize().GetHeight());
    EXPECT_LE(window->valueLabel(0)->GetFont().GetPixelSize().GetHeight(), small);
    EXPECT_TRUE(readWhole());
    EXPECT_EQ(heightShowing(70000, " 70000 (0x11170)"), large);
    EXPECT_LE(heightShowing(0xfffffff0, " 4294967280 (0xfffffff0)"), small);
    EXPECT_TRUE(readWhole());
    window->Refresh();
    window->Update();
    guitest::pumpEvents();
    guitest::saveWindowPicture(window, guitest::screenshotFolder() + "/track-window-scaled-long-value.png");
}

}  // namespace
