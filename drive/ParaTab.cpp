/*
 * Supplies type, width and signedness for registers by number. The built-in groups are flattened
 * once into a sorted list, but lookups see only the table last handed to setParaTab(), through an
 * array of pointers indexed by register number. A number without an entry yields null or a shared
 * default, as the caller chooses. The report flags are atomic but the pointers are not, so
 * installing a table must not overlap lookups.
 */
#include "drive/ParaTab.h"

#include "core/LogFile.h"
#include "drive/MorvexSettingsReg.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <initializer_list>

namespace {

// The table as the drive documentation groups it: registers sharing access type, width
// and signedness.
struct ParaTabGroup {
    int32_t type;
    bool is32Bit;
    bool isSigned;
    std::initializer_list<uint8_t> registers;
};

// Keep each number in one group only: the sort gives equal numbers no fixed order and setParaTab()
// keeps the last one it meets.
const ParaTabGroup kGroups[] = {
    {kRegisterTypeReadWrite, false, true,
     {0x0F, 0x19, 0x1C, 0x1D, 0x1E, 0x25, 0x2B, 0x2C, 0x2D, 0x2E, 0x34, 0x3B, 0x3C, 0x3E, 0x3F,
      0x44, 0x4C, 0x58, 0x5B, 0x5E, 0x60, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x71, 0x73, 0x76, 0x77,
      0x79, 0x80, 0x8B, 0x8C, 0x8D, 0xB2, 0xB5, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCF}},
    {kRegisterTypeReadWrite, false, false,
     {0x01, 0x02, 0x03, 0x05, 0x06, 0x0E, 0x1B, 0x36, 0x46, 0x4D, 0x4E, 0x4F, 0x50, 0x53, 0x59,
      0x64, 0x75, 0xA2, 0xA3, 0xA4, 0xA6, 0xA7, 0xB1, 0xB3, 0xB4, 0xB6, 0xBB, 0xBC, 0xBD, 0xBE,
      0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC8, 0xDA, 0xDB, 0xDC, 0xEE, 0xF0, 0xF1}},
    {kRegisterTypeReadWrite, true, true,
     {0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x2F, 0x35, 0x72, 0x7C, 0x7D, 0x7E, 0x7F, 0x88,
      0x89, 0xD1, 0xD2, 0xD3, 0xD4, 0xD7, 0xED}},
    {kRegisterTypeReadWrite, true, false, {0x5A, 0x62, 0x65, 0x67, 0xA5, 0xF8}},
    {kRegisterTypeReadOnly, false, true,
     {0x1A, 0x1F, 0x20, 0x22, 0x23, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x30, 0x32, 0x33, 0x38, 0x39,
      0x3A, 0x41, 0x42, 0x43, 0x48, 0x54, 0x55, 0x56, 0x57, 0x5D, 0x5F, 0x61, 0x8A, 0x92, 0x93,
      0x94, 0x95, 0x96, 0x97, 0x9A, 0xA1, 0xA8, 0xA9, 0xAA, 0xAC, 0xAD, 0xAE, 0xCC, 0xFB, 0xFC}},
    {kRegisterTypeReadOnly, false, false,
     {0x24, 0x37, 0x49, 0x4A, 0x4B, 0x5C, 0x63, 0x74, 0x99, 0x9B, 0xAB, 0xAF, 0xCE, 0xD8, 0xD9,
      0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC,
      0xEF, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7}},
    {kRegisterTypeReadOnly, true, true, {0x45, 0x6D, 0x6F, 0x70, 0x7B, 0x91, 0xD5, 0xD6}},
    {kRegisterTypeReadOnly, true, false, {0x40, 0x8F}},
    {kRegisterTypeSpecial, false, true,
     {0x10, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x21, 0x31, 0x90, 0xB7, 0xB9, 0xD0}},
    {kRegisterTypeSpecial, false, false, {0x04}},
    {kRegisterTypeSpecial, true, true, {0x6E, 0x7A}},
    {kRegisterTypeFunction, false, true, {0x78, 0x83, 0x84, 0x85, 0x8E, 0xB0, 0xF9, 0xFA}},
    {kRegisterTypeFunction, false, false, {0x3D}},
    {kRegisterTypeWriteOnly, false, false, {0x51}},
    {kRegisterTypeWriteOnly, true, false, {0x52}},
};

// Index slots cover register numbers 0 to 256; report flags cover 0 to 511.
constexpr int32_t kIndexSlots = 257;
constexpr int32_t kReportSlots = 512;

// A null pointer in byNumber means that the installed table has no entry for that number. The
// entries themselves belong to whoever installed the table.
struct InstalledTable {
    std::array<const ParaTabEntry*, kIndexSlots> byNumber{};
    std::array<std::atomic<bool>, kReportSlots> warned{};
    std::array<std::atomic<bool>, kReportSlots> missing{};
};

InstalledTable& installed() {
    static InstalledTable table;
    return table;
}

// Logs once per register number for the whole run (or until the table is installed
// again). The plain load keeps the common already-reported case free of writes.
bool firstReport(std::atomic<bool>& flag) {
    // When two threads get past the load together, the exchange lets only one of them see false,
    // so the message is still written once.
    return !flag.load(std::memory_order_relaxed) && !flag.exchange(true);
}

}  // namespace

