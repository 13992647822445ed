// Ways past the drive-access lock that the port must not offer. The check in
// tests/CMakeLists.txt compiles this file once per probe: with no probe chosen it must compile
// (what every caller does, so that a probe fails for its own lines and not for a missing
// include or a changed name), with one chosen it must not.
#include "drive/Regid.h"
#include "drive/ZolmarPort.h"

#include <cstdint>
#include <optional>

class CANPort;
class MinimumCOMZolmarPort;

#if defined(PROBE_DERIVED_TRANSPORT)
// A class of its own over the port reaches the transport without the lock.
class PortWithALine : public ZolmarPort {
public:
    bool write() { return transport()->writeRegister(Regid(0x20), 1, false, true); }
};
#elif defined(PROBE_DERIVED_UNLOCKED_WRITE)
// ... or the register logic's unlocked write.
class PortWithAWrite : public ZolmarPort {
public:
    bool write() { return AdvancedZolmarPort::writeRegister(Regid(0x20), 1, false); }
};
#endif

bool useThePort(ZolmarPort& port) {
    const Regid regid(0x20);
    bool ok = true;
    // The ways every caller takes: the port's locked operations, its setters and copies, and
    // a transaction's operations.
    ok = port.writeRegisterLocked(regid, 1, false) && ok;
    ok = port.writeAndOr(regid, 0xff, 1, false) && ok;
    port.setWaitCommand(0);
    port.setFlushAfterWrite(false);
    ok = port.transportData().waitCommand == 0 && ok;
    ok = port.statistics().read16.wait.count == 0 && ok;
    ok = port.is32Bit(regid) && ok;  // the register definitions stay public
    ok = port.inTransaction("probe", [&](ZolmarPort::Transaction& drive) {
        ok = drive.writeRegister(regid, 1, false) && ok;
        ok = drive.setReadRequestEnd('X') && ok;
        ok = drive.canChannelStatus().has_value() && ok;
    }) && ok;
    // The lock's registry and diagnostics, which leave the lock itself to the port.
    ok = port.driveLock().boostThread(1) && ok;
    ok = port.driveLock().status().depth == 0 && ok;
    ok = port.driveLock().removeThread() && ok;
#if defined(PROBE_QUALIFIED_LOCKED_WRITE)
    // The register logic's own "locked" write locks nothing.
    ok = port.AdvancedZolmarPort::writeRegisterLocked(regid, 1, false) && ok;
#elif defined(PROBE_QUALIFIED_WRITE_AND_OR)
    ok = port.AdvancedZolmarPort::writeAndOr(regid, 0xff, 1, false) && ok;
#elif defined(PROBE_COM_TRANSPORT)
    // A transport pointer outlives the transaction that handed it out.
    MinimumCOMZolmarPort* line = nullptr;
    port.inTransaction("probe", [&](ZolmarPort::Transaction& drive) { line = drive.comTransport(); });
    ok = line != nullptr && ok;
#elif defined(PROBE_CAN_PORT)
    CANPort* channel = nullptr;
    port.inTransaction("probe", [&](ZolmarPort::Transaction& drive) { channel = drive.canPort(); });
    ok = channel != nullptr && ok;
#elif defined(PROBE_DIRECT_TRANSACTION)
    // A transaction made by hand holds the lock on whatever thread makes it, the window's too;
    // inTransaction sends the window's work to the drive worker.
    {
        ZolmarPort::Transaction drive(port);
        ok = drive.writeRegister(regid, 1, false) && ok;
    }
#elif defined(PROBE_LOCK_GUARD)
    {
        ZolmarPort::LockGuard guard(port, "probe");
    }
#elif defined(PROBE_DRIVE_LOCK)
    // The lock itself, taken past the port.
    port.driveLock().lock("probe");
#elif defined(PROBE_REQUEST_BUFFER)
    // The one buffer every request is built in.
    port.command[0] = 'X';
#elif defined(PROBE_TIMING_FIELD)
    // Request timing changed while another thread's request runs.
    port.waitCommand = 0;
#endif
    return ok;
}
