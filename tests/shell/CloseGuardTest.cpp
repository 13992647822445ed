// The guard that bounds the window program's close: once started it ends the process after
// its delay, having run the motions' halts on the drive worker, also when a halt never
// finishes; it stands down when the close ended in order before that. (The process ends in
// the first two: they run in a process of their own.)

#include "shell/CloseGuard.h"

#include "shell/MorvexApp.h"
#include "widgets/DriveWorker.h"
#include "widgets/WindowMotions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Beyond the guard's own bound: the test program's start in its own process.
constexpr std::chrono::milliseconds kStartMargin{8000};

// A close that never ends, with the drive worker installed and one motion moving.
[[noreturn]] void closeThatHangs(std::function<void()> halt) {
    DriveWorker worker;
    setDriveWorker(&worker);
    MotionHalt motion;
    motion.set(std::move(halt));
    CloseGuard guard;
    startCloseGuard("a close that hangs");
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

class CloseGuardTest : public testing::Test {
protected:
    CloseGuardTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CloseGuardTest, EndsAHangingCloseAfterTheMotionsHalt) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(closeThatHangs([] { std::fputs("the motion halted\n", stderr); }), testing::ExitedWithCode(kExitError),
                "the motion halted");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, kCloseGuardDelay);
    EXPECT_LT(took, kCloseBound + kStartMargin);
}

// A halt held up on the drive (a write that waits for the line) does not hold the end.
TEST_F(CloseGuardTest, EndsTheProcessWhenAHaltDoesNotFinish) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(closeThatHangs([] {
                    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
                }),
                testing::ExitedWithCode(kExitError), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, kCloseBound + kStartMargin);
}

TEST_F(CloseGuardTest, StandsDownWhenTheCloseEndedInOrder) {
    bool halted = false;
    {
        MotionHalt motion;
        motion.set([&] { halted = true; });
        CloseGuard guard;
        startCloseGuard("a close that ends");
    }
    // Still here after the guard's time, and no halt ran.
    std::this_thread::sleep_for(kCloseBound);
    EXPECT_FALSE(halted);
    // Without a guard a start does nothing.
    startCloseGuard("no guard");
}

}  // namespace
