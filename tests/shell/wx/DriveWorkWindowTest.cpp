// What the window leaves in the drive when the user leaves: against
// the simulated drive of the test process, whose requests the test reads as they came over
// the line. Closing the window leaves the drive at rest: the step generator's register ends
// at 0 and nothing follows it; a close during a save from a silent drive ends the program
// soon and leaves the old file as it was.
#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/WidgetHelperText.h"
#include "dialogs/wx/WindowManual.h"
#include "drive/ZolmarPort.h"
#include "pages/wx/DriveStatusBar.h"
#include "scope/wx/NBpageOszilloskop.h"
#include "settings/MorvexSettings.h"
#include "shell/CommandFileRunner.h"
#include "shell/MainWindowLayout.h"
#include "shell/MenuCommands.h"
#include "shell/wx/MyApp.h"
#include "shell/wx/MyFrame.h"
#include "shell/wx/MyFrameConnection.h"
#include "tests/support/TempDir.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/DriveWorker.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/ComboBoxTools.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/MessageBoxDialog.h"
#include "widgets/wx/ModalBoxes.h"
#include "widgets/wx/RegisterFields.h"
#include "tests/support/BusyMachine.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/combobox.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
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
    void openWithOscilloscope(const char* pageOrder = "Oszilloskop") {
        settings.pageOrder = pageOrder;
        for (int32_t id = 0x30; id <= 0x37; ++id) {
            const std::string line = stringPrintf("extraOsciDropDown=regid=0x%02x is32Bit=0 isSigned=1 firmware=0-4095 "
                                                  "name=\"C%d\"",
                                                  unsigned(id), int(id - 0x30));
            describe({line.c_str()});
        }
        openWindow(wxPoint(0, 0), wxSize(1000, 720));
    }


    // The step generator running, then a command file loading a register file that waits for
    // the drive at every register, from a drive that answers after `answerMs`; returns once the
    // load's first pass has ended (its last write is 0x31) and the second is to come. The file:
    // 0x31 (a 32-bit write of 0x4d2, the last of each pass) and the low halves of the 32-bit
    // registers 0x40..0x47 (value 7), each written by reading its register and writing it whole.
    // (A plain write has no answer: a load of plain writes is over at once. Register 0x3d would
    // not do either: a write of it is the read request, whose answer the drive sends while the
    // load goes on without reading it.) The read time-out stays far above the late answers
    // until TearDown.
    void startSlowCommandFileLoad(int32_t answerMs, NBpageOszilloskop*& page,
                                  std::chrono::steady_clock::time_point& firstPass) {
        std::string file = "identifier=Drive data V1.0\nregid=0x31 value=0x4d2 size=4\n";
        for (int32_t id = 0x40; id < 0x48; ++id) {
            definitions.add(stringPrintf("regid=0x%02x is32Bit=1 isSigned=1 isHighLow=1 promoteHighLow=mask type=RW "
                                         "firmware=0-4095",
                                         unsigned(id)));
            drive.define(Regid(id), 32, 0);
            file += stringPrintf("regid=0x%02x value=0x7 size=2\n", unsigned(id));
        }
        dir.write("speed.txt", file);
        dir.write("commands.txt", "-loadregisters speed.txt\n");
        setReadTimeout(2000);
        openWithOscilloscope();
        ASSERT_NO_FATAL_FAILURE(connect());
        page = frame->oscilloscopePage();
        ASSERT_NE(page, nullptr);
        ASSERT_NO_FATAL_FAILURE(startStepGenerator(page));
        link.setAnswerDelayMs(answerMs);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(frame->connection().runner().start(dir.file("commands.txt"), false));
        const auto passed = arrival([](const std::string& request) { return request == "31000004d2X"; }, started);
        ASSERT_TRUE(passed.has_value()) << joinStrings(link.requests(), " ");
        firstPass = *passed;
    }

    // A control of the described page, by its place in the description; none without the page.
    // A page never shown gets its controls when asked for, then is filled on the drive worker:
    // the control is returned once that fill has ended.
    template <typename Control>
    Control* describedControl(size_t element) {
        for (const auto& record : frame->pageRecords()) {
            auto* page = dynamic_cast<MorvexSettingsGUIPage*>(record.page);
            if (page == nullptr) continue;
            if (!frame->pageControlsBuilt(page)) {
                frame->ensurePageControls(page);
                guitest::waitUntil([] { return !getDriveWorker()->busy(); }, kLoadedMachineWait);
                guitest::pumpEvents();
            }
            return dynamic_cast<Control*>(page->page().description.elements.at(element)->widget.value);
        }
        return nullptr;
    }

    // The requests that wrote register 0x31 (a 32-bit write: "31", eight hex digits, "X").
    std::vector<std::string> stepWrites() const {
        std::vector<std::string> writes;
        for (const std::string& request : link.requests())
            if (request.size() == 11 && request.rfind("31", 0) == 0) writes.push_back(request);
        return writes;
    }

    // Once the window has gone, the step register's last write was its 0. A write has no
    // answer: the drive may read the 0 a moment after the port closed, so the test waits for it.
    void expectWindowGoneWithTheStepAtZero() {
        ASSERT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }, kLoadedMachineWait));
        frame = nullptr;
        EXPECT_TRUE(guitest::waitUntil([&] { return drive.value(Regid(0x31)) == 0u; }, kLoadedMachineWait));
        const std::vector<std::string> writes = stepWrites();
        ASSERT_FALSE(writes.empty()) << joinStrings(link.requests(), " ");
        EXPECT_EQ(writes.back(), "3100000000X") << joinStrings(link.requests(), " ");
    }

    // The moment the first request that `matches` arrived at or after `from`; none before the
    // deadline gives nothing.
    std::optional<std::chrono::steady_clock::time_point> arrival(const std::function<bool(const std::string&)>& matches,
                                                                 std::chrono::steady_clock::time_point from) {
        std::optional<std::chrono::steady_clock::time_point> at;
        guitest::waitUntil([&] {
            for (const auto& request : link.timedRequests())
                if (request.at >= from && matches(request.text)) {
                    at = request.at;
                    return true;
                }
            return false;
        }, kLoadedMachineWait);
        return at;
    }

    // A register script that holds the drive worker as a long script does: a write, a SLEEP of
    // 20 s, a write. Returns once it sleeps.
    void startSleepingScript() {
        dir.write("sleep20.qsf", "SETREGISTER 0x32 111\nSLEEP 20000\nSETREGISTER 0x32 222\n");
        frame->executeScriptFile(dir.file("sleep20.qsf"), true);
        ASSERT_TRUE(guitest::waitUntil([&] { return drive.value(Regid(0x32)) == 111u; }, kLoadedMachineWait));
    }

    // The window with the oscilloscope, online, its step generator running; `page` is the
    // oscilloscope page.
    void connectWithStepsRunning(NBpageOszilloskop*& page) {
        openWithOscilloscope();
        ASSERT_NO_FATAL_FAILURE(connect());
        page = frame->oscilloscopePage();
        ASSERT_NE(page, nullptr);
        ASSERT_NO_FATAL_FAILURE(startStepGenerator(page));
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

    // The read time-out of the connections opened after it (they take the process-wide
    // setting's); the test's end puts the setting back.
    void setReadTimeout(int32_t milliseconds) {
        if (!savedReadTimeout_) savedReadTimeout_ = getMorvexSettings().comReadTimeout;
        getMorvexSettings().comReadTimeout = milliseconds;
    }

    void TearDown() override {
        SimulatedComWindowTest::TearDown();
        link.setAnswerDelayMs(0);
        if (savedReadTimeout_) getMorvexSettings().comReadTimeout = *savedReadTimeout_;
    }

    std::optional<int32_t> savedReadTimeout_;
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
        ASSERT_NO_FATAL_FAILURE(expectWindowGoneWithTheStepAtZero());
        link.clearRequests();
    }
}

