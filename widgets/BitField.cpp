/*
 * Builds bit selections and moves values in and out of them. The two factories prepare an
 * unshifted mask for a run, or a mask of the listed bits in place; insertBits and extract then
 * differ only in whether a list is present. A signed reading passes through extract first and
 * toValue second.
 */
#include "widgets/BitField.h"

BitField BitField::run(int32_t firstBit, int32_t count, bool isSigned) {
    BitField field;
    field.firstBit = firstBit;
    field.count = count;
    // Shifting a 32-bit one by 32 is undefined, so a full-width run gets its mask directly.
    field.mask = count >= 32 ? 0xffffffffu : (1u << count) - 1u;
    field.isSigned = isSigned;
    return field;
}

BitField BitField::numbers(std::vector<int32_t> bitNumbers, bool isSigned) {
    BitField field;
    for (int32_t bit : bitNumbers)
        if (bit >= 0 && bit < 32) field.mask |= 1u << bit;
    // The list is moved only after the loop has built the mask from it.
    field.bitNumbers = std::move(bitNumbers);
    field.isSigned = isSigned;
    return field;
}

uint32_t BitField::insertBits(uint32_t value, uint32_t old) const {
    uint32_t bits = value;
    if (!bitNumbers.empty()) {
        // Bit i of the value goes to the i-th listed bit counted from the end.
        bits = 0;
        int32_t i = 0;
        for (auto it = bitNumbers.rbegin(); it != bitNumbers.rend(); ++it, ++i) {
            // A placeholder still uses up its value bit: with {7, -1, 2}, value 5 sets bits 2 and
            // 7.
            if (*it < 0 || *it >= 32 || i >= 32) continue;
            if (value & (1u << i)) bits |= 1u << *it;
        }
    }
    const uint32_t shift = firstBit > 0 && firstBit < 32 ? uint32_t(firstBit) : 0;
    return (old & ~(mask << shift)) | ((bits & mask) << shift);
}

uint32_t BitField::extract(uint32_t raw) const {
    if (bitNumbers.empty()) {
        const uint32_t shift = firstBit > 0 && firstBit < 32 ? uint32_t(firstBit) : 0;
        return (raw >> shift) & mask;
    }
    uint32_t bits = 0;
    for (int32_t bit : bitNumbers) bits = bits * 2 + (bit >= 0 && bit < 32 ? (raw >> bit) & 1u : 0u);
    return bits;
}

int32_t BitField::toValue(uint32_t bits) const {
    const int32_t n = width();
    if (isSigned && n >= 1 && n - 1 <= 30 && (bits & (1u << (n - 1)))) return int32_t(bits | ~((1u << (n - 1)) - 1u));
    return int32_t(bits);
}
