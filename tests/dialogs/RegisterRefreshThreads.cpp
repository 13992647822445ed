// The all-registers refresh on its worker against the simulated drive: one read per line in
// display order, each line's text handed to the user-interface side, exactly one end per
// started refresh, and a stop that ends the worker before its next register.

#include "dialogs/RegisterRefresh.h"
#include "drive/RegistersInfo.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"
#include "widgets/UiHandOff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Requests = std::vector<std::string>;

class RegisterRefreshTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUiWorkSink(&queue);
        sim.drive.define(Regid(0x1b), 16, 100);
        sim.drive.define(Regid(0x20), 16, 0xfffe);
        sim.drive.define(Regid(0x21), 32, 70000);
        sim.drive.define(Regid(0x22), 16, 0);  // answers two bytes where four are asked
        for (int32_t id = 0x40; id < 0x50; ++id) sim.drive.define(Regid(id), 16, uint32_t(id));
        ASSERT_TRUE(sim.open());
        sim.sent(1);
    }
    void TearDown() override { setUiWorkSink(nullptr); }

    // Drains until the refresh finished or the deadline passed.
    bool drainUntilFinished(RegisterRefresh& refresh) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (refresh.running() && std::chrono::steady_clock::now() < deadline) {
            if (queue.drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !refresh.running();
    }

    TestDefinitions definitions{{"regid=0x20 type=RW is32Bit=0 isSigned=1 firmware=0-4095",
                                 "regid=0x21 type=RO is32Bit=1 isSigned=0 firmware=0-4095",
                                 "regid=0x22 type=RW is32Bit=1 firmware=0-4095"},
                                false};
    UiWorkQueue queue;
    UiHandOff handOff;
    SimulatedPort sim;
    std::vector<std::pair<size_t, std::string>> shown;
    int finished = 0;
};

TEST_F(RegisterRefreshTest, ReadsEveryLineInDisplayOrderAndFinishesOnce) {
    const std::vector<RegisterLine> lines = buildRegisterLines(sim.port, {Regid(0x21), Regid(0x20), Regid(0x22)});
    RegisterRefresh refresh(
        sim.port, lines, handOff, [this](size_t n, const std::string& text) { shown.emplace_back(n, text); },
        [this] { ++finished; });
    ASSERT_TRUE(refresh.start());
    EXPECT_FALSE(refresh.start());  // one at a time
    ASSERT_TRUE(drainUntilFinished(refresh));
    EXPECT_EQ(sim.sent(3), (Requests{"3d0021X", "3d0020X", "3d0022X"}));
    ASSERT_EQ(shown.size(), 3U);
    EXPECT_EQ(shown[0].first, 0U);
    EXPECT_EQ(shown[0].second.substr(0, 40), "0x21 (RO): 0x00011170 70000             ");
    EXPECT_EQ(shown[1].second.substr(0, 30), "0x20 (RW): 0xfffe     -2      ");
    // The failed read of 0x22 leaves both value columns "-".
    EXPECT_EQ(shown[2].second.substr(0, 30), "0x22 (RW): -          -       ");
    EXPECT_EQ(finished, 1);
    // A second refresh reads them all again.
    ASSERT_TRUE(refresh.start());
    ASSERT_TRUE(drainUntilFinished(refresh));
    EXPECT_EQ(sim.sent(3).size(), 3U);
    EXPECT_EQ(finished, 2);
}

// The halves of a listed 32-bit register come with its read: one request for the three
// lines, each showing its part of the value.
TEST_F(RegisterRefreshTest, HalvesOfAListedRegisterCostNoRequestOfTheirOwn) {
    Regid low(0x21 | Regid::kLowHalf), high(0x21 | Regid::kHighHalf);
    const std::vector<RegisterLine> lines = buildRegisterLines(sim.port, {Regid(0x21), low, high});
    RegisterRefresh refresh(
        sim.port, lines, handOff, [this](size_t n, const std::string& text) { shown.emplace_back(n, text); },
        [this] { ++finished; });
    ASSERT_TRUE(refresh.start());
    ASSERT_TRUE(drainUntilFinished(refresh));
    EXPECT_EQ(sim.sent(1), (Requests{"3d0021X"}));
    EXPECT_FALSE(sim.link.waitForRequests(1, 50));
    ASSERT_EQ(shown.size(), 3U);
    EXPECT_EQ(shown[0].second.substr(0, 27), "0x21 (RO): 0x00011170 70000");
    EXPECT_EQ(shown[1].second.substr(0, 27), "0x1021(RO): 0x00001170 4464");
    EXPECT_EQ(shown[2].second.substr(0, 27), "0x2021(RO): 0x00000001 1   ");
}

