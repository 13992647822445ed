// The main window's connection and refresh machinery against the simulated drive on a
// pseudo-terminal: connecting through the menu with its status texts, menu states and full
// refresh; the read-only and status-bar cycles; a drive that goes silent or hangs up; a port
// that is not there; the after-close policy; Serial Boot.
#include "tests/shell/ConnectionFixture.h"
#include "tests/support/SimulatedCanBus.h"

#include <algorithm>

namespace {

using ConnectionControlTest = ConnectionFixture;
using Kind = PageRefreshHooks::Kind;

TEST_F(ConnectionControlTest, ConnectingThroughTheMenuShowsTheDriveAndRefreshesEveryPage) {
    control_->onComChange(ShellWindowSide::kMenuCom1);
    queue_.drain();
    ASSERT_EQ(session_->connectionState(), DriveSession::kOnline) << log_.text();
    EXPECT_EQ(window_.status[0], "Drive is online (COM1, 9600).");
    EXPECT_EQ(window_.status[1], "Firmware: 1110");
    EXPECT_EQ(window_.status[2], "Achse: AX01");
    EXPECT_EQ(window_.checkedConnection, ShellWindowSide::kMenuCom1);
    EXPECT_FALSE(window_.blinking);
    for (int32_t id : {13, 15, 16, 17}) EXPECT_TRUE(window_.enabled[id]) << id;
    for (int32_t id : {23, 24}) EXPECT_FALSE(window_.enabled[id]) << id;
    // The full refresh's fixed order, then the online switch.
    std::vector<std::string> expected;
    for (Kind kind : {Kind::StatusBar, Kind::Position, Kind::Speed, Kind::Settings, Kind::Logic, Kind::Oscilloscope,
                      Kind::Diagnosis, Kind::Bus, Kind::Monitor, Kind::Home, Kind::Described})
        expected.push_back(name(kind, "all"));
    for (Kind kind : {Kind::StatusBar, Kind::Diagnosis, Kind::Oscilloscope, Kind::Settings, Kind::Logic, Kind::Monitor})
        expected.push_back(name(kind, "online"));
    EXPECT_EQ(takeJournal(), expected);
    EXPECT_EQ(page(Kind::Home).value(0x20), 0x1111U);
    EXPECT_EQ(window_.wrongThread, "");
}

// "refreshPageAfterConnect=" (on unless set to 0) paints the selected page again after each
// full refresh: the connect's and a later one.
TEST_F(ConnectionControlTest, AFullRefreshRepaintsTheSelectedPageAsTheSettingSays) {
    const bool saved = getMorvexSettings().refreshPageAfterConnect;
    for (bool repaint : {true, false}) {
        SCOPED_TRACE(repaint ? "refreshPageAfterConnect=1" : "refreshPageAfterConnect=0");
        getMorvexSettings().refreshPageAfterConnect = repaint;
        window_.pageRepaints = 0;
        control_->onComChange(ShellWindowSide::kMenuCom1);
        queue_.drain();
        ASSERT_EQ(session_->connectionState(), DriveSession::kOnline) << log_.text();
        EXPECT_EQ(window_.pageRepaints, repaint ? 1 : 0);
        EXPECT_TRUE(control_->updateAll(false));
        queue_.drain();
        EXPECT_EQ(window_.pageRepaints, repaint ? 2 : 0);
        control_->onComChange(ShellWindowSide::kMenuOffline);
        queue_.drain();
    }
    getMorvexSettings().refreshPageAfterConnect = saved;
}

TEST_F(ConnectionControlTest, TheReadOnlyCycleAlternatesWithItsUiPhaseAndSeesDriveChanges) {
    ASSERT_NO_FATAL_FAILURE(connect());
    drive_.define(Regid(0x40), 32, 1);  // the drive is enabled: no loading while it runs
    std::thread worker([&] { EXPECT_TRUE(control_->updateReadOnly()); });
    worker.join();
    EXPECT_EQ(control_->roCycleState(), ConnectionControl::kRoWorkerDone);
    // No new worker phase before the user-interface phase: nothing is read.
    link_.clearRequests();
    EXPECT_FALSE(control_->updateReadOnly());
    EXPECT_TRUE(link_.requests().empty());
    queue_.drain();
    EXPECT_EQ(window_.uiPhases, 1);
    EXPECT_TRUE(window_.lastPhaseOnline);
    EXPECT_EQ(control_->roCycleState(), ConnectionControl::kRoIdle);
    EXPECT_FALSE(window_.enabled[ShellWindowSide::kMenuLoadRegisters]);

    drive_.write(Regid(0x20), 0x4321, 16);
    drive_.define(Regid(0x40), 32, 0);
    EXPECT_TRUE(cycle());
    EXPECT_EQ(page(Kind::Home).value(0x20), 0x4321U);
    // The File menu's load, "Execute script", command file and import items.
    for (int32_t id : {14, 20, 21, 29}) EXPECT_TRUE(window_.enabled[id]) << id;
    EXPECT_EQ(window_.wrongThread, "");
}

// A drive whose line sometimes delivers an answer twice, the copy after the drain before the
// next request (20 ms command wait): that request reads the copy as its own reply, and its own
// reply, 5 ms behind, is found as stray bytes only at the drain before the request after it. Every reading that
// reaches the window side is the drive's value of its register. Before, each reading was
// handed over as soon as it was read, and a page showed another register's value until the
// next cycle.
TEST_F(ConnectionControlTest, TheWindowGetsOnlyReadingsTheLineProved) {
    const std::vector<int32_t> registers{0x30, 0x31, 0x32, 0x33};
    auto valueOf = [](int32_t reg) { return uint32_t(0x1000 + reg * 0x111); };
    for (int32_t reg : registers) drive_.define(Regid(reg), session_->port().is32Bit(Regid(reg)) ? 32 : 16, valueOf(reg));
    home().registers = registers;
    control_->setShownPages(shown());
    page(Kind::Home).showsReadings = true;
    getMorvexSettings().comWaitCommand = 20;  // as the program's own default
    ASSERT_NO_FATAL_FAILURE(connect());
    struct Case {
        const char* name;
        int32_t every, delayMs;
    };
    link_.setAnswerDelayMs(5);
    // Sparse enough that cycles without a doubt keep the drive online.
    for (const Case& c : {Case{"every 7th answer again 30 ms later", 7, 30}, Case{"every 9th again 60 ms later", 9, 60}}) {
        SCOPED_TRACE(c.name);
        page(Kind::Home).shown.clear();
        link_.setRepeatAnswers(c.every, c.delayMs);
        auto shownEnough = [&] {
            for (int32_t reg : registers)
                if (page(Kind::Home).shown[reg].size() < 3) return false;
            return true;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyMachineWaitMs);
        while (!shownEnough() && std::chrono::steady_clock::now() < deadline &&
               session_->connectionState() == DriveSession::kOnline)
            cycle();
        link_.setRepeatAnswers(0, 0);
        EXPECT_TRUE(shownEnough()) << log_.text();
        for (const auto& [reg, values] : page(Kind::Home).shown)
            for (uint32_t value : values) EXPECT_EQ(value, valueOf(reg)) << std::hex << "register 0x" << reg;
        ASSERT_EQ(session_->connectionState(), DriveSession::kOnline);
    }
}

// A full refresh on a worker (a command file's connection) takes the read-only cycle's turn:
// a user-interface phase still queued runs before it reads, and the next worker phase waits
// until the pages' user-interface half of the refresh ran (it may move the registers that the
// pages read to others).
TEST_F(ConnectionControlTest, AFullRefreshOnAWorkerHoldsTheReadOnlyCycleUntilItsWindowHalfRan) {
    ASSERT_NO_FATAL_FAILURE(connect());
    window_.onUiPhase = [this] {
        std::lock_guard<std::mutex> lock(journalLock_);
        journal_.push_back("ui phase");
    };
    std::thread cycleWorker([&] { EXPECT_TRUE(control_->updateReadOnly()); });
    cycleWorker.join();
    takeJournal();
    bool refreshed = false;
    std::thread refresh([&] { refreshed = control_->updateAll(false); });
    ASSERT_TRUE(drainUntil([&] { return window_.uiPhases == 1; }));
    refresh.join();  // without the user-interface thread from here on
    EXPECT_TRUE(refreshed);
    std::vector<std::string> journal = takeJournal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front(), "ui phase") << "the queued phase first";

