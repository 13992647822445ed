#pragma once
// The one way a register control's reading reaches what it shows. A control reads its
// registers on a worker (a refresh cycle, the drive worker) and shows the reading on the
// window thread; in between, the user, a script or another control may write one of them,
// and the older reading would put the display back to the value before that write (and the
// next click of a check box or a bit would write the old state again). So the binding stamps
// the reading before its first request, and the window thread shows it only while it is still
// current: the control still shows the registers that were read (a regid indexed by a shared
// variable may have moved on), and none of them was written, or doubted by stray bytes on the
// line, since the read started. What a refresh cycle hands over waits besides for the line's
// proof of its readings (drive/ReadingRelease.h, through the hand-off).
//
// A control keeps a RegisterBinding beside its hand-off and reads through it:
//
//     bool MyLamp::refreshFromRegister() {   // any thread
//         return binding_.readAndShow([this] { return readBit(port_, regid_); },
//                                     [this](bool on) { showLit(on); });
//     }
//
// Its own write's read-back and the register-written notices of other writes carry the value
// after the write and reach the display without a stamp.

#include "drive/Regid.h"
#include "drive/RegisterWriteGenerations.h"
#include "widgets/DriveWorker.h"
#include "widgets/UiHandOff.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The list of one register, for a control of one.
inline RegidList regidList(const Regid& regid) {
    RegidList list;
    list.assign(regid);
    return list;
}

// When a reading started, and of which registers.
struct ReadingStamp {
    RegidList regids;
    StampedReading since;

    // Right before the read's first request.
    static ReadingStamp start(const RegidList& regids,
                              const RegisterWriteGenerations& writes = registerWriteGenerations());
    // Not current because stray bytes made a reading of one of its registers doubtful: nobody
    // else will show the register's value, so the control may read it again.
    bool doubted() const { return since.doubted(regids); }
};

// The rule: a reading is shown by a control that now shows `shown` only when it read exactly
// those registers and none of them was written (or doubted) since it started.
bool readingStillCurrent(const ReadingStamp& stamp, const RegidList& shown);

// Window thread: runs `show` when the reading is still current; false when it was dropped.
template <class Show>
bool showIfCurrent(const ReadingStamp& stamp, const RegidList& shown, Show&& show) {
    if (!readingStillCurrent(stamp, shown)) return false;
    std::forward<Show>(show)();
    return true;
}

// A register control's binding to its registers for what it shows.
class RegisterBinding {
public:
    // The registers the control reads and shows now, asked on the worker at the start of a
    // read and on the window thread before it is shown.
    using Registers = std::function<RegidList()>;

    // `handOff` is the control's own: what it posts is dropped once the control has gone.
    RegisterBinding(const UiHandOff& handOff, Registers registers)
        : handOff_(handOff), registers_(std::move(registers)) {}
    RegisterBinding(const RegisterBinding&) = delete;
    RegisterBinding& operator=(const RegisterBinding&) = delete;

    // Any thread, right before the read.
    ReadingStamp start() const { return ReadingStamp::start(registers_()); }
    // Window thread: `show` runs when the reading stamped `stamp` is still current.
    template <class Show>
    bool showIfCurrent(const ReadingStamp& stamp, Show&& show) const {
        return ::showIfCurrent(stamp, registers_(), std::forward<Show>(show));
    }

    // Any thread: stamps, reads (`read` gives a std::optional of the value; none: the read
    // failed, nothing changes and the answer is false) and hands the value to the window
    // thread, where `show(value)` runs while the reading is current (at once when called there).
    template <class Read, class Show>
    bool readAndShow(Read&& read, Show&& show) const {
        ReadingStamp stamp = start();
        auto value = std::forward<Read>(read)();
        if (!value) return false;
        handOff_.runHereOrPost([this, stamp = std::move(stamp), value = std::move(*value), show]() {
            showIfCurrent(stamp, [&] { show(value); });
        });
        return true;
    }

    // Window thread: reads on the drive worker's short lane and hands the value back, where
    // `show(value)` runs while the reading is current. `read` gives a std::optional of the
    // value (none: nothing is shown) and holds value types and the port only: the control may
    // be gone when it runs. Back here nothing runs once the control has gone.
    template <class Read, class Show>
    void readOnDriveWorkerAndShow(Read read, Show show) const {
        struct Reading {
            ReadingStamp stamp;
            decltype(read()) value;
        };
        auto reading = std::make_shared<Reading>();
        runOnDriveWorker(
            handOff_,
            [regids = registers_(), read = std::move(read), reading] {
                reading->stamp = ReadingStamp::start(regids);
                reading->value = read();
            },
            [this, reading, show = std::move(show)] {
                if (reading->value) showIfCurrent(reading->stamp, [&] { show(*reading->value); });
            });
    }

private:
    const UiHandOff& handOff_;
    Registers registers_;
};
