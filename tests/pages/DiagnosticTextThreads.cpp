// The Diagnosis page's counters and port figures are written by the refresh threads while
// the user-interface thread builds the statistics text: run under ThreadSanitizer. The port
// figures never wait for the drive-access lock.

#include "pages/DiagnosticText.h"
#include "tests/support/SimulatedPort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

TEST(DiagnosticTextThreads, CountersAndPortFiguresReadWhileRefreshThreadsWork) {
    SimulatedPort sim;
    ASSERT_EQ(sim.link.error(), "");
    sim.drive.define(Regid(0x20), 16, 5);
    ASSERT_TRUE(sim.open());
    sim.port.setTiming(true);

    RateCounter updateAll, updateReadOnly, updateTick;
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    // The worker phase: counts and reads through the port.
    workers.emplace_back([&] {
        while (!stop.load()) {
            updateReadOnly.increment();
            int32_t value = 0;
            uint32_t raw = 0;
            sim.port.readCacheCycle(true);
            sim.port.readRegisterLocked(Regid(0x20), value, raw, false);
            sim.port.readCacheCycle(false);
        }
    });
    // The full refresh and the user-interface phase only count.
    workers.emplace_back([&] {
        while (!stop.load()) {
            updateAll.increment();
            updateTick.increment();
            std::this_thread::yield();
        }
    });

    double now = 0.0;
    DiagnosticStatistics statistics([&now] { return now; });
    std::string text;
    for (int i = 0; i < 40; ++i) {
        now += 0.6;
        text = statistics.text("", {&updateAll, &updateReadOnly, &updateTick}, readPortDiagnostics(sim.port), nullptr,
                               nullptr);
    }
    // On a busy machine the workers may not have run yet: each reads at least once before the end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (readPortDiagnostics(sim.port).readTotal == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    for (std::thread& worker : workers) worker.join();
    EXPECT_NE(text.find("  read total ="), std::string::npos);
    EXPECT_GT(updateReadOnly.count(), 0);
    const PortDiagnostics port = readPortDiagnostics(sim.port);
    EXPECT_GT(port.readTotal, 0);
    EXPECT_GE(port.cacheThreads, 1);
}

// Help > Info and the "DEBUG others" window read the port's figures while another thread
// holds the drive-access lock (an EEPROM store holds it for two seconds): they come at once,
// as the last request left them.
TEST(DiagnosticTextThreads, PortFiguresComeWhileAnotherThreadHoldsTheLock) {
    SimulatedPort sim;
    sim.drive.define(Regid(0x20), 16, 5);
    ASSERT_TRUE(sim.open());
    sim.port.setTiming(true);
    int32_t value = 0;
    uint32_t raw = 0;
    ASSERT_TRUE(sim.port.readRegisterLocked(Regid(0x20), value, raw, false));

    std::promise<void> held, release;
    std::thread store([&] {
        sim.port.inTransaction("EEPROM store", [&](ZolmarPort::Transaction&) {
            held.set_value();
            release.get_future().wait();
        });
    });
    held.get_future().wait();
    auto figures = std::async(std::launch::async, [&] { return readPortDiagnostics(sim.port); });
    const bool answered = figures.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    release.set_value();
    store.join();
    ASSERT_TRUE(answered) << "waited for the drive-access lock";
    const PortDiagnostics port = figures.get();
    EXPECT_EQ(port.readTotal, 1);
    EXPECT_EQ(port.lastWritten, "3d0020X");
    EXPECT_EQ(port.statistics.read16.duration.count, 1);
    EXPECT_EQ(port.mutexText.rfind("ena=1", 0), 0u) << port.mutexText;
}

}  // namespace