    // The refresh's window half is queued: no worker phase reads meanwhile.
    link_.clearRequests();
    EXPECT_FALSE(control_->updateReadOnly());
    EXPECT_TRUE(link_.requests().empty());
    // Each page shows what it read in a piece of work of its own, so that the window takes
    // input between two pages; the cycle waits until the last one ran.
    auto finishes = [](const std::vector<std::string>& entries) {
        return std::count_if(entries.begin(), entries.end(),
                             [](const std::string& entry) { return entry.find(":finish") != std::string::npos; });
    };
    journal.clear();
    while (finishes(journal) == 0 && queue_.pending() > 0) {
        queue_.drainFor(std::chrono::milliseconds(0));  // one piece
        for (const std::string& entry : takeJournal()) journal.push_back(entry);
    }
    EXPECT_EQ(finishes(journal), 1) << ::testing::PrintToString(journal);
    EXPECT_NE(control_->roCycleState(), ConnectionControl::kRoIdle);
    queue_.drain();
    journal = takeJournal();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), name(Kind::Described, "finish")), 1) << ::testing::PrintToString(journal);
    EXPECT_EQ(control_->roCycleState(), ConnectionControl::kRoIdle);
    EXPECT_TRUE(cycle());
    EXPECT_EQ(window_.wrongThread, "");
}

