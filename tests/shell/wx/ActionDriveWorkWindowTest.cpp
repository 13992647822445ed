// The main window against the simulated drive while an EEPROM store keeps the drive to itself:
// what an action text and a state machine ticked by the window ask of the drive goes out after
// the store, in the order asked, and the window thread never waits for it (a click answers at
// once, the window takes input meanwhile). An action's "sleepMs=" delays the commands after it
// without holding the window thread.

#include "core/TranslateString.h"
#include "dialogs/wx/WindowManual.h"
#include "dialogs/wx/WindowTrack.h"
#include "scripting/StateMachineManager.h"
#include "settings/MorvexSettings.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/TextCatalogue.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/ActionLanguage.h"
#include "drive/ZolmarPort.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/ComboBoxTools.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WxText.h"

#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <ostream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class ActionDriveWorkWindowTest : public SimulatedComWindowTest {
protected:
    ActionDriveWorkWindowTest()
        : SimulatedComWindowTest({"regid=0x31 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                  "regid=0x32 is32Bit=0 isSigned=1 type=RW firmware=0-4095"}) {}
    void SetUp() override {
        SimulatedComWindowTest::SetUp();
        drive.define(Regid(0x31), 16, 1000);
        drive.define(Regid(0x32), 16, 0);
        ActionItem::resetUrlGuard();
    }

    // A described page with a write field of 0x31 (read once after connecting, then only on
    // a notice) and the buttons, connected.
    void openPage(std::initializer_list<const char*> buttons) {
        std::vector<const char*> lines{"GUI=Drive", "GUIitem=editWrite regid=0x31 pos=150,40 size=80,28"};
        lines.insert(lines.end(), buttons.begin(), buttons.end());
        for (const char* line : lines) describe({line});
        open();
        ASSERT_NO_FATAL_FAILURE(connect());
        field = control<EditableRegisterField>(0);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(guitest::waitUntil([&] { return field->controlText() == "1000"; })) << field->controlText();
    }
    template <typename Control>
    Control* control(size_t element) {
        auto* page = dynamic_cast<MorvexSettingsGUIPage*>(frame->pageRecords().at(0).page);
        return page ? dynamic_cast<Control*>(page->page().description.elements.at(element)->widget.value) : nullptr;
    }
    // Clicks the button, the pointer brought over it first.
    void click(wxWindow* button) {
        const wxPoint centre = button->GetScreenRect().GetPosition() + wxPoint(button->GetSize().x / 2, button->GetSize().y / 2);
        wxUIActionSimulator().MouseMove(centre);
        guitest::waitUntil([&] { return wxGetMousePosition() == centre; }, guitest::Deadline(1000));
        guitest::clickOn(button);
    }

    EditableRegisterField* field = nullptr;
};

struct ActionCase {
    const char* name;
    const char* button;       // the button's description line
    int32_t driveBefore;      // 0x31 of the drive before the click (behind the program's back)
    int32_t driveAfter;       // 0x31 of the drive once the action went out
    const char* fieldAfter;   // the field once the action's notice came
};
std::ostream& operator<<(std::ostream& out, const ActionCase& c) { return out << c.name; }

class ActionDuringAStore : public ActionDriveWorkWindowTest, public testing::WithParamInterface<ActionCase> {};

// The click answers at once while the drive is held; the window takes input meanwhile; once the
// store is over the write reaches the drive and the field shows what the drive holds.
TEST_P(ActionDuringAStore, TheClickAnswersAtOnceAndItsDriveWorkFollowsTheStore) {
    const ActionCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(openPage({c.button}));
    auto* button = control<wxWindow>(1);
    ASSERT_NE(button, nullptr);
    drive.write(Regid(0x31), c.driveBefore, 16);

    ASSERT_NO_FATAL_FAILURE(holdDriveUntilReleased());
    click(button);
    EXPECT_TRUE(driveStillHeld());  // the click returned without waiting for the store
    releaseDrive();
    ASSERT_TRUE(guitest::waitUntil([&] { return field->controlText() == c.fieldAfter; }, guitest::Deadline(8000)))
        << field->controlText();
    EXPECT_EQ(driveValue(0x31), c.driveAfter);
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ActionDuringAStore,
    testing::Values(
        ActionCase{"ExpressionWrite", "GUIitem=button regid=0x31 expression=\"5\" label=Five pos=150,120 size=120,34",
                   1000, 5, "5"},
        ActionCase{"ReadFromDrive", "GUIitem=button label=Reread action=\"readFromDrive=0x31\" pos=150,120 size=120,34",
                   1234, 1234, "1234"},
        ActionCase{"WriteThenReadFromDrive",
                   "GUIitem=button regid=0x31 expression=\"7\" action=\"readFromDrive=0x31\" label=Seven "
                   "pos=150,120 size=120,34",
                   1000, 7, "7"}),
    [](const testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

// Two quick clicks during a store go out in click order: the last one clicked is what stays.
TEST_F(ActionDriveWorkWindowTest, TwoActionWritesDuringAStoreGoOutInClickOrder) {
    ASSERT_NO_FATAL_FAILURE(openPage({"GUIitem=button regid=0x31 expression=\"5\" label=Five pos=150,120 size=120,34",
                                      "GUIitem=button regid=0x31 expression=\"6\" label=Six pos=150,160 size=120,34"}));
    auto* five = control<wxWindow>(1);
    auto* six = control<wxWindow>(2);
    ASSERT_TRUE(five && six);

    ASSERT_NO_FATAL_FAILURE(holdDriveUntilReleased());
    click(five);
    click(six);
    EXPECT_TRUE(driveStillHeld());  // both clicks returned without waiting for the store
    releaseDrive();
    ASSERT_TRUE(guitest::waitUntil([&] { return field->controlText() == "6"; }, guitest::Deadline(8000)))
        << field->controlText();
    EXPECT_EQ(driveValue(0x31), 6);
}

// "sleepMs=" holds back the commands after it, not the window thread: the click answers at
// once, the window takes input during the sleep, and the re-read after it comes no sooner.
TEST_F(ActionDriveWorkWindowTest, ASleepDelaysTheCommandsAfterItWithoutHoldingTheWindow) {
    ASSERT_NO_FATAL_FAILURE(
        openPage({"GUIitem=button label=Later action=\"sleepMs=1200;readFromDrive=0x31\" pos=150,120 size=120,34"}));
    auto* button = control<wxWindow>(1);
    ASSERT_NE(button, nullptr);
    drive.write(Regid(0x31), 1234, 16);

    const auto clicked = Clock::now();
    click(button);
    // The click returned before the sleep ended: the read after it has not come yet.
    EXPECT_NE(field->controlText(), "1234");
    ASSERT_TRUE(guitest::waitUntil([&] { return field->controlText() == "1234"; }, guitest::Deadline(8000)))
        << field->controlText();
    EXPECT_GE(Clock::now() - clicked, milliseconds(1200));
}

// A machine the window ticks asks the drive without the window waiting: during a store each
// tick returns at once and the machine waits at its drive statement; after the store its
// write reaches the drive and its read takes the drive's value, in the script's order.
TEST_F(ActionDriveWorkWindowTest, AMachineTickedDuringAStoreWaitsAtItsDriveStatementNotTheWindow) {
    ASSERT_NO_FATAL_FAILURE(openPage({}));
    dir.write("drive.sm", "state init\n  drive.write 0x31 9\n  x = drive.read 0x31\n  done = 1\nend state\n");
    ASSERT_TRUE(frame->runMenuAction("add m " + dir.file("drive.sm"), true));
    StateMachineManager* machine = frame->machines().at(0);
    ASSERT_NE(machine, nullptr);

    ASSERT_NO_FATAL_FAILURE(holdDriveUntilReleased());
    double done = 0, x = 0;
    for (int tick = 0; tick < 5; ++tick) {
        frame->runMenuAction("tick m 100", true);
        guitest::pumpEvents();
    }
    machine->script().variables().getDouble("done", done);
    EXPECT_EQ(done, 0.0);           // the machine waits at its drive statement
    EXPECT_TRUE(driveStillHeld());  // and no tick waited for the store
    releaseDrive();
    ASSERT_TRUE(guitest::waitUntil(
        [&] {
            frame->runMenuAction("tick m 100", true);
            machine->script().variables().getDouble("done", done);
            return done == 1.0;
        },
        guitest::Deadline(8000)))
        << machine->script().errorText();
    machine->script().variables().getDouble("x", x);
    EXPECT_EQ(x, 9.0);
    EXPECT_EQ(driveValue(0x31), 9);
    EXPECT_TRUE(guitest::waitUntil([&] { return field->controlText() == "9"; })) << field->controlText();
}

// A register chosen in the track window during a store is read after it: the choice answers at
// once and the window takes input meanwhile.
TEST_F(ActionDriveWorkWindowTest, ATrackChoiceDuringAStoreIsReadAfterItWithoutHoldingTheWindow) {
    ASSERT_NO_FATAL_FAILURE(openPage({}));
    TextCatalogue catalogue(std::map<std::string, std::string>{{"Combo box registers id 1", "0x31"}});
    setTranslationCatalogue(&catalogue);
    WindowTrack* track = openTrackWindow(frame, frame->port(), nullptr);
    setTranslationCatalogue(nullptr);
    ASSERT_NE(track, nullptr);
    wxComboBox* combo = track->combo(0);
    const int32_t entry = comboBoxFindValue(combo, 0x31);
    ASSERT_GE(entry, 0);

    ASSERT_NO_FATAL_FAILURE(holdDriveUntilReleased());
    comboBoxSelectIndex(combo, entry);
    wxCommandEvent selected(wxEVT_COMBOBOX, combo->GetId());
    selected.SetEventObject(combo);
    combo->ProcessWindowEvent(selected);
    EXPECT_TRUE(driveStillHeld());  // the choice returned without waiting for the store
    for (int pass = 0; pass < 5; ++pass) guitest::pumpEvents();
    EXPECT_NE(toStdString(track->valueLabel(0)->GetLabel()), " 1000 (0x3e8)");  // read after the store
    releaseDrive();
    ASSERT_TRUE(guitest::waitUntil([&] { return toStdString(track->valueLabel(0)->GetLabel()) == " 1000 (0x3e8)"; },
                                   guitest::Deadline(8000)))
        << toStdString(track->valueLabel(0)->GetLabel());
}

// The manual window closed while its read waits behind a store: the read still goes out and
// nothing touches the window that has gone.
TEST_F(ActionDriveWorkWindowTest, AManualWindowClosedWhileItsReadWaitsForAStoreGoesSafely) {
    ASSERT_NO_FATAL_FAILURE(openPage({}));
    WindowManual* manual = openManualWindow(frame, frame->port());
    manual->readIdField()->ChangeValue("0x31");
    const auto held = Clock::now();
    ASSERT_NO_FATAL_FAILURE(holdDriveLikeAStore(1000));
    manual->readRegister();
    manual->Destroy();
    // Asked after the read on the same lane: once it has its answer, the read has run, after
    // the store (the lock itself may be held by a refresh cycle's read by now).
    EXPECT_EQ(driveValue(0x31), 1000);
    EXPECT_GE(Clock::now() - held, milliseconds(1000));
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

}  // namespace
