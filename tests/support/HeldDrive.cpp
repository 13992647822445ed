/*
 * Holds the drive by sleeping inside a port transaction on the thread that runs the work. That
 * thread and the owner meet in a shared state: a flag under a mutex ends the sleep, an atomic one
 * tells whether the hold is on.
 */
#include "tests/support/HeldDrive.h"

#include "drive/ZolmarPort.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

struct HeldDrive::State {
    std::mutex mutex;
    std::condition_variable released;
    bool letGo = false;
    std::atomic<bool> holding{false};
};

HeldDrive::HeldDrive(ZolmarPort& port, std::chrono::milliseconds safety)
    : port_(port), safety_(safety), state_(std::make_shared<State>()) {}

HeldDrive::~HeldDrive() { release(); }

std::function<void()> HeldDrive::work() {
    // The state outlives the hold object: the worker may still be in the work when the test ends.
    return [port = &port_, safety = safety_, state = state_] {
        port->inTransaction("test: drive held", [&](ZolmarPort::Transaction& transaction) {
            transaction.writeRegister(Regid(0x84), 0, false);
            std::unique_lock<std::mutex> lock(state->mutex);
            // After an earlier release this stays false, and the wait below returns at once.
            state->holding = !state->letGo;
            state->released.wait_for(lock, safety, [&] { return state->letGo; });
            state->holding = false;
        });
    };
}

bool HeldDrive::holding() const { return state_->holding.load(); }

void HeldDrive::release() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Set under the lock, so the waiting thread cannot miss it between its check and its
        // sleep.
        state_->letGo = true;
    }
    state_->released.notify_all();
}
