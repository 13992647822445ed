#pragma once
// The stop flag and the interruptible sleep of a worker thread: a stop request wakes a
// sleeping worker at once instead of after its sleep. Shared by the capture thread, the roll
// ticker and the step generator.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class StoppableWait {
public:
    // Any thread.
    void requestStop() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stop_.store(true);
        }
        wake_.notify_all();
    }
    bool stopRequested() const { return stop_.load(); }
    // Sleeps up to `ms` milliseconds; false when a stop was requested (before or during).
    bool sleepMs(int64_t ms) {
        std::unique_lock<std::mutex> hold(mutex_);
        if (ms > 0) wake_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
        return !stop_.load();
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
};
