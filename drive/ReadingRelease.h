#pragma once
// Holds what a thread makes of its register readings until the line has proven them. A
// reading is provisional until the line stayed quiet from its request to the drain before
// the next request, or, where no request follows, to a closing drain: bytes found where no
// reply was due doubt it (RegisterWriteGenerations::doubted), since its reply may have been
// another request's answer.
//
// While a release is open on a thread (a refresh cycle between readCacheCycle(true) and
// readCacheCycle(false), or a job inside a ZolmarPort::ProvenReadings: a page fill, a
// transfer, a capture block), everything that thread hands to the window (widgets/UiHandOff)
// and everything a transfer or capture holds waits here. The port tells the release of each
// reading it gives out (cache hits included) and of each drain on the thread; after a drain,
// what was held before it is decided: delivered when none of the readings it could rest on
// was doubted after it was given out, else dropped (its `dropped` work runs instead). (A doubt
// before that, from a try of the same read that stray bytes spoiled, touched no value given
// out since.) Decided work runs on the
// thread that held it, once the thread holds no drive-access lock, in the order it was held.
// So nothing outside drive/ sees a reading before its proof, and no caller checks doubts.

#include "drive/Regid.h"
#include "drive/RegisterWriteGenerations.h"

#include <cstdint>
#include <functional>
#include <vector>

class ReadingRelease {
public:
    using Work = std::function<void()>;

    // The release open on the calling thread, or none.
    static ReadingRelease* ofThisThread();

    // Holds `deliver` until the readings this thread was given since its last hold are
    // proven by the next drain on the thread; `dropped` runs in its place when one of them
    // was doubted. Work that rests on no reading keeps its place behind what is held, and
    // with nothing held it runs now.
    void hold(Work deliver, Work dropped = {});

    // ---- for the port ----
    // A reading of `regid` was given out on this thread.
    void taken(const Regid& regid);
    // A drain on the line ended and its doubts are in the ledger: decides what was held.
    void drained();
    // Whether held work waits for a drain that proves a reading.
    bool waitsForProof() const;
    // Whether anything is held at all.
    bool holds() const { return !held_.empty(); }
    // No drain can prove the readings any more: what rests on one is dropped.
    void unprovable();
    // Runs what was decided; only outside the drive-access lock.
    void runDecided();
    // How much held work rested on a doubted reading and was dropped on this thread so far.
    uint64_t droppedCount() const { return droppedCount_; }

    // How many opens the release has (0: closed).
    int32_t depth() const { return depth_; }

    // Opens the calling thread's release (or joins the one open); the last close forgets
    // what is still held: the closer proves and runs it first.
    static void open();
    static void close();

private:
    // A reading given out, and the ledger's stamp at that moment.
    struct Reading {
        Regid regid;
        RegisterWriteGenerations::Stamp givenOutAt = 0;
    };
    struct Held {
        std::vector<Reading> readings;
        Work deliver, dropped;
    };
    int32_t depth_ = 0;
    std::vector<Reading> taken_;  // readings given out since the last hold
    std::vector<Held> held_;
    std::vector<Work> decided_;
    uint64_t droppedCount_ = 0;
};
