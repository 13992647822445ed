/*
 * Stamps register events with a growing counter, so that a reading can be judged by whether its
 * register was touched after it began. A reader takes now() first and later passes that stamp to
 * writtenSince or doubtedSince. Writes are reported either by written() or by the pair asked() and
 * finished(). Writes the drive took have a second counter for their serials. One mutex guards all
 * of this state.
 */
#include "drive/RegisterWriteGenerations.h"

RegisterWriteGenerations::Stamp RegisterWriteGenerations::now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

RegisterWriteGenerations::Key RegisterWriteGenerations::keyOf(const Regid& regid) {
    // Index -1 keeps a plain register apart from element 0 of an array with the same number.
    return {regid.idWithoutHalf(), regid.isIndexed() ? regid.index() : -1};
}

void RegisterWriteGenerations::written(const Regid& regid) {
    // Id 0 is not recorded, here or in the other calls that stamp.
    if (regid.id() == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Counting up before storing makes the stamp larger than any handed out so far. With the count
    // at 5, a reading begins with 5, the write stores 6, and 6 > 5 makes that reading old; one
    // begun afterwards gets 6 and stays current.
    lastWrite_[keyOf(regid)] = ++count_;
}

void RegisterWriteGenerations::asked(const Regid& regid) {
    if (regid.id() == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // A count rather than a flag, since writes of one register may overlap; the register stays in
    // flight until the last of them finishes.
    ++inFlight_[keyOf(regid)];
    lastWrite_[keyOf(regid)] = ++count_;
}

void RegisterWriteGenerations::finished(const Regid& regid) {
    if (regid.id() == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = inFlight_.find(keyOf(regid));
    // The entry must go at zero, because writtenSince tests only whether the key is present.
    if (it != inFlight_.end() && --it->second <= 0) inFlight_.erase(it);
    // A fresh stamp also outdates readings begun during the wait: asked at 7, a reading starts
    // with 7, and finishing stores 8.
    lastWrite_[keyOf(regid)] = ++count_;
}

void RegisterWriteGenerations::doubted(const Regid& regid) {
    if (regid.id() == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Both maps get the same stamp, so a doubt also answers writtenSince, while doubtedSince can
    // still tell it from a plain write.
    lastWrite_[keyOf(regid)] = lastDoubt_[keyOf(regid)] = ++count_;
}

uint64_t RegisterWriteGenerations::taken(const Regid& regid, int32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    writtenSet_[keyOf(regid)] = value;
    // A half updates the written set but leaves the whole register's serial alone. Serials start
    // at 1, so the 0 returned here never matches in lastTaken.
    if (regid.isLowHalf() || regid.isHighHalf()) return 0;
    return lastTaken_[keyOf(regid)] = ++takenCount_;
}

bool RegisterWriteGenerations::lastTaken(const Regid& regid, uint64_t serial) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = lastTaken_.find(keyOf(regid));
    return it != lastTaken_.end() && it->second == serial;
}

void RegisterWriteGenerations::tookReading(const TakenWrite& write) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = lastTaken_.find(keyOf(write.regid));
    // A reading whose serial has been overtaken is dropped, so a late call cannot replace the
    // result of a newer write.
    if (it != lastTaken_.end() && it->second == write.serial) lastTakenReading_[keyOf(write.regid)] = write;
}

std::optional<TakenWrite> RegisterWriteGenerations::lastTakenWrite(const Regid& regid) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Between taken() and tookReading() this still gives the previous write's reading; its serial
    // shows which write it belongs to.
    auto it = lastTakenReading_.find(keyOf(regid));
    if (it == lastTakenReading_.end()) return std::nullopt;
    return it->second;
}

std::optional<int32_t> RegisterWriteGenerations::writtenValue(const Regid& regid) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = writtenSet_.find(keyOf(regid));
    if (it == writtenSet_.end()) return std::nullopt;
    return it->second;
}

bool RegisterWriteGenerations::takeWritten(const Regid& regid) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Test and removal happen under one lock, so of two threads asking at once only one gets true.
    return writtenSet_.erase(keyOf(regid)) > 0;
}

void RegisterWriteGenerations::clearWritten() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stamps and serials stay, so readings under way can still be compared.
    writtenSet_.clear();
}

bool RegisterWriteGenerations::doubtedSince(const Regid& regid, Stamp since) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = lastDoubt_.find(keyOf(regid));
    return it != lastDoubt_.end() && it->second > since;
}

bool RegisterWriteGenerations::writtenSince(const Regid& regid, Stamp since) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (inFlight_.count(keyOf(regid)) != 0) return true;
    auto it = lastWrite_.find(keyOf(regid));
    return it != lastWrite_.end() && it->second > since;
}

bool RegisterWriteGenerations::anyWrittenSince(const RegidList& regids, Stamp since) const {
    // The lock is taken anew for each register inside writtenSince; holding mutex_ around the loop
    // would deadlock, as std::mutex is not recursive.
    for (size_t i = 0; i < regids.size(); ++i)
        if (writtenSince(regids.at(i), since)) return true;
    return false;
}

bool RegisterWriteGenerations::anyDoubtedSince(const RegidList& regids, Stamp since) const {
    for (size_t i = 0; i < regids.size(); ++i)
        if (doubtedSince(regids.at(i), since)) return true;
    return false;
}

RegisterWriteGenerations& registerWriteGenerations() {
    static RegisterWriteGenerations writes;
    return writes;
}
