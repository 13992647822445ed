#include "widgets/BitSwitch.h"

#include "drive/RegidTextList.h"
#include "drive/ZolmarPort.h"

std::optional<bool> BitSwitch::read(ZolmarPort& port) const {
    if (!bound()) return std::nullopt;
    int32_t value = 0;
    uint32_t raw = 0;
    if (!port.readRegisterLocked(regid_, value, raw, false)) return std::nullopt;
    return (raw & mask()) != 0;
}

bool BitSwitch::write(ZolmarPort& port, bool state) const {
    if (!bound()) return false;
    // The other bits come from the drive now, never from a refresh cycle's cache.
    Regid fresh = regid_;
    fresh.setCacheAllowed(false);
    return port.writeBitsMasked(fresh, state ? mask() : 0u, mask(), true);
}

bool BitSwitch::refreshRegidIndex() { return refreshRegidExpansionIndex(regid_); }