const std::vector<ParaTabEntry>& builtInParaTab() {
    static const std::vector<ParaTabEntry> table = [] {
        std::vector<ParaTabEntry> entries;
        for (const ParaTabGroup& group : kGroups)
            for (uint8_t number : group.registers)
                entries.push_back({number, group.type, group.is32Bit, group.isSigned});
        // The groups are not in numeric order: 0x0F is the first number listed, yet 0x01 comes
        // first after the sort.
        std::sort(entries.begin(), entries.end(),
                  [](const ParaTabEntry& a, const ParaTabEntry& b) { return a.number < b.number; });
        return entries;
    }();
    return table;
}

// Describes an unknown, signed 16-bit register. Its number is 0 whatever register was asked for,
// so callers must not read the number back from it.
const ParaTabEntry& paraTabDefaultEntry() {
    static const ParaTabEntry entry{0, kRegisterTypeUnknown, false, true};
    return entry;
}

// Only pointers into `table` are kept, so it must outlive its use here and must not be resized
// meanwhile. Null uninstalls the table, and entries numbered outside 0 to 256 are skipped.
void setParaTab(const std::vector<ParaTabEntry>* table) {
    InstalledTable& state = installed();
    // Clears the slots first, as numbers absent from the new table would otherwise still point
    // into the old one.
    state.byNumber.fill(nullptr);
    if (table)
        for (const ParaTabEntry& entry : *table)
            if (entry.number >= 0 && entry.number < kIndexSlots) state.byNumber[entry.number] = &entry;
    for (int32_t i = 0; i < kReportSlots; ++i) {
        state.warned[i].store(false);
        state.missing[i].store(false);
    }
}

const ParaTabEntry* paraTabLookup(const Regid& regid, bool noDefault, bool report) {
    InstalledTable& state = installed();
    int32_t number = regid.id();
    // A plain register half below 0x100 shares the entry of its whole register; an indexed regid
    // keeps its full id.
    if (!regid.isIndexed() && regid.idWithoutHalf() < 0x100) number = regid.idWithoutHalf();

    if (number >= 0 && number < kIndexSlots && state.byNumber[number]) {
        if (report && regid.code32() < 256 && firstReport(state.warned[number]))
            logPrintf("WARN  using para_tab for definiton of regid 0x%02x\n", static_cast<unsigned>(number));
        return state.byNumber[number];
    }
    // Returning here also skips the error line, so a caller that passes noDefault has to deal with
    // the gap itself.
    if (noDefault) return nullptr;
    // The range check guards the flag array. With `report` set, number 300 logs once and gets the
    // default, while 600 gets the default without a log line.
    if (report && number >= 0 && number < kReportSlots && firstReport(state.missing[number]))
        logPrintf("ERROR missing definiton for regid 0x%02x\n", static_cast<unsigned>(number));
    return &paraTabDefaultEntry();
}
