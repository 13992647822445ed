#include "drive/ReadingRelease.h"

#include <algorithm>
#include <utility>

namespace {
thread_local ReadingRelease threadRelease;
}  // namespace

ReadingRelease* ReadingRelease::ofThisThread() { return threadRelease.depth_ > 0 ? &threadRelease : nullptr; }

void ReadingRelease::open() {
    ReadingRelease& release = threadRelease;
    if (release.depth_++ == 0) release.since_ = registerWriteGenerations().now();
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
    // doubt of their registers from then on drops it.
    std::vector<Regid> regids;
    regids.swap(taken_);
    const RegisterWriteGenerations::Stamp since = std::exchange(since_, registerWriteGenerations().now());
    if (regids.empty() && held_.empty()) {
        if (deliver) deliver();
        return;
    }
    held_.push_back({std::move(regids), since, std::move(deliver), std::move(dropped)});
}

bool ReadingRelease::waitsForProof() const {
    return std::any_of(held_.begin(), held_.end(), [](const Held& held) { return !held.regids.empty(); });
}

void ReadingRelease::taken(const Regid& regid) {
    if (std::find(taken_.begin(), taken_.end(), regid) == taken_.end()) taken_.push_back(regid);
}

void ReadingRelease::drained() {
    const RegisterWriteGenerations& ledger = registerWriteGenerations();
    for (Held& held : held_) {
        const bool doubted = std::any_of(held.regids.begin(), held.regids.end(),
                                         [&](const Regid& regid) { return ledger.doubtedSince(regid, held.since); });
        if (doubted) ++droppedCount_;
        Work& next = doubted ? held.dropped : held.deliver;
        if (next) decided_.push_back(std::move(next));
    }
    held_.clear();
}

void ReadingRelease::unprovable() {
    for (Held& held : held_) {
        if (!held.regids.empty()) ++droppedCount_;
        Work& next = held.regids.empty() ? held.deliver : held.dropped;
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
