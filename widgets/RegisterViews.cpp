/*
 * Caches one number per whole register for the window and tells those who depend on it. Values
 * enter through prove(), for readings, and follow(), for write notices; both go through set(),
 * which calls the subscribers, and then settleWaiters(), which releases queued whenProven() calls.
 * Reads run on the drive worker and hand their result back to a second step that proves, retries
 * or gives up. forgetAll() raises the epoch, so a result that still carries an older epoch is
 * dropped on arrival.
 */
#include "widgets/RegisterViews.h"

#include "drive/ReadingRelease.h"
#include "drive/ZolmarPort.h"
#include "widgets/DriveWorker.h"
#include "widgets/FieldEditor.h"
#include "widgets/WidgetRegisterIO.h"

// The old subscription is ended before the new one is taken over, and the source is emptied so
// that only one destructor unsubscribes. The move constructor relies on this too, starting from
// the null views_ of its member initializer.
RegisterViews::Subscription& RegisterViews::Subscription::operator=(Subscription&& other) noexcept {
    if (this == &other) return *this;
    if (views_ != nullptr) views_->unsubscribe(key_, id_);
    views_ = other.views_;
    key_ = other.key_;
    id_ = other.id_;
    other.views_ = nullptr;
    return *this;
}

RegisterViews::Subscription::~Subscription() {
    if (views_ != nullptr) views_->unsubscribe(key_, id_);
}

// Both halves of a register map to one key, so they share one view, one read and one set of
// subscribers.
int32_t RegisterViews::keyOf(const Regid& regid) { return regid.idWithoutHalf(); }

namespace {
// The whole register of a regid (a half is shown from its register's value).
Regid wholeOf(const Regid& regid) { return Regid(regid.idWithoutHalf()); }
}  // namespace

std::optional<int32_t> RegisterViews::number(const Regid& regid) const {
    const auto view = views_.find(keyOf(regid));
    return view == views_.end() ? std::nullopt : view->second.number;
}

// Setting the number already held calls no subscriber and returns false, but still clears the
// count of failed tries.
bool RegisterViews::set(const Regid& regid, int32_t number) {
    View& view = views_[keyOf(regid)];
    view.tries = 0;
    if (view.number == number) return false;
    view.number = number;
    // A subscriber may subscribe or go while it is told.
    const std::map<uint64_t, Changed> subscribers = view.subscribers;
    // The loop runs over a copy and checks each id against the live map: a subscriber removed by
    // an earlier callback is skipped, and one added by a callback is first told of the next
    // change.
    for (const auto& [id, changed] : subscribers)
        if (views_[keyOf(regid)].subscribers.count(id) != 0) changed();
    return true;
}

bool RegisterViews::prove(const Regid& regid, int32_t number, const ReadingStamp& stamp, uint64_t epoch) {
    // A write since the read started left its own value (its notice), and a reading of an
    // earlier connect tells nothing of the drive now.
    if (epoch != epoch_.load() || !stamp.since.current(stamp.regids)) return false;
    const bool changed = set(regid, number);
    settleWaiters();
    return changed;
}

void RegisterViews::follow(const RegisterWrittenNotice& notice, const RegistersInfo& info) {
    bool any = false;
    for (const TakenWrite& value : notice.values) {
        if (const std::optional<int32_t> number = notice.numberOf(wholeOf(value.regid), info)) {
            set(value.regid, *number);
            any = true;
        }
    }
    // Settled once, after the whole notice is in. Settling after each value would fail a waiter
    // whose second register comes later in the same notice and has no read on its way.
    if (any) settleWaiters();
}

void RegisterViews::forgetAll() {
    // Raised before anything is cleared, so that results still on their way no longer match.
    // Subscribers are not called when their value goes.
    ++epoch_;
    for (auto& [key, view] : views_) {
        view.number.reset();
        // Cleared here because the second step of a read from an earlier epoch returns before it
        // would do so; left set, it would keep ask() from ever reading this register again.
        view.asking = false;
        view.tries = 0;
    }
    // Every control lacks a proven value now (its epoch is an earlier one); a read asked
    // again of the connection that ended tells it nothing.
    for (auto& [id, control] : shown_) {
        control.asking = false;
        control.askedAgain = false;
    }
    std::vector<Waiter> waiting;
    waiting.swap(waiters_);
    for (Waiter& waiter : waiting)
        if (waiter.failed) waiter.post(waiter.failed);
}

RegisterViews::Shown& RegisterViews::Shown::operator=(Shown&& other) noexcept {
    if (this == &other) return *this;
    if (views_ != nullptr) views_->unshow(id_);
    views_ = other.views_;
    id_ = other.id_;
    other.views_ = nullptr;
    return *this;
}

RegisterViews::Shown::~Shown() {
    if (views_ != nullptr) views_->unshow(id_);
}

