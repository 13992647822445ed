#pragma once
// Hears of each register write the drive took on the thread that made it, for as long as it
// lives. The main window puts one around the work that writes registers without a control of
// its own to tell the displays (a register script, a line script, a command file, a machine's
// register-set transfer, a register-file load that no full refresh follows, the step
// generator), so that every display of a written register follows the write.
//
// The port tells the listener while it still holds the drive-access lock: a listener only
// hands the write on (posts it to the window) and never waits. A watch hears only the writes
// of its own thread; of nested watches the innermost one hears them.

#include "drive/Regid.h"

#include <cstdint>
#include <functional>

// A write the drive took (a half's as its whole register's): what a read of the register now
// gives, and the write's place among the port's writes of that register, by which a display
// tells it from a later write (ZolmarPort::showTakenWrite).
struct TakenWrite {
    Regid regid;
    int32_t value = 0;
    uint32_t raw = 0;
    uint64_t serial = 0;
};

class RegisterWriteWatch {
public:
    using Listener = std::function<void(const TakenWrite&)>;

    // An empty listener hears nothing (and hides the writes from an outer watch).
    explicit RegisterWriteWatch(Listener listener);
    ~RegisterWriteWatch();
    RegisterWriteWatch(const RegisterWriteWatch&) = delete;
    RegisterWriteWatch& operator=(const RegisterWriteWatch&) = delete;

    // The port: the drive took `write` on this thread.
    static void tell(const TakenWrite& write);

private:
    Listener listener_;
    RegisterWriteWatch* outer_;
};
