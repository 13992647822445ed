/*
 * Stops motions by two separate routes. Registered motions stand in a plain list without a lock,
 * which stopWindowMotions walks on the calling thread without waiting. Halt functions stand in a
 * map behind a mutex; haltMotionsOnDriveWorker posts them to the drive worker and waits on a
 * shared count until it reaches zero or the time is up.
 */
#include "widgets/WindowMotions.h"

#include "widgets/DriveWorker.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

std::vector<WindowMotion*>& motions() {
    static std::vector<WindowMotion*> list;
    return list;
}

// The halts that are set, by id; shared, so that a halt queued on the worker outlives a clear.
struct Halts {
    std::mutex mutex;
    uint64_t lastId = 0;
    std::map<uint64_t, std::shared_ptr<const std::function<void()>>> set;
};

Halts& halts() {
    static Halts all;
    return all;
}

// Counts the queued halts down; the guard waits for it with its deadline.
struct HaltCount {
    std::mutex mutex;
    std::condition_variable done;
    size_t left = 0;
};

}  // namespace

WindowMotionRegistration::WindowMotionRegistration(WindowMotion& motion) : motion_(motion) {
    motions().push_back(&motion_);
}

WindowMotionRegistration::~WindowMotionRegistration() {
    auto& list = motions();
    list.erase(std::remove(list.begin(), list.end(), &motion_), list.end());
}

void stopWindowMotions() {
    // A copy: a stop may end a window and with it its registration.
    const std::vector<WindowMotion*> now = motions();
    // An earlier stopMotion may have removed a later motion, so each pointer is looked up in the
    // current list before it is used.
    for (WindowMotion* motion : now) {
        const auto& list = motions();
        if (std::find(list.begin(), list.end(), motion) != list.end()) motion->stopMotion();
    }
}

void MotionHalt::set(std::function<void()> halt) {
    Halts& all = halts();
    std::lock_guard<std::mutex> hold(all.mutex);
    // Setting again replaces the old halt, so one MotionHalt has at most one entry. Ids start at
    // 1, which leaves 0 for none.
    if (id_ != 0) all.set.erase(id_);
    id_ = ++all.lastId;
    all.set[id_] = std::make_shared<const std::function<void()>>(std::move(halt));
}

void MotionHalt::clear() {
    Halts& all = halts();
    std::lock_guard<std::mutex> hold(all.mutex);
    if (id_ != 0) all.set.erase(id_);
    id_ = 0;
}

bool haltMotionsOnDriveWorker(std::chrono::milliseconds wait) {
    std::vector<std::shared_ptr<const std::function<void()>>> now;
    {
        Halts& all = halts();
        std::lock_guard<std::mutex> hold(all.mutex);
        // Copied under the lock but posted after its release, so a halt may itself call clear
        // without a deadlock.
        for (const auto& entry : all.set) now.push_back(entry.second);
    }
    // Shared with the posted functions, since a halt may still run after the wait timed out and
    // this function returned.
    auto count = std::make_shared<HaltCount>();
    bool allQueued = true;
    for (const auto& halt : now) {
        {
            std::lock_guard<std::mutex> hold(count->mutex);
            // Counted before posting: the worker may finish the halt before the post returns, and
            // the unsigned count would wrap below 0.
            ++count->left;
        }
        const bool queued = postToInstalledDriveWorker([halt, count] {
            (*halt)();
            {
                std::lock_guard<std::mutex> hold(count->mutex);
                --count->left;
            }
            count->done.notify_all();
        });
        if (!queued) {
            std::lock_guard<std::mutex> hold(count->mutex);
            --count->left;
            allQueued = false;
        }
    }
    std::unique_lock<std::mutex> hold(count->mutex);
    // With no halt set this is true at once. A refused halt makes the answer false, yet the
    // accepted ones are still waited for.
    return count->done.wait_for(hold, wait, [&] { return count->left == 0; }) && allQueued;
}
