#pragma once
// A register reading that the refresh worker leaves for the user-interface phase of the same
// cycle: controls that the user changes on the user-interface thread (check boxes,
// drop-downs) are read inside the worker's read cache, so that a register shown by several
// controls is read once per cycle, and show the reading only on their own thread. A reading
// is taken once, and only for the register it came from (a regid that followed its index
// meanwhile drops it) and only when the register was not written after the reading started
// (the user's click in between would otherwise be shown undone, and the next click would
// write the old state again).

#include "drive/Regid.h"
#include "drive/RegisterWriteGenerations.h"

#include <cstdint>
#include <mutex>
#include <optional>

class PendingReading {
public:
    // Worker: `started` was taken before the register was read.
    void put(const Regid& regid, int32_t number, const StampedReading& started) {
        std::lock_guard<std::mutex> lock(mutex_);
        reading_.emplace(Held{regid, number, started});
    }
    // User-interface thread: the reading of `regid`, or none; either way nothing stays.
    std::optional<int32_t> take(const Regid& regid) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::optional<Held> taken = std::move(reading_);
        reading_.reset();
        if (!taken || !(taken->regid == regid) || !taken->started.current(regid)) return std::nullopt;
        return taken->number;
    }

private:
    struct Held {
        Regid regid;
        int32_t number;
        StampedReading started;
    };
    std::mutex mutex_;
    std::optional<Held> reading_;
};
