/*
 * Calls the given function on its own thread between stoppable sleeps, until stop() ends it.
 */
#include "scope/RollTicker.h"

RollTicker::RollTicker(int32_t periodMs, std::function<void()> tick)
    : periodMs_(periodMs < 1 ? 1 : periodMs), tick_(std::move(tick)) {
    thread_ = std::thread([this] {
        while (wait_.sleepMs(periodMs_)) tick_();
    });
}

RollTicker::~RollTicker() { stop(); }

void RollTicker::stop() {
    wait_.requestStop();
    // A tick that calls stop() must not join its own thread.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}
