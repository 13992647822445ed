#pragma once
// The debug dump of the register table: one line per register 0x00..0xFF with its width,
// signedness, high/low widening and access type, as CSV or as text. Start-up writes four
// of them into a "temp" folder when one exists (MorvexSettings::writeRegidTable).

#include <cstdint>
#include <string>

class MorvexSettingsRegList;

// Writes the dump to `fileName` ("<optional>" honoured; the opening is logged). With
// `definitions`, a register defined there for `firmwareVersion` is dumped from its
// definition; every other register comes from the built-in table as installed for lookups
// ("useRegidTable="), so the dump shows what the program falls back to: without the table,
// or without an entry there, the register gets no line. False when the file could not be
// opened.
bool dumpRegidTable(const std::string& fileName, MorvexSettingsRegList* definitions, int32_t firmwareVersion,
                    bool csv);
