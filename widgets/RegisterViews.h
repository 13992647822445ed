#pragma once
// One view per register, on the window thread: the register's proven value (a reading the
// line proved, or the value a write left, as its notice carries it), who depends on it, and
// the read of it on its way. A control whose shown value or write is computed from another
// register's value (a divisor from 0x7C, a speed scale from 0xCE) declares that register
// (RegisterDependencies) and takes its value from here only: it shows a value only once every
// register it depends on has one, follows each change whoever made it, and a write composed
// from them waits until the drive worker has read the missing ones. A connect starts with no
// values (another drive, or the same drive changed meanwhile).

#include "widgets/RegisterBinding.h"

#include "drive/Regid.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class RegistersInfo;
class ZolmarPort;
struct RegisterWrittenNotice;

class RegisterViews {
public:
    using Changed = std::function<void()>;

    // A subscriber's hold on a view: it is told of each change of the register's value until
    // the subscription goes.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(RegisterViews* views, int32_t key, uint64_t id) : views_(views), key_(key), id_(id) {}
        Subscription(Subscription&& other) noexcept { *this = std::move(other); }
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();

    private:
        RegisterViews* views_ = nullptr;
        int32_t key_ = 0;
        uint64_t id_ = 0;
    };

    // A control's place among the controls that show their own registers (a text field):
    // from its start, and again after each disconnect, it lacks a proven value until it shows
    // one (a reading the line proved, the value a write left). Such a control is asked to read
    // again in the following read-only cycles (askUnread) until it has one or the drive is
    // offline, however often the line drops its reading. It goes with the control.
    class Shown {
    public:
        Shown() = default;
        Shown(RegisterViews* views, uint64_t id) : views_(views), id_(id) {}
        Shown(Shown&& other) noexcept { *this = std::move(other); }
        Shown& operator=(Shown&& other) noexcept;
        Shown(const Shown&) = delete;
        Shown& operator=(const Shown&) = delete;
        ~Shown();
        // The control shows a proven value of a reading taken in connect `epoch` (any
        // epoch() before the reading's request; a write's value: the epoch now).
        void proven(uint64_t epoch);
        // A read asked again ended, whether it showed a value or not.
        void answered();
        // A read of the control failed or was refuted: what it shows may be old.
        void lost();

    private:
        RegisterViews* views_ = nullptr;
        uint64_t id_ = 0;
    };
    // The registers a control reads now; none while it reads nothing (gone, or not bound).
    using ShownRegisters = std::function<std::vector<Regid>()>;
    // `reread` reads the control's registers on the drive worker and shows them, and tells
    // the control's Shown `answered` when the read ended.
    Shown showRegisters(ShownRegisters regids, std::function<void()> reread);
    // Window thread, once in each read-only cycle while the drive is online and no fill is on
    // its way: asks up to `most` of the controls without a proven value to read again (none
    // whose read is still on its way), taking turns, so that a bad line costs each cycle a few
    // requests and no control waits behind the others for good.
    void askUnread(size_t most);
    // The registers of the controls still without a proven value that were asked again at
    // least once, in the order of their numbers: what the line keeps from the window.
    std::vector<Regid> unread() const;
    // How many controls one read-only cycle asks again.
    static constexpr size_t kUnreadAskedPerCycle = 8;

    // How often in a row a read of a register is asked when it failed or the line refuted it,
    // before the next control that needs the value asks again.
    static constexpr int32_t kReadTries = 8;

    // The register's proven number (as a read of the whole register gives it), or none.
    std::optional<int32_t> number(const Regid& regid) const;
    // A reading of the register taken in connect `epoch` and stamped before its request, now
    // proven by the line: it becomes the value unless a write came since (its notice brought
    // a later one) or the drive was connected again. True when the value changed.
    bool prove(const Regid& regid, int32_t number, const ReadingStamp& stamp, uint64_t epoch);
    // The values a write's notice carries, while they are still the registers' last writes.
    void follow(const RegisterWrittenNotice& notice, const RegistersInfo& info);
    // A connect or a disconnect: every value is gone, reads on their way are not taken.
    void forgetAll();
    uint64_t epoch() const { return epoch_.load(); }

    // `changed` runs after each change of the register's value.
    Subscription subscribe(const Regid& regid, Changed changed);

    // Reads the register on the drive worker unless it has a value or a read of it is on its
    // way; a read that failed or was refuted is asked again, up to kReadTries in a row, while
    // the port is open.
    void ask(ZolmarPort& port, const Regid& regid);
    // `then` once every register of `regids` has a value: at once, or after the drive worker
    // read the missing ones; `failed` instead when one could not be read. Both run through
    // `receiver`, dropped when it has closed.
    void whenProven(ZolmarPort& port, const std::vector<Regid>& regids, const UiHandOff& receiver,
                    std::function<void()> then, std::function<void()> failed = {});

private:
    struct Waiter {
        std::function<bool(UiWork)> post;
        std::function<void()> then, failed;
        std::vector<Regid> regids;
    };
    struct View {
        std::optional<int32_t> number;
        std::map<uint64_t, Changed> subscribers;
        bool asking = false;
        int32_t tries = 0;
    };
    static int32_t keyOf(const Regid& regid);
    bool set(const Regid& regid, int32_t number);
    void unsubscribe(int32_t key, uint64_t id);
    void read(ZolmarPort& port, const Regid& regid);
    // A read of `regid` ended: the waiters whose registers all have values go on, and those
    // that wait for a register no read will give fail.
    void settleWaiters();

    struct ShowingControl {
        ShownRegisters regids;
        std::function<void()> reread;
        uint64_t provenEpoch = 0;  // the connect epoch of its last proven value; 0: none
        bool asking = false;       // a read asked again is on its way
        bool askedAgain = false;   // asked again since its last proven value
    };
    void unshow(uint64_t id);
    void provenShown(uint64_t id, uint64_t epoch);
    void answeredShown(uint64_t id);
    void lostShown(uint64_t id);

    std::map<int32_t, View> views_;
    std::map<uint64_t, ShowingControl> shown_;
    uint64_t askCursor_ = 0;  // the last control askUnread asked, for taking turns
    std::vector<Waiter> waiters_;
    uint64_t nextId_ = 1;
    std::atomic<uint64_t> epoch_{1};
    UiHandOff handOff_;
};

// The process-wide views; window thread only.
RegisterViews& registerViews();

// A reading of a register for its view: taken on any thread, stamped before its request,
// and proven into the view on the window thread (after the line proved it, where the reading
// thread holds a release).
struct ViewReading {
    Regid regid;
    int32_t number = 0;
    ReadingStamp stamp;
    uint64_t epoch = 0;
    void prove() const { registerViews().prove(regid, number, stamp, epoch); }
};
// None when the read failed.
std::optional<ViewReading> readForView(ZolmarPort& port, const Regid& regid);

// The registers a control depends on besides its own, each with what it does with the
// register's value before the control shows or composes with it (a divisor set into the
// field's format); `changed` runs after a value changed, to show the control again.
class RegisterDependencies {
public:
    using Apply = std::function<void(int32_t number)>;

    void dependOn(const Regid& regid, Apply apply, std::function<void()> changed);
    bool empty() const { return entries_.empty(); }
    // Whether every register has a proven value (each is applied as it comes).
    bool proven() const;
    // The registers without a value.
    std::vector<Regid> missing() const;
    // Asks the drive worker for every register without a value.
    void askMissing(ZolmarPort& port) const;

private:
    struct Entry {
        Regid regid;
        Apply apply;
        RegisterViews::Subscription subscription;
    };
    std::vector<std::unique_ptr<Entry>> entries_;
};
