// The refresh threads and the command-file worker together over the simulated drive: both
// periodic cycles run while a command file moves register sets, the drive's requests never
// interleave mid-request, command files run in order on one worker, a second start is
// refused, and the cycles go on afterwards. Shutdown joins everything.
#include "shell/CommandFileRunner.h"
#include "tests/shell/ConnectionFixture.h"
#include "tests/support/BusyMachine.h"


namespace {

using ConnectionControlThreads = ConnectionFixture;

TEST_F(ConnectionControlThreads, ACommandFileRunsBesideTheRefreshCyclesWhichGoOnAfterIt) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(connect());
    std::mutex outputLock;
    std::string output;
    session_->setOutputSink([&](const std::string& text) {
        std::lock_guard<std::mutex> lock(outputLock);
        output += text;
    });
    control_->startRefreshThreads();
    ASSERT_TRUE(drainUntil([&] { return window_.uiPhases >= 3; }));

    dir.write("save.txt", "-registersPortToMaps\n-registersMapsToFile " + dir.file("a.qrf") + "\n-sleepms 300\n");
    dir.write("load.txt", "-loadregisters " + dir.file("a.qrf") + "\n");
    drive_.write(Regid(0x01), 0x0202, 16);
    CommandFileRunner runner(*session_, &session_->port().driveLock());
    ASSERT_TRUE(runner.start(dir.file("save.txt") + ";" + dir.file("load.txt"), true));
    EXPECT_FALSE(runner.start(dir.file("load.txt"), false));
    EXPECT_NE(log_.text().find("(Error) A command file is still running."), std::string::npos);
    bool asked = false;  // from the menu: refused before a file is chosen
    EXPECT_FALSE(runner.chooseAndStart([&](FileDialogRequest&) { return asked = true; }));
    EXPECT_FALSE(asked);
    int phasesBefore = window_.uiPhases;
    ASSERT_TRUE(drainUntil([&] { return !runner.running(); }, 10000));
    runner.join();
    queue_.drain();
    EXPECT_GT(window_.uiPhases, phasesBefore);  // the cycles kept running meanwhile
    EXPECT_NE(log_.text().find("(Info) Command file ok, " + dir.file("save.txt")), std::string::npos);
    EXPECT_NE(log_.text().find("(Info) Command file ok, " + dir.file("load.txt")), std::string::npos);
    EXPECT_LT(log_.text().find("Command file ok, " + dir.file("save.txt")),
              log_.text().find("Command file ok, " + dir.file("load.txt")));
    {
        std::lock_guard<std::mutex> lock(outputLock);
        EXPECT_NE(output.find("-registersMapsToFile"), std::string::npos) << output;
        EXPECT_NE(output.find("-loadregisters"), std::string::npos);
    }
    EXPECT_EQ(drive_.value(Regid(0x01)), 0x0202U);

    // After it the cycles still see what changes in the drive.
    drive_.write(Regid(0x20), 0x6543, 16);
    EXPECT_TRUE(drainUntil([&] { return page(Kind::Home).value(0x20) == 0x6543U; }));
    control_->shutdown();
    session_->setOutputSink(nullptr);
    queue_.drain();
    EXPECT_EQ(session_->connectionState(), DriveSession::kOffline);
    EXPECT_EQ(window_.wrongThread, "");

    // Every request arrived whole: the drive-access lock kept the threads apart.
    EXPECT_EQ(link_.malformedRequests(), std::vector<std::string>{});
}

TEST_F(ConnectionControlThreads, AFailedCommandFileReportsItsErrorAndTheNextOneStillRuns) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(connect());
    dir.write("bad.txt", "-nosuchoption\n");
    // A line script named in a command file runs on the worker, with no window of its own.
    dir.write("s.qvx", "let v = 1\nexit done\n");
    dir.write("good.txt", "-runscript " + dir.file("s.qvx") + "\n");
    CommandFileRunner runner(*session_);
    ASSERT_TRUE(runner.start(dir.file("bad.txt") + ";" + dir.file("good.txt"), false));
    ASSERT_TRUE(drainUntil([&] { return !runner.running(); }));
    runner.join();
    queue_.drain();
    std::string logged = log_.text();
    EXPECT_NE(logged.find("message box (Error) ZolmarCommandLine"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("Command file ok"), std::string::npos);  // success is not shown when not asked
    EXPECT_EQ(logged.find("message box (Error) ZolmarCommandLine", logged.find("message box (Error) ZolmarCommandLine") + 1),
              std::string::npos);  // the script's file passed
    EXPECT_FALSE(runner.start("", true));

    // From the menu: the dialog, the choice remembered, success shown.
    MemoryPreferences preferences;
    FileDialogRequest shown;
    EXPECT_TRUE(runner.chooseAndStart([&](FileDialogRequest& request) {
        shown = request;
        request.chosenPath = dir.file("good.txt");
        return true;
    }));
    ASSERT_TRUE(drainUntil([&] { return !runner.running(); }));
    runner.join();
    queue_.drain();
    EXPECT_EQ(shown.message, "Execute command file");
    EXPECT_EQ(shown.wildcard, "Command File (*.cmd)|*.cmd;*.CMD|All Files (*)|*");
    EXPECT_EQ(preferences.values["CommandDataFilename"], "good.txt");
    EXPECT_EQ(preferences.values["CommandDataDirectory"], dir.path());
    EXPECT_NE(log_.text().find("(Info) Command file ok, " + dir.file("good.txt")), std::string::npos);
}