void RegisterViews::Shown::proven(uint64_t epoch) {
    if (views_ != nullptr) views_->provenShown(id_, epoch);
}

void RegisterViews::Shown::answered() {
    if (views_ != nullptr) views_->answeredShown(id_);
}

void RegisterViews::Shown::lost() {
    if (views_ != nullptr) views_->lostShown(id_);
}

RegisterViews::Shown RegisterViews::showRegisters(ShownRegisters regids, std::function<void()> reread) {
    const uint64_t id = nextId_++;
    // The entry starts with provenEpoch 0 while epochs start at 1, so a new control counts as
    // unproven.
    shown_.emplace(id, ShowingControl{std::move(regids), std::move(reread)});
    return Shown(this, id);
}

void RegisterViews::unshow(uint64_t id) { shown_.erase(id); }

void RegisterViews::provenShown(uint64_t id, uint64_t epoch) {
    const auto control = shown_.find(id);
    // A reading taken in epoch 3 that is shown in epoch 4 leaves the control unproven.
    if (control == shown_.end() || epoch != epoch_.load()) return;
    control->second.provenEpoch = epoch;
    control->second.askedAgain = false;
}

void RegisterViews::answeredShown(uint64_t id) {
    const auto control = shown_.find(id);
    if (control != shown_.end()) control->second.asking = false;
}

void RegisterViews::lostShown(uint64_t id) {
    const auto control = shown_.find(id);
    if (control != shown_.end()) control->second.provenEpoch = 0;
}

void RegisterViews::askUnread(size_t most) {
    // The turn goes on after the control asked last; the ids are taken first, since a read
    // without a worker runs (and shows) in place.
    std::vector<uint64_t> asked;
    auto collect = [&](auto from, auto to) {
        for (auto control = from; control != to && asked.size() < most; ++control) {
            ShowingControl& showing = control->second;
            if (showing.provenEpoch == epoch_.load() || showing.asking || showing.regids().empty()) continue;
            // Set while collecting, before any reread runs: a reread that finishes in place calls
            // answered(), and setting the flag after that would leave the control marked as
            // asking.
            showing.asking = true;
            showing.askedAgain = true;
            asked.push_back(control->first);
        }
    };
    // First the ids after the cursor, then those from the start up to and including it. With
    // unproven controls 1 to 5, cursor 3 and most 2, this call asks 4 and 5 and the next one 1 and
    // 2. The cursor's own control may be gone, since upper_bound needs only the number.
    collect(shown_.upper_bound(askCursor_), shown_.end());
    collect(shown_.begin(), shown_.upper_bound(askCursor_));
    for (uint64_t id : asked) {
        askCursor_ = id;
        // Looked up again because an earlier reread in this loop may have removed the control.
        const auto control = shown_.find(id);
        if (control != shown_.end() && control->second.reread) control->second.reread();
    }
}

std::vector<Regid> RegisterViews::unread() const {
    std::map<int32_t, Regid> registers;
    for (const auto& [id, showing] : shown_) {
        if (showing.provenEpoch == epoch_.load() || !showing.askedAgain) continue;
        for (const Regid& regid : showing.regids()) registers.emplace(regid.id(), regid);
    }
    std::vector<Regid> names;
    for (const auto& [number, regid] : registers) names.push_back(regid);
    return names;
}

// A value already present does not trigger the callback; a caller that needs it fetches it with
// number(), as dependOn() does.
RegisterViews::Subscription RegisterViews::subscribe(const Regid& regid, Changed changed) {
    const uint64_t id = nextId_++;
    views_[keyOf(regid)].subscribers.emplace(id, std::move(changed));
    return Subscription(this, keyOf(regid), id);
}

void RegisterViews::unsubscribe(int32_t key, uint64_t id) {
    const auto view = views_.find(key);
    if (view != views_.end()) view->second.subscribers.erase(id);
}

void RegisterViews::ask(ZolmarPort& port, const Regid& regid) {
    View& view = views_[keyOf(regid)];
    if (view.number || view.asking || !port.isOpen()) return;
    read(port, regid);
}

