#pragma once
// A complete set of register values in memory: what register data files hold, what the
// port's virtual offline drive serves and its activity recorder collects, and what the batch
// mode moves between files and the drive. Written and read by ZolmarLoadSave; owned by value
// by its users.

#include "drive/Regid.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Orders regids by their 32-bit code: plain ids first, then indexed elements. Two regids
// with the same code are the same key whatever overrides they carry.
struct RegidCodeOrder {
    bool operator()(const Regid& a, const Regid& b) const { return a.code32() < b.code32(); }
};

struct RegisterMaps {
    // Inserting a key that is present keeps the present value: the first value wins.
    std::map<Regid, uint16_t, RegidCodeOrder> values16;
    std::map<Regid, uint32_t, RegidCodeOrder> values32;
    std::map<Regid, uint8_t, RegidCodeOrder> types;  // access-type codes (MorvexSettingsReg.h)
    // Where the file's record of each 4-byte value stands ("line 3", "offset 48"), so that a
    // value the drive's register cannot take names its place in the file.
    std::map<Regid, std::string, RegidCodeOrder> origins32;
    // Registers that a read of the drive into the set could not get: a set with any is
    // incomplete and never replaces a saved file.
    std::vector<Regid> unread;
    // Why the read ended before those registers, when the line did ("COM1 sends without
    // pause: ...", "the drive does not answer: ...", "the drive answered late"); empty
    // otherwise.
    std::string unreadWhy;

    void clear();
    bool empty() const { return values16.empty() && values32.empty(); }

    // The key a register is stored under by the port: the regid without its half flags,
    // overrides and expansion; an indexed element keeps its index, so array elements loaded
    // from a file stay apart.
    static Regid wholeRegisterKey(const Regid& regid);

    // The port's store rules: a register already held as 32 bits keeps that form and the
    // value is dropped; otherwise the 16-bit entry is replaced or created. set32 mirrors it.
    void set16(const Regid& regid, uint16_t value);
    void set32(const Regid& regid, uint32_t value);
    // The register's value (a 16-bit one zero-extended); false when neither map holds it.
    bool find(const Regid& regid, uint32_t& value) const;
};
