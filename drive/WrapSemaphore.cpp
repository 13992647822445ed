/*
 * Implements a recursive lock whose waiters poll instead of being woken. A short-lived guard word
 * protects the depth, the owner record and the registry of waiting threads; doLock takes the
 * guard, enters the thread in line, asks mayTake and either becomes owner through taken or lets
 * the guard go and tries again. unLock lowers the depth under the same guard, and the next poll of
 * a waiter notices it. The guard is not recursive, so code that holds it must not call a method
 * that grabs it. Wait counts go both to the lock and to a record shared by the whole process.
 */
#include "drive/WrapSemaphore.h"

#include "core/FileUtil.h"
#include "core/Stopwatch.h"
#include "core/TextFunctions.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr double kPollSeconds = 0.002;
// The floor of 1 keeps a poll interval below a millisecond from being truncated to 0.
constexpr int kPollMs = std::max(1, int(kPollSeconds * 1000));
// Waits shorter than half a millisecond are spun through, as a sleep would cost more than the wait
// itself.
constexpr double kSleepAfterSeconds = 0.0005;
constexpr double kLongWaitSeconds = 2.0;
constexpr size_t kWaitTextSize = 256;

// Tickets, stamps and counters are 32-bit values that wrap around rather than overflow.
int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

const char* textOrEmpty(const char* text) { return text ? text : ""; }

// Any thread that has to wait writes here, so the text has a mutex and the numbers are atomic.
struct ProcessWaits {
    std::mutex textMutex;
    char lastWait[kWaitTextSize] = {};
    std::atomic<int32_t> lastSleepMs{0};
    std::atomic<int32_t> sleeps{0};
    std::atomic<int32_t> guardWaits{0};
    std::atomic<int32_t> lockWaits{0};
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive together.
ProcessWaits& processWaits() {
    static ProcessWaits waits;
    return waits;
}

void waitSleep(int ms, const char* where, const char* label, const std::string& ownerLabel,
               uint32_t ownerThread) {
    // The owner's id is printed as the 32-bit value it is, signed and in hexadecimal.
    std::string text = stringPrintf("%s-%s-%s,%ld 0x%lx", textOrEmpty(where), textOrEmpty(label),
                                    ownerLabel.c_str(), long(int32_t(ownerThread)),
                                    (unsigned long)ownerThread);
    ProcessWaits& waits = processWaits();
    {
        // The mutex covers only the copy: the text is formatted before it is taken, and the sleep
        // comes after its release, so waiting threads do not hold each other up.
        std::lock_guard<std::mutex> hold(waits.textMutex);
        size_t length = std::min(text.size(), kWaitTextSize - 1);
        std::memcpy(waits.lastWait, text.data(), length);
        waits.lastWait[length] = 0;
    }
    waits.sleeps.fetch_add(1, std::memory_order_relaxed);
    ms = std::max(ms, 1);
    waits.lastSleepMs.store(ms, std::memory_order_relaxed);
    sleepMs(ms);
}

// Counts one long wait for every whole 2 seconds a labelled wait has lasted.
class LongWaitCounter {
public:
    // A null or empty label turns the counting off.
    explicit LongWaitCounter(const char* label) : counting_(label && *label) {}
    void update(double seconds, std::atomic<int32_t>& longWaits) {
        if (!counting_) return;
        // A wait of 5 seconds makes 2 periods. Only the difference to those already counted is
        // added, so frequent calls count a period once and a late call catches up on several.
        int32_t periods = int32_t(seconds / kLongWaitSeconds);
        if (periods > counted_) {
            longWaits.fetch_add(periods - counted_, std::memory_order_relaxed);
            counted_ = periods;
        }
    }

private:
    bool counting_;
    int32_t counted_ = 0;
};

}  // namespace

// Cuts the text at 63 characters and ends it with a zero; characters behind the zero stay as they
// were. A reader outside the guard may see a mix of old and new text.
void WrapSemaphore::SharedLabel::set(const char* text) {
    text = textOrEmpty(text);
    size_t i = 0;
    for (; i < kLabelSize - 1 && text[i]; ++i) chars_[i].store(text[i], std::memory_order_relaxed);
    chars_[i].store(0, std::memory_order_relaxed);
}

std::string WrapSemaphore::SharedLabel::get() const {
    std::string text;
    // Bounded by the size as well as by the zero, since a read during a set could miss the
    // terminator.
    for (size_t i = 0; i < kLabelSize - 1; ++i) {
        char c = chars_[i].load(std::memory_order_relaxed);
        if (!c) break;
        text += c;
    }
    return text;
}

