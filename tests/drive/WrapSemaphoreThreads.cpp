#include "drive/WrapSemaphore.h"

#include "core/FileUtil.h"
#include "core/Stopwatch.h"
#include "core/TextFunctions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Polls the condition every millisecond; false when it did not come true in time.
bool waitUntil(const std::function<bool()>& condition, double seconds = 20.0) {
    Stopwatch watch;
    while (!condition()) {
        if (watch.elapsed() > seconds) return false;
        sleepMs(1);
    }
    return true;
}

// One number of the registry text, e.g. registryValue(lock, "waiting").
int registryValue(WrapSemaphore& lock, const char* key) {
    std::string text = lock.debugThread();
    std::string pattern = std::string(key) + "=";
    size_t at = text.find(pattern);
    if (at == std::string::npos) return -1;
    return std::atoi(text.c_str() + at + pattern.size());
}

// True once `waits` calls of lock() have had to wait and `inLine` threads hold a place in
// line (a waiter takes its place before it counts as waiting, or right after).
bool queued(WrapSemaphore& lock, int waits, int inLine = -1) {
    if (inLine < 0) inLine = waits;
    return waitUntil([&] {
        return lock.status().lockWaits == waits && registryValue(lock, "waiting") == inLine;
    });
}

// A thread that takes the lock (after an optional boost), holds it until released, and
// gives it back. Its id is known once it has started.
class LockingThread {
public:
    struct Options {
        std::string label;
        int32_t priority = 0;
        int32_t boost = 0;
        bool hold = false;  // keep the lock until release()
    };

    LockingThread(WrapSemaphore& lock, Options options, std::function<void()> whileHeld = {})
        : thread_([this, &lock, options, whileHeld] {
              id_ = WrapSemaphore::currentThreadId();
              if (options.boost) boosted_ = lock.boostThread(options.boost);
              lock.lock(options.label.c_str(), 0, options.priority);
              if (whileHeld) whileHeld();
              acquired_ = true;
              while (options.hold && !released_) sleepMs(1);
              lock.unLock();
              done_ = true;
          }) {}
    ~LockingThread() {
        release();
        if (thread_.joinable()) thread_.join();
    }

    void release() { released_ = true; }
    void join() { thread_.join(); }
    bool acquired() const { return acquired_; }
    bool done() const { return done_; }
    bool boosted() const { return boosted_; }
    uint32_t id() const { return id_; }

private:
    std::atomic<bool> acquired_{false};
    std::atomic<bool> done_{false};
    std::atomic<bool> released_{false};
    std::atomic<bool> boosted_{false};
    std::atomic<uint32_t> id_{0};
    std::thread thread_;
};

TEST(WrapSemaphore, FreshLockReportsAnEmptyRegistry) {
    WrapSemaphore lock;
    EXPECT_EQ(lock.debugThread(), "ena=1 N=16 added=0 n=0 stamp=0 waiting=0 longest=999");
    EXPECT_EQ(lock.countThread(), 0);
    WrapSemaphore::Status s = lock.status();
    EXPECT_EQ(s.depth, 0);
    EXPECT_EQ(s.acquisitions, 0);

    lock.lock();
    lock.unLock();
    EXPECT_EQ(lock.debugThread(), "ena=1 N=16 added=1 n=1 stamp=1 waiting=0 longest=999");
    EXPECT_EQ(lock.countThread(), 1);
    EXPECT_TRUE(lock.removeThread());
    EXPECT_FALSE(lock.removeThread());
    EXPECT_EQ(lock.countThread(), 0);
    lock.setFair(false);
    EXPECT_EQ(lock.debugThread(), "ena=0 N=16 added=1 n=0 stamp=1 waiting=0 longest=999");
}

TEST(WrapSemaphore, OwnerLocksRecursivelyAndNeedsAsManyUnlocks) {
    WrapSemaphore lock;
    lock.lock("outer");
    {
        WrapSemaphoreGuard inner(lock, "inner");
        lock.lock("innermost");
        EXPECT_EQ(lock.status().depth, 3);
        lock.unLock();
    }
    lock.lock();
    lock.lock();
    EXPECT_EQ(lock.status().depth, 3);

    LockingThread other(lock, {"other"});
    EXPECT_TRUE(queued(lock, 1));
    lock.unLock();
    lock.unLock();
    WrapSemaphore::Status s = lock.status();
    EXPECT_EQ(s.depth, 1);
    EXPECT_EQ(s.owner, WrapSemaphore::currentThreadId());
    EXPECT_FALSE(other.acquired());
    lock.unLock();
    other.join();
    EXPECT_TRUE(other.acquired());
    s = lock.status();
    EXPECT_EQ(s.depth, 0);
    EXPECT_EQ(s.owner, other.id());
    EXPECT_EQ(s.acquisitions, 6);
}

