#pragma once
// The bits of a register that a field shows and writes: either a contiguous run (first bit
// and count) or a list of bit numbers from a text such as "15,1,0" or "7-4,0". Page
// elements own one when they name bits; the register I/O of the widgets reads the fields.

#include <cstdint>
#include <string>
#include <vector>

struct BitField {
    // A bit-number text never lists more bits than this: a range such as "0-2000000000"
    // is cut here instead of filling memory.
    static constexpr size_t kMaxListedBits = 64;

    int32_t bit = 0;   // first bit of a contiguous run (shift)
    int32_t bits = 0;  // bit count of the run; 0: none
    uint32_t mask = 0; // run: 2^bits - 1, not shifted; list: the OR of the listed bits
    std::vector<int32_t> bitNums;  // most significant first; -1 is a placeholder reading 0
    std::string bitNumsText;       // the text the list was read from
    bool isSigned = false;

    BitField() = default;
    BitField(int32_t firstBit, int32_t count, bool isSigned);
    BitField(const std::string& bitNumbersText, bool isSigned);

    // 2^count - 1 without undefined shifts: 0 for 0, all 32 bits for 32 or more and for a
    // negative count (taken as unsigned).
    static uint32_t maskOfCount(int32_t count);

    bool operator==(const BitField&) const = default;
};