// Lines whose values did not change are not handed over again; a changed one is.
TEST_F(RegisterRefreshTest, ARefreshHandsOverOnlyTheLinesThatChanged) {
    const std::vector<RegisterLine> lines = buildRegisterLines(sim.port, {Regid(0x40), Regid(0x41), Regid(0x42)});
    RegisterRefresh refresh(
        sim.port, lines, handOff, [this](size_t n, const std::string& text) { shown.emplace_back(n, text); },
        [this] { ++finished; });
    ASSERT_TRUE(refresh.start());
    ASSERT_TRUE(drainUntilFinished(refresh));
    ASSERT_EQ(shown.size(), 3U);
    shown.clear();
    sim.drive.write(Regid(0x41), 7, 16);
    ASSERT_TRUE(refresh.start());
    ASSERT_TRUE(drainUntilFinished(refresh));
    EXPECT_EQ(sim.sent(6).size(), 6U);  // every register is read each time
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].first, 1U);
    EXPECT_EQ(shown[0].second.substr(0, 21), "0x41 (UK): 0x0007    ");
}

TEST_F(RegisterRefreshTest, StopEndsTheWorkerBeforeTheNextRegisterAndFinishesOnce) {
    std::vector<Regid> regids;
    sim.drive.define(Regid(0x22), 16, 0);  // answers two bytes where four are asked
        for (int32_t id = 0x40; id < 0x50; ++id) regids.emplace_back(id);
    const std::vector<RegisterLine> lines = buildRegisterLines(sim.port, regids);
    ASSERT_EQ(lines.size(), 16U);
    sim.link.setAnswerDelayMs(30);
    RegisterRefresh refresh(
        sim.port, lines, handOff, [this](size_t n, const std::string& text) { shown.emplace_back(n, text); },
        [this] { ++finished; });
    ASSERT_TRUE(refresh.start());
    ASSERT_TRUE(sim.link.waitForRequests(2, 5000));
    refresh.stop();
    EXPECT_FALSE(refresh.running());
    EXPECT_EQ(finished, 1);
    const size_t read = sim.link.requests().size();
    EXPECT_LT(read, 16U);
    // The worker's own end, still queued, does not finish the refresh a second time.
    queue.drain();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(sim.link.requests().size(), read);
}

TEST_F(RegisterRefreshTest, AStoppedRefreshsLateEndLeavesTheNextOneRunning) {
    const std::vector<RegisterLine> lines = buildRegisterLines(sim.port, {Regid(0x40), Regid(0x41)});
    RegisterRefresh refresh(sim.port, lines, handOff, nullptr, [this] { ++finished; });
    ASSERT_TRUE(refresh.start());
    refresh.stop();
    ASSERT_TRUE(refresh.start());
    // The first refresh's end may still be queued: it must not end the second.
    ASSERT_TRUE(drainUntilFinished(refresh));
    EXPECT_EQ(finished, 2);
}

TEST_F(RegisterRefreshTest, AClosedReceiverGetsNothingAndTheOwnerCanStillGo) {
    const std::vector<RegisterLine> lines = buildRegisterLines(sim.port, {Regid(0x40), Regid(0x41)});
    {
        RegisterRefresh refresh(
            sim.port, lines, handOff, [this](size_t n, const std::string& text) { shown.emplace_back(n, text); },
            [this] { ++finished; });
        ASSERT_TRUE(refresh.start());
        handOff.close();
    }  // joins the worker
    queue.drain();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(finished, 0);
}

}  // namespace