// A cycle that read well just before the user went offline must not enable the File menu's
// drive items again once the close has disabled them.
TEST_F(ConnectionControlTest, AClosePassingAFinishedCycleLeavesTheFileMenuDisabled) {
    ASSERT_NO_FATAL_FAILURE(connect());
    std::thread worker([&] { EXPECT_TRUE(control_->updateReadOnly()); });
    worker.join();
    control_->onComChange(ShellWindowSide::kMenuOffline);
    queue_.drain();
    for (int32_t id : {14, 20, 21, 29}) EXPECT_FALSE(window_.enabled[id]) << id;
}

TEST_F(ConnectionControlTest, AFailingPageStopsTheLaterPagesOfItsCycleOnly) {
    ASSERT_NO_FATAL_FAILURE(connect());
    page(Kind::Logic).answerRo = false;
    EXPECT_FALSE(cycle());
    std::vector<std::string> expected = {name(Kind::Home, "ro"), name(Kind::Settings, "ro"), name(Kind::Logic, "ro")};
    EXPECT_EQ(takeJournal(), expected);
    EXPECT_EQ(control_->commErrorCount(), 1);
    page(Kind::Logic).answerRo = true;
    EXPECT_TRUE(cycle());
    EXPECT_EQ(takeJournal().size(), 10U);  // every shown page again, from Home on
    EXPECT_EQ(control_->commErrorCount(), 0);
}

TEST_F(ConnectionControlTest, OfflineTheWorkerPhaseReadsNothingButTheUiPhaseStillRuns) {
    EXPECT_TRUE(cycle());
    EXPECT_TRUE(link_.requests().empty());
    EXPECT_EQ(window_.uiPhases, 1);
    EXPECT_FALSE(window_.lastPhaseOnline);
    EXPECT_TRUE(takeJournal().empty());
}