TEST(WrapSemaphore, UnlockFromANonOwnerChangesNothing) {
    WrapSemaphore lock;
    const uint32_t self = WrapSemaphore::currentThreadId();
    lock.lock("main", 3);
    lock.lock("main", 3);
    std::thread([&] { lock.unLock(); }).join();
    WrapSemaphore::Status s = lock.status();
    EXPECT_EQ(s.depth, 2);
    EXPECT_EQ(s.owner, self);
    EXPECT_EQ(s.ownerLabel, "main");
    EXPECT_EQ(s.ownerValue, 3);
    lock.unLock();
    lock.unLock();

    lock.lock("last", 4);
    lock.unLock();

    // Nor does an unLock of a free lock, even from its last owner.
    lock.unLock();
    std::thread([&] { lock.unLock(); }).join();
    s = lock.status();
    EXPECT_EQ(s.depth, 0);
    EXPECT_EQ(s.owner, self);
    EXPECT_EQ(s.previousLabel, "last");
    EXPECT_EQ(s.previousValue, 4);
    EXPECT_EQ(s.previousOwner, self);
}

TEST(WrapSemaphore, FairOrderOffGrantsAFreeLockToAnyThread) {
    WrapSemaphore lock;
    // A boosted thread stands first in line until it next takes the lock ...
    ASSERT_TRUE(lock.boostThread(1));
    lock.setFair(false);
    EXPECT_FALSE(lock.boostThread(1));
    {
        // ... which does not matter while the order is off.
        LockingThread other(lock, {"other"});
        bool granted = waitUntil([&] { return other.done(); });
        if (!granted) {  // let it through so the test ends
            lock.lock();
            lock.unLock();
        }
        EXPECT_TRUE(granted);
        EXPECT_EQ(lock.status().ownerSpins, -1);
    }
    EXPECT_EQ(lock.countThread(), 1);  // the thread got no entry

    lock.setFair(true);
    LockingThread late(lock, {"late"});
    EXPECT_TRUE(queued(lock, 1, 2));  // the boosted main thread and `late` are in line
    lock.lock();
    EXPECT_EQ(lock.status().ownerSpins, -1);
    lock.unLock();
    late.join();
    EXPECT_TRUE(late.done());
}

struct Waiter {
    const char* name;
    int32_t priority;
    int32_t boost;
};

struct OrderCase {
    const char* what;
    std::vector<Waiter> waiters;  // in the order they start waiting
    std::string served;
};

TEST(WrapSemaphore, FairOrderServesWaitersByTicketPriorityAndBoost) {
    const OrderCase cases[] = {
        {"tickets in arrival order", {{"A", 0, 0}, {"B", 0, 0}, {"C", 0, 0}}, "ABC"},
        {"priority 5 before priority 0", {{"A", 0, 0}, {"B", 5, 0}}, "BA"},
        // P's ticket comes out as 5 - 5 = 0 and must still count as a place in line.
        {"priority giving ticket 0", {{"A", 0, 0}, {"B", 0, 0}, {"C", 0, 0}, {"D", 0, 0}, {"P", 5, 0}},
         "PABCD"},
        {"boost before an earlier ticket", {{"A", 0, 0}, {"B", 0, 3}}, "BA"},
        {"equal ticket + boost: earlier entry", {{"A", 0, 0}, {"B", 0, 2}}, "AB"},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        WrapSemaphore lock;
        std::string served;  // written only while holding the lock
        lock.lock("holder");
        std::vector<std::unique_ptr<LockingThread>> threads;
        for (const Waiter& w : c.waiters) {
            threads.push_back(std::make_unique<LockingThread>(
                lock, LockingThread::Options{w.name, w.priority, w.boost},
                [&served, name = w.name] { served += name; }));
            EXPECT_TRUE(queued(lock, int(threads.size())));
        }
        lock.unLock();
        for (auto& t : threads) t->join();
        EXPECT_EQ(served, c.served);
        EXPECT_EQ(registryValue(lock, "waiting"), 0);
        EXPECT_EQ(registryValue(lock, "longest"), 999);
    }
}

