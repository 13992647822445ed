// Four threads share the port as the refresh threads, the capture thread and the user
// interface do: each with its own read cache, reading, writing and reading back, for a
// bounded time. The drive must see only whole, well-formed requests, every value must be
// the one last written, and nothing may deadlock. What the windows read of the port answers
// while another thread holds the lock, and the window's open and close run where its drive
// calls are routed.

#include "drive/RegisterWriteWatch.h"
#include "drive/ZolmarPort.h"
#include "core/TextFunctions.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A request as the RS232 protocol has it: a read request "3d" + 4 digits, or a write of a
// plain (2 digits) or extended register (4 digits) with 4 or 8 digits of value; lower-case
// hexadecimal, then "X".
bool wellFormed(const std::string& request) {
    if (request.size() < 2 || request.back() != 'X') return false;
    std::string digits = request.substr(0, request.size() - 1);
    for (char c : digits)
        if (!std::isxdigit(uint8_t(c)) || std::isupper(uint8_t(c))) return false;
    size_t n = digits.size();
    if (digits.rfind("3d", 0) == 0 && n == 6) return true;
    return n == 6 || n == 10 || n == 8 || n == 12;
}

TEST(ZolmarPortThreads, FourThreadsShareThePort) {
    TestDefinitions definitions({"regid=0x1b is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                 "regid=0x05 is32Bit=1 type=RW firmware=0-4095",
                                 "regid=0x20 is32Bit=0 type=RW firmware=0-4095",
                                 "regid=0x21 is32Bit=0 type=RW firmware=0-4095",
                                 "regid=0x22 is32Bit=1 type=RW firmware=0-4095",
                                 "regid=0x23 is32Bit=0 type=RW firmware=0-4095"},
                                false);
    SimulatedDrive drive;
    drive.define(Regid(0x1b), 16, 0x2105);
    drive.define(Regid(0x05), 32, 0x12345678);
    drive.define(Regid(0x22), 32, 0);
    SimulatedSerialLink link(drive);
    ASSERT_EQ(link.error(), "");
    ComSettings settings;
    settings.readTimeout = 200;
    ZolmarPort port;
    port.setComSettings(&settings);
    port.setWaitCommand(0);
    port.setTiming(true);
    ASSERT_EQ(port.open(link.deviceName(), 115200), 0);

    constexpr int kThreads = 4;
    const auto deadline = std::chrono::steady_clock::now() + 1500ms;
    std::atomic<int> failures{0};
    std::vector<int> cycles(kThreads, 0), hits(kThreads, 0);
    auto work = [&](int t) {
        const Regid own(0x20 + t);  // written by this thread only
        int32_t value = 0;
        uint32_t raw = 0;
        int32_t last = 0;
        // Reads first, then compares: the value is what was read.
        auto expectRead = [&](const Regid& regid, auto expected) {
            bool ok = port.readRegisterLocked(regid, value, raw, false);
            if (!ok || !expected()) ++failures;
        };
        auto expectedOwn = [&] { return value == (own.id() == 0x22 ? last : int16_t(last)); };
        // At least one cycle each: on a busy machine a thread may start after the deadline.
        while (std::chrono::steady_clock::now() < deadline || cycles[t] == 0) {
            port.readCacheCycle(true);
            for (int i = 0; i < 3; ++i) {
                expectRead(Regid(0x1b), [&] { return raw == 0x2105; });
                expectRead(Regid(0x05), [&] { return raw == 0x12345678; });
            }
            last = int32_t((cycles[t] * 7 + t) % 0x7fff) - 0x3fff;  // negative values too
            if (!port.writeRegisterLocked(own, last, false)) ++failures;
            // From the cache, then from the drive itself.
            expectRead(own, expectedOwn);
            Regid uncached = own;
            uncached.setCacheAllowed(false);
            expectRead(uncached, expectedOwn);
            hits[t] = port.cacheHits();
            port.readCacheCycle(false);
            ++cycles[t];
        }
        port.driveLock().removeThread();
    };

    auto finished = std::async(std::launch::async, [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
        for (std::thread& thread : threads) thread.join();
    });
    if (finished.wait_for(60s) != std::future_status::ready) {
        std::fprintf(stderr, "the threads did not finish: deadlock\n");
        std::abort();
    }

    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_GT(cycles[t], 0) << "thread " << t;
        EXPECT_GT(hits[t], 0) << "thread " << t;  // each thread read its own cache
    }
    std::vector<std::string> requests = link.requests();
    EXPECT_GT(requests.size(), size_t(kThreads));
    for (const std::string& request : requests) EXPECT_TRUE(wellFormed(request)) << request;
    EXPECT_EQ(port.transportData().failedReads, 0);
    EXPECT_EQ(port.errorText(), "");
    EXPECT_GT(port.statistics().read16.duration.count, 0);
    port.close();
}


