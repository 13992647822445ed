#pragma once
// A selection of bits of a register that a field shows and writes on its own: a run of
// bits (first bit and count) or a list of bit numbers, most significant first, whose
// negative entries stand for bits that read as 0 and are never written. Signed selections
// extend their top bit.

#include <cstdint>
#include <vector>

struct BitField {
    int32_t firstBit = 0;
    int32_t count = 0;
    uint32_t mask = 0;                // 2^count - 1 (not shifted), or the listed bits
    std::vector<int32_t> bitNumbers;  // most significant first; negative: placeholder
    bool isSigned = false;

    static BitField run(int32_t firstBit, int32_t count, bool isSigned = false);
    static BitField numbers(std::vector<int32_t> bitNumbers, bool isSigned = false);

    // Whether the selection narrows the register at all.
    bool selects() const { return count != 0 || !bitNumbers.empty(); }
    // Number of value bits: the list's length, else the count.
    int32_t width() const { return bitNumbers.empty() ? count : int32_t(bitNumbers.size()); }
    // `value` placed into the selected bits of `old`.
    uint32_t insertBits(uint32_t value, uint32_t old) const;
    // The selected bits of `raw` as an unsigned number.
    uint32_t extract(uint32_t raw) const;
    // `bits` as a value: sign-extended when signed.
    int32_t toValue(uint32_t bits) const;
};
