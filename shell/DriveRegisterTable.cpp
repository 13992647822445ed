/*
 * Builds register definitions from the table a connected drive holds about itself. The reader
 * empties the list's drive part, probes for a table, reads its description, then fetches the
 * entries chunk by chunk. Each exchange goes through one helper that writes a request to a
 * register and accepts only a complete reply, and each entry of four words becomes one definition
 * appended to the list.
 */
#include "shell/DriveRegisterTable.h"

#include "core/LogFile.h"

#include <algorithm>

namespace {

constexpr int32_t kTableRegister = 0x3d;
constexpr int32_t kMaxEntries = 2000;
constexpr int32_t kEntrySize = 8;

MorvexSettingsReg convertEntry(const uint16_t* words) {
    // Eight bytes, little-endian: id, width and sign bits, access type in bits 3..6 of the
    // second word, array count, save and show counts.
    MorvexSettingsReg definition;
    definition.firmware = {{0, 0xffff}};  // the table describes the drive that is connected
    definition.regid = Regid(int32_t(words[0]));
    // For example, flags 0x0009 give a 32-bit, signed register of type 1.
    uint32_t flags = words[1];
    definition.is32Bit = (flags & 3) == 1;
    definition.isSigned = (flags & 4) == 0;
    definition.type = int32_t((flags >> 3) & 0xf);
    definition.array = words[2] & 0xff;
    definition.save = words[2] >> 8;
    definition.show = words[3] & 0xff;
    if (definition.array != 0) {
        definition.regid.setIndexed(true);
        definition.regid.setIndex(0);
    }
    return definition;
}

}  // namespace

bool readDriveWords(ZolmarPort& port, int32_t reg, uint32_t request, bool request32, std::vector<uint16_t>& destination,
                    int32_t itemSize, int32_t itemCount, const char* errorText) {
    // Item sizes are in bytes and must be even, since replies are counted in 16-bit words: 5
    // entries of 8 bytes make 20 words.
    if (itemSize <= 0 || itemSize % 2 != 0 || itemCount <= 0 || !port.isOpen()) return false;
    int32_t expected = itemSize * itemCount / 2;
    std::vector<int32_t> words(size_t(expected), 0);
    int got = request32 ? port.writeNbitRead32(Regid(reg), request, words.data(), expected)
                        : port.writeNbitRead16(Regid(reg), uint16_t(request), words.data(), expected);
    if (got != expected) {
        if (errorText) logPrintf("%s, words expected=%d received=%d\n", errorText, int(expected), int(got));
        return false;
    }
    // Replaced only after a full reply, so a failed read leaves the caller's old contents.
    destination.clear();
    for (int32_t word : words) destination.push_back(uint16_t(word & 0xffff));
    return true;
}

bool readRegidTableFromDrive(ZolmarPort& port, MorvexSettingsRegList& list, bool enabled) {
    // Only what an earlier connection read from a drive goes; the user's "regid=" lines stay.
    list.clearDriveTable();
    if (!enabled) return true;
    std::vector<uint16_t> reply;
    // A failed or different answer to either probe means no table, which is not an error, so
    // nothing is logged.
    if (!readDriveWords(port, kTableRegister, 0x003d, false, reply, 2, 1, nullptr) || reply[0] != 0x4242) return true;
    if (!readDriveWords(port, kTableRegister, 0x013d, false, reply, 2, 1, nullptr) || reply[0] != 0x5aa5) return true;
    if (!readDriveWords(port, kTableRegister, 0x013d, false, reply, 6, 1,
                        "ERROR MyFrame::readRegidTableFromDrive reading TableDescription"))
        return false;
    int32_t version = reply[0] & 0xff;
    int32_t entries = reply[1];
    int32_t step = reply[2] & 0xff;
    if (version != 0) {
        logPrintf("ERROR MyFrame::readRegidTableFromDrive (tableDescription.version!=0)\n");
        return false;
    }
    if (entries == 0) return true;
    if (entries > kMaxEntries) {
        logPrintf("ERROR MyFrame::readRegidTableFromDrive (tableEntryN>2000)\n");
        return false;
    }
    // A zero step would make every chunk empty and the loop below endless.
    if (step == 0) {
        logPrintf("ERROR MyFrame::readRegidTableFromDrive (tableEntryStep==0)\n");
        return false;
    }
    for (int32_t first = 0; first < entries;) {
        // The last chunk may be shorter: 50 entries with step 16 are read as 16, 16, 16 and 2.
        int32_t n = std::min(step, entries - first);
        // The first entry's index goes in the upper 16 bits: index 16 gives 0x0010023d.
        uint32_t request = uint32_t(kTableRegister + 0x200) + uint32_t(first) * 0x10000u;
        if (!readDriveWords(port, kTableRegister, request, true, reply, kEntrySize, n,
                            "ERROR MyFrame::readRegidTableFromDrive reading TableEntryChunk"))
            return false;
        for (int32_t i = 0; i < n; ++i) list.appendToDriveTable(convertEntry(&reply[size_t(i) * 4]));
        first += n;
    }
    return true;
}