uint32_t WrapSemaphore::currentThreadId() {
    // Starting at 1 leaves 0 for the owner field of a lock that has not been taken yet.
    static std::atomic<uint32_t> nextId{1};
    thread_local const uint32_t id = nextId.fetch_add(1, std::memory_order_relaxed);
    return id;
}

// The guard is 0 when free and 1 when taken. Acquire here pairs with the release store in
// releaseGuard, so the plain fields written by the last holder are visible to the next one.
bool WrapSemaphore::grabUniqueAccess(bool wait, const char* label) {
    int32_t expected = 0;
    if (guard_.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return true;
    if (!wait) return false;
    guardWaits_.fetch_add(1, std::memory_order_relaxed);
    processWaits().guardWaits.fetch_add(1, std::memory_order_relaxed);
    Stopwatch watch;
    LongWaitCounter longWait(label);
    for (;;) {
        double seconds = watch.elapsed();
        if (seconds >= kSleepAfterSeconds) {
            sleeps_.fetch_add(1, std::memory_order_relaxed);
            waitSleep(kPollMs, "grabUniqueAccess", label, ownerLabel_.get(),
                      owner_.load(std::memory_order_relaxed));
        }
        // A failed exchange overwrites `expected` with the value found; without the reset the next
        // try would compare with 1 and succeed on a guard that another thread holds.
        expected = 0;
        if (guard_.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return true;
        longWait.update(seconds, longWaits_);
    }
}

void WrapSemaphore::releaseGuard() { guard_.store(0, std::memory_order_release); }

void WrapSemaphore::lock(const char* label, int32_t value, int32_t priority) { doLock(label, value, priority, 0); }

bool WrapSemaphore::lockWithin(double seconds, const char* label, int32_t value, int32_t priority,
                               const std::atomic<bool>* giveUp) {
    // doLock reads 0 as no deadline, so zero or negative seconds become a tiny positive time; the
    // lock is still tried before giving up.
    return doLock(label, value, priority, seconds > 0 ? seconds : 1e-9, giveUp);
}

// Whether the calling thread may have the lock now (guard held): always when it owns it
// already, else when it is free and the fair order does not name another thread first.
bool WrapSemaphore::mayTake(uint32_t self, int entry) {
    // The depth decides first, because unLock leaves the last owner's id in place; the owner means
    // something only while the depth is above 0.
    if (depth_ > 0) return recursive_ && owner_.load(std::memory_order_relaxed) == self;
    // A thread without an entry, as when the registry is full, cannot be ranked and takes the lock
    // whenever it is free.
    if (!enabled_.load(std::memory_order_relaxed) || entry < 0) return true;
    int next = first();
    return next < 0 || next == entry;
}

// `deadlineSeconds` 0: no deadline.
bool WrapSemaphore::doLock(const char* label, int32_t value, int32_t priority, double deadlineSeconds,
                           const std::atomic<bool>* giveUp) {
    const uint32_t self = currentThreadId();
    bool hurry = false;
    int entry = -1;

    // The first try does not wait. It joins the line even when the lock is held, so the ticket
    // dates from this call and not from the first poll.
    if (grabUniqueAccess(false, label)) {
        entry = enter(self, priority);
        if (mayTake(self, entry)) {
            ++depth_;
            taken(label, value, self, -1, entry);
            return true;
        }
        // Free, but another thread is first in line: give it the chance at once.
        hurry = depth_ == 0;
        releaseGuard();
    }

    lockWaits_.fetch_add(1, std::memory_order_relaxed);
    processWaits().lockWaits.fetch_add(1, std::memory_order_relaxed);
    Stopwatch watch;
    LongWaitCounter longWait(label);
    int32_t spins = 0;
    for (;;) {
        double seconds = watch.elapsed();
        // `hurry` forces a sleep before the half millisecond is over, leaving the thread that is
        // first in line time to take the free lock.
        if (hurry || seconds >= kSleepAfterSeconds) {
            sleeps_.fetch_add(1, std::memory_order_relaxed);
            spins = wrapAdd(spins, 1);
            hurry = false;
            waitSleep(kPollMs, "doLock", label, ownerLabel_.get(),
                      owner_.load(std::memory_order_relaxed));
        }
        // A thread can still lack an entry here because the guard was busy on the first try or the
        // registry was full; it tries to enter on each poll that gets the guard.
        if (grabUniqueAccess(false, label)) {
            // Fair order switched on while this thread was waiting without an entry.
            if (entry < 0 && enabled_.load(std::memory_order_relaxed)) entry = enter(self, priority);
            if (mayTake(self, entry)) {
                // The depth is raised while the guard is still held; taken then records the owner
                // and releases the guard.
                ++depth_;
                taken(label, value, self, spins, entry);
                return true;
            }
            hurry = depth_ == 0;
            releaseGuard();
        }
        longWait.update(seconds, longWaits_);
        // Tested after a failed try, with the time read before the sleep, so the call can return
        // somewhat later than the deadline.
        if ((deadlineSeconds > 0 && seconds >= deadlineSeconds) || (giveUp != nullptr && giveUp->load())) {
            // Leaving the line changes the registry, so this grab has to wait for the guard. The
            // entry stays active and serves the thread's next lock call.
            grabUniqueAccess(true, label);
            if (entry >= 0) {  // out of the line, or the next in it would wait for this thread
                entries_[entry].ticket = 0;
                entries_[entry].queued = false;
            }
            releaseGuard();
            return false;
        }
    }
}

// Expects the guard held and the depth already raised, and hands the guard back itself, so the
// caller must not touch guarded fields afterwards.
void WrapSemaphore::taken(const char* label, int32_t value, uint32_t self, int32_t spins, int entry) {
    ownerLabel_.set(label);
    acquisitions_ = wrapAdd(acquisitions_, 1);
    ownerValue_ = value;
    ownerSpins_ = spins;
    owner_.store(self, std::memory_order_relaxed);
    // Ticket and queue mark are cleared but the boost stays, so it also counts the next time this
    // thread waits.
    if (entry >= 0) {  // the thread leaves the line
        entries_[entry].ticket = 0;
        entries_[entry].queued = false;
    }
    releaseGuard();
}

void WrapSemaphore::unLock() {
    const uint32_t self = currentThreadId();
    grabUniqueAccess(true, "unLock");
    if (depth_ > 0 && owner_.load(std::memory_order_relaxed) == self) {
        // Only the outermost release makes this owner the previous one; inner levels just lower
        // the depth.
        if (depth_ == 1) {
            std::string label = ownerLabel_.get();
            // get returns at most 63 characters, so the text and its zero fit the 64-character
            // array.
            std::memcpy(previousLabel_.data(), label.c_str(), label.size() + 1);
            previousValue_ = ownerValue_;
            previousOwner_ = self;
            previousSpins_ = ownerSpins_;
        }
        ownerLabel_.set("");
        --depth_;
        ownerValue_ = 0;
    }
    releaseGuard();
}

// Entries already made are kept. With the order off, a waiter that has one takes the lock as soon
// as it finds it free, and taken clears its place.
void WrapSemaphore::setFair(bool on) { enabled_.store(on, std::memory_order_relaxed); }

bool WrapSemaphore::boostThread(int32_t boost) {
    grabUniqueAccess(true, "WrapSemaphore::boostThread");
    int entry = enter(currentThreadId(), 0);
    // Negated because the smallest ticket + boost is served first: a boost of 10 on ticket 6 gives
    // the key -4. enter has also put the thread in line, where it stays until it takes the lock,
    // gives up or calls removeThread.
    if (entry >= 0) entries_[entry].boost = wrapSub(0, boost);
    releaseGuard();
    return entry >= 0;
}

int WrapSemaphore::countThread() {
    grabUniqueAccess(true, "WrapSemaphore::countThread");
    int active = 0;
    // count_ is the number of slots used so far and does not shrink, so inactive slots have to be
    // left out of the sum.
    for (int i = 0; i < count_; ++i) active += entries_[i].active;
    releaseGuard();
    return active;
}

std::string WrapSemaphore::debugThread() {
    grabUniqueAccess(true, "WrapSemaphore::debugThread");
    int active = 0;
    int waiting = 0;
    for (int i = 0; i < count_; ++i) {
        active += entries_[i].active;
        waiting += entries_[i].active && entries_[i].queued;
    }
    int next = first();
    // Shows the key of the thread to be served next; 999 stands for nobody in line or the fair
    // order being off.
    int32_t longest = next < 0 ? 999 : wrapAdd(entries_[next].ticket, entries_[next].boost);
    std::string text = stringPrintf("ena=%d N=%d added=%d n=%d stamp=%d waiting=%d longest=%d",
                                    int(enabled_.load(std::memory_order_relaxed)), kCapacity,
                                    count_, active, stamp_, waiting, longest);
    releaseGuard();
    return text;
}

bool WrapSemaphore::removeThread() {
    grabUniqueAccess(true, "WrapSemaphore::removeThread");
    int entry = findActive(currentThreadId());
    // A default entry clears the boost and the place in line too, so a thread that ends cannot
    // hold up the others; add may then reuse the slot.
    if (entry >= 0) entries_[entry] = Entry{};
    releaseGuard();
    return entry >= 0;
}

WrapSemaphore::Status WrapSemaphore::status() {
    // The guard makes owner, previous owner and depth one consistent picture. The wait counters
    // can still move meanwhile, and a wait for the guard here is itself counted.
    grabUniqueAccess(true, "WrapSemaphore::status");
    Status s;
    s.depth = depth_;
    s.owner = owner_.load(std::memory_order_relaxed);
    s.ownerLabel = ownerLabel_.get();
    s.ownerValue = ownerValue_;
    s.ownerSpins = ownerSpins_;
    s.previousLabel = previousLabel_.data();
    s.previousValue = previousValue_;
    s.previousSpins = previousSpins_;
    s.previousOwner = previousOwner_;
    s.guardWaits = guardWaits_.load(std::memory_order_relaxed);
    s.lockWaits = lockWaits_.load(std::memory_order_relaxed);
    s.sleeps = sleeps_.load(std::memory_order_relaxed);
    s.longWaits = longWaits_.load(std::memory_order_relaxed);
    s.acquisitions = acquisitions_;
    releaseGuard();
    return s;
}

WrapSemaphore::WaitRecord WrapSemaphore::waitRecord() {
    ProcessWaits& waits = processWaits();
    WaitRecord record;
    {
        // The mutex keeps the text whole; the numbers are loaded one by one afterwards and may
        // already belong to a later wait.
        std::lock_guard<std::mutex> hold(waits.textMutex);
        record.lastWait = waits.lastWait;
    }
    record.lastSleepMs = waits.lastSleepMs.load(std::memory_order_relaxed);
    record.sleeps = waits.sleeps.load(std::memory_order_relaxed);
    record.guardWaits = waits.guardWaits.load(std::memory_order_relaxed);
    record.lockWaits = waits.lockWaits.load(std::memory_order_relaxed);
    return record;
}

// Registry operations: only while the guard is held; with the fair order off they do
// nothing and give no entry.

int WrapSemaphore::findActive(uint32_t thread) const {
    // Does not ask whether the fair order is on, so removeThread can free an entry while it is
    // off.
    for (int i = 0; i < count_; ++i)
        if (entries_[i].active && entries_[i].threadId == thread) return i;
    return -1;
}

// The thread's active entry, else the first inactive one taken over, else a new one while
// the registry has room; -1 when full.
int WrapSemaphore::add(uint32_t thread) {
    if (!enabled_.load(std::memory_order_relaxed)) return -1;
    int entry = findActive(thread);
    if (entry >= 0) return entry;
    for (int i = 0; i < count_; ++i) {
        if (!entries_[i].active) {
            // Overwrites the whole slot, so nothing of the former thread's ticket or boost passes
            // to the new one.
            entries_[i] = Entry{thread, 0, 0, true, false};
            return i;
        }
    }
    if (count_ >= kCapacity) return -1;
    entries_[count_] = Entry{thread, 0, 0, true, false};
    return count_++;
}

// add, then a ticket one above the highest in the registry, moved forward by the priority.
int WrapSemaphore::enter(uint32_t thread, int32_t priority) {
    if (!enabled_.load(std::memory_order_relaxed)) return -1;
    // Taken before add, so a new entry's ticket of 0 does not count; a ticket this thread still
    // holds does.
    int32_t highest = highestActiveTicket();
    int entry = add(thread);
    if (entry < 0) return -1;
    stamp_ = wrapAdd(highest, 1);
    // With 7 as the highest ticket and a priority of 3, the stamp is 8 and the ticket 5, which
    // goes ahead of waiters with 6 and 7 if no boosts apply.
    entries_[entry].ticket = wrapSub(stamp_, priority);
    entries_[entry].queued = true;
    return entry;
}

int32_t WrapSemaphore::highestActiveTicket() const {
    bool any = false;
    int32_t highest = 0;
    for (int i = 0; i < count_; ++i) {
        if (!entries_[i].active) continue;
        // The first active entry is taken as it is, because priorities can make all tickets
        // negative. Active threads that are not waiting count with ticket 0, so numbering falls
        // back towards 1 when the line empties.
        if (!any || entries_[i].ticket > highest) highest = entries_[i].ticket;
        any = true;
    }
    return highest;
}

// The entry in line with the smallest ticket + boost; on a tie the earlier one.
int WrapSemaphore::first() const {
    if (!enabled_.load(std::memory_order_relaxed)) return -1;
    int best = -1;
    int32_t bestKey = 0;
    for (int i = 0; i < count_; ++i) {
        const Entry& e = entries_[i];
        if (!e.active || !e.queued) continue;
        // Ticket 6 with a stored boost of -4 gives 2 and is served before an unboosted ticket 5.
        int32_t key = wrapAdd(e.ticket, e.boost);
        if (best < 0 || key < bestKey) {
            best = i;
            bestKey = key;
        }
    }
    return best;
}