// A waiter with a deadline gives up on a lock held too long, and leaves its place in line: the
// thread behind it gets the lock as soon as the holder lets go, and the lock's counts are whole.
TEST(WrapSemaphore, AWaiterWithADeadlineGivesUpAndLeavesTheLine) {
    WrapSemaphore lock;
    lock.lock("holder");
    std::atomic<bool> gaveUp{false};
    Stopwatch watch;
    std::thread impatient([&] { gaveUp = !lock.lockWithin(0.2, "impatient"); });
    ASSERT_TRUE(queued(lock, 1));
    LockingThread patient(lock, {"patient"});
    ASSERT_TRUE(queued(lock, 2));
    impatient.join();
    EXPECT_TRUE(gaveUp);
    EXPECT_GE(watch.elapsed(), 0.2);
    EXPECT_EQ(registryValue(lock, "waiting"), 1);  // the patient one alone
    lock.unLock();
    ASSERT_TRUE(waitUntil([&] { return patient.done(); }));
    EXPECT_EQ(lock.status().depth, 0);
    // A free lock is taken at once, deadline or not.
    EXPECT_TRUE(lock.lockWithin(0.01, "again"));
    EXPECT_EQ(lock.status().ownerLabel, "again");
    lock.unLock();
}

TEST(WrapSemaphore, BoostedThreadStandsFirstUntilItLocks) {
    WrapSemaphore lock;
    ASSERT_TRUE(lock.boostThread(4));
    EXPECT_EQ(lock.debugThread(), "ena=1 N=16 added=1 n=1 stamp=1 waiting=1 longest=-3");
    LockingThread other(lock, {"other"});
    EXPECT_TRUE(queued(lock, 1, 2));
    sleepMs(50);  // `other` polls the free lock meanwhile but is not first
    EXPECT_FALSE(other.acquired());
    lock.lock();  // first in line: granted at once
    EXPECT_EQ(lock.status().ownerSpins, -1);
    lock.unLock();
    other.join();
    EXPECT_TRUE(other.acquired());
}

TEST(WrapSemaphore, SeventeenthThreadGetsNoEntryButStillTheLock) {
    WrapSemaphore lock;
    lock.lock();
    lock.unLock();
    for (int i = 0; i < 15; ++i) {
        LockingThread registered(lock, {"registered"});  // ends without removeThread
    }
    EXPECT_EQ(lock.countThread(), 16);
    ASSERT_TRUE(lock.boostThread(1));  // the main thread is now first in line

    {
        LockingThread extra(lock, {"extra", 0, 1});
        bool granted = waitUntil([&] { return extra.done(); });
        if (!granted) {
            lock.lock();
            lock.unLock();
        }
        EXPECT_TRUE(granted);
        EXPECT_FALSE(extra.boosted());  // the registry is full
    }
    EXPECT_EQ(registryValue(lock, "added"), 16);
    EXPECT_EQ(lock.countThread(), 16);

    // An entry given back is taken over by the next new thread.
    EXPECT_TRUE(lock.removeThread());
    EXPECT_EQ(lock.countThread(), 15);
    {
        LockingThread newcomer(lock, {"newcomer"});
    }
    EXPECT_EQ(lock.countThread(), 16);
    EXPECT_EQ(registryValue(lock, "added"), 16);
}

class WrapSemaphoreContention : public ::testing::TestWithParam<bool> {};

TEST_P(WrapSemaphoreContention, OnlyOneThreadAtATimeIsInside) {
    WrapSemaphore lock;
    lock.setFair(GetParam());
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    int counter = 0;  // deliberately plain: the lock alone protects it
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::atomic<int> ready{0};
    Stopwatch watch;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();  // start together
            for (int i = 0; i < kRounds; ++i) {
                WrapSemaphoreGuard outer(lock, "count");
                WrapSemaphoreGuard inner(lock, "count again");
                if (inside.fetch_add(1) != 0) overlap = true;
                int seen = counter;
                std::this_thread::yield();
                counter = seen + 1;
                inside.fetch_sub(1);
            }
            lock.removeThread();
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_LT(watch.elapsed(), 60.0);
    EXPECT_FALSE(overlap);
    EXPECT_EQ(counter, kThreads * kRounds);
    WrapSemaphore::Status s = lock.status();
    EXPECT_EQ(s.depth, 0);
    EXPECT_EQ(s.acquisitions, 2 * kThreads * kRounds);
    EXPECT_EQ(lock.countThread(), 0);
}

