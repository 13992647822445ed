#pragma once
// What the manual read/write window does with its texts: read one register named by its
// identifier text and show its value in decimal and hexadecimal, or write a value text to a
// register with a read-back. Offline, an identifier that does not read whole, a value that is
// no number and a value the register cannot hold (an error naming register and value) are
// refused with an error box through the message function, and nothing is written; port
// failures are reported by the port itself.

#include "drive/Regid.h"

#include <optional>
#include <string>

class RegistersInfo;
class ZolmarPort;

// "%u\n(0x%08x)" / "%d\n(0x%04x)" ... : the read result's two lines.
std::string manualReadText(const RegistersInfo& info, const Regid& regid, int32_t value, uint32_t raw);

// The text to show, or none when nothing was read (refused or failed).
std::optional<std::string> manualRead(ZolmarPort& port, const std::string& idText);

// The register written (whatever the write's result), or none when the write was refused
// before it reached the port. The caller sends the register-written notice for it.
std::optional<Regid> manualWrite(ZolmarPort& port, const std::string& idText, const std::string& valueText);
