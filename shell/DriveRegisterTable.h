#pragma once
// The drive's own register table, read through register 0x3D at every full refresh when the
// settings ask for it ("regidTableFromDrive=1"). The definitions go to the register list's
// drive-table part only: the "regid=" definitions of the settings are never touched.

#include "drive/MorvexSettingsRegList.h"
#include "drive/ZolmarPort.h"

#include <cstdint>
#include <vector>

// Empties the list's drive table, then (when enabled and the drive answers the probe) fills
// it. True also when the drive has no table; false on a read or format error (logged).
bool readRegidTableFromDrive(ZolmarPort& port, MorvexSettingsRegList& list, bool enabled);

// Writes `request` to the register (16 or 32 bits) and reads size x count / 2 reply words
// into `destination`; false (logged with `errorText` when given) when fewer came.
bool readDriveWords(ZolmarPort& port, int32_t reg, uint32_t request, bool request32, std::vector<uint16_t>& destination,
                    int32_t itemSize, int32_t itemCount, const char* errorText);
