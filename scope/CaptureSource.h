#pragma once
// A channel or trigger source as the drive's recorder takes it: a 32-bit word written to
// register 21 (one per captured channel, with its slot) or 20 (the trigger, slot 0), and the
// way back from such a word, which the text data file stores in hexadecimal.

#include "drive/Regid.h"

#include <cstdint>
#include <string>

// The word for a source in a slot. A plain id below 0x100 carries the high-half flag as
// slot bit 4; an indexed or larger id goes as its 16-bit code with the high byte in bits
// 16..23, which only a drive with a 32-bit source register takes. Without that, `warning`
// goes to an error box and the slot gets register 0.
uint32_t encodeCaptureSource(const Regid& source, uint32_t slot, bool extendedAllowed, const std::string& warning);
// An extended word (0x800000..0xFFFFFF) back to its register; false for any other value.
bool decodeCaptureSource(uint32_t word, Regid& source);
// Blanks and tabs, an optional "0x"/"0X", hexadecimal digits, blanks and tabs, nothing else;
// then decodeCaptureSource.
bool parseCaptureSourceHex(const std::string& text, Regid& source);

inline constexpr const char* kExtendedChannelWarning = "Drive does not accept extended ids for oscillo channel sources!";
inline constexpr const char* kExtendedTriggerWarning = "Drive does not accept extended ids for oscillo trigger source!";
