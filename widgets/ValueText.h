#pragma once
// A register value shown through a format text of the settings ("0x%04X", "%d rpm",
// "State: %s"). The format is checked before use: at most one conversion, of the kind the
// value gives; anything else falls back to the format followed by the value in decimal.

#include <cstdint>
#include <string>

// The conversion character at `position` (pointing at a "%"), moving `position` behind it;
// 0 for "%%" and for a "%" that starts no known conversion.
char formatSpecifierAt(const std::string& format, size_t& position);
bool isFormatFlagChar(char c);  // '-', '.', '0'..'9', 'l'
bool isFormatConversion(char c, bool stringKind);
bool isHexConversion(char c);  // 'X', 'u', 'x'
// How many conversions of the kind (strings, else numbers) the format holds; `literalSeen`
// tells whether it holds text besides conversions.
int countFormatConversions(const std::string& format, bool stringKind, bool& literalSeen);

std::string formatValueText(const std::string& format, int32_t signedValue, uint32_t unsignedValue,
                            const std::string& text);