void RegisterViews::read(ZolmarPort& port, const Regid& regid) {
    View& view = views_[keyOf(regid)];
    view.asking = true;
    // Counted as the read starts: from 0, a register that keeps failing is read eight times with
    // kReadTries at 8, since the eighth ends with tries no longer below the limit.
    ++view.tries;
    ZolmarPort* drive = &port;
    const Regid whole = wholeOf(regid);
    const uint64_t epoch = epoch_.load();
    // Shared by the two steps: the worker's side fills it and the window's side looks at it
    // afterwards. It stays empty both when the read failed and when the held reading was dropped,
    // so both cases are retried alike.
    auto proven = std::make_shared<std::optional<ViewReading>>();
    runOnDriveWorker(
        handOff_,
        [drive, whole, proven] {
            if (!drive->isOpen()) return;
            // The reading counts only once the line proved it: the release keeps it until then
            // and drops it when stray bytes doubt it.
            ZolmarPort::ReaskFailedReads reask;
            ZolmarPort::ProvenReadings proof(*drive);
            if (std::optional<ViewReading> reading = readForView(*drive, whole))
                ReadingRelease::ofThisThread()->hold([proven, reading = *reading] { *proven = reading; });
        },
        [this, drive, whole, epoch, proven] {
            if (epoch != epoch_.load()) return;  // forgotten meanwhile: nothing waits for it
            View& ended = views_[keyOf(whole)];
            ended.asking = false;
            // prove() may refuse the reading because a write came since. The test below therefore
            // looks at the view's number, not at the reading, and a value left by a write ends the
            // retries as well.
            if (*proven) (*proven)->prove();
            // Failed, or refuted by the line: asked again while the drive is there.
            if (!ended.number && drive->isOpen() && ended.tries < kReadTries) {
                read(*drive, whole);
                return;
            }
            settleWaiters();
        });
}

// Each waiter goes on, fails or is kept. One register with neither a value nor a read on its way
// fails the waiter at once, even if another of its registers is still being read.
void RegisterViews::settleWaiters() {
    std::vector<Waiter> waiting;
    // The list is emptied first, so that the waiters kept below go into a fresh list and not into
    // the one being walked.
    waiting.swap(waiters_);
    for (Waiter& waiter : waiting) {
        bool all = true, lost = false;
        for (const Regid& regid : waiter.regids) {
            const View& view = views_[keyOf(regid)];
            if (view.number) continue;
            all = false;
            if (!view.asking) lost = true;
        }
        if (all) {
            waiter.post(waiter.then);
        } else if (lost) {
            if (waiter.failed) waiter.post(waiter.failed);
        } else {
            waiters_.push_back(std::move(waiter));
        }
    }
}

void RegisterViews::whenProven(ZolmarPort& port, const std::vector<Regid>& regids, const UiHandOff& receiver,
                               std::function<void()> then, std::function<void()> failed) {
    std::vector<Regid> missing;
    for (const Regid& regid : regids)
        if (!number(regid)) missing.push_back(regid);
    // With nothing missing, the continuation runs in place, before this call returns, and not
    // through the receiver.
    if (missing.empty()) {
        then();
        return;
    }
    waiters_.push_back(Waiter{receiver.poster(), std::move(then), std::move(failed), missing});
    for (const Regid& regid : missing) {
        views_[keyOf(regid)].tries = 0;  // a new question: asked afresh
        ask(port, regid);
    }
    // Needed when ask() started no read, as with a closed port: the registers are then not being
    // asked, and the waiter fails now instead of staying queued.
    settleWaiters();
}

RegisterViews& registerViews() {
    static RegisterViews views;
    return views;
}

std::optional<ViewReading> readForView(ZolmarPort& port, const Regid& regid) {
    // Stamp and epoch are taken before the request goes out, so a write or a reconnect during the
    // read makes prove() reject the number.
    ViewReading reading{regid, 0, ReadingStamp::start(regidList(regid)), registerViews().epoch()};
    if (!readRegisterNumber(port, regid, reading.number, false)) return std::nullopt;
    return reading;
}

void RegisterDependencies::dependOn(const Regid& regid, Apply apply, std::function<void()> changed) {
    auto entry = std::make_unique<Entry>();
    entry->regid = regid;
    entry->apply = std::move(apply);
    // The callback keeps this plain pointer. It stays valid when entries_ grows because each entry
    // has its own allocation, and the subscription inside the entry ends the callback along with
    // it.
    Entry* held = entry.get();
    entry->subscription = registerViews().subscribe(regid, [held, changed = std::move(changed)] {
        if (const std::optional<int32_t> number = registerViews().number(held->regid))
            if (held->apply) held->apply(*number);
        if (changed) changed();
    });
    // A value already known is applied at once, without running changed.
    if (const std::optional<int32_t> number = registerViews().number(regid))
        if (entry->apply) entry->apply(*number);
    entries_.push_back(std::move(entry));
}

// True when there are no dependencies.
bool RegisterDependencies::proven() const {
    for (const auto& entry : entries_)
        if (!registerViews().number(entry->regid)) return false;
    return true;
}

std::vector<Regid> RegisterDependencies::missing() const {
    std::vector<Regid> regids;
    for (const auto& entry : entries_)
        if (!registerViews().number(entry->regid)) regids.push_back(entry->regid);
    return regids;
}

void RegisterDependencies::askMissing(ZolmarPort& port) const {
    for (const Regid& regid : missing()) registerViews().ask(port, regid);
}