// Work writes a register under a write watch while the window's thread takes each write it
// heard of into its own cycle and reads it there, as a notice does: the window reads the
// value written, or nothing when a later write overtook it, and never what came before.
TEST(ZolmarPortThreads, TheWindowTakesTheWritesAWatchHearsWhileTheWorkGoesOn) {
    TestDefinitions definitions({"regid=0x20 is32Bit=0 type=RW firmware=0-4095"}, false);
    SimulatedPort sim;
    sim.drive.define(Regid(0x20), 16, 0);
    ASSERT_EQ(sim.link.error(), "");
    ASSERT_TRUE(sim.open());

    std::mutex heardMutex;
    std::vector<TakenWrite> heard;
    std::atomic<bool> done{false};
    std::thread work([&] {
        const RegisterWriteWatch watch([&](const TakenWrite& write) {
            std::lock_guard<std::mutex> hold(heardMutex);
            heard.push_back(write);
        });
        for (int32_t value = 1; value <= 200; ++value) sim.port.writeRegisterLocked(Regid(0x20), value, false);
        sim.port.driveLock().removeThread();
        done = true;
    });
    int32_t lastShown = 0;
    int32_t failures = 0;
    size_t taken = 0;
    while (!done || taken < heard.size()) {
        std::optional<TakenWrite> next;
        {
            std::lock_guard<std::mutex> hold(heardMutex);
            if (taken < heard.size()) next = heard[taken++];
        }
        if (!next) {
            std::this_thread::yield();
            continue;
        }
        sim.port.readCacheCycle(true);
        if (sim.port.showTakenWrite(*next)) {
            int32_t value = 0;
            uint32_t raw = 0;
            if (!sim.port.readRegisterLocked(Regid(0x20), value, raw, false) || value < next->value ||
                value < lastShown)
                ++failures;
            lastShown = value;
        }
        sim.port.readCacheCycle(false);
    }
    work.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(heard.size(), 200u);
    EXPECT_EQ(lastShown, 200);  // the last write is never overtaken
}

// A reader under the lock and a writer through the port's public write path, side by side:
// every request is built in the transport's one buffer, so a write that slipped past the
// lock would go out as (or instead of) the other thread's request. The line must carry each
// request exactly once, and every write reported as done must be on it.
TEST(ZolmarPortThreads, AReaderAndAWriterEachGetTheirOwnRequests) {
    TestDefinitions definitions({"regid=0x40 is32Bit=0 type=RW firmware=0-4095",
                                 "regid=0x76 is32Bit=0 isSigned=0 type=RW firmware=0-4095"},
                                false);
    SimulatedPort sim;
    sim.drive.define(Regid(0x40), 16, 0x1234);
    sim.drive.define(Regid(0x76), 16, 0);
    ASSERT_EQ(sim.link.error(), "");
    ASSERT_TRUE(sim.open());
    sim.link.clearRequests();

    constexpr int kEach = 3000;
    std::atomic<int> readFailures{0};
    std::vector<int32_t> reportedWritten;
    std::thread reader([&] {
        int32_t value = 0;
        uint32_t raw = 0;
        for (int i = 0; i < kEach; ++i)
            if (!sim.port.readRegisterLocked(Regid(0x40), value, raw, false) || raw != 0x1234) ++readFailures;
        sim.port.driveLock().removeThread();
    });
    std::thread writer([&] {
        for (int32_t i = 0; i < kEach; ++i)
            if (sim.port.writeRegisterLocked(Regid(0x76), i, false)) reportedWritten.push_back(i);
        sim.port.driveLock().removeThread();
    });
    reader.join();
    writer.join();

    ASSERT_TRUE(sim.link.waitForRequests(2 * kEach, 5000)) << sim.link.requests().size() << " requests";
    int reads = 0, writes = 0;
    std::set<std::string> written;
    for (const std::string& request : sim.link.requests()) {
        if (request == "3d0040X") ++reads;
        if (request.rfind("76", 0) == 0) ++writes, written.insert(request);
    }
    EXPECT_EQ(reads, kEach);
    EXPECT_EQ(writes, kEach);
    EXPECT_EQ(readFailures.load(), 0);
    EXPECT_EQ(reportedWritten.size(), size_t(kEach));
    for (int32_t value : reportedWritten)
        EXPECT_TRUE(written.count(stringPrintf("76%04xX", value))) << "reported written, not on the line: " << value;
    EXPECT_EQ(sim.link.malformedRequests(), std::vector<std::string>{});
}

}  // namespace

