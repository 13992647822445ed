// A click on a control of one register never waits on the window thread behind the drive:
// while an EEPROM store keeps the drive to itself for two seconds, a choice in a drop-down
// list, a check box, a drawn on/off button, a bit pair and a clickable LED each answer at
// once; what they asked goes out after the store, two quick clicks in the order clicked, and
// the control shows what the drive took.

#include "core/WidgetHelperText.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/Leds.h"
#include "widgets/wx/ReadWriteBinary.h"

#include <wx/checkbox.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr guitest::Deadline kAfterTheStore{10000};

class ControlClicksWindowTest : public SimulatedComWindowTest {
protected:
    ControlClicksWindowTest()
        : SimulatedComWindowTest({"regid=0x30 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                  "regid=0x31 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                  "regid=0x32 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                  "regid=0x33 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                  "regid=0x34 is32Bit=0 isSigned=0 type=RW firmware=0-4095"}) {}
    void SetUp() override {
        SimulatedComWindowTest::SetUp();
        for (int32_t id = 0x30; id <= 0x34; ++id) drive.define(Regid(id), 16, 0);
    }

    // One described page with a control of each kind, each on a register of its own.
    void openControls() {
        describe({"GUI=Drive", "GUIitem=dropDown regid=0x30 format=\"#Slow#Fast#Max\" pos=20,20 size=120,30",
                  "GUIitem=checkBox label=Run regid=0x31 pos=20,70 size=80,20",
                  "GUIitem=button regid=0x32 bit=0 bits=1 clickable=1 image=background label=Brake pos=20,110 "
                  "size=90,30",
                  "GUIitem=editBinary regid=0x33 bit=0 pos=20,160 size=120,24",
                  "GUIitem=bitList title=Lamps regid=0x34 from=0 to=1 pos=220,20 clickable=1"});
        open();
        ASSERT_NO_FATAL_FAILURE(connect());
        MorvexSettingsGUIPage* described = page();
        ASSERT_NE(described, nullptr);
        dropDown = widgetOf<ComboBoxWidget>(0);
        checkBox = widgetOf<ButtonWidget>(1);
        drawn = widgetOf<ButtonWidget>(2);
        bitPair = widgetOf<ReadWriteBinary>(3);
        ASSERT_TRUE(dropDown && checkBox && checkBox->checkBoxPart() && drawn && drawn->customButtonPart() && bitPair);
        ASSERT_EQ(described->ledLists.size(), 1u);
        leds = described->ledLists[0];
        ASSERT_TRUE(guitest::waitUntil([&] { return dropDown->GetSelection() == 0; })) << dropDown->GetSelection();
    }
    MorvexSettingsGUIPage* page() { return dynamic_cast<MorvexSettingsGUIPage*>(frame->pageRecords().at(0).page); }
    template <typename Control>
    Control* widgetOf(size_t element) {
        return dynamic_cast<Control*>(page()->page().description.elements.at(element)->widget.value);
    }

    // The user's choice of an entry, as the box reports it.
    void choose(int index) {
        dropDown->SetSelection(index);
        wxCommandEvent chosen(wxEVT_COMBOBOX, dropDown->GetId());
        chosen.SetEventObject(dropDown);
        chosen.SetInt(index);
        dropDown->GetEventHandler()->ProcessEvent(chosen);
    }
    std::vector<std::string> writesTo(const std::string& prefix) {
        std::vector<std::string> writes;
        for (const std::string& request : link.requests())
            if (request.rfind(prefix, 0) == 0) writes.push_back(request);
        return writes;
    }

    ComboBoxWidget* dropDown = nullptr;
    ButtonWidget* checkBox = nullptr;
    ButtonWidget* drawn = nullptr;
    ReadWriteBinary* bitPair = nullptr;
    AnAusAnzeigeList* leds = nullptr;
};

