#pragma once
// The workers and timers of the main window, stopped and joined in one place before any
// window is destroyed. Each registers a function that tells it to stop and waits until it
// has ended; stopAll runs them once, the last registered first (a refresh thread that
// feeds a timer stops before that timer), and logs each. Registration and stopAll run on
// the user-interface thread.

#include <functional>
#include <string>
#include <vector>

class WorkerShutdown {
public:
    ~WorkerShutdown();
    void add(const std::string& name, std::function<void()> stopAndJoin);
    // Stops and joins every registered worker; later calls do nothing.
    void stopAll();
    bool stopped() const { return stopped_; }
    size_t size() const { return workers_.size(); }

private:
    struct Worker {
        std::string name;
        std::function<void()> stopAndJoin;
    };
    std::vector<Worker> workers_;
    bool stopped_ = false;
};
