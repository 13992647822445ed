#pragma once
// The logic of a pair of buttons that switch one bit of a register: which state a button
// stands for, which button is lit, reading the bit and writing it alone (the drive's other
// bits stay). `polarity` is the bit value the left button writes.

#include "drive/Regid.h"

#include <cstdint>
#include <optional>

class ZolmarPort;

class BitSwitch {
public:
    BitSwitch(const Regid& regid, int32_t bit, bool polarity) : regid_(regid), bit_(bit), polarity_(polarity) {}

    bool bound() const { return regid_.id() != 0 && bit_ >= 0 && bit_ < 32; }
    bool stateForButton(bool leftButton) const { return leftButton ? polarity_ : !polarity_; }
    bool leftButtonLit(bool state) const { return state == polarity_; }
    uint32_t mask() const { return bound() ? 1u << bit_ : 0u; }

    // The bit as the drive holds it (read without message); none when the read failed.
    std::optional<bool> read(ZolmarPort& port) const;
    // Writes the bit alone; false when unbound or the write failed.
    bool write(ZolmarPort& port, bool state) const;

    const Regid& regid() const { return regid_; }
    // A regid indexed by a shared variable follows it; true when the index changed.
    bool refreshRegidIndex();

private:
    Regid regid_;
    int32_t bit_;
    bool polarity_;
};
