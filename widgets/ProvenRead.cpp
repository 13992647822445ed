#include "widgets/ProvenRead.h"

#include "drive/ReadingRelease.h"

std::optional<ProvenReading> readProven(ZolmarPort& port, const Regid& regid) {
    for (int32_t tries = 0; tries < kProvenReadTries && port.isOpen(); ++tries) {
        // Its own proof, within any the thread has open: the closing drain decides it now.
        ZolmarPort::ProvenReadings proof(port);
        ProvenReading reading;
        // A read that failed (stray bytes before or behind its reply: the line out of step)
        // is asked again as a refuted one is.
        if (!port.readRegisterLocked(regid, reading.value, reading.raw, false)) continue;
        std::optional<ProvenReading> proven;
        ReadingRelease::whenProven([&proven, reading] { proven = reading; });
        proof.prove();
        if (proven) return proven;
    }
    return std::nullopt;
}
