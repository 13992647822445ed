#pragma once
// Watches whether the user-interface thread keeps answering: a thread of its own posts a
// probe through the process-wide sink every few milliseconds and measures how long the probe
// waits until it runs. A window test that runs an operation while it pumps the event loop
// (guitest::waitUntil) checks that no wait came near `limit`. Header-only and headless: it
// only needs the sink (the toolkit's in window tests, a UiWorkQueue elsewhere).

#include "widgets/UiHandOff.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

class UiThreadWatchdog {
public:
    using Clock = std::chrono::steady_clock;

    UiThreadWatchdog() : thread_([this] { watch(); }) {}
    ~UiThreadWatchdog() { stop(); }
    UiThreadWatchdog(const UiThreadWatchdog&) = delete;
    UiThreadWatchdog& operator=(const UiThreadWatchdog&) = delete;

    // The longest a probe waited so far, in milliseconds (one still waiting counts).
    int64_t longestMs() const { return std::max(longest_.load(), waitingMs()); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    static int64_t nanosecondsNow() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }
    int64_t waitingMs() const {
        const int64_t since = probeSince_.load();
        if (since == 0) return 0;
        return (nanosecondsNow() - since) / 1000000;
    }
    void watch() {
        while (!stop_) {
            UiWorkSink* sink = getUiWorkSink();
            if (sink == nullptr) return;
            auto answered = std::make_shared<std::atomic<bool>>(false);
            const auto posted = Clock::now();
            probeSince_ = nanosecondsNow();
            sink->post([answered] { answered->store(true); });
            while (!answered->load() && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (answered->load()) {
                const int64_t waited =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - posted).count();
                longest_ = std::max(longest_.load(), waited);
            }
            probeSince_ = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<int64_t> longest_{0};
    std::atomic<int64_t> probeSince_{0};  // the waiting probe's post time (ns), 0: none
    std::thread thread_;
};