// A Stop never waits for long work: while a register script sleeps for 20 s on the drive
// worker, the step generator's Stop puts its 0 on the line at once (it came after the script's
// last line, 15 s late, when the script and the Stop shared one queue).
TEST_F(DriveWorkWindowTest, AStopDuringAScriptsSleepReachesTheDriveAtOnce) {
    constexpr std::chrono::milliseconds kAtOnce{500};
    NBpageOszilloskop* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(connectWithStepsRunning(page));
    ASSERT_NO_FATAL_FAILURE(startSleepingScript());

    const auto clicked = std::chrono::steady_clock::now();
    guitest::clickOn(page->stepStopButton());
    const auto zero = arrival([](const std::string& request) { return request == "3100000000X"; }, clicked);
    ASSERT_TRUE(zero.has_value()) << joinStrings(link.requests(), " ");
    EXPECT_LT(*zero - clicked, kAtOnce);
    EXPECT_FALSE(page->stepGeneratorRunning());
    EXPECT_EQ(stepWrites().back(), "3100000000X");
    EXPECT_EQ(drive.value(Regid(0x32)), 111u) << "the script still sleeps";
}

// The status bar's Test box during the same script: "+" and then "O" each reach the drive at
// once and in their order, and the drive is left at 0 (before, "+" went out when the script
// ended and "O" was lost).
TEST_F(DriveWorkWindowTest, TheTestBoxPlusAndStopDuringAScriptReachTheDriveAtOnceInOrder) {
    constexpr std::chrono::milliseconds kAtOnce{500};
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    auto* bar = dynamic_cast<DriveStatusBar*>(frame->driveStatusBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(guitest::waitUntil([&] { return bar->testButton('+')->IsEnabled(); }, kLoadedMachineWait));
    ASSERT_NO_FATAL_FAILURE(startSleepingScript());
    bar->testValueEntry()->ChangeValue("100");

    const auto plusClicked = std::chrono::steady_clock::now();
    guitest::clickOn(bar->testButton('+'));
    const auto plus = arrival([](const std::string& request) { return request.size() == 11 && request.rfind("31", 0) == 0 && request != "3100000000X"; },
                              plusClicked);
    ASSERT_TRUE(plus.has_value()) << joinStrings(link.requests(), " ");
    EXPECT_LT(*plus - plusClicked, kAtOnce);

    const auto stopClicked = std::chrono::steady_clock::now();
    guitest::clickOn(bar->testButton('O'));
    const auto stop = arrival([](const std::string& request) { return request == "3100000000X"; }, stopClicked);
    ASSERT_TRUE(stop.has_value()) << joinStrings(link.requests(), " ");
    EXPECT_LT(*stop - stopClicked, kAtOnce);
    EXPECT_LT(*plus, *stop);
    EXPECT_EQ(stepWrites().back(), "3100000000X");
    EXPECT_EQ(drive.value(Regid(0x31)), 0u);
    EXPECT_EQ(drive.value(Regid(0x32)), 111u) << "the script still sleeps";
}

// A Stop and File > Exit at once while a save reads a slow drive: the Stop's 0 still reaches
// the drive before the port closes (the close used to drop it with the queue it waited in).
TEST_F(DriveWorkWindowTest, AStopThenExitDuringASaveStillWritesTheZero) {
    // The save must still be reading when the Stop comes: a loaded machine answers late, and a
    // read that timed out would end it at once.
    setReadTimeout(2000);
    NBpageOszilloskop* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(connectWithStepsRunning(page));
    answer = dir.file("saved.qrf");
    link.setAnswerDelayMs(20);
    choose(kMenuSaveRegisters);
    ASSERT_TRUE(guitest::waitUntil([] { return getDriveWorker() != nullptr && getDriveWorker()->busy(); },
                                   kLoadedMachineWait));
    wxCommandEvent stop(wxEVT_BUTTON, page->stepStopButton()->GetId());
    stop.SetEventObject(page->stepStopButton());
    page->stepStopButton()->GetEventHandler()->ProcessEvent(stop);
    choose(kMenuExit);
    ASSERT_NO_FATAL_FAILURE(expectWindowGoneWithTheStepAtZero());
    link.setAnswerDelayMs(0);
}

// Print registers reads every register from the drive before the print dialog opens. With the
// step generator running and the drive gone silent, the reads run on the drive worker with the
// window answering meanwhile, and end once the drive counts as silent: the registers print
// "unable to read", a box names the silence, and the steps still stop with their 0 at a close.
// (Read on the window thread, each silent register held the window a read time-out; read one
// by one, the printout waited a time-out for every register until the connection was given up.)
TEST_F(DriveWorkWindowTest, PrintRegistersFromASilentDriveLeavesTheWindowAnsweringAndEndsOnTheSilence) {
    setReadTimeout(1000);  // each silent register holds the drive this long
    NBpageOszilloskop* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(connectWithStepsRunning(page));
    // Asked while the drive is kept busy: the command returns, and the window serves its queue,
    // before the first read can start (a window that read the registers itself would wait for
    // the drive until the hold's safety time).
    ASSERT_NO_FATAL_FAILURE(holdDriveUntilReleased());
    link.setSilent(true);
    wxCommandEvent print(wxEVT_MENU, kMenuPrintRegisters);
    frame->GetEventHandler()->ProcessEvent(print);
    EXPECT_TRUE(driveStillHeld()) << "the printout's command waited for the drive";
    EXPECT_TRUE(guitest::servedWhile([&] { return driveStillHeld(); }));
    releaseDrive();
    // The reads end on the silence, long before the refresh cycle's failures would give the
    // connection up (the registers left would print "offline").
    ASSERT_TRUE(guitest::waitUntil([&] { return !readFileBytes(printout).empty(); }, kLoadedMachineWait))
        << joinStrings(shownBoxes(), " | ");
    link.setSilent(false);  // the steps' 0 reaches the drive
    const std::vector<std::string> boxes = shownBoxes();
    ASSERT_EQ(boxes.size(), 1u) << joinStrings(boxes, " | ");
    EXPECT_NE(boxes[0].find("All registers\nthe drive does not answer: nothing received for "), std::string::npos)
        << boxes[0];
    const std::string printed = readFileBytes(printout);
    EXPECT_NE(printed.find("unable to read"), std::string::npos);
    EXPECT_EQ(printed.find("offline"), std::string::npos) << "the connection was not given up";

    choose(kMenuExit);
    ASSERT_NO_FATAL_FAILURE(expectWindowGoneWithTheStepAtZero());
}

// A close while the printout reads a silent drive ends the reads between two registers, long
// before the drive counts as silent: the steps stop with their 0, the program ends soon, and
// nothing is printed.
TEST_F(DriveWorkWindowTest, ACloseWhilePrintRegistersReadsASilentDriveStopsTheReadsAndPrintsNothing) {
    setReadTimeout(1000);  // each silent register holds the drive this long
    NBpageOszilloskop* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(connectWithStepsRunning(page));
    link.setSilent(true);
    choose(kMenuPrintRegisters);
    ASSERT_TRUE(guitest::waitUntil([] { return getDriveWorker() != nullptr && getDriveWorker()->busy(); },
                                   kLoadedMachineWait));

    const auto closing = std::chrono::steady_clock::now();
    choose(kMenuExit);
    link.setSilent(false);  // the steps' 0 reaches the drive
    ASSERT_NO_FATAL_FAILURE(expectWindowGoneWithTheStepAtZero());
    EXPECT_LT(std::chrono::steady_clock::now() - closing, busymachine::kSlack);
    EXPECT_EQ(readFileBytes(printout), "");
    EXPECT_EQ(shownBoxes(), std::vector<std::string>{});
}

// SIGTERM (a service manager's stop) and SIGINT (Ctrl-C in the terminal) close the window as
// File > Exit does: the step generator's register is left at 0 and the window goes.
TEST_F(DriveWorkWindowTest, ASignalClosesTheWindowAsExitDoesAndLeavesTheStepRegisterAtZero) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const std::unique_ptr<platform::ShutdownSignals> signals = closeMainWindowOnSignals();
        ASSERT_TRUE(signals->installed());  // else the signal would end the test program
        openWithOscilloscope();
        ASSERT_NO_FATAL_FAILURE(connect());
        NBpageOszilloskop* page = frame->oscilloscopePage();
        ASSERT_NE(page, nullptr);
        ASSERT_NO_FATAL_FAILURE(startStepGenerator(page));
        kill(getpid(), signal);
        ASSERT_NO_FATAL_FAILURE(expectWindowGoneWithTheStepAtZero());
        link.clearRequests();
    }
}

