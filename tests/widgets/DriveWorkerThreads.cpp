// The drive worker without a display: requests run in the order asked, each result comes
// back through its receiver's hand-off in that order (and not at all once the receiver has
// closed), a short request never waits for long work, a stop ends a waiting long job early,
// drops the long jobs not started and still runs the short requests asked, and without a
// worker a request runs at once on the caller.
#include "widgets/DriveWorker.h"

#include "core/FileUtil.h"
#include "core/WidgetHelperText.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/BusyMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class DriveWorkerThreads : public testing::Test {
protected:
    void SetUp() override { setUiWorkSink(&queue); }
    void TearDown() override {
        setDriveWorker(nullptr);
        setUiWorkSink(nullptr);
    }
    // Drains the queue (this thread is its user-interface thread) until `done` holds.
    bool drainUntil(const std::function<bool()>& done) {
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (Clock::now() > end) return false;
            queue.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    UiWorkQueue queue;
    std::mutex lock;
    std::vector<std::string> ran;  // what ran where, in order
    void note(const std::string& what) {
        std::lock_guard<std::mutex> hold(lock);
        ran.push_back(what);
    }
    size_t count() {
        std::lock_guard<std::mutex> hold(lock);
        return ran.size();
    }
};

TEST_F(DriveWorkerThreads, RequestsRunInTheirOrderAndAnswerInIt) {
    DriveWorker worker;
    setDriveWorker(&worker);
    UiHandOff first, second;
    const std::thread::id ui = std::this_thread::get_id();
    bool workOnWorker = true;
    for (int i = 0; i < 3; ++i) {
        const UiHandOff& receiver = i == 1 ? second : first;
        runOnDriveWorker(
            receiver,
            [&, i] {
                if (std::this_thread::get_id() == ui) workOnWorker = false;
                note("work " + std::to_string(i));
            },
            [&, i] { note("done " + std::to_string(i)); });
    }
    ASSERT_TRUE(drainUntil([&] { return count() == 6; }));
    EXPECT_TRUE(workOnWorker);
    std::vector<std::string> works, dones;
    for (const std::string& entry : ran) (entry.rfind("work", 0) == 0 ? works : dones).push_back(entry);
    EXPECT_EQ(works, (std::vector<std::string>{"work 0", "work 1", "work 2"}));
    EXPECT_EQ(dones, (std::vector<std::string>{"done 0", "done 1", "done 2"}));
}

TEST_F(DriveWorkerThreads, AClosedReceiverHearsNothing) {
    DriveWorker worker;
    setDriveWorker(&worker);
    bool answered = false;
    {
        UiHandOff window;
        runOnDriveWorker(window, [&] { sleepMs(20); }, [&] { answered = true; });
    }  // the window went while its request ran
    ASSERT_TRUE(drainUntil([&] { return !worker.busy(); }));
    queue.drain();
    EXPECT_FALSE(answered);
}

// A close: the long job that waits ends at once, the long job behind it never runs, the short
// requests already asked still run (a Stop's 0 must reach the drive), nothing answers, and
// later requests are dropped.
TEST_F(DriveWorkerThreads, AStopEndsTheLongJobDropsTheLongRestAndDrainsTheShortRequests) {
    auto worker = std::make_unique<DriveWorker>();
    setDriveWorker(worker.get());
    UiHandOff window;
    bool sawStop = false, secondLongRan = false, answered = false;
    runLongOnDriveWorker(window, [&] {
        note("waiting");
        sleepUnlessStopped(60000, driveWorkStopRequested);
        sawStop = driveWorkStopRequested();
    }, [&] { answered = true; });
    runLongOnDriveWorker(window, [&] { secondLongRan = true; });
    ASSERT_TRUE(drainUntil([&] { return count() == 1; }));
    // Short requests behind one that is still on the line when the close comes.
    runOnDriveWorker(window, [&] {
        note("short on the line");
        sleepMs(100);
    });
    runOnDriveWorker(window, [&] { note("stop's 0"); }, [&] { answered = true; });
    const auto stopping = Clock::now();
    worker->stopAndJoin();
    EXPECT_LT(Clock::now() - stopping, busymachine::kSlack);
    EXPECT_TRUE(sawStop);
    EXPECT_FALSE(worker->post([&] { secondLongRan = true; }));
    queue.drain();
    EXPECT_FALSE(secondLongRan);
    EXPECT_FALSE(answered);
    EXPECT_EQ(ran, (std::vector<std::string>{"waiting", "short on the line", "stop's 0"}));
}

// A short request never waits for long work: while a long job sleeps (a script's SLEEP) the
// short one runs at once; while a long job talks to the drive request after request (a
// transfer from a slow drive) the short one's write reaches the line after at most the one
// request that was on it.
TEST_F(DriveWorkerThreads, AShortRequestGoesOutBetweenTwoRequestsOfALongJob) {
    SimulatedPort sim;
    sim.drive.define(Regid(0x30), 16, 5);
    sim.drive.define(Regid(0x32), 16, 0);
    ASSERT_TRUE(sim.open());
    DriveWorker worker(&sim.port.driveLock());
    setDriveWorker(&worker);
    UiHandOff window;

    std::atomic<bool> ran{false};
    runLongOnDriveWorker(window, [&] { sleepUnlessStopped(60000, [&] { return ran || driveWorkStopRequested(); }); });
    const auto asked = Clock::now();
    runOnDriveWorker(window, [&] { ran = true; });
    ASSERT_TRUE(drainUntil([&] { return ran.load(); }));
    EXPECT_LT(Clock::now() - asked, busymachine::kSlack);

    sim.link.setAnswerDelayMs(20);
    sim.link.clearRequests();
    runLongOnDriveWorker(window, [&] {
        int32_t value = 0;
        uint32_t raw = 0;
        for (int i = 0; i < 200 && !driveWorkStopRequested(); ++i) sim.port.readRegisterLocked(Regid(0x30), value, raw, false);
    });
    ASSERT_TRUE(sim.link.waitForRequests(5, 5000));
    const size_t onTheLine = sim.link.requests().size();
    std::atomic<bool> written{false};
    runOnDriveWorker(window, [&] { written = sim.port.writeRegisterLocked(Regid(0x32), 7, false); });
    ASSERT_TRUE(drainUntil([&] { return written.load(); }));
    ASSERT_TRUE(sim.link.waitForRequest("320007X", 5000)) << joinStrings(sim.link.requests(), " ");
    const std::vector<std::string> requests = sim.link.requests();
    const auto write = std::find(requests.begin(), requests.end(), "320007X");
    // The request on the line when it was asked, and perhaps the one that had just started.
    EXPECT_LE(size_t(write - requests.begin()), onTheLine + 1) << joinStrings(requests, " ");
    worker.stopAndJoin();
    sim.link.setAnswerDelayMs(0);
}

TEST_F(DriveWorkerThreads, WithoutAWorkerARequestRunsAtOnceOnTheCaller) {
    UiHandOff window;
    std::thread::id where;
    bool answered = false;
    runOnDriveWorker(window, [&] { where = std::this_thread::get_id(); }, [&] { answered = true; });
    EXPECT_EQ(where, std::this_thread::get_id());
    EXPECT_TRUE(answered);
    EXPECT_FALSE(driveWorkStopRequested());
}

}  // namespace
