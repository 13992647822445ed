#pragma once
// The drive-access lock. Every port operation that talks to the drive or changes the
// port's state holds it, so the refresh threads, the capture thread, scripts and the
// user-interface thread take turns on the one drive.
//
// It is recursive for the owning thread. With the fair order on (the default, "COMFair="),
// a free lock goes to the registered thread holding the smallest ticket + boost, so a
// high-rate thread cannot starve the others; up to 16 threads take part, further threads
// get the lock whenever it is free. It records who holds it, who held it last and how
// long others waited, for the diagnostics of the Diagnosis page.
//
// Built from one atomic guard word: every other field is touched only while the guard is
// held, except where a comment says otherwise. Nothing blocks while holding the guard;
// waiters poll with 2 ms sleeps.

#include "core/ZolmarMutex.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

class WrapSemaphore : private ZolmarClassNonCopyOrAssign {
public:
    static constexpr int32_t kCapacity = 16;
    static constexpr size_t kLabelSize = 64;  // owner labels keep at most 63 characters

    // What the lock recorded about its owners and waits.
    struct Status {
        int32_t depth = 0;
        uint32_t owner = 0;
        std::string ownerLabel;
        int32_t ownerValue = 0;
        int32_t ownerSpins = 0;  // sleeps the owner needed, -1 when it got the lock at once
        std::string previousLabel;
        int32_t previousValue = 0;
        int32_t previousSpins = 0;
        uint32_t previousOwner = 0;
        int32_t guardWaits = 0;
        int32_t lockWaits = 0;
        int32_t sleeps = 0;
        int32_t longWaits = 0;
        int32_t acquisitions = 0;
    };

    // The process-wide record of waits, shared by all locks.
    struct WaitRecord {
        std::string lastWait;  // "where-label-ownerLabel,owner 0xowner", at most 255 characters
        int32_t lastSleepMs = 0;
        int32_t sleeps = 0;
        int32_t guardWaits = 0;
        int32_t lockWaits = 0;
    };

    // Blocks until the calling thread owns the lock. The label (may be null) and value are
    // kept for the diagnostics; a higher priority moves the caller forward in the fair order.
    void lock(const char* label = "", int32_t value = 0, int32_t priority = 0);
    // The same, but gives up after `seconds` without the lock, or as soon as `giveUp` (may be
    // null) is set: false, and the thread has left the fair order's line.
    bool lockWithin(double seconds, const char* label = "", int32_t value = 0, int32_t priority = 0,
                    const std::atomic<bool>* giveUp = nullptr);
    // Releases one level of the calling thread's ownership; from any other thread it does nothing.
    void unLock();

    void setFair(bool on);
    // Gives the calling thread's registry entry a fresh ticket and the boost (a larger boost
    // is served earlier); false when the fair order is off or the registry is full.
    bool boostThread(int32_t boost);
    // Number of active registry entries.
    int countThread();
    // "ena=%d N=%d added=%d n=%d stamp=%d waiting=%d longest=%d".
    std::string debugThread();
    // Marks the calling thread's entry inactive, freeing it for another thread; workers call
    // it when they end. False when the thread had no entry.
    bool removeThread();

    Status status();
    static WaitRecord waitRecord();

    // The id by which the lock (and the port's per-thread caches) know a thread: a small
    // number of our own, handed out from a process-wide counter on the thread's first call
    // and never reused, so a new thread never inherits the registry entry of an ended one.
    static uint32_t currentThreadId();

private:
    struct Entry {
        uint32_t threadId = 0;
        int32_t ticket = 0;
        int32_t boost = 0;  // stored negated
        bool active = false;
        // In line for the lock. Kept apart from the ticket, because stamp - priority can
        // come out as 0 and such a waiter must not drop out of the line.
        bool queued = false;
    };

    // The owner's label is written under the guard but read by waiters outside it for their
    // wait text, so its characters are relaxed atomics: a torn label in a diagnostics text is
    // harmless, a data race is not.
    class SharedLabel {
    public:
        void set(const char* text);
        std::string get() const;

    private:
        std::array<std::atomic<char>, kLabelSize> chars_{};
    };

    bool grabUniqueAccess(bool wait, const char* label);
    void releaseGuard();
    bool doLock(const char* label, int32_t value, int32_t priority, double deadlineSeconds,
                const std::atomic<bool>* giveUp = nullptr);
    bool mayTake(uint32_t self, int entry);
    void taken(const char* label, int32_t value, uint32_t self, int32_t spins, int entry);

    int add(uint32_t thread);
    int enter(uint32_t thread, int32_t priority);
    int first() const;
    int32_t highestActiveTicket() const;
    int findActive(uint32_t thread) const;

    std::atomic<int32_t> guard_{0};
    int32_t depth_ = 0;
    std::atomic<uint32_t> owner_{0};  // read outside the guard for wait texts

    std::atomic<bool> enabled_{true};  // written by setFair without the guard
    std::array<Entry, kCapacity> entries_{};
    int32_t count_ = 0;
    int32_t stamp_ = 0;

    // Counted by waiters that do not hold the guard.
    std::atomic<int32_t> guardWaits_{0};
    std::atomic<int32_t> lockWaits_{0};
    std::atomic<int32_t> sleeps_{0};
    std::atomic<int32_t> longWaits_{0};
    int32_t acquisitions_ = 0;

    SharedLabel ownerLabel_;
    int32_t ownerValue_ = 0;
    int32_t ownerSpins_ = 0;
    bool recursive_ = true;

    std::array<char, kLabelSize> previousLabel_{};
    int32_t previousValue_ = 0;
    int32_t previousSpins_ = 0;
    uint32_t previousOwner_ = 0;
};

// Holds the drive-access lock for a scope: locks in the constructor, unlocks in the destructor.
class WrapSemaphoreGuard : private ZolmarClassNonCopyOrAssign {
public:
    explicit WrapSemaphoreGuard(WrapSemaphore& lock, const char* label = "", int32_t value = 0,
                                int32_t priority = 0)
        : lock_(lock) {
        lock_.lock(label, value, priority);
    }
    ~WrapSemaphoreGuard() { lock_.unLock(); }

private:
    WrapSemaphore& lock_;
};

// The lock as seen by those that must not take it: a thread moves forward in or leaves
// the fair order, and the diagnostics read what the lock recorded. The port hands this out and
// keeps the lock to itself.
class WrapSemaphoreRegistry : private ZolmarClassNonCopyOrAssign {
public:
    explicit WrapSemaphoreRegistry(WrapSemaphore& lock) : lock_(lock) {}

    bool boostThread(int32_t boost) { return lock_.boostThread(boost); }
    bool removeThread() { return lock_.removeThread(); }
    int countThread() { return lock_.countThread(); }
    std::string debugThread() { return lock_.debugThread(); }
    WrapSemaphore::Status status() { return lock_.status(); }

private:
    WrapSemaphore& lock_;
};
