#include "widgets/ProvenRead.h"

#include "drive/ReadingRelease.h"

std::optional<ProvenReading> readProven(ZolmarPort& port, const Regid& regid) {
    for (int32_t tries = 0; tries < kProvenReadTries && port.isOpen(); ++tries) {
        // Its own proof, within any the thread has open: the closing drain decides it now.
        ZolmarPort::ProvenReadings proof(port);
        ProvenReading reading;
        if (!port.readRegisterLocked(regid, reading.value, reading.raw, false)) return std::nullopt;
        std::optional<ProvenReading> proven;
        ReadingRelease::whenProven([&proven, reading] { proven = reading; });
        proof.prove();
        if (proven) return proven;
    }
    return std::nullopt;
}
