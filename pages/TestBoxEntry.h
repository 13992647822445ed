#pragma once
// The numbers of the status bar's Test box, read without a window: an entry in the format and
// units of its register, and the value written for it, which the register must hold whole.

#include "drive/Regid.h"

#include <cstdint>
#include <optional>
#include <string>

class MorvexSettingsUnits;
class RegistersInfo;

// The entry in `regid`'s plain decimal format and `units` (RegisterValueFormat::parse), as the
// number entered: a text that is no number shows `parsePrefix` and the parser's message, and
// gives none.
std::optional<int64_t> readTestEntry(const std::string& text, const Regid& regid, const RegistersInfo& info,
                                     const MorvexSettingsUnits* units, const std::string& parsePrefix);

// The 32-bit value written to `regid` for `value`; none after an error box naming register and
// value when the register cannot hold it (nothing is to be written then).
std::optional<int32_t> testValueToWrite(int64_t value, const Regid& regid, const RegistersInfo& info);
