/*
 * Places register values into an element's bit selection and reads them back, for runs and for
 * lists of bit numbers. insertBits merges with the old register content, while extractBits yields
 * an unsigned number that bitsToValue turns into a signed one.
 */
#include "widgets/BitSelection.h"

namespace {

// Anything outside 1 to 31 means no shift, which keeps the shift defined.
uint32_t shiftOf(const BitField& field) { return field.bit > 0 && field.bit < 32 ? uint32_t(field.bit) : 0; }

}  // namespace

bool selectsBits(const BitField& field) { return field.bits != 0 || !field.bitNums.empty(); }

int32_t bitFieldWidth(const BitField& field) {
    return field.bitNums.empty() ? field.bits : int32_t(field.bitNums.size());
}

uint32_t insertBits(const BitField& field, uint32_t value, uint32_t old) {
    uint32_t bits = value;
    if (!field.bitNums.empty()) {
        // Bit i of the value goes to the i-th listed bit counted from the end.
        bits = 0;
        int32_t i = 0;
        for (auto it = field.bitNums.rbegin(); it != field.bitNums.rend(); ++it, ++i) {
            if (*it < 0 || *it >= 32 || i >= 32) continue;
            if (value & (1u << i)) bits |= 1u << *it;
        }
    }
    const uint32_t shift = shiftOf(field);
    // Masking the value stops an oversized one from spilling into its neighbours: mask 3 at bit 2
    // turns 7 into 0x0C.
    return (old & ~(field.mask << shift)) | ((bits & field.mask) << shift);
}

uint32_t extractBits(const BitField& field, uint32_t raw) {
    if (field.bitNums.empty()) return (raw >> shiftOf(field)) & field.mask;
    uint32_t bits = 0;
    for (int32_t bit : field.bitNums) bits = bits * 2 + (bit >= 0 && bit < 32 ? (raw >> bit) & 1u : 0u);
    return bits;
}

int32_t bitsToValue(const BitField& field, uint32_t bits) {
    const int32_t n = bitFieldWidth(field);
    // With width 4, 10 has its top bit set and becomes -6; at width 32 the cast alone gives the
    // sign.
    if (field.isSigned && n >= 1 && n - 1 <= 30 && (bits & (1u << (n - 1)))) return int32_t(bits | ~((1u << (n - 1)) - 1u));
    return int32_t(bits);
}