// A command file that writes the step register is stopped before the step generator's 0 goes
// out at a close: its load, under way when the user leaves, stops first, and the 0 is the last
// value the register gets (a command file stopped after the 0 wrote its value over it).
TEST_F(DriveWorkWindowTest, ACommandFileStopsBeforeTheStepGeneratorsZeroAtAClose) {
    NBpageOszilloskop* page = nullptr;
    std::chrono::steady_clock::time_point firstPass;
    ASSERT_NO_FATAL_FAILURE(startSlowCommandFileLoad(300, page, firstPass));
    // The user leaves while the load is under way.
    choose(kMenuExit);
    ASSERT_NO_FATAL_FAILURE(expectWindowGoneWithTheStepAtZero());
    // The load stopped between two registers: its second pass never began. (It used to run
    // to its end before the close went on.)
    const std::vector<std::string> writes = stepWrites();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "31000004d2X"), 1) << joinStrings(link.requests(), " ");
}

// A Stop during a command file's register load from a drive that answers late: the load
// takes the drive lock per register and gives it up in between, so the step generator's 0
// goes out after at most the one request on the line, long before the load ends. Each
// register of the file is the low half of a 32-bit register (a 16-bit value in the file), so
// each step of the load reads the other half and waits for the drive's answer. (A write alone
// has no answer and leaves at once: a load of plain writes is over before a Stop could come.)
TEST_F(DriveWorkWindowTest, AStopDuringACommandFilesLoadReachesTheDriveBeforeTheLoadEnds) {
    constexpr std::chrono::milliseconds kAnswer{300};
    NBpageOszilloskop* page = nullptr;
    std::chrono::steady_clock::time_point firstPass;
    ASSERT_NO_FATAL_FAILURE(startSlowCommandFileLoad(int32_t(kAnswer.count()), page, firstPass));

    // The moment the click reached the window (bound last, this runs before the page's own).
    std::optional<std::chrono::steady_clock::time_point> stopAsked;
    page->stepStopButton()->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) {
        if (!stopAsked) stopAsked = std::chrono::steady_clock::now();
        event.Skip();
    });
    const auto clicked = std::chrono::steady_clock::now();
    guitest::clickOn(page->stepStopButton());
    const auto zero = arrival([](const std::string& request) { return request == "3100000000X"; }, clicked);
    ASSERT_TRUE(zero.has_value()) << joinStrings(link.requests(), " ");
    ASSERT_TRUE(stopAsked.has_value());
    // Counted in the load's writes, not in time: between the Stop and its 0 at most the
    // register on the line when it came and the next; the rest of the load is seven more.
    size_t loadWrites = 0;
    for (const auto& request : link.timedRequests()) {
        const bool load = request.text.size() == 11 && request.text[0] == '4';  // 0x40..0x47 whole
        if (load && request.at > *stopAsked && request.at < *zero) ++loadWrites;
    }
    EXPECT_LE(loadWrites, 2u) << joinStrings(link.requests(), " ");
    const auto secondPass = arrival([](const std::string& request) { return request == "31000004d2X"; },
                                    firstPass + std::chrono::milliseconds(1));
    ASSERT_TRUE(secondPass.has_value()) << joinStrings(link.requests(), " ");
    EXPECT_LT(*zero, *secondPass) << joinStrings(link.requests(), " ");
    EXPECT_FALSE(page->stepGeneratorRunning());
    ASSERT_TRUE(guitest::waitUntil([&] { return !frame->connection().runner().running(); }, kLoadedMachineWait));
    EXPECT_EQ(drive.value(Regid(0x47)), 7u);
}

