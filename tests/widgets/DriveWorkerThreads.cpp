// The drive worker without a display: requests run in the order asked, each result comes
// back through its receiver's hand-off in that order (and not at all once the receiver has
// closed), a short request never waits for long work, a stop ends a waiting long job early,
// drops the long jobs not started and still runs the short requests asked, and without a
// worker a request runs at once on the caller.
#include "widgets/DriveWorker.h"

#include "core/FileUtil.h"
#include "core/MessageFunction.h"
#include "core/WidgetHelperText.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/BusyMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Sleeps until `done` holds or `ms` have passed: whether it held.
bool sleepUntil(const std::function<bool()>& done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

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

// The window thread's own drive calls, routed to the worker: the caller gets its answer in
// place, its read cache serves the call, the boxes the call asked for show on the caller after
// it, and the work handed to the caller meanwhile waits until after the call. A call asked
// before a close still reaches the drive; one asked after it fails without reaching it.
class RoutedDriveCallThreads : public DriveWorkerThreads {
protected:
    void SetUp() override {
        DriveWorkerThreads::SetUp();
        sim.drive.define(Regid(0x30), 16, 5);
        ASSERT_TRUE(sim.open());
        previousBoxes = setMessageFunction(recordBox);
        boxes().clear();
    }
    void TearDown() override {
        setDriveCallRouter(nullptr);
        setMessageFunction(previousBoxes);
        DriveWorkerThreads::TearDown();
    }
    struct Box {
        std::string message;
        std::thread::id thread;
    };
    static std::vector<Box>& boxes() {
        static std::vector<Box> shown;
        return shown;
    }
    static int32_t recordBox(const std::string& message, const std::string&, int32_t) {
        boxes().push_back({message, std::this_thread::get_id()});
        return 0;
    }

    SimulatedPort sim;
    MessageFunction previousBoxes = nullptr;
};

TEST_F(RoutedDriveCallThreads, RunOnTheWorkerForTheCallerWhoseHandedWorkWaitsUntilAfter) {
    DriveWorker worker(&sim.port.driveLock());
    int pumps = 0;
    DriveWorkerCalls calls(worker, [&] { ++pumps; });
    setDriveCallRouter(&calls);
    sim.link.setAnswerDelayMs(30);
    // Work another thread hands this one while the read waits for the drive.
    UiHandOff receiver;
    bool handedWorkRan = false;
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        receiver.post([&] { handedWorkRan = true; });
    });
    sim.port.readCacheCycle(true);
    int32_t value = 0;
    uint32_t raw = 0;
    EXPECT_TRUE(sim.port.readRegisterLocked(Regid(0x30), value, raw, true));
    other.join();
    EXPECT_EQ(value, 5);
    EXPECT_GT(pumps, 0);
    // Nothing handed to this thread ran inside the wait; it runs after it, in its order.
    EXPECT_FALSE(handedWorkRan);
    queue.drain();
    EXPECT_TRUE(handedWorkRan);
    // The second read is served by this thread's cache: one request in all.
    EXPECT_TRUE(sim.port.readRegisterLocked(Regid(0x30), value, raw, true));
    sim.port.readCacheCycle(false);
    EXPECT_EQ(sim.sent(1), (std::vector<std::string>{"3d0030X"}));

    // A failed read's box comes after the call, on this thread.
    sim.link.setAnswerDelayMs(0);
    sim.settings.readTimeout = 50;
    sim.link.setSilent(true);
    EXPECT_FALSE(sim.port.readRegisterLocked(Regid(0x30), value, raw, true));
    ASSERT_FALSE(boxes().empty());
    for (const Box& box : boxes()) EXPECT_EQ(box.thread, std::this_thread::get_id()) << box.message;
    setDriveCallRouter(nullptr);
    worker.stopAndJoin();
}

// The window never waits without end: a call the worker cannot start in time (its lane kept
// by other work) is given up and fails, the log names it, and it never reaches the drive later.
// The test programs' report of a window-thread call names the call at once.
TEST_F(RoutedDriveCallThreads, ACallTheWorkerCannotStartInTimeIsGivenUpAndNeverSent) {
    LogCapture log;
    DriveWorker worker(&sim.port.driveLock());
    DriveWorkerCalls calls(worker, [] {}, std::chrono::milliseconds(300));
    setDriveCallRouter(&calls);
    std::vector<std::string> reports;
    DriveWorkerCalls::reportWindowThreadCalls([&](const std::string& text) { reports.push_back(text); });
    std::promise<void> release;
    ASSERT_TRUE(worker.post([held = release.get_future().share()] { held.wait(); }));

    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(sim.port.writeRegisterLocked(Regid(0x30), 7, false));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, busymachine::kSlack);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("writeRegisterLocked"), std::string::npos) << reports[0];
    EXPECT_NE(log.text().find("ERROR writeRegisterLocked not started"), std::string::npos) << log.text();
    {
        // A test's own look is no call of the window's, and may wait as long as it must.
        DriveWorkerCalls::TestsOwnLook looking;
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            release.set_value();
        });
        int32_t value = 0;
        uint32_t raw = 0;
        EXPECT_TRUE(sim.port.readRegisterLocked(Regid(0x30), value, raw, false));
        releaser.join();
    }
    EXPECT_EQ(reports.size(), 1u);
    DriveWorkerCalls::reportWindowThreadCalls(nullptr);
    setDriveCallRouter(nullptr);
    worker.stopAndJoin();
    for (const std::string& request : sim.link.requests()) EXPECT_EQ(request.rfind("30", 0), std::string::npos) << request;
    EXPECT_EQ(sim.drive.value(Regid(0x30)), 5u);
}

