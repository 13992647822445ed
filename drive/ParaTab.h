#pragma once
// The built-in register table (para_tab): access type, width and signedness of every
// register the drive family knows. RegistersInfo falls back to it for registers that no
// "regid=" definition covers; the register-table dumps read it too. The main frame
// installs it at start-up when "useRegidTable=" is 1; without it every fallback gives the
// default entry.

#include "drive/Regid.h"

#include <cstdint>
#include <vector>

struct ParaTabEntry {
    int32_t number = 0;     // register number, 0x01..0xFC in the built-in table
    int32_t type = 0;       // access-type code (MorvexSettingsReg.h)
    bool is32Bit = false;
    bool isSigned = true;
};

// The 236 entries of the built-in table in register order.
const std::vector<ParaTabEntry>& builtInParaTab();

// What a register without table entry behaves as: type "UK", 16 bits, signed.
const ParaTabEntry& paraTabDefaultEntry();

// Installs `table` as the fallback (null removes it) and forgets which registers were
// already reported. Done at start-up, before any lookup runs on another thread.
void setParaTab(const std::vector<ParaTabEntry>* table);

// The table entry of the register; a plain id below 0x100 loses its half flags first.
// With `report`, the first fallback per register number is logged ("WARN  using para_tab
// ..." or "ERROR missing definiton ..."). A register without entry gives null when
// `noDefault` is set, else the default entry.
const ParaTabEntry* paraTabLookup(const Regid& regid, bool noDefault, bool report);