INSTANTIATE_TEST_SUITE_P(FairOrder, WrapSemaphoreContention, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "on" : "off"; });

TEST(WrapSemaphore, RecordsOwnerAndPreviousOwner) {
    WrapSemaphore lock;
    const uint32_t self = WrapSemaphore::currentThreadId();
    lock.lock("reader", 7);
    WrapSemaphore::Status s = lock.status();
    EXPECT_EQ(s.depth, 1);
    EXPECT_EQ(s.owner, self);
    EXPECT_EQ(s.ownerLabel, "reader");
    EXPECT_EQ(s.ownerValue, 7);
    EXPECT_EQ(s.ownerSpins, -1);
    EXPECT_EQ(s.acquisitions, 1);
    lock.unLock();
    s = lock.status();
    EXPECT_EQ(s.depth, 0);
    EXPECT_EQ(s.owner, self);  // kept after release
    EXPECT_EQ(s.ownerLabel, "");
    EXPECT_EQ(s.ownerValue, 0);
    EXPECT_EQ(s.previousLabel, "reader");
    EXPECT_EQ(s.previousValue, 7);
    EXPECT_EQ(s.previousSpins, -1);
    EXPECT_EQ(s.previousOwner, self);

    std::string longLabel(100, 'x');
    lock.lock(longLabel.c_str());
    EXPECT_EQ(lock.status().ownerLabel, std::string(63, 'x'));
    lock.unLock();
    lock.lock(nullptr);
    EXPECT_EQ(lock.status().ownerLabel, "");
    lock.unLock();
}

TEST(WrapSemaphore, WaiterLeavesAWaitTextAndBecomesTheOwner) {
    WrapSemaphore lock;
    const uint32_t self = WrapSemaphore::currentThreadId();
    const int32_t processSleeps = WrapSemaphore::waitRecord().sleeps;
    lock.lock("holder", 1);
    std::atomic<bool> inspected{false};
    LockingThread waiter(lock, {"waiter"}, [&] { waitUntil([&] { return inspected.load(); }); });
    EXPECT_TRUE(queued(lock, 1));
    const std::string expected =
        stringPrintf("doLock-waiter-holder,%d 0x%x", int(self), unsigned(self));
    // The waiter writes its wait text, then counts its sleep, then notes its length: all three
    // are awaited.
    EXPECT_TRUE(waitUntil([&] {
        const WrapSemaphore::WaitRecord now = WrapSemaphore::waitRecord();
        return now.lastWait == expected && now.sleeps > processSleeps && now.lastSleepMs != 0;
    })) << WrapSemaphore::waitRecord().lastWait;
    WrapSemaphore::WaitRecord record = WrapSemaphore::waitRecord();
    EXPECT_EQ(record.lastSleepMs, 2);
    EXPECT_GE(record.lockWaits, 1);

    lock.unLock();
    EXPECT_TRUE(waitUntil([&] { return lock.status().ownerLabel == "waiter"; }));
    WrapSemaphore::Status s = lock.status();
    EXPECT_EQ(s.owner, waiter.id());
    EXPECT_GE(s.ownerSpins, 1);
    EXPECT_GE(s.sleeps, s.ownerSpins);
    EXPECT_EQ(s.lockWaits, 1);
    EXPECT_EQ(s.previousLabel, "holder");
    EXPECT_EQ(s.previousValue, 1);
    EXPECT_EQ(s.previousOwner, self);
    inspected = true;
    waiter.join();
    EXPECT_EQ(lock.status().previousOwner, waiter.id());
}

TEST(WrapSemaphore, LabelledWaitsCountALongWaitEveryTwoSeconds) {
    WrapSemaphore lock;
    lock.lock("holder");
    LockingThread unlabelled(lock, {""});
    EXPECT_TRUE(queued(lock, 1));
    Stopwatch sinceLabelled;
    LockingThread labelled(lock, {"labelled"});
    EXPECT_TRUE(queued(lock, 2));
    EXPECT_TRUE(waitUntil([&] { return lock.status().longWaits >= 1; }));
    EXPECT_GE(sinceLabelled.elapsed(), 2.0);
    // The unlabelled waiter started earlier and would have counted first.
    while (sinceLabelled.elapsed() < 2.5) sleepMs(10);
    EXPECT_EQ(lock.status().longWaits, 1);
    lock.unLock();
}

}  // namespace
