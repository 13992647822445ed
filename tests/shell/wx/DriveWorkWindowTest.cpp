// What the window leaves in the drive when the user leaves: against
// the simulated drive of the test process, whose requests the test reads as they came over
// the line. Closing the window leaves the drive at rest: the step generator's register ends
// at 0 and nothing follows it; a close during a save from a silent drive ends the program
// soon and leaves the old file as it was.
#include "core/TextFunctions.h"
#include "core/WidgetHelperText.h"
#include "drive/ZolmarPort.h"
#include "scope/wx/NBpageOszilloskop.h"
#include "shell/MainWindowLayout.h"
#include "shell/MenuCommands.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/DriveWorker.h"
#include "widgets/wx/ComboBoxTools.h"

#include <wx/button.h>
#include <wx/combobox.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Waits for states the test only needs reached, generous for a machine under load; the one
// figure the test checks, the time a close takes, is measured by the clock.
constexpr guitest::Deadline kLoadedMachineWait{30000};

class DriveWorkWindowTest : public SimulatedComWindowTest {
protected:
    DriveWorkWindowTest()
        : SimulatedComWindowTest({"regid=0x31 is32Bit=1 isSigned=1 type=RW firmware=0-4095",
                                  "regid=0x30 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                  "regid=0x32 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                  "regid=0x33 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                  "regid=0x34 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                  "regid=0x35 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                  "regid=0x36 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                  "regid=0x37 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                  "regid=0xaf is32Bit=0 isSigned=0 type=RO firmware=0-4095"}) {}
    void SetUp() override {
        SimulatedComWindowTest::SetUp();
        drive.define(Regid(0x31), 32, 0);
        drive.define(Regid(0x30), 16, 1500);
        for (int32_t id = 0x32; id <= 0x37; ++id) drive.define(Regid(id), 16, 100 + id);
        drive.define(Regid(0xaf), 16, '>');  // the drive cycle: 62.5 us
    }

    // The oscilloscope tab, its channel lists offering the eight registers 0x30..0x37.
    void openWithOscilloscope() {
        settings.pageOrder = "Oszilloskop";
        for (int32_t id = 0x30; id <= 0x37; ++id) {
            const std::string line = stringPrintf("extraOsciDropDown=regid=0x%02x is32Bit=0 isSigned=1 firmware=0-4095 "
                                                  "name=\"C%d\"",
                                                  unsigned(id), int(id - 0x30));
            describe({line.c_str()});
        }
        openWindow(wxPoint(0, 0), wxSize(1000, 720));
    }


    // The requests that wrote register 0x31 (a 32-bit write: "31", eight hex digits, "X").
    std::vector<std::string> stepWrites() const {
        std::vector<std::string> writes;
        for (const std::string& request : link.requests())
            if (request.size() == 11 && request.rfind("31", 0) == 0) writes.push_back(request);
        return writes;
    }

    // The step generator as the user starts it: Speed, the default values (15000 and -15000,
    // 500 ms each), Start.
    void startStepGenerator(NBpageOszilloskop* page) {
        page->enableStepGenerator(true);  // as the shared variable "enableStepGenerator" allows it
        ASSERT_TRUE(guitest::waitUntil([&] { return page->stepStartButton()->IsEnabled(); }, kLoadedMachineWait));
        ASSERT_TRUE(comboBoxSelectText(page->stepType(), "Speed"));
        wxCommandEvent click(wxEVT_BUTTON, page->stepStartButton()->GetId());
        click.SetEventObject(page->stepStartButton());
        page->stepStartButton()->GetEventHandler()->ProcessEvent(click);
        ASSERT_TRUE(page->stepGeneratorRunning());
        // At least one set-point went out: the drive is moving when the user leaves.
        ASSERT_TRUE(guitest::waitUntil([&] {
            for (const std::string& write : stepWrites())
                if (write != "3100000000X") return true;
            return false;
        }, kLoadedMachineWait)) << joinStrings(link.requests(), " ");
    }
};

TEST_F(DriveWorkWindowTest, ClosingTheWindowLeavesTheStepRegisterAtZero) {
    struct Case {
        const char* name;
        bool withCapture;
    };
    for (const Case& c : {Case{"step generator", false}, Case{"step generator and a waiting capture", true}}) {
        SCOPED_TRACE(c.name);
        openWithOscilloscope();
        ASSERT_NO_FATAL_FAILURE(connect());
        NBpageOszilloskop* page = frame->oscilloscopePage();
        ASSERT_NE(page, nullptr);
        if (c.withCapture) {
            // A Normal capture that waits for its trigger, 5 s per division.
            ASSERT_TRUE(comboBoxSelectRegid(page->channelSource(0), Regid(0x30), nullptr, true, false) >= 0);
            for (int channel = 1; channel < 8; ++channel)
                comboBoxSelectRegid(page->channelSource(channel), Regid(0), nullptr, true, false);
            ASSERT_TRUE(comboBoxSelectText(page->timeScale(), "5s"));
            ASSERT_TRUE(comboBoxSelectText(page->triggerRun(), "Normal"));
            drive.enableCaptureRecorder();
            drive.setCaptureClock([] { return 0.0; });  // the buffer never fills: the capture waits
            page->startCapture();
            ASSERT_TRUE(guitest::waitUntil([&] { return page->isCapturing(); }, kLoadedMachineWait));
        }
        ASSERT_NO_FATAL_FAILURE(startStepGenerator(page));

        choose(kMenuExit);
        ASSERT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }, kLoadedMachineWait));
        frame = nullptr;
        const std::vector<std::string> writes = stepWrites();
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.back(), "3100000000X");
        EXPECT_EQ(drive.value(Regid(0x31)), 0u);
        link.clearRequests();
    }
}

// Closing the window while a save reads a drive that has gone silent: the save stops between
// two registers, the program ends within 5 s and the old file stays byte for byte.
TEST_F(DriveWorkWindowTest, ACloseDuringASaveFromASilentDriveEndsSoonAndKeepsTheOldFile) {
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    const std::string old = std::string("the old file\0with its bytes", 27);
    dir.write("keep.qrf", old);
    answer = dir.file("keep.qrf");
    link.setSilent(true);
    choose(kMenuSaveRegisters);
    ASSERT_TRUE(guitest::waitUntil([] { return getDriveWorker() != nullptr && getDriveWorker()->busy(); },
                                   kLoadedMachineWait));
    const auto closing = std::chrono::steady_clock::now();
    choose(kMenuExit);
    ASSERT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }, kLoadedMachineWait));
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(5));
    frame = nullptr;
    link.setSilent(false);
    EXPECT_EQ(dir.read("keep.qrf"), old);
}

}  // namespace
