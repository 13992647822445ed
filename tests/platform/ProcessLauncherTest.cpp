// Programs started from argument vectors: words reach the program unchanged (no shell
// reads them), failures to start are reported.

#include "platform/ProcessLauncher.h"

#include "tests/support/TempDir.h"
#include "tests/support/BusyMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

TEST(ProcessLauncher, WordsAreNeverInterpretedByAShell) {
    TempDir dir;
    const std::string name = dir.file("a b; touch $(echo hacked)");
    std::string error;
    EXPECT_EQ(platform::runProcess({"touch", name}, error), 0) << error;
    EXPECT_EQ(::access(name.c_str(), F_OK), 0);
    EXPECT_NE(::access(dir.file("hacked").c_str(), F_OK), 0);
    EXPECT_NE(::access("hacked", F_OK), 0);
}

TEST(ProcessLauncher, ExitCodesAndStartFailures) {
    std::string error;
    EXPECT_EQ(platform::runProcess({"false"}, error), 1);
    EXPECT_EQ(platform::runProcess({"no-such-program-here"}, error), -1);
    EXPECT_NE(error.find("no-such-program-here"), std::string::npos);
    error.clear();
    EXPECT_FALSE(platform::startProcess({}, error));
    EXPECT_FALSE(error.empty());
}

// The program's signal watcher (ShutdownSignals) has the close signals blocked in the threads
// that start programs; a started program still ends on them, as one started from a shell.
// Before, it inherited the blocked signals and a SIGTERM to it stayed pending.
TEST(ProcessLauncher, AStartedProgramHasNoSignalBlocked) {
    int status = -2;
    std::thread starter([&] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        std::string error;
        status = platform::runProcess({"sh", "-c", "kill -TERM $$"}, error);
    });
    starter.join();
    EXPECT_EQ(status, 128 + SIGTERM);
}

TEST(ProcessLauncher, StartedProgramsRunOnTheirOwn) {
    TempDir dir;
    const std::string name = dir.file("started");
    std::string error;
    ASSERT_TRUE(platform::startProcess({"touch", name}, error)) << error;
    for (int i = 0; i < 200 && ::access(name.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(::access(name.c_str(), F_OK), 0);
}

// A started program is reaped without anyone waiting: its exit code comes to the callback,
// a killed child's as 128 + the signal, while the caller went on at once.
TEST(ProcessLauncher, TheReaperTellsHowEachStartedProgramEnded) {
    struct Case {
        std::vector<std::string> words;
        int exitCode;
    };
    const Case cases[] = {
        {{"true"}, 0},
        {{"sh", "-c", "sleep 0.3; exit 4"}, 4},
        {{"sh", "-c", "kill -KILL $$"}, 128 + 9},
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::map<size_t, int> ended;
    std::string error;
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(platform::startProcess(cases[i].words, error, [&, i](int code) {
            std::lock_guard lock(mutex);
            ended[i] = code;
            changed.notify_all();
        })) << error;
    }
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return ended.size() == std::size(cases); }));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(ended[i], cases[i].exitCode) << cases[i].words.back();
}

// Stopped at program exit, the reaper leaves a program still running alone and starts again
// for the next one.
TEST(ProcessLauncher, AStoppedReaperLeavesRunningProgramsAndStartsAgain) {
    std::atomic<bool> longOneEnded{false};
    std::string error;
    // Running far longer than the test, its output away from the test's own.
    ASSERT_TRUE(platform::startProcess({"sh", "-c", "exec sleep 20 >/dev/null 2>&1 </dev/null"}, error,
                                       [&](int) { longOneEnded = true; }));
    const auto before = std::chrono::steady_clock::now();
    platform::stopProcessReaper();
    EXPECT_LT(std::chrono::steady_clock::now() - before, busymachine::kSlack);
    std::atomic<int> code{-2};
    ASSERT_TRUE(platform::startProcess({"false"}, error, [&](int exitCode) { code = exitCode; }));
    for (int i = 0; i < 500 && code == -2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(code.load(), 1);
    EXPECT_FALSE(longOneEnded.load());
}