// Nor does the window wait without end for a call once started: one that runs past its
// deadline is given up, its further requests are not made, it ends at once and fails, and the
// log names it and its end. Before, the window waited until the call had made all of them.
TEST_F(RoutedDriveCallThreads, ACallThatRunsPastItsDeadlineIsGivenUpAndEndsAtItsNextRequest) {
    LogCapture log;
    DriveWorker worker(&sim.port.driveLock());
    DriveWorkerCalls calls(worker, [] {}, DriveWorkerCalls::kStartDeadline, std::chrono::milliseconds(200));
    setDriveCallRouter(&calls);
    constexpr int kReads = 3000;  // 10 ms apart: 30 s at least
    int reads = 0;
    const auto asked = Clock::now();
    EXPECT_FALSE(sim.port.inTransaction("a long call", [&](ZolmarPort::Transaction&) {
        for (int32_t value = 0; reads < kReads; ++reads) {
            uint32_t raw = 0;
            if (!sim.port.readRegisterLocked(Regid(0x30), value, raw, false)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }));
    EXPECT_LT(Clock::now() - asked, busymachine::kSlack);
    EXPECT_LT(reads, kReads);
    const std::string logged = log.text();
    EXPECT_NE(logged.find("ERROR a long call given up: it ran longer than 200 ms"), std::string::npos) << logged;
    EXPECT_NE(logged.find("INFO  a long call ended "), std::string::npos) << logged;
    // The drive serves the window's calls as before.
    int32_t value = 0;
    uint32_t raw = 0;
    EXPECT_TRUE(sim.port.readRegisterLocked(Regid(0x30), value, raw, false));
    setDriveCallRouter(nullptr);
    worker.stopAndJoin();
}

// A call given up while it waits for the drive-access lock leaves that wait at once: the worker
// serves the next call while another thread still holds the drive. Before, the given-up call
// waited on for the lock's own deadline (30 s), and every later call of the window behind it.
TEST_F(RoutedDriveCallThreads, ACallGivenUpWhileWaitingForTheLockLeavesTheWait) {
    LogCapture log;
    DriveWorker worker(&sim.port.driveLock());
    DriveWorkerCalls calls(worker, [] {}, DriveWorkerCalls::kStartDeadline, std::chrono::milliseconds(200));
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        sim.port.inTransaction("the holder", [&](ZolmarPort::Transaction&) {
            holding = true;
            sleepUntil([&] { return release.load(); }, 20000);
        });
    });
    ASSERT_TRUE(sleepUntil([&] { return holding.load(); }, 5000));
    setDriveCallRouter(&calls);
    int32_t value = 0;
    uint32_t raw = 0;
    EXPECT_FALSE(sim.port.readRegisterLocked(Regid(0x30), value, raw, false));
    std::atomic<bool> next{false};
    ASSERT_TRUE(worker.post([&] { next = true; }));
    EXPECT_TRUE(sleepUntil([&] { return next.load(); }, 5000));
    EXPECT_FALSE(release.load());  // the drive is still held
    release = true;
    holder.join();
    EXPECT_NE(log.text().find("gave its drive call up while the lock was held by \"the holder\""), std::string::npos)
        << log.text();
    setDriveCallRouter(nullptr);
    worker.stopAndJoin();
}

// A write the user asked before a close is the last thing the drive must get: the close runs
// it before the worker ends, however long the request in front of it took.
TEST_F(RoutedDriveCallThreads, ACallAskedBeforeACloseStillReachesTheDrive) {
    DriveWorker worker(&sim.port.driveLock());
    DriveWorkerCalls calls(worker, [] {});
    setDriveCallRouter(&calls);
    // The short lane is busy until the stop; the write waits behind it.
    ASSERT_TRUE(worker.post([&] { sleepUnlessStopped(60000, driveWorkStopRequested); }));
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        worker.stopAndJoin();
    });
    EXPECT_TRUE(sim.port.writeRegisterLocked(Regid(0x30), 7, false));
    closer.join();
    // The write has no answer: the drive may read it a moment after the call returned.
    EXPECT_TRUE(sim.link.waitForRequests(1, 5000));
    EXPECT_EQ(sim.link.requests(), (std::vector<std::string>{"300007X"}));
    EXPECT_EQ(sim.drive.value(Regid(0x30)), 7u);
    // Once closed, a call is refused without reaching the drive.
    EXPECT_FALSE(sim.port.writeRegisterLocked(Regid(0x30), 8, false));
    EXPECT_EQ(sim.drive.value(Regid(0x30)), 7u);
}
