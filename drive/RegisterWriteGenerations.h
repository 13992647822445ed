#pragma once
// The ledger of the drive's writes and readings: which registers were written since a
// moment, so that a display can tell a reading taken before a write from one taken after it;
// which readings stray bytes on the line touched (doubted); each register's last write the
// drive took; and the written set, the registers written since the connection opened, with
// the value last written. A reading that the refresh worker hands to the
// window thread may land after a write of its register (the user's, the Test box's, a
// script's) and would put the display back to the value before that write; the display drops
// such a reading instead (the write's own read-back, or the next cycle, shows the value).
//
// The port counts every write it sends (and every write into the virtual drive's maps) into
// the process-wide counter (the program has one connection to the drive), under the
// drive-access lock that the write holds until the read caches have taken the written value,
// so a reading started after a write never meets the old value in a cache. Thread-safe:
// readings start and land on any thread.

#include "drive/Regid.h"
#include "drive/RegisterWriteWatch.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

class RegisterWriteGenerations {
public:
    // The moment a reading starts: taken before its first request.
    using Stamp = uint64_t;
    Stamp now() const;
    // A write of `regid` went out (a half counts as its whole register).
    void written(const Regid& regid);
    // A write of `regid` was asked and waits for the drive, until `finished`: meanwhile every
    // reading of the register counts as older than it, whenever it started.
    void asked(const Regid& regid);
    void finished(const Regid& regid);
    // Stray bytes on the line touched a reading of `regid` (its reply may have been another
    // request's): every reading of it taken before counts as older than a write, and as
    // doubted.
    void doubted(const Regid& regid);
    // The drive took a write of `value` to `regid`: the register enters the written set (a
    // half as its whole register). A whole register's write gets a serial, which a watch of
    // long work hands on (drive/RegisterWriteWatch.h); a half's gets 0, since its whole
    // register's own write went just before it. The port asks this and lastTaken under its
    // caches' mutex, so that a later write's cycle update and serial cannot come between the
    // two.
    uint64_t taken(const Regid& regid, int32_t value);
    // Whether `serial` is still the register's last write the drive took.
    bool lastTaken(const Regid& regid, uint64_t serial) const;
    // The port, right after `taken`: what a read of the whole register now gives. Kept while
    // `write.serial` is still the register's last taken write.
    void tookReading(const TakenWrite& write);
    // The register's last write the drive took, as a read of the whole register gives it (a
    // half names its whole register); none before the first.
    std::optional<TakenWrite> lastTakenWrite(const Regid& regid) const;
    // The written set: the value last written to `regid` (or one of its halves) since the set
    // was emptied or the register taken out of it; none when it was not written.
    std::optional<int32_t> writtenValue(const Regid& regid) const;
    // Takes the register out of the written set: true when it was in it.
    bool takeWritten(const Regid& regid);
    // Empties the written set (a new connection, another firmware).
    void clearWritten();
    // Whether a reading of `regid` was doubted after `since`.
    bool doubtedSince(const Regid& regid, Stamp since) const;
    // Whether `regid` was written (or doubted) after `since`, or a write of it is on its way.
    bool writtenSince(const Regid& regid, Stamp since) const;
    // Whether any register of `regids` was written after `since`.
    bool anyWrittenSince(const RegidList& regids, Stamp since) const;
    // Whether a reading of any register of `regids` was doubted after `since`.
    bool anyDoubtedSince(const RegidList& regids, Stamp since) const;

private:
    // Register number without half flags, and the array index (-1 for a plain register).
    using Key = std::pair<int32_t, int32_t>;
    static Key keyOf(const Regid& regid);

    mutable std::mutex mutex_;
    Stamp count_ = 0;                // writes so far
    std::map<Key, Stamp> lastWrite_;  // the count at each register's last write or doubt
    std::map<Key, Stamp> lastDoubt_;  // the count at each register's last doubt
    uint64_t takenCount_ = 0;           // writes the drive took
    std::map<Key, uint64_t> lastTaken_;  // the serial of each register's last taken write
    std::map<Key, TakenWrite> lastTakenReading_;  // and what a read of the register gives since
    std::map<Key, int32_t> writtenSet_;  // the value last written, per register written
    std::map<Key, int32_t> inFlight_;  // writes asked and not finished
};

// The writes of the program's drive connection.
RegisterWriteGenerations& registerWriteGenerations();

// A reading of a display between its start and the moment it is shown: shown only when no
// register it read was written meanwhile.
struct StampedReading {
    const RegisterWriteGenerations* writes = nullptr;  // none: always current
    RegisterWriteGenerations::Stamp since = 0;

    static StampedReading start(const RegisterWriteGenerations& writes = registerWriteGenerations()) {
        return {&writes, writes.now()};
    }
    bool current(const Regid& regid) const { return writes == nullptr || !writes->writtenSince(regid, since); }
    bool current(const RegidList& regids) const {
        return writes == nullptr || !writes->anyWrittenSince(regids, since);
    }
    // Not current because stray bytes made a reading of one of them doubtful, not (only)
    // because of a write.
    bool doubted(const RegidList& regids) const { return writes != nullptr && writes->anyDoubtedSince(regids, since); }
};