// Closing the window while a save reads a drive that has gone silent: the save stops between
// two registers, the program ends within 7 s and the old file stays byte for byte.
TEST_F(DriveWorkWindowTest, ACloseDuringASaveFromASilentDriveEndsSoonAndKeepsTheOldFile) {
    // Each silent register takes a second, and the line must then stay quiet a moment before
    // the next request: the close's own few silent reads take some 4.5 s, a save that went on
    // to its last register 13 s and more.
    setReadTimeout(1000);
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
    EXPECT_LT(std::chrono::steady_clock::now() - closing, busymachine::kSlack);
    frame = nullptr;
    link.setSilent(false);
    EXPECT_EQ(dir.read("keep.qrf"), old);
}

// The window thread goes on answering while the drive is busy: each operation that the user
// starts in the window meets a drive kept busy (an EEPROM store) until the test lets go. The
// operation's start returns, and the window serves its queue, while the drive is still held:
// a window that waited for the drive would be stuck until the hold's safety time, however
// fast or slow the machine. Once let go, the drive shows the operation done.
TEST_F(DriveWorkWindowTest, TheWindowAnswersWhileTheDriveWorks) {
    setReadTimeout(2000);  // a loaded machine's answers come in time
    describe({"GUI=Drive", "GUIitem=editWrite regid=0x32 pos=150,40 size=80,20",
              "GUIitem=checkBox label=Run regid=0x31 pos=150,70 size=80,20"});
    openWithOscilloscope("Drive,Oszilloskop");
    ASSERT_NO_FATAL_FAILURE(connect());
    auto* field = describedControl<EditableRegisterField>(0);
    auto* checkBox = describedControl<ButtonWidget>(1);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(checkBox, nullptr);
    NBpageOszilloskop* scope = frame->oscilloscopePage();
    ASSERT_NE(scope, nullptr);
    for (int channel = 0; channel < 8; ++channel)
        comboBoxSelectRegid(scope->channelSource(channel), Regid(0x30 + channel), nullptr, true, false);
    ASSERT_TRUE(comboBoxSelectText(scope->timeScale(), "5s"));
    ASSERT_TRUE(comboBoxSelectText(scope->triggerRun(), "Normal"));
    drive.enableCaptureRecorder();
    drive.setCaptureClock([] { return 0.0; });  // the buffer never fills: the capture waits
    dir.write("sleep.qsf", "SETREGISTER 0x32 0x7\nSLEEP 1500\nSETREGISTER 0x32 0x8\n");
    WindowManual* manual = openManualWindow(frame, frame->port());

    // Each case starts its operation as the window's event would, then pumps the loop as the
    // program's loop runs until the drive shows the operation done.
    struct Case {
        const char* name;
        std::function<void()> start;
        std::function<bool()> done;
    };
    const int32_t armsBefore = drive.captureArms();
    const std::vector<Case> cases = {
        {"a field commit",
         [&] {
             field->ChangeValue("1234");
             wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
             enter.SetEventObject(field);
             field->GetEventHandler()->ProcessEvent(enter);
         },
         [&] { return drive.value(Regid(0x32)) == 1234u; }},
        {"a check box", [&] { checkBox->setSelected(true, true); },
         [&] { return drive.value(Regid(0x31)) == 1u; }},
        {"a Manual Read on a silent drive",
         [&] {
             manual->readIdField()->ChangeValue("0x33");
             link.setSilent(true);
             manual->readRegister();
         },
         [&] {
             const std::vector<std::string> boxes = shownBoxes();
             return !boxes.empty() && boxes.back() == "(Error) Fehler beim Lesen des Registers 0x33!";
         }},
        {"Start capture with eight channels", [&] { scope->startCapture(); },
         [&] { return scope->isCapturing() && drive.captureArms() > armsBefore; }},
        {"a register script with SLEEP 1500", [&] { frame->executeScriptFile(dir.file("sleep.qsf"), false); },
         [&] { return drive.value(Regid(0x32)) == 8u; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(holdDriveUntilReleased());
        c.start();
        EXPECT_TRUE(driveStillHeld()) << "the start waited for the drive";
        EXPECT_TRUE(guitest::servedWhile([&] { return driveStillHeld(); }));
        EXPECT_FALSE(c.done());  // nothing reached the drive past the hold
        releaseDrive();
        EXPECT_TRUE(guitest::waitUntil(c.done, kLoadedMachineWait)) << joinStrings(shownBoxes(), " | ");
        link.setSilent(false);
    }
}

// A write field of the step register follows the step generator: it shows the steps the
// generator writes on its own thread, and the 0 of the Stop, without a refresh of the page.
TEST_F(DriveWorkWindowTest, AFieldOfTheStepRegisterFollowsTheStepsAndTheStop) {
    describe({"GUI=Drive", "GUIitem=editWrite regid=0x31 pos=150,40 size=80,20"});
    openWithOscilloscope("Drive,Oszilloskop");
    ASSERT_NO_FATAL_FAILURE(connect());
    auto* field = describedControl<EditableRegisterField>(0);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(guitest::waitUntil([&] { return field->controlText() == "0"; }, kLoadedMachineWait))
        << field->controlText();
    NBpageOszilloskop* scope = frame->oscilloscopePage();
    ASSERT_NE(scope, nullptr);
    ASSERT_NO_FATAL_FAILURE(startStepGenerator(scope));
    EXPECT_TRUE(guitest::waitUntil([&] { return field->controlText() == "15000"; }, kLoadedMachineWait))
        << field->controlText();
    EXPECT_TRUE(guitest::waitUntil([&] { return field->controlText() == "-15000"; }, kLoadedMachineWait))
        << field->controlText();
    guitest::clickOn(scope->stepStopButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return drive.value(Regid(0x31)) == 0u; }, kLoadedMachineWait));
    EXPECT_TRUE(guitest::waitUntil([&] { return field->controlText() == "0"; }, kLoadedMachineWait))
        << field->controlText();
}