namespace {

// Any thread asks whether the drive is online (the refresh cycles, the status bar, a script)
// while the window opens and closes the connection: the answer must come without touching the
// transport that a close is taking down.
TEST(ZolmarPortThreads, AskingIfOnlineWhileTheConnectionOpensAndCloses) {
    SimulatedPort sim;
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0};
    std::thread asker([&] {
        while (!stop.load()) {
            sim.port.isOpen();
            answers.fetch_add(1);
        }
    });
    // On a busy machine the asker may start late: the rounds begin once it asks.
    while (answers.load() == 0) std::this_thread::yield();
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(sim.open());
        EXPECT_TRUE(sim.port.isOpen());
        sim.port.close();
        EXPECT_FALSE(sim.port.isOpen());
    }
    stop = true;
    asker.join();
}

// What the windows ask of the port while another thread holds the drive-access lock (an
// EEPROM store holds it for two seconds): the copies of the counters and statistics, the
// recorder and the texts answer at once. Each is asked on a thread of its own, so that one
// that waited for the lock would show as a timeout, not a hang.
TEST(ZolmarPortThreads, WhatTheWindowsReadAnswersWhileAnotherThreadHoldsTheLock) {
    SimulatedPort sim;
    ASSERT_TRUE(sim.open());
    sim.port.setTiming(true);
    sim.port.setRecordThread(WrapSemaphore::currentThreadId());
    int32_t value = 0;
    uint32_t raw = 0;
    ASSERT_TRUE(sim.port.readRegisterLocked(Regid(0x20), value, raw, false));

    std::promise<void> held, release;
    std::thread holder([&] {
        sim.port.inTransaction("EEPROM store", [&](ZolmarPort::Transaction&) {
            held.set_value();
            release.get_future().wait();
        });
    });
    held.get_future().wait();
    const std::vector<std::pair<const char*, std::function<bool()>>> asks = {
        {"statistics", [&] { return sim.port.statistics().read16.duration.count > 0; }},
        {"transport data", [&] { return sim.port.transportData().readsCompleted > 0; }},
        {"recorder", [&] { return sim.port.recorder().values16.count(Regid(0x20)) == 1; }},
        {"clearing the recorder",
         [&] {
             sim.port.clearRecorder();
             return sim.port.recorder().empty();
         }},
        {"texts and caches", [&] { return sim.port.errorText().empty() && sim.port.cacheThreads() >= 0; }},
        {"the lock's registry", [&] { return sim.port.driveLock().debugThread().rfind("ena=", 0) == 0; }},
    };
    for (const auto& [name, ask] : asks) {
        SCOPED_TRACE(name);
        auto answer = std::async(std::launch::async, ask);
        ASSERT_EQ(answer.wait_for(2s), std::future_status::ready) << "waited for the drive-access lock";
        EXPECT_TRUE(answer.get());
    }
    release.set_value();
    holder.join();
}

