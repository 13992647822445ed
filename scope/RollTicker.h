#pragma once
// The roll view's redraw clock: while a roll capture runs it calls its function every
// period on a thread of its own (the function only posts to the user-interface thread).
// Joinable: stop() returns once the thread has ended.

#include "scope/StoppableWait.h"

#include <functional>
#include <memory>
#include <thread>

class RollTicker {
public:
    RollTicker(int32_t periodMs, std::function<void()> tick);
    ~RollTicker();
    RollTicker(const RollTicker&) = delete;
    RollTicker& operator=(const RollTicker&) = delete;

    void stop();
    int32_t periodMs() const { return periodMs_; }

private:
    int32_t periodMs_;
    std::function<void()> tick_;
    StoppableWait wait_;
    std::thread thread_;
};