// A read-only cycle that ran offline just before the user connected: its user-interface phase,
// run while the connect's full refresh fills the pages, must not show them offline.
TEST_F(ConnectionControlTest, ACycleReadOfflineIsNotShownOnceAConnectBegan) {
    std::thread worker([&] { EXPECT_TRUE(control_->updateReadOnly()); });
    worker.join();
    ASSERT_EQ(control_->roCycleState(), ConnectionControl::kRoWorkerDone);
    std::vector<std::pair<int32_t, bool>> phases;  // the session's state and the phase's kind
    window_.onUiPhase = [&] { phases.emplace_back(session_->connectionState(), window_.lastPhaseOnline); };
    page(Kind::Home).onUpdateAll = [&] { queue_.drain(); };
    ASSERT_NO_FATAL_FAILURE(connect());
    for (const auto& [state, online] : phases) EXPECT_TRUE(online || state == DriveSession::kOffline) << state;
    EXPECT_EQ(control_->roCycleState(), ConnectionControl::kRoIdle);
    EXPECT_TRUE(cycle());
    EXPECT_TRUE(window_.lastPhaseOnline);
}

// A drive that stops answering (or hangs up) goes offline on the 13th failed cycle in a
// row; the close comes from the refresh worker, the window work runs on the window's thread.
TEST_F(ConnectionControlTest, ADriveThatStopsAnsweringGoesOfflineAfterTheCount) {
    for (bool hangUp : {false, true}) {
        SCOPED_TRACE(hangUp ? "hang-up" : "silent");
        if (hangUp) {
            ASSERT_NO_FATAL_FAILURE(connect(kSilentDriveReadTimeoutMs));
            link_.hangUp();
        } else {
            ASSERT_NO_FATAL_FAILURE(connect(kSilentDriveReadTimeoutMs));
            link_.setSilent(true);
        }
        for (int i = 1; i <= ConnectionControl::kCommErrorLimit; ++i) {
            EXPECT_FALSE(cycle());
            ASSERT_EQ(session_->connectionState(), DriveSession::kOnline) << "cycle " << i;
        }
        EXPECT_FALSE(cycle());
        EXPECT_EQ(session_->connectionState(), DriveSession::kOffline);
        queue_.drain();
        EXPECT_EQ(window_.status[0], "Drive is offline.");
        EXPECT_EQ(window_.status[1], "Firmware: -");
        EXPECT_EQ(window_.status[2], "Achse: -");
        EXPECT_EQ(window_.checkedConnection, ShellWindowSide::kMenuOffline);
        EXPECT_TRUE(window_.blinking);
        EXPECT_FALSE(window_.enabled[ShellWindowSide::kMenuSaveRegisters]);
        EXPECT_EQ(window_.wrongThread, "");
        EXPECT_EQ(control_->commErrorCount(), 0);
        if (hangUp) break;
        EXPECT_EQ(session_->closeErrorText(), "updateRO STATUS");
        EXPECT_EQ(session_->closeInfoText(), "MyFrame::updateReadOnly");
        EXPECT_NE(log_.text().find("INFO  COM closed because err=updateRO STATUS, info=MyFrame::updateReadOnly"),
                  std::string::npos);
        link_.setSilent(false);
    }
}

// Without a drive status bar the status-bar cycle asks the drive nothing, so it must not
// clear the failures the read-only cycle counts in between.
TEST_F(ConnectionControlTest, AStatusBarCycleThatReadsNothingLeavesTheFailureCountAlone) {
    std::vector<PageRefreshHooks*> pages = shown();
    pages.erase(std::remove_if(pages.begin(), pages.end(), [](PageRefreshHooks* p) { return p->kind() == Kind::StatusBar; }),
                pages.end());
    control_->setShownPages(pages);
    ASSERT_NO_FATAL_FAILURE(connect(kSilentDriveReadTimeoutMs));
    link_.setSilent(true);
    for (int i = 1; i <= ConnectionControl::kCommErrorLimit; ++i) {
        EXPECT_FALSE(cycle());
        EXPECT_TRUE(control_->updateStatusBar());
    }
    EXPECT_EQ(control_->commErrorCount(), ConnectionControl::kCommErrorLimit);
    EXPECT_FALSE(cycle());
    EXPECT_EQ(session_->connectionState(), DriveSession::kOffline);
}

