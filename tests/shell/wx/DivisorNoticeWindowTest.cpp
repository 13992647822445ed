// The fields that register 0x7C scales ("Inc per mm" divides "Home offset" on the Settings and
// the Position page), in the main window against morvex-simdrive: a write of 0x7C with the
// value it already holds, from each thing that writes registers, leaves them as they were.
// They keep the scaled text, and a value typed into them is still multiplied by the divisor
// on its way to the drive (150 writes 150000). The divisor comes from the register's value
// that the notice of the write carries, never from the text of another control.

#include "drive/ZolmarPort.h"
#include "pages/wx/NBpageEinstellungen.h"
#include "pages/wx/NBpagePositionController.h"
#include "scripting/StateMachineShell.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/DriveWorker.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/Leds.h"
#include "widgets/wx/RegisterFields.h"

#include <wx/notebook.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

class DivisorNoticeWindowTest;

// Something that writes 1000 into register 0x7C.
struct DivisorWrite {
    const char* name;
    std::function<void(DivisorNoticeWindowTest&)> write;
};
std::ostream& operator<<(std::ostream& out, const DivisorWrite& write) { return out << write.name; }

class DivisorNoticeWindowTest : public SimulatedDriveWindowTest, public testing::WithParamInterface<DivisorWrite> {
public:
    // The Settings page first, the Position page after it, and a described page whose
    // controls write 0x7C: a drop-down, a row of clickable LEDs, a button and a button whose
    // action reads the register back after its write.
    void prepareFolder() override {
        const std::string path = dir.file("settings.txt");
        std::ifstream in(path);
        std::stringstream text;
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("pageOrder=", 0) == 0) line = "pageOrder=Settings,Position,Divisor";
            if (line.rfind("startPage=", 0) == 0) line = "startPage=Settings";
            if (line.rfind("mainWindowPos=", 0) == 0) line = "mainWindowPos=0,0 mainWindowSize=900,720";
            text << line << "\n";
        }
        in.close();
        text << "GUI=Divisor\n"
                "GUIitem=dropDown regid=0x7c format=\"#:1000:1000 inc#:2000:2000 inc\" pos=20,20 size=140,30\n"
                "GUIitem=bitList title=Bits regid=0x7c from=0 to=3 pos=220,20 clickable=1\n"
                "GUIitem=button label=Thousand regid=0x7c expression=\"1000\" pos=20,80 size=120,34\n"
                "GUIitem=button label=Reread regid=0x7c expression=\"1000\" action=\"readFromDrive=0x7c\" "
                "pos=20,130 size=120,34\n";
        std::ofstream(path) << text.str();
    }

    MorvexSettingsGUIPage* divisorPage() {
        for (const PageRecord& record : frame->pageRecords())
            if (record.name == "Divisor") return dynamic_cast<MorvexSettingsGUIPage*>(record.page);
        return nullptr;
    }
    template <typename Control>
    Control* divisorControl(size_t element) {
        return dynamic_cast<Control*>(divisorPage()->page().description.elements.at(element)->widget.value);
    }
    // `write` on the shown Divisor page; the Settings page is shown again once the drive
    // worker has taken the writes.
    void onDivisorPage(const std::function<void()>& write) {
        ASSERT_NE(divisorPage(), nullptr);
        ASSERT_TRUE(guitest::clickOnTab(frame->notebook(), size_t(frame->notebook()->FindPage(divisorPage()))));
        write();
        ASSERT_TRUE(guitest::waitUntil([] { return !getDriveWorker()->busy(); }, guitest::Deadline(10000)));
        ASSERT_TRUE(guitest::clickOnTab(frame->notebook(), size_t(frame->notebook()->FindPage(settingsPage()))));
    }
    // The drop-down's "1000 inc" as the user picks it, although it is the entry shown.
    void chooseThousand() {
        onDivisorPage([&] {
            auto* dropDown = divisorControl<ComboBoxWidget>(0);
            ASSERT_NE(dropDown, nullptr);
            dropDown->SetSelection(0);
            wxCommandEvent chosen(wxEVT_COMBOBOX, dropDown->GetId());
            chosen.SetEventObject(dropDown);
            chosen.SetInt(0);
            dropDown->GetEventHandler()->ProcessEvent(chosen);
        });
    }
    // Bit 3 of 1000 clicked off and on again: the LED's second write is 1000.
    void clickLedTwice() {
        onDivisorPage([&] {
            ASSERT_EQ(divisorPage()->ledLists.size(), 1u);
            AnAusAnzeigeList* leds = divisorPage()->ledLists[0];
            ASSERT_TRUE(guitest::waitUntil([&] { return leds->led(3)->shownOn(); }));
            guitest::clickOn(leds->led(3));
            ASSERT_TRUE(guitest::waitUntil([&] { return fieldOf(*positionPage(), 0x7C)->controlText() == "992"; }))
                << fieldOf(*positionPage(), 0x7C)->controlText();
            guitest::clickOn(leds->led(3));
            ASSERT_TRUE(guitest::waitUntil([&] { return leds->led(3)->shownOn(); }));
        });
    }
    void clickButton(size_t element) {
        onDivisorPage([&] {
            auto* button = divisorControl<ButtonWidget>(element);
            ASSERT_NE(button, nullptr);
            guitest::clickOn(button);
        });
    }

    NBpageEinstellungen* settingsPage() {
        return dynamic_cast<NBpageEinstellungen*>(frame->builtInPage(kPageSettings));
    }
    NBpagePositionController* positionPage() {
        return dynamic_cast<NBpagePositionController*>(frame->builtInPage(kPagePosition));
    }
    static ReadWriteText* fieldOf(WidgetLists& page, int32_t regid) {
        for (ReadWriteText* field : page.readWriteTexts)
            if (field->regids().at(0) == Regid(regid)) return field;
        return nullptr;
    }
    // The user clicks into the field, waits a moment, replaces its text and presses Enter.
    void typeAndEnter(ReadWriteText* field, const std::string& text) {
        guitest::clickOn(field);
        ASSERT_TRUE(guitest::waitUntil([&] { return wxWindow::FindFocus() == field; }));
        const auto focused = std::chrono::steady_clock::now();
        guitest::waitUntil([&] { return std::chrono::steady_clock::now() - focused > std::chrono::milliseconds(400); });
        field->SelectAll();
        guitest::typeText(text);
        guitest::pressKey(WXK_RETURN);
    }

    // The cases of the table below start the work.
    using DriveWindowTest::loadFileAction;
    using DriveWindowTest::runCommandFile;
    using DriveWindowTest::runMachine;
    using DriveWindowTest::runScript;

    // A register set of one record: 0x7C = 1000.
    std::string registerFile() {
        dir.write("divisor.qrf", "identifier=Drive data V1.0\nregid=\"0x7c\" value=1000 size=4\n");
        return dir.file("divisor.qrf");
    }
    // What a machine's register statement, an action's write and the Test box do: write on a
    // thread of their own, then tell the window.
    void writeThenTell() {
        std::thread writer([port = &frame->port()] {
            if (port->writeRegisterLocked(Regid(0x7C), 1000, false)) stateMachineShell().notifyRegisterWritten(Regid(0x7C));
            port->driveLock().removeThread();
        });
        writer.join();
    }
};

