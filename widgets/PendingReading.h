#pragma once
// A register reading that the refresh worker leaves for the user-interface phase of the same
// cycle: controls that the user changes on the user-interface thread (check boxes,
// drop-downs) are read inside the worker's read cache, so that a register shown by several
// controls is read once per cycle, and show the reading only on their own thread. A reading
// is taken once, and only for the register it came from (a regid that followed its index
// meanwhile drops it).

#include "drive/Regid.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

class PendingReading {
public:
    // Worker.
    void put(const Regid& regid, int32_t number) {
        std::lock_guard<std::mutex> lock(mutex_);
        reading_.emplace(regid, number);
    }
    // User-interface thread: the reading of `regid`, or none; either way nothing stays.
    std::optional<int32_t> take(const Regid& regid) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::optional<std::pair<Regid, int32_t>> taken = std::move(reading_);
        reading_.reset();
        if (!taken || !(taken->first == regid)) return std::nullopt;
        return taken->second;
    }

private:
    std::mutex mutex_;
    std::optional<std::pair<Regid, int32_t>> reading_;
};