TEST_F(ConnectionControlTest, APortThatIsNotThereAndADriveThatDoesNotAnswer) {
    control_->onComChange(ShellWindowSide::kMenuCom1 + 1);
    queue_.drain();
    EXPECT_EQ(session_->connectionState(), DriveSession::kOffline);
    // The reason stands beside the failure, not only in the log.
    EXPECT_EQ(window_.status[0], "Com port unavailable (COM2, 9600). COM fail open COM2. No such file or directory");
    EXPECT_EQ(window_.checkedConnection, ShellWindowSide::kMenuOffline);

    link_.setSilent(true);
    control_->onComChange(ShellWindowSide::kMenuCom1);
    queue_.drain();
    EXPECT_EQ(session_->connectionState(), DriveSession::kOffline);
    EXPECT_EQ(window_.status[0],
              "Drive comm failed (COM1, 9600). COM fail read 0/1 3d001bX, Timed out after reading 0 of 2 bytes");
    EXPECT_EQ(window_.statusWhole[0], "") << "shown whole: nothing longer stands behind it";
    EXPECT_NE(log_.text().find("err=MyFrame::InitPort !updateAll(true) "), std::string::npos);
}

// A reason too long for the status line: the line shows the failure with its innermost cause,
// the whole stands behind it and in the log. (Before, the whole 190 characters of a CAN
// adapter's failure went into the line and left it blank.)
TEST_F(ConnectionControlTest, ALongReasonIsShortenedInTheStatusLineAndKeptWhole) {
    const std::string canReason =
        "COM fail open PCAN_USBBUS6. MinimumCANZolmarPort::open PCANPort::open PCAN Initialize failed: PCAN: "
        "Unable to load the library libpcanbasic.so!!";
    control_->openFailed(false, " (PCAN_USBBUS6, 500000).", canReason);
    queue_.drain();
    EXPECT_EQ(window_.status[0], "Com port unavailable (PCAN_USBBUS6, 500000). Unable to load the library libpcanbasic.so!!");
    EXPECT_EQ(window_.statusWhole[0], "Com port unavailable (PCAN_USBBUS6, 500000). " + canReason);

    struct Case {
        std::string reason;
        std::string shown;
    };
    const std::string longCause(100, 'x');
    const std::string umlauts = std::string(70, 'a') + "\xc3\xa4\xc3\xb6";  // "ä" would be cut in two at 71
    const Case cases[] = {
        {"", ""},
        {"COM fail open COM2. No such file or directory", "COM fail open COM2. No such file or directory"},
        {canReason, "Unable to load the library libpcanbasic.so!!"},
        {"stage: " + longCause, std::string(kShortReasonBytes - 1, 'x') + "…"},
        {"a: " + umlauts + std::string(20, 'b'), std::string(70, 'a') + "…"},
        {std::string(80, 'y') + ": ", std::string(kShortReasonBytes - 1, 'y') + "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(shortFailureReason(c.reason), c.shown);
    }
}

TEST_F(ConnectionControlTest, ChoosingAnotherPortWhileOnlineClosesAndQueuesTheCommandAgain) {
    ASSERT_NO_FATAL_FAILURE(connect());
    control_->onComChange(ShellWindowSide::kMenuCom1 + 1);
    queue_.drain();
    EXPECT_EQ(session_->connectionState(), DriveSession::kOffline);
    EXPECT_EQ(window_.postedMenus, std::vector<int32_t>{ShellWindowSide::kMenuCom1 + 1});
    EXPECT_NE(log_.text().find("info=OnComChange Online Reconnect"), std::string::npos);
}

TEST_F(ConnectionControlTest, TheStatusBarCycleCountsFailuresAndNoticesAPortClosedBehindIt) {
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_TRUE(control_->updateStatusBar());
    EXPECT_EQ(takeJournal(), std::vector<std::string>{name(Kind::StatusBar, "status")});
    page(Kind::StatusBar).answerRo = false;
    EXPECT_FALSE(control_->updateStatusBar());
    EXPECT_EQ(control_->commErrorCount(), 1);
    page(Kind::StatusBar).answerRo = true;
    // Serial Boot closes the port itself; a status-bar cycle that ran meanwhile closes too.
    ASSERT_TRUE(session_->port().writeRegisterAndOffline(Regid(0xb0), 0));
    EXPECT_TRUE(control_->updateStatusBar());
    queue_.drain();
    EXPECT_EQ(session_->connectionState(), DriveSession::kOffline);
    EXPECT_EQ(session_->closeInfoText(), "updateStatusBar wasOnline");
    EXPECT_EQ(window_.checkedConnection, ShellWindowSide::kMenuOffline);
}

// The status-bar cycle that notices the closed port posts its close to the window; a file the
// user views before that arrives stays shown.
TEST_F(ConnectionControlTest, ALateCloseFromTheStatusBarCycleLeavesAFileShownSinceAlone) {
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_TRUE(control_->updateStatusBar());
    control_->onComChange(ShellWindowSide::kMenuOffline);
    queue_.drain();
    std::thread worker([&] { EXPECT_TRUE(control_->updateStatusBar()); });
    worker.join();
    RegisterMaps maps;
    maps.values16[Regid(0x20)] = 0x0456;
    ASSERT_TRUE(control_->showRegisterFileFromMaps("view.qrf", maps)) << log_.text();
    queue_.drain();
    EXPECT_EQ(window_.status[0], "File is shown.");
    EXPECT_EQ(window_.checkedConnection, ShellWindowSide::kMenuViewFile);
    EXPECT_TRUE(session_->port().isVirtual());
}

TEST_F(ConnectionControlTest, RegisterWrittenNoticesAndUnitsReachThePagesInTheirOrders) {
    ASSERT_NO_FATAL_FAILURE(connect());
    // The axis name follows a write of register 248 from anywhere (a script's notice has no
    // text), as the drive took it.
    ASSERT_TRUE(session_->port().writeRegisterLocked(Regid(0xf8), int32_t(0x32305841), false));  // "AX02"
    std::optional<RegisterWrittenNotice> notice = noticeOfScriptWrite(Regid(0xf8), session_->port());
    ASSERT_TRUE(notice);
    control_->onRegisterWritten(*notice);
    EXPECT_EQ(window_.status[2], "Achse: AX02");
    std::vector<std::string> expected;
    for (Kind kind : {Kind::Settings, Kind::Logic, Kind::Monitor, Kind::Speed, Kind::Position, Kind::Oscilloscope,
                      Kind::Diagnosis, Kind::StatusBar, Kind::Home, Kind::Described})
        expected.push_back(name(kind, "written"));  // never the bus page
    EXPECT_EQ(takeJournal(), expected);

    page(Kind::Speed).answerUnits = false;
    EXPECT_FALSE(control_->refreshUnits(1));
    expected = {name(Kind::Home, "units"), name(Kind::Settings, "units"), name(Kind::Speed, "units")};
    EXPECT_EQ(takeJournal(), expected);
    page(Kind::Speed).answerUnits = true;
    control_->postUpdateUnits(1);
    queue_.drain();
    const std::vector<std::string> units = takeJournal();
    ASSERT_EQ(units.size(), 11U);  // nine pages, the drive status bar, the described page
    EXPECT_EQ(units[9], name(Kind::StatusBar, "units"));
}

// A drive that ends read requests with its own character: the firmware reads after a
// connection try the configured one first; a two-character setting tries nothing.
// Whether window work runs at once is the hand-off's answer alone: the thread that drains the
// queue is the user-interface thread, whichever thread built the control. (A control that
// remembered its building thread posted the user-interface thread's own work, and ran a
// worker's at once on the window.)
TEST_F(ConnectionControlTest, WindowWorkRunsAtOnceOnlyOnTheHandOffsUserInterfaceThread) {
    control_.reset();
    std::thread([&] { control_ = std::make_unique<ConnectionControl>(*session_, window_); }).join();
    control_->setShownPages(shown());
    struct Case {
        bool fromWorker;
        const char* shownBeforeTheDrain;
    };
    const Case cases[] = {{false, "Com port unavailable"}, {true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fromWorker ? "worker" : "user-interface thread");
        window_.status[0].clear();
        if (c.fromWorker)
            std::thread([&] { control_->openFailed(false, "", ""); }).join();
        else
            control_->openFailed(false, "", "");
        EXPECT_EQ(window_.status[0], c.shownBeforeTheDrain);
        queue_.drain();
        EXPECT_EQ(window_.status[0], "Com port unavailable");
    }
    EXPECT_EQ(window_.wrongThread, "");
}

TEST_F(ConnectionControlTest, TheFirmwareReadTriesTheConfiguredRequestEnd) {
    link_.setReadTerminator('Y');
    struct Case {
        const char* setting;
        const char* firstRequest;
    } cases[] = {{"Y", "3d001bY"}, {"YZ", "3d001bX"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        getMorvexSettings().comReadRequestEOL = c.setting;
        link_.clearRequests();
        ASSERT_NO_FATAL_FAILURE(connect());
        ASSERT_FALSE(link_.requests().empty());
        EXPECT_EQ(link_.requests().front(), c.firstRequest);
        control_->onComChange(ShellWindowSide::kMenuOffline);
    }
    getMorvexSettings().comReadRequestEOL.clear();
}

// Once over the CAN adapter: the ConnectCAN menu opens the channel the preferences name.
TEST_F(ConnectionControlTest, ConnectCanOpensThePreferredChannel) {
    SimulatedCanBus bus(drive_);
    ASSERT_EQ(bus.error(), "");
    ::setenv("MORVEX_PCANBASIC", bus.libraryPath().c_str(), 1);
    MemoryPreferences preferences;
    preferences.values["CANport"] = "PCAN_USBBUS1";
    control_->onComChange(ShellWindowSide::kMenuConnectCAN);
    queue_.drain();
    EXPECT_EQ(session_->connectionState(), DriveSession::kOnline) << log_.text();
    EXPECT_EQ(window_.status[0], "Drive is online (PCAN_USBBUS1, 500000).");
    EXPECT_EQ(window_.status[1], "Firmware: 1110");
    EXPECT_EQ(window_.checkedConnection, ShellWindowSide::kMenuConnectCAN);
    EXPECT_EQ(page(Kind::Home).value(0x20), 0x1111U);
    control_->onComChange(ShellWindowSide::kMenuOffline);
    // Without the preference the sixth USB channel is the one asked for.
    preferences.values.erase("CANport");
    control_->onComChange(ShellWindowSide::kMenuConnectCAN);
    queue_.drain();
    EXPECT_NE(window_.status[0].find("PCAN_USBBUS6"), std::string::npos) << window_.status[0];
    control_->onComChange(ShellWindowSide::kMenuOffline);
    ::unsetenv("MORVEX_PCANBASIC");
}

// Choosing a baud rate leaves exactly that one checked, also when it was checked already.
TEST_F(ConnectionControlTest, TheChosenBaudRateStaysChecked) {
    MemoryPreferences preferences;
    for (int32_t id : {ShellWindowSide::kMenuBaud115200, ShellWindowSide::kMenuBaud115200, ShellWindowSide::kMenuBaud9600,
                       ShellWindowSide::kMenuBaud9600}) {
        SCOPED_TRACE(id);
        control_->onBaudrate(id);
        const int32_t other = id == ShellWindowSide::kMenuBaud9600 ? ShellWindowSide::kMenuBaud115200
                                                                   : ShellWindowSide::kMenuBaud9600;
        EXPECT_TRUE(window_.checked[id]);
        EXPECT_FALSE(window_.checked[other]);
    }
    EXPECT_EQ(preferences.values["Baudrate"], "9600");
}

TEST_F(ConnectionControlTest, FirmwareTextsWithTheTestDigit) {
    EXPECT_EQ(formatFirmwareText(0x2305), "Firmware: 773 Test: 2");
    EXPECT_EQ(formatFirmwareText(0x0305), "Firmware: 773");
}

// "afterClosePortMode=" 31: an orderly close shows the drive's image and saves it
// automatically, a lost connection only shows it; a new connection within the wait wins.
TEST_F(ConnectionControlTest, TheAfterClosePolicyShowsAndSavesTheRecordedImage) {
    TempDir dir(true);
    MemoryPreferences preferences;
    preferences.values["RegisterDataDirectory"] = dir.path();
    RegisterFileCommands files(*control_, window_);
    getMorvexSettings().afterClosePortMode = 31;
    ASSERT_NO_FATAL_FAILURE(connect());
    link_.clearRequests();
    control_->onComChange(ShellWindowSide::kMenuOffline);
    EXPECT_TRUE(control_->afterClosePending());
    ASSERT_TRUE(drainUntil([&] { return !control_->afterClosePending(); }));
    EXPECT_EQ(window_.status[0], "File is shown.");
    EXPECT_EQ(window_.checkedConnection, ShellWindowSide::kMenuViewFile);
    EXPECT_TRUE(session_->port().isVirtual());
    EXPECT_EQ(session_->connectionState(), DriveSession::kOffline);
    RegisterMaps saved;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("after close save"), saved, nullptr), 0) << log_.text();
    EXPECT_EQ(saved.values32[Regid(0xf8)], kAxisName);
    EXPECT_TRUE(link_.requests().empty());  // shown and saved from the image, not the drive
    // The image holds no read-only register as a whole: none stands in the file as a zero.
    EXPECT_EQ(saved.values16.count(Regid(0x20)), 0U);
    for (const auto& [regid, value] : saved.values16)
        EXPECT_NE(session_->port().registerType(regid), kRegisterTypeReadOnly) << regid.toString();
    for (const auto& [regid, value] : saved.values32)
        EXPECT_NE(session_->port().registerType(regid), kRegisterTypeReadOnly) << regid.toString();

    // Connecting again within the wait cancels the pending image.
    session_->port().close();
    ASSERT_NO_FATAL_FAILURE(connect());
    control_->onComChange(ShellWindowSide::kMenuOffline);
    EXPECT_TRUE(control_->afterClosePending());
    ASSERT_NO_FATAL_FAILURE(connect());
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    queue_.drain();
    EXPECT_EQ(session_->connectionState(), DriveSession::kOnline);
    EXPECT_FALSE(session_->port().isVirtual());

    // A failure uses the units digit: shown, not saved, no dialog.
    std::remove(dir.file("after close save").c_str());
    control_->closeCom("updateRO Posi", "", true);
    ASSERT_TRUE(drainUntil([&] { return !control_->afterClosePending(); }));
    EXPECT_TRUE(session_->port().isVirtual());
    EXPECT_FALSE(std::ifstream(dir.file("after close save")).good());
    // A close while a file is shown never starts the timer.
    control_->onComChange(ShellWindowSide::kMenuOffline);
    EXPECT_FALSE(control_->afterClosePending());
}