// Each control is clicked twice during a store: the first click sets its register to 1 (the
// list's "Fast"), the second to 2 ("Max") or back to 0. Both writes reach the drive after the
// store, in click order, and the control shows the second.
TEST_F(ControlClicksWindowTest, ClicksDuringAStoreAnswerAtOnceAndGoOutInOrderAfterIt) {
    ASSERT_NO_FATAL_FAILURE(openControls());
    struct Case {
        const char* name;
        const char* prefix;  // the register's write requests
        std::function<void()> first, second;
        std::vector<std::string> written;
        std::function<bool()> showsSecond;
    };
    const std::vector<Case> cases = {
        {"a drop-down list", "30", [&] { choose(1); }, [&] { choose(2); }, {"300001X", "300002X"},
         [&] { return dropDown->GetSelection() == 2 && dropDown->list().selected == 2; }},
        {"a check box", "31", [&] { guitest::clickOn(checkBox->checkBoxPart()); },
         [&] { guitest::clickOn(checkBox->checkBoxPart()); }, {"310001X", "310000X"},
         [&] { return !checkBox->checkBoxPart()->GetValue() && checkBox->value() == 0; }},
        {"a drawn on/off button", "32", [&] { guitest::clickOn(drawn->customButtonPart()); },
         [&] { guitest::clickOn(drawn->customButtonPart()); }, {"320001X", "320000X"},
         [&] { return !drawn->customButtonPart()->isSelected() && drawn->value() == 0; }},
        {"a bit pair", "33", [&] { guitest::clickOn(bitPair->rightButton()); },
         [&] { guitest::clickOn(bitPair->leftButton()); }, {"330001X", "330000X"},
         [&] { return !bitPair->state(); }},
        {"a clickable LED", "34", [&] { guitest::clickOn(leds->led(0)); }, [&] { guitest::clickOn(leds->led(0)); },
         {"340001X", "340000X"}, [&] { return !leds->led(0)->shownOn(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.clearRequests();
        ASSERT_NO_FATAL_FAILURE(holdDriveUntilReleased());
        c.first();
        c.second();
        EXPECT_TRUE(driveStillHeld());  // both clicks returned without waiting for the store
        EXPECT_TRUE(writesTo(c.prefix).empty());
        releaseDrive();
        EXPECT_TRUE(guitest::waitUntil([&] { return writesTo(c.prefix).size() >= 2; }, kAfterTheStore))
            << writesTo(c.prefix).size();
        EXPECT_EQ(writesTo(c.prefix), c.written);
        EXPECT_TRUE(guitest::waitUntil(c.showsSecond, kAfterTheStore));
    }
    EXPECT_EQ(drive.value(Regid(0x30)), 2u);
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

// The control shows the state the drive took only once it took it: until the store ends the
// bit pair and the LED show the old state, then the new one.
TEST_F(ControlClicksWindowTest, TheControlShowsTheNewStateOnceTheDriveTookIt) {
    ASSERT_NO_FATAL_FAILURE(openControls());
    ASSERT_NO_FATAL_FAILURE(holdDriveUntilReleased());
    guitest::clickOn(bitPair->rightButton());
    guitest::clickOn(leds->led(1));
    guitest::clickOn(drawn->customButtonPart());
    EXPECT_TRUE(driveStillHeld());
    EXPECT_FALSE(bitPair->state());
    EXPECT_FALSE(leds->led(1)->shownOn());
    EXPECT_EQ(drawn->value(), 0);
    releaseDrive();
    // The button's bit is a one-bit field, signed as elements are unless told otherwise: its
    // value is 1 after its own write and -1 after a refresh reads it; either way it is on.
    EXPECT_TRUE(guitest::waitUntil(
        [&] { return bitPair->state() && leds->led(1)->shownOn() && drawn->customButtonPart()->isSelected(); },
        kAfterTheStore))
        << bitPair->state() << leds->led(1)->shownOn() << drawn->value() << " drive " << drive.value(Regid(0x33))
        << drive.value(Regid(0x34)) << drive.value(Regid(0x32)) << " " << testing::PrintToString(link.requests());
    // The simulated drive takes a write on its own thread, maybe a moment after the port sent it.
    EXPECT_TRUE(guitest::waitUntil([&] {
        return drive.value(Regid(0x33)) == 1u && drive.value(Regid(0x34)) == 2u && drive.value(Regid(0x32)) == 1u;
    })) << drive.value(Regid(0x33)) << " " << drive.value(Regid(0x34)) << " " << drive.value(Regid(0x32));
}

// A click whose read-modify-write the drive does not answer, handed over during a store: the
// click still answers at once; after the store the port's error box says so for the bit pair
// (a LED's click fails without a box) and the controls show the drive's state again.
TEST_F(ControlClicksWindowTest, AWriteThatFailsAfterTheStoreSaysSoAndShowsTheDrivesState) {
    ASSERT_NO_FATAL_FAILURE(openControls());
    const int32_t readTimeout = getMorvexSettings().comReadTimeout;
    getMorvexSettings().comReadTimeout = 300;
    ASSERT_NO_FATAL_FAILURE(holdDriveUntilReleased());
    link.setSilent(true);  // the drive answers nothing once the store is over
    guitest::clickOn(bitPair->rightButton());
    guitest::clickOn(leds->led(0));
    EXPECT_TRUE(driveStillHeld());  // the clicks returned without waiting for the store
    releaseDrive();
    auto failed = [&] {
        int errors = 0;
        for (const std::string& box : shownBoxes()) errors += box.rfind("(Error)", 0) == 0 ? 1 : 0;
        return errors >= 1;
    };
    EXPECT_TRUE(guitest::waitUntil(failed, guitest::Deadline(20000))) << joinStrings(shownBoxes(), " | ");
    link.setSilent(false);
    getMorvexSettings().comReadTimeout = readTimeout;
    EXPECT_FALSE(bitPair->state());
    EXPECT_FALSE(leds->led(0)->shownOn());
    EXPECT_EQ(drive.value(Regid(0x33)), 0u);
    EXPECT_EQ(drive.value(Regid(0x34)), 0u);
}

// A click on an LED while a refresh's read of the LEDs' register waits for the held drive:
// the click returns at once. Before, the read kept the LED group's lock while it waited, and
// the click waited with it until the store ended.
TEST_F(ControlClicksWindowTest, AnLedClickDoesNotWaitBehindARefreshReadThatWaitsForTheDrive) {
    ASSERT_NO_FATAL_FAILURE(openControls());
    ASSERT_NO_FATAL_FAILURE(holdDriveUntilReleased(5000));
    auto lockWaits = [&] { return frame->port().driveLock().status().lockWaits; };
    // The window's own refresh worker comes to wait for the drive first, if it reads now.
    const int32_t held = lockWaits();
    guitest::waitUntil([&] { return lockWaits() > held; }, guitest::Deadline(1000));
    const int32_t before = lockWaits();
    std::thread refresh([&] {
        leds->readValue();
        frame->port().driveLock().removeThread();
    });
    ASSERT_TRUE(guitest::waitUntil([&] { return lockWaits() > before; }));
    guitest::clickOn(leds->led(0));
    EXPECT_TRUE(driveStillHeld());  // the click did not wait for the read, nor for the drive
    releaseDrive();
    refresh.join();
    EXPECT_TRUE(guitest::waitUntil([&] { return drive.value(Regid(0x34)) == 1u; }, kAfterTheStore))
        << drive.value(Regid(0x34));
}

// The page closes while the writes of its controls wait behind a store: they still go out,
// and what would have come back to the gone controls is dropped.
TEST_F(ControlClicksWindowTest, ControlsClosedWhileTheirWritesWaitDoNotCrash) {
    ASSERT_NO_FATAL_FAILURE(openControls());
    ASSERT_NO_FATAL_FAILURE(holdDriveLikeAStore(1500));
    choose(1);
    guitest::clickOn(checkBox->checkBoxPart());
    guitest::clickOn(bitPair->rightButton());
    guitest::clickOn(leds->led(0));
    closeWindow();
    EXPECT_EQ(drive.value(Regid(0x30)), 1u);
    EXPECT_EQ(drive.value(Regid(0x31)), 1u);
    EXPECT_EQ(drive.value(Regid(0x33)), 1u);
    EXPECT_EQ(drive.value(Regid(0x34)), 1u);
}

}  // namespace
