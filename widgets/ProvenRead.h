#pragma once
// A register read on a worker whose result is kept only once the line proved it: for a job
// that composes or shows from one reading of its own (a row's read-back, a scale after a
// notice). A reading the line refutes, or a read that fails, is asked again, a few times at
// most.

#include "drive/ZolmarPort.h"

#include <cstdint>
#include <optional>

// How often the register is asked, at most.
constexpr int32_t kProvenReadTries = 3;

// A reading as the port gives it: the number widened as the port reads it, and the raw word.
struct ProvenReading {
    int32_t value = 0;
    uint32_t raw = 0;
};

// The register's reading once proven; none when the port closed or every try failed or was
// refuted. Worker threads only (it waits for the drive).
std::optional<ProvenReading> readProven(ZolmarPort& port, const Regid& regid);