// Stopping (the window closing) cuts a command file short, even one that sleeps for minutes,
// without a box; the next run is not affected.
TEST_F(ConnectionControlThreads, StoppingCutsACommandFileShortWithoutABox) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(connect());
    dir.write("long.txt", "-sleepms 600000\n-closeport\n");
    dir.write("short.txt", "-let X 1\n");
    CommandFileRunner runner(*session_);
    ASSERT_TRUE(runner.start(dir.file("long.txt"), true));
    ASSERT_TRUE(drainUntil([&] { return log_.text().find("getLine: -sleepms") != std::string::npos; }));
    auto started = std::chrono::steady_clock::now();
    runner.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, busymachine::kSlack);
    EXPECT_FALSE(runner.running());
    queue_.drain();
    EXPECT_EQ(session_->connectionState(), DriveSession::kOnline);  // "-closeport" never ran
    EXPECT_EQ(log_.text().find("message box"), std::string::npos) << log_.text();

    ASSERT_TRUE(runner.start(dir.file("short.txt"), true));
    ASSERT_TRUE(drainUntil([&] { return !runner.running(); }));
    runner.join();
    queue_.drain();
    EXPECT_NE(log_.text().find("(Info) Command file ok, " + dir.file("short.txt")), std::string::npos) << log_.text();
}

// The full refresh asked for while both cycles run waits for the cycle in progress instead
// of meeting it half-way, and a cycle that finds it running skips.
// Scripts report their writes from threads of their own while both cycles run: every window
// call of the cycles (their user-interface phase, the shared variables taken from scripts)
// and every page's share of a notice runs on the user-interface thread.
TEST_F(ConnectionControlThreads, CyclesAndNoticesFromOtherThreadsTouchTheWindowOnlyOnItsThread) {
    ASSERT_NO_FATAL_FAILURE(connect());
    control_->startRefreshThreads();
    constexpr int kNotices = 20;
    std::vector<std::thread> scripts;
    for (int t = 0; t < 3; ++t) {
        scripts.emplace_back([this] {
            RegisterWrittenNotice notice;
            notice.regids.assign(Regid(0x20));
            for (int i = 0; i < kNotices; ++i) control_->notifyRegisterWritten(notice);
        });
    }
    for (std::thread& script : scripts) script.join();
    auto written = [&] {
        std::lock_guard<std::mutex> lock(journalLock_);
        return std::count(journal_.begin(), journal_.end(), name(Kind::Home, "written"));
    };
    EXPECT_TRUE(drainUntil([&] { return written() == 3 * kNotices && window_.uiPhases >= 3; }, kBusyMachineWaitMs))
        << written();
    control_->stopRefreshThreads();
    queue_.drain();
    EXPECT_GT(window_.sharedApplied, 0);
    EXPECT_EQ(window_.wrongThread, "");
    for (Kind kind : {Kind::Home, Kind::Settings, Kind::Described}) EXPECT_FALSE(page(kind).offThread);
}

TEST_F(ConnectionControlThreads, TheFullRefreshWaitsForTheCyclesByTheirFlags) {
    ASSERT_NO_FATAL_FAILURE(connect());
    control_->startRefreshThreads();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(drainUntil([&] { return window_.uiPhases > i; }, kBusyMachineWaitMs));
        EXPECT_TRUE(control_->updateAll(false));
    }
    control_->stopRefreshThreads();
    queue_.drain();
    EXPECT_EQ(session_->connectionState(), DriveSession::kOnline);
    EXPECT_EQ(control_->commErrorCount(), 0);
}

}  // namespace
