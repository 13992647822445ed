#include "drive/ReadingRelease.h"

#include <algorithm>
#include <utility>

namespace {
thread_local ReadingRelease threadRelease;
}  // namespace

ReadingRelease* ReadingRelease::ofThisThread() { return threadRelease.depth_ > 0 ? &threadRelease : nullptr; }

void ReadingRelease::open() {
    ReadingRelease& release = threadRelease;
    ++release.depth_;
}

void ReadingRelease::close() {
    ReadingRelease& release = threadRelease;
    if (release.depth_ == 0 || --release.depth_ > 0) return;
    release.taken_.clear();
    release.held_.clear();
    release.decided_.clear();
}

void ReadingRelease::hold(Work deliver, Work dropped) {
    // The readings given out since the last hold are the ones this work may rest on; any
    // doubt of their registers after they were given out drops it.
    std::vector<Reading> readings;
    readings.swap(taken_);
    if (readings.empty() && held_.empty()) {
        if (deliver) deliver();
        return;
    }
    held_.push_back({std::move(readings), std::move(deliver), std::move(dropped)});
}

bool ReadingRelease::waitsForProof() const {
    return std::any_of(held_.begin(), held_.end(), [](const Held& held) { return !held.readings.empty(); });
}

void ReadingRelease::taken(const Regid& regid) {
    // A doubt before this moment (the register's own earlier try, spoiled by stray bytes)
    // touched no reading given out since; a register given out twice keeps its first moment.
    const bool known = std::any_of(taken_.begin(), taken_.end(), [&](const Reading& r) { return r.regid == regid; });
    if (!known) taken_.push_back({regid, registerWriteGenerations().now()});
}

void ReadingRelease::drained() {
    const RegisterWriteGenerations& ledger = registerWriteGenerations();
    for (Held& held : held_) {
        const bool doubted = std::any_of(held.readings.begin(), held.readings.end(), [&](const Reading& reading) {
            return ledger.doubtedSince(reading.regid, reading.givenOutAt);
        });
        if (doubted) ++droppedCount_;
        Work& next = doubted ? held.dropped : held.deliver;
        if (next) decided_.push_back(std::move(next));
    }
    held_.clear();
}

void ReadingRelease::unprovable() {
    for (Held& held : held_) {
        if (!held.readings.empty()) ++droppedCount_;
        Work& next = held.readings.empty() ? held.deliver : held.dropped;
        if (next) decided_.push_back(std::move(next));
    }
    held_.clear();
}

void ReadingRelease::runDecided() {
    // Decided work may hold and read again: it runs from a list of its own.
    std::vector<Work> work;
    work.swap(decided_);
    for (Work& next : work) next();
}
