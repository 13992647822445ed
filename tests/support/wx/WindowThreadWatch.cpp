#include "tests/support/wx/WindowThreadWatch.h"

#include <wx/app.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace guitest {

using Clock = std::chrono::steady_clock;

// Shared with the pings still queued, which may run after the watch is gone.
struct WindowThreadWatch::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    std::optional<Clock::time_point> waitingSince;  // the ping in the queue now
    Clock::duration longest{};
    std::thread pinger;
};

namespace {

constexpr std::chrono::milliseconds kBetweenPings{5};

}  // namespace

WindowThreadWatch::WindowThreadWatch() : state_(std::make_shared<State>()) {
    std::weak_ptr<State> weak = state_;
    state_->pinger = std::thread([weak, state = state_.get()] {
        std::unique_lock lock(state->mutex);
        while (!state->stopping) {
            // The next ping only after the last one ran: a stalled thread shows as one long wait.
            if (!state->waitingSince) {
                state->waitingSince = Clock::now();
                wxTheApp->CallAfter([weak] {
                    const std::shared_ptr<State> alive = weak.lock();
                    if (!alive) return;
                    std::lock_guard hold(alive->mutex);
                    if (!alive->waitingSince) return;
                    alive->longest = std::max(alive->longest, Clock::now() - *alive->waitingSince);
                    alive->waitingSince.reset();
                    alive->changed.notify_all();
                });
            }
            state->changed.wait_for(lock, kBetweenPings, [state] { return state->stopping; });
        }
    });
}

WindowThreadWatch::~WindowThreadWatch() {
    {
        std::lock_guard hold(state_->mutex);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    state_->pinger.join();
}

std::chrono::milliseconds WindowThreadWatch::longestWait() const {
    std::lock_guard hold(state_->mutex);
    Clock::duration longest = state_->longest;
    if (state_->waitingSince) longest = std::max(longest, Clock::now() - *state_->waitingSince);
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}

}  // namespace guitest
