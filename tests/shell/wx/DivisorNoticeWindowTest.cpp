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
    // The Settings page first, the Position page after it.
    void prepareFolder() override {
        const std::string path = dir.file("settings.txt");
        std::ifstream in(path);
        std::stringstream text;
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("pageOrder=", 0) == 0) line = "pageOrder=Settings,Position";
            if (line.rfind("startPage=", 0) == 0) line = "startPage=Settings";
            if (line.rfind("mainWindowPos=", 0) == 0) line = "mainWindowPos=0,0 mainWindowSize=900,720";
            text << line << "\n";
        }
        in.close();
        std::ofstream(path) << text.str();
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
        DivisorWrite{"WriteThenTell", [](DivisorNoticeWindowTest& test) { test.writeThenTell(); }}),
    [](const testing::TestParamInfo<DivisorWrite>& info) { return std::string(info.param.name); });

}  // namespace
