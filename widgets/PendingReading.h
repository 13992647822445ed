#pragma once
// A register reading that the refresh worker leaves for the user-interface phase of the same
// cycle: controls that the user changes on the user-interface thread (check boxes,
// drop-downs) are read inside the worker's read cache, so that a register shown by several
// controls is read once per cycle, and show the reading only on their own thread. A reading
// is taken once, and only while it is still current (widgets/RegisterBinding.h): the user's
// click in between would otherwise be shown undone, and the next click would write the old
// state again. The reading joins the control only once the line proved it (the worker's
// open ReadingRelease holds it until then, and drops it when its reply was doubted).

#include "drive/ReadingRelease.h"
#include "widgets/RegisterBinding.h"

#include <cstdint>
#include <mutex>
#include <optional>

class PendingReading {
public:
    // Worker: `stamp` was taken (RegisterBinding::start) before the register was read.
    void put(const ReadingStamp& stamp, int32_t number) {
        auto keep = [this, held = Held{stamp, number}] {
            std::lock_guard<std::mutex> lock(mutex_);
            reading_.emplace(held);
        };
        // Decided within the worker's cycle, before its user-interface phase can take it.
        ReadingRelease::whenProven(std::move(keep));
    }
    // User-interface thread: the reading, when still current for the control of `binding`;
    // either way nothing stays.
    std::optional<int32_t> take(const RegisterBinding& binding) {
        std::optional<Held> taken;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            taken.swap(reading_);
        }
        std::optional<int32_t> shown;
        if (taken) binding.showIfCurrent(taken->stamp, [&] { shown = taken->number; });
        return shown;
    }

private:
    struct Held {
        ReadingStamp stamp;
        int32_t number;
    };
    std::mutex mutex_;
    std::optional<Held> reading_;
};