// A drive-access lock held far longer than any request (work that went wrong): a register
// operation waiting for it fails once the deadline passed, sends nothing and logs who held it;
// the port works again once the holder lets go. A close still waits for the lock.
TEST(ZolmarPortThreads, AnOperationGivesUpOnALockHeldPastItsDeadline) {
    LogCapture log;
    SimulatedPort sim;
    ASSERT_TRUE(sim.open());
    sim.port.setLockDeadline(0.2);
    std::promise<void> held, release;
    std::thread holder([&] {
        sim.port.inTransaction("a hung job", [&](ZolmarPort::Transaction&) {
            held.set_value();
            release.get_future().wait();
        });
    });
    held.get_future().wait();
    sim.link.clearRequests();
    int32_t value = 0;
    uint32_t raw = 0;
    const std::vector<std::pair<const char*, std::function<bool()>>> operations = {
        {"read", [&] { return sim.port.readRegisterLocked(Regid(0x30), value, raw, true); }},
        {"write", [&] { return sim.port.writeRegisterLocked(Regid(0x30), 9, true); }},
        {"bits", [&] { return sim.port.writeBitsMasked(Regid(0x30), 1, 1, true); }},
        {"verified write",
         [&] {
             int32_t written = 9;
             return sim.port.writeAndVerify(Regid(0x30), written, false, true);
         }},
        {"transaction", [&] { return sim.port.inTransaction("late", [](ZolmarPort::Transaction&) {}); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        auto answer = std::async(std::launch::async, operation);
        ASSERT_EQ(answer.wait_for(5s), std::future_status::ready) << "waited for the lock without end";
        EXPECT_FALSE(answer.get());
    }
    EXPECT_TRUE(sim.link.requests().empty());
    EXPECT_NE(log.text().find("lock was not free for 0.2 s (held by \"a hung job\")"), std::string::npos) << log.text();
    release.set_value();
    holder.join();
    EXPECT_TRUE(sim.port.writeRegisterLocked(Regid(0x30), 9, false));
    EXPECT_TRUE(sim.link.waitForRequests(1, 5000));  // a write has no answer to wait for
    EXPECT_EQ(sim.drive.value(Regid(0x30)), 9u);
}

// The test programs' watch on the window thread: each port operation made on a refused thread
// is reported at once, naming it, and still runs; the same operations on another thread are
// not reported.
TEST(ZolmarPortThreads, EachCallOnARefusedThreadIsReportedNamingIt) {
    SimulatedPort sim;
    sim.drive.define(Regid(0x30), 16, 5);
    std::vector<std::string> reports;
    const std::thread::id refused = std::this_thread::get_id();
    reportRefusedDriveCalls([refused] { return std::this_thread::get_id() == refused; },
                            [&](const std::string& text) { reports.push_back(text); });
    std::thread elsewhere([&] {
        ASSERT_TRUE(sim.open());
        int32_t value = 0;
        uint32_t raw = 0;
        EXPECT_TRUE(sim.port.readRegisterLocked(Regid(0x30), value, raw, false));
    });
    elsewhere.join();
    EXPECT_TRUE(reports.empty());

    int32_t value = 0;
    uint32_t raw = 0;
    EXPECT_TRUE(sim.port.readRegisterLocked(Regid(0x30), value, raw, false));
    EXPECT_EQ(value, 5);
    sim.port.readCacheCycle(true);
    EXPECT_TRUE(sim.port.inTransaction("a look", [](ZolmarPort::Transaction&) {}));
    sim.port.close();
    reportRefusedDriveCalls(nullptr, nullptr);
    EXPECT_EQ(reports, (std::vector<std::string>{"the window thread called the drive: ZolmarPort::readRegisterLocked",
                                                 "the window thread called the drive: ZolmarPort::readCacheCycle",
                                                 "the window thread called the drive: ZolmarPort::a look",
                                                 "the window thread called the drive: ZolmarPort::close"}));
}

// Work given up (a close asked it to end) leaves its wait for the drive-access lock at once and
// makes no further request; before its scope and after it the thread waits as usual.
TEST(ZolmarPortThreads, WorkGivenUpLeavesTheLockWaitAndAsksNoMore) {
    LogCapture log;
    SimulatedPort sim;
    sim.drive.define(Regid(0x30), 16, 5);
    ASSERT_TRUE(sim.open());
    std::promise<void> holding;
    std::promise<void> release;
    std::thread holder([&] {
        sim.port.inTransaction("the holder", [&](ZolmarPort::Transaction&) {
            holding.set_value();
            release.get_future().wait();
        });
    });
    holding.get_future().wait();
    std::atomic<bool> givenUp{false};
    auto work = std::async(std::launch::async, [&] {
        ZolmarPort::GiveUpScope closing(givenUp);
        int32_t value = 0;
        uint32_t raw = 0;
        const bool first = sim.port.readRegisterLocked(Regid(0x30), value, raw, false);
        const bool second = sim.port.writeRegisterLocked(Regid(0x30), 7, false);
        return first || second;
    });
    EXPECT_EQ(work.wait_for(100ms), std::future_status::timeout);  // waits for the holder
    givenUp = true;
    ASSERT_EQ(work.wait_for(5s), std::future_status::ready) << "the given-up work kept waiting for the lock";
    EXPECT_FALSE(work.get());
    release.set_value();
    holder.join();
    EXPECT_NE(log.text().find("given up while the lock was held by \"the holder\""), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("the work was given up: "), std::string::npos) << log.text();
    int32_t value = 0;
    uint32_t raw = 0;
    EXPECT_TRUE(sim.port.readRegisterLocked(Regid(0x30), value, raw, false));
    EXPECT_TRUE(sim.link.requests().size() == 1u) << "the given-up work reached the drive";
    EXPECT_EQ(sim.drive.value(Regid(0x30)), 5u);
}

}  // namespace