TEST_P(DivisorNoticeWindowTest, AWriteOf7CWithItsOwnValueLeavesTheScaledFieldsAsTheyWere) {
    NBpageEinstellungen* settings = settingsPage();
    NBpagePositionController* position = positionPage();
    ASSERT_TRUE(settings && position);
    // The Position page builds its fields when it is first shown.
    const int positionTab = frame->notebook()->FindPage(position);
    ASSERT_GE(positionTab, 0);
    ASSERT_TRUE(guitest::clickOnTab(frame->notebook(), size_t(positionTab)));
    ASSERT_TRUE(guitest::waitUntil([&] { return position->controlsBuilt(); }));
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(standStill());
    setDriveValue(0x7C, 1000);
    setDriveValue(0x72, 150000);
    frame->postUpdateAll();
    ReadWriteText* settingsOffset = settings->textField(0x72);
    ReadWriteText* positionOffset = fieldOf(*position, 0x72);
    ASSERT_TRUE(settingsOffset && positionOffset);
    ASSERT_TRUE(guitest::waitUntil(
        [&] { return settingsOffset->controlText() == "150.000" && positionOffset->controlText() == "150.000"; },
        guitest::Deadline(10000)))
        << settingsOffset->controlText() << " " << positionOffset->controlText();
    ASSERT_TRUE(guitest::clickOnTab(frame->notebook(), size_t(frame->notebook()->FindPage(settings))));

    ASSERT_NO_FATAL_FAILURE(GetParam().write(*this));
    // The notice has come once the register's other field shows the write.
    ASSERT_TRUE(guitest::waitUntil([&] { return fieldOf(*position, 0x7C)->controlText() == "1000"; }));
    for (int i = 0; i < 5; ++i) guitest::pumpEvents();
    EXPECT_EQ(settingsOffset->controlText(), "150.000");
    EXPECT_EQ(positionOffset->controlText(), "150.000");

    ASSERT_NO_FATAL_FAILURE(typeAndEnter(settingsOffset, "150"));
    EXPECT_TRUE(guitest::waitUntil([&] { return settingsOffset->controlText() == "150.000"; }))
        << settingsOffset->controlText();
    EXPECT_EQ(driveValue(0x72), 150000);
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

INSTANTIATE_TEST_SUITE_P(
    Writers, DivisorNoticeWindowTest,
    testing::Values(
        DivisorWrite{"Field",
                     [](DivisorNoticeWindowTest& test) {
                         test.typeAndEnter(test.settingsPage()->textField(0x7C), "1000");
                     }},
        DivisorWrite{"LineScript",
                     [](DivisorNoticeWindowTest& test) { test.runScript("write.qvx", "write 0x7c 1000\n"); }},
        DivisorWrite{"RegisterScript",
                     [](DivisorNoticeWindowTest& test) { test.runScript("write.qsf", "SETREGISTER 0x7C 1000\n"); }},
        DivisorWrite{"CommandFile",
                     [](DivisorNoticeWindowTest& test) {
                         test.runCommandFile("-loadregisters " + test.registerFile() + "\n");
                     }},
        DivisorWrite{"MachineRegisterSet",
                     [](DivisorNoticeWindowTest& test) {
                         test.runMachine("  r = registers.fromFile '" + test.registerFile() + "'\n  r.toDrive\n");
                     }},
        DivisorWrite{"LoadFileAction", [](DivisorNoticeWindowTest& test) { test.loadFileAction(test.registerFile()); }},
        DivisorWrite{"WriteThenTell", [](DivisorNoticeWindowTest& test) { test.writeThenTell(); }},
        DivisorWrite{"DropDown", [](DivisorNoticeWindowTest& test) { test.chooseThousand(); }},
        DivisorWrite{"ClickableLed", [](DivisorNoticeWindowTest& test) { test.clickLedTwice(); }},
        DivisorWrite{"Button", [](DivisorNoticeWindowTest& test) { test.clickButton(2); }},
        DivisorWrite{"ButtonAction", [](DivisorNoticeWindowTest& test) { test.clickButton(3); }}),
    [](const testing::TestParamInfo<DivisorWrite>& info) { return std::string(info.param.name); });

}  // namespace
