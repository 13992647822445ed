// A reading reaches a control only once the line proved it, wherever it was taken: a
// drop-down's or button's reading left for the cycle's user-interface phase, and a read on the
// drive worker whose result the window shows. The line here answers register 0x21 with
// register 0x20's value and sends 0x21's own answer once that reply was taken: the reading of
// 0x21 is 0x20's, which only the bytes behind it refute.
#include "drive/ReadingRelease.h"
#include "drive/ZolmarPort.h"
#include "tests/support/InstalledDriveWorker.h"
#include "tests/support/SimulatedPort.h"
#include "widgets/DriveWorker.h"
#include "widgets/PendingReading.h"
#include "widgets/ProvenRead.h"
#include "widgets/RegisterBinding.h"
#include "widgets/UiHandOff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint16_t kValue20 = 0x1234, kValue21 = 0x0021, kValue22 = 0x0022;

class ProvenReadings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sim.link.error(), "");
        setUiWorkSink(&queue);
        sim.drive.define(Regid(0x20), 16, kValue20);
        sim.drive.define(Regid(0x21), 16, kValue21);
        sim.drive.define(Regid(0x22), 16, kValue22);
        // 0x21's read is answered with 0x20's value; the test sends its own answer later.
        sim.link.setRequestHook([](uint32_t code, uint32_t value) -> std::vector<uint16_t> {
            if (code == 0x3d && value == 0x21) return {kValue20};
            return {};
        });
        ASSERT_TRUE(sim.open());
    }
    void TearDown() override {
        sim.link.setRequestHook({});
        setUiWorkSink(nullptr);
    }
    // 0x21's own answer, late.
    void answerLate() { sim.link.sendNow(std::string{char(kValue21 & 0xff), char(kValue21 >> 8)}); }
    bool read(const Regid& regid, uint32_t& raw) {
        int32_t value = 0;
        return sim.port.readRegisterLocked(regid, value, raw, false);
    }

    UiWorkQueue queue;
    SimulatedPort sim;
    UiHandOff handOff;
    RegisterBinding binding{handOff, [] { return regidList(Regid(0x21)); }};
};

// A cycle reads 0x20, then a drop-down's 0x21 for its user-interface phase, then more. The
// reading is not there to take before the line proved it, and once the bytes behind it
// refuted it, nothing of it is ever taken: no phase shows 0x20's value for 0x21.
TEST_F(ProvenReadings, APendingReadingIsTakenOnlyOnceProven) {
    PendingReading pending;
    std::mutex mutex;
    std::condition_variable changed;
    bool put = false, looked = false;
    std::optional<uint32_t> readFor21;
    std::thread cycle([&] {
        sim.port.readCacheCycle(true);
        uint32_t raw = 0;
        EXPECT_TRUE(read(Regid(0x20), raw));
        const ReadingStamp stamp = binding.start();
        if (read(Regid(0x21), raw)) {
            readFor21 = raw;
            pending.put(stamp, int32_t(raw));
        }
        {
            std::unique_lock<std::mutex> hold(mutex);
            put = true;
            changed.notify_all();
            // The window's phase looks while the cycle is still reading.
            changed.wait(hold, [&] { return looked; });
        }
        read(Regid(0x22), raw);
        sim.port.readCacheCycle(false);
        sim.port.driveLock().removeThread();
    });
    std::optional<int32_t> whileReading;
    {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [&] { return put; });
        whileReading = pending.take(binding);
        answerLate();
        looked = true;
        changed.notify_all();
    }
    cycle.join();
    const std::optional<int32_t> afterTheCycle = pending.take(binding);
    ASSERT_EQ(readFor21, std::optional<uint32_t>(kValue20)) << "the line gave 0x21 the value of 0x20";
    EXPECT_EQ(whileReading, std::nullopt) << "a reading not yet proven";
    EXPECT_EQ(afterTheCycle, std::nullopt) << "a reading the bytes behind it refuted";
}

// A read on the drive worker (a field's re-read, a drop-down's write read-back) shows its
// result in the window once the job is through: the job's closing drain finds the bytes behind
// the reply, and neither what the job handed over itself nor its result's display shows it.
TEST_F(ProvenReadings, ADriveWorkerReadShowsOnlyAProvenReading) {
    InstalledDriveWorker worker;
    std::optional<int32_t> handedOver, shownAfter;
    std::optional<uint32_t> readFor21;
    bool done = false;
    auto stamp = std::make_shared<ReadingStamp>();
    runOnDriveWorker(
        handOff,
        [&, stamp] {
            uint32_t raw = 0;
            EXPECT_TRUE(read(Regid(0x20), raw));
            binding.readAndShow(
                [&]() -> std::optional<int32_t> {
                    *stamp = binding.start();
                    if (!read(Regid(0x21), raw)) return std::nullopt;
                    readFor21 = raw;
                    answerLate();
                    return int32_t(raw);
                },
                [&](int32_t value) { handedOver = value; });
        },
        [&, stamp] {
            done = true;
            if (readFor21) binding.showIfCurrent(*stamp, [&] { shownAfter = int32_t(*readFor21); });
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < end) {
        queue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    queue.drain();
    ASSERT_TRUE(done);
    ASSERT_EQ(readFor21, std::optional<uint32_t>(kValue20)) << "the line gave 0x21 the value of 0x20";
    EXPECT_EQ(handedOver, std::nullopt);
    EXPECT_EQ(shownAfter, std::nullopt);
}

// A read of 0x22 timed out and its answer came late: the drain before the next request (of
// 0x20, which fails for it) finds those bytes and refutes that earlier reading of 0x22. The
// reading of 0x22 given out after that drain is not the one they refute: what rests on it
// is kept.
TEST_F(ProvenReadings, ADoubtRefutesOnlyTheReadingGivenOutBeforeIt) {
    bool kept = false, dropped = false;
    {
        ZolmarPort::ProvenReadings proof(sim.port);
        sim.link.setLateAnswers(1, 600);  // past the read's time-out
        uint32_t raw = 0;
        ASSERT_FALSE(read(Regid(0x22), raw));
        sim.link.setLateAnswers(0, 0);
        ASSERT_TRUE(sim.link.waitForUnreadBytes(2, 5000)) << "the late answer is on the line";
        EXPECT_FALSE(read(Regid(0x20), raw)) << "the bytes before its request fail it";
        ASSERT_TRUE(read(Regid(0x22), raw));
        EXPECT_EQ(raw, kValue22);
        ReadingRelease::ofThisThread()->hold([&] { kept = true; }, [&] { dropped = true; });
        proof.prove();
    }
    EXPECT_TRUE(kept);
    EXPECT_FALSE(dropped);
}

// A job's read that the line answers with another register's value (its own 5 ms later, each
// answer taking 30 ms) is asked again: the job composes or shows only the register's own.
TEST_F(ProvenReadings, AJobsOwnReadIsAskedAgainUntilProven) {
    sim.link.setRequestHook({});
    sim.link.setAnswerDelayMs(30);
    sim.link.setShiftedAnswers(0x21, 0x20, 1, 5);
    const std::optional<ProvenReading> reading = readProven(sim.port, Regid(0x21));
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->raw, kValue21);
    const std::vector<std::string> sent = sim.link.requests();
    EXPECT_GE(std::count(sent.begin(), sent.end(), "3d0021X"), 2) << "the refuted reading, then the one asked again";
}

}  // namespace
