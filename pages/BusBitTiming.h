#pragma once
// The Bus page's bit-timing arithmetic: the nominal bit rate "NBT" shown beside the BTR
// field, and the base the BTR field shows its register in.

#include <cstdint>
#include <optional>
#include <string>

// Firmware versions from this one on show BTR in decimal, older ones in hexadecimal.
inline constexpr int32_t kBtrDecimalFirmware = 600;

// The display kind of the BTR field (kKindHex below firmware 600, else kKindDecimal). The
// window sets it on its own thread before showing the register.
int32_t btrDisplayKind(int32_t firmwareVersion);

// NBT of a BTR value: brp = bits 8..13, tseg2 = bits 4..6, tseg1 = bits 0..3;
// 5000 / ((tseg2 + tseg1 + 3) * (brp + 1)) in single precision.
float nbtOfBtr(uint32_t btr);

// The NBT text ("%.2f") of the BTR field's text, read in the base the field shows
// (`kind` as above: decimal for kKindDecimal, else hexadecimal with an optional "0x").
// Reading a decimal text as hexadecimal would give a wrong rate from firmware 600 on.
// Empty when the text is not a number of that base within 32 bits: NBT stays as it was.
std::optional<std::string> nbtTextOfBtrText(const std::string& text, int32_t kind);