TEST_F(ConnectionControlTest, ModeTwoOpensTheSaveDialogAndModeZeroRecordsNothing) {
    getMorvexSettings().afterClosePortMode = 20;
    ASSERT_NO_FATAL_FAILURE(connect());
    control_->onComChange(ShellWindowSide::kMenuOffline);
    ASSERT_TRUE(drainUntil([&] { return !control_->afterClosePending(); }));
    EXPECT_EQ(window_.postedMenus, std::vector<int32_t>{ShellWindowSide::kMenuSaveRegisters});

    getMorvexSettings().afterClosePortMode = 0;
    session_->port().close();
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_TRUE(session_->port().recorder().empty());
    control_->onComChange(ShellWindowSide::kMenuOffline);
    EXPECT_FALSE(control_->afterClosePending());
}

TEST_F(ConnectionControlTest, SerialBootWritesTheCommandAndGoesOffline) {
    ASSERT_NO_FATAL_FAILURE(connect());
    link_.clearRequests();
    control_->onSerialBoot();
    queue_.drain();
    EXPECT_EQ(session_->connectionState(), DriveSession::kOffline);
    ASSERT_TRUE(link_.waitForRequests(1, 2000));
    std::vector<std::string> requests = link_.requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "b00000X"), requests.end());
    EXPECT_EQ(window_.status[0], "Drive is offline.");
    EXPECT_NE(log_.text().find("Drive set into serial boot modus and Morvex has gone offline!"), std::string::npos);
}

}  // namespace