// How long a box may stand after the signal before the test ends it itself. Far above what
// the close takes on a loaded machine (under a second here, a few seconds on a busy one), far
// below a box that waits for the user.
constexpr auto kBoxLeftOpen = std::chrono::seconds(10);

// Raises a signal once `open` says the box or dialog is up. A timer of the window thread: the
// box's own loop runs it, as it runs the user's clicks.
class SignalOnceOpen : public wxTimer {
public:
    SignalOnceOpen(int signal, std::function<bool()> open) : signal_(signal), open_(std::move(open)) { Start(20); }
    void Notify() override {
        const auto now = std::chrono::steady_clock::now();
        if (sentAt) {
            // A box the signal left open would hold the test for ever: it is ended, and the
            // test fails.
            if (!leftOpen && now - *sentAt > kBoxLeftOpen && openModalBoxes() > 0) {
                leftOpen = true;
                closeModalBoxesThen([] {});
            }
            return;
        }
        if (!open_()) return;
        sentAt = now;
        kill(getpid(), signal_);
    }
    std::optional<std::chrono::steady_clock::time_point> sentAt;
    bool leftOpen = false;

private:
    int signal_;
    std::function<bool()> open_;
};

// Top-level windows on the screen besides the main window (boxes, dialogs, the About box).
int otherWindowsShown(const wxWindow* main) {
    int shown = 0;
    for (wxWindow* window : wxTopLevelWindows)
        if (window != main && window->IsShown()) ++shown;
    return shown;
}

// SIGTERM, SIGINT and SIGHUP while a box or dialog waits for the user, with the step generator
// running: every box is closed first, then the window closes as File > Exit does, with no box
// left on the screen and the step register's last write its 0. (The close used to
// run inside the box's own loop: the window went, the box stayed, and its OK crashed.)
TEST_F(DriveWorkWindowTest, ASignalWhileABoxWaitsClosesTheBoxThenTheWindow) {
    struct Case {
        const char* name;
        std::function<void()> open;  // the user's way to the box
        bool modal;
    };
    dir.write("one.qsf", "SETREGISTER 0x32 5\n");
    dir.write("commands.txt", "-let X 1\n");
    const std::vector<Case> cases = {
        {"the script's end box", [&] { frame->executeScriptFile(dir.file("one.qsf"), true); }, true},
        {"the Execute-script file dialog", [&] { choose(kMenuExecuteScript); }, true},
        {"a command file's end box",
         [&] { ASSERT_TRUE(frame->connection().runner().start(dir.file("commands.txt"), true)); }, true},
        {"the About box", [&] { choose(kMenuAbout); }, false},
    };
    // The toolkit's own boxes and file dialogs, as the user sees them.
    const MessageFunction recorded = setMessageFunction(&standardMessageBox);
    MyFrame::setFileDialogRunner(nullptr);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal));
            const std::unique_ptr<platform::ShutdownSignals> signals = closeMainWindowOnSignals();
            ASSERT_TRUE(signals->installed());
            openWithOscilloscope();
            ASSERT_NO_FATAL_FAILURE(connect());
            NBpageOszilloskop* page = frame->oscilloscopePage();
            ASSERT_NE(page, nullptr);
            ASSERT_NO_FATAL_FAILURE(startStepGenerator(page));
            MyFrame* main = frame;
            // A message box of the toolkit is GTK's own window, not one of the toolkit's list.
            SignalOnceOpen raise(signal, [&] { return c.modal ? openModalBoxes() > 0 : otherWindowsShown(main) > 0; });
            c.open();
            // The box opens, the signal comes, and the window goes.
            EXPECT_TRUE(guitest::waitUntil([&] { return getMainFrame() == nullptr; }, kLoadedMachineWait))
                << "the box is still open: " << openModalBoxes();
            ASSERT_TRUE(raise.sentAt.has_value()) << "the box never opened";
            EXPECT_FALSE(raise.leftOpen) << "the box stayed open after the signal";
            EXPECT_LT(std::chrono::steady_clock::now() - *raise.sentAt, kBoxLeftOpen);
            EXPECT_EQ(openModalBoxes(), 0u);
            EXPECT_TRUE(guitest::waitUntil([] { return otherWindowsShown(nullptr) == 0; }, kLoadedMachineWait))
                << otherWindowsShown(nullptr) << " windows left";
            ASSERT_NO_FATAL_FAILURE(expectWindowGoneWithTheStepAtZero());
            link.clearRequests();
            if (HasFatalFailure()) break;
        }
    }
    setMessageFunction(recorded);
}

// A worker's error box while the step generator runs: before the capture thread's box for a
// fill-count read that went unanswered opens, the steps stop and their 0 goes out, so the box
// holds no motion the user could not stop (the steps went on behind it for minutes).
TEST_F(DriveWorkWindowTest, ACaptureErrorBoxStopsTheStepGeneratorFirst) {
    setReadTimeout(300);
    NBpageOszilloskop* page = nullptr;
    ASSERT_NO_FATAL_FAILURE(connectWithStepsRunning(page));
    const MessageFunction recorded = setMessageFunction(&standardMessageBox);
    ASSERT_TRUE(comboBoxSelectRegid(page->channelSource(0), Regid(0x30), nullptr, true, false) >= 0);
    for (int channel = 1; channel < 8; ++channel)
        comboBoxSelectRegid(page->channelSource(channel), Regid(0), nullptr, true, false);
    ASSERT_TRUE(comboBoxSelectText(page->triggerRun(), "Normal"));
    drive.enableCaptureRecorder();
    SimulatedDrive::CaptureFaults faults;
    faults.silentCount = true;
    drive.setCaptureFaults(faults);

    // While the box stands: the 0 reaches the drive and no set-point follows it.
    std::optional<std::chrono::steady_clock::time_point> boxSeen;
    bool zeroWhileOpen = false, checked = false;
    std::string requestsWhileOpen;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (checked || openModalBoxes() == 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (!boxSeen) boxSeen = now;
        const std::vector<std::string> writes = stepWrites();
        const bool zero = !writes.empty() && writes.back() == "3100000000X" && drive.value(Regid(0x31)) == 0u;
        // The 0 went out before the box opened; a write has no answer, so the drive may take
        // it in a moment later: a deadline for that, which a busy machine cannot miss.
        if (!zero && now - *boxSeen < busymachine::kSlack) return;
        zeroWhileOpen = zero && !page->stepGeneratorRunning();
        requestsWhileOpen = joinStrings(link.requests(), " ");
        checked = true;
        watch.Stop();
        closeModalBoxesThen([] {});
    });
    watch.Start(50);
    page->startCapture();
    EXPECT_TRUE(guitest::waitUntil([&] { return checked; }, kLoadedMachineWait)) << "no box came";
    watch.Stop();
    EXPECT_TRUE(zeroWhileOpen) << requestsWhileOpen;
    setMessageFunction(recorded);
    drive.setCaptureFaults({});
}

// A speed the Test box's "+" set is set back to 0 when the user leaves by File > Exit: the
// motor does not turn on after the program has gone.
TEST_F(DriveWorkWindowTest, ExitSetsTheTestBoxSpeedBackToZero) {
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    auto* bar = dynamic_cast<DriveStatusBar*>(frame->driveStatusBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(guitest::waitUntil([&] { return bar->testButton('+')->IsEnabled(); }, kLoadedMachineWait));
    bar->testValueEntry()->ChangeValue("100");
    guitest::clickOn(bar->testButton('+'));
    ASSERT_TRUE(guitest::waitUntil([&] { return drive.value(Regid(0x31)) != 0u; }, kLoadedMachineWait))
        << joinStrings(link.requests(), " ");
    choose(kMenuExit);
    ASSERT_NO_FATAL_FAILURE(expectWindowGoneWithTheStepAtZero());
}

}  // namespace
