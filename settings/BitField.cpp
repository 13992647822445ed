/*
 * Builds the bit selection of a register field, either from a first bit and a count or by scanning
 * a text of numbers and ranges. The text form fills the bit list and the mask in step and leaves
 * `bit` and `bits` at 0.
 */
#include "settings/BitField.h"

#include <algorithm>
#include <limits>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "%d" at `position`: blanks, an optional sign, digits (saturated to 32 bits).
bool scanInt(const std::string& text, size_t& position, int32_t& value) {
    // Works on a copy of the position, so a failed scan leaves the caller's position and value
    // alone.
    size_t p = position;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r')) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
    if (p >= text.size() || !isDigit(text[p])) return false;
    int64_t magnitude = 0;
    for (; p < text.size() && isDigit(text[p]); ++p) {
        // Capping at 2^31 on each digit keeps long numbers from overflowing, yet still lets
        // -2147483648 through; the positive side is clamped below.
        magnitude = std::min<int64_t>(magnitude * 10 + (text[p] - '0'), int64_t(1) << 31);
    }
    int64_t signedValue = negative ? -magnitude : magnitude;
    value = int32_t(std::clamp<int64_t>(signedValue, std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max()));
    position = p;
    return true;
}

}  // namespace

uint32_t BitField::maskOfCount(int32_t count) {
    if (count == 0) return 0;
    if (count < 0 || count >= 32) return 0xffffffffU;
    return (uint32_t(1) << count) - 1U;
}

BitField::BitField(int32_t firstBit, int32_t count, bool isSigned_)
    : bit(firstBit), bits(count), mask(maskOfCount(count)), isSigned(isSigned_) {}

BitField::BitField(const std::string& bitNumbersText, bool isSigned_) : bitNumsText(bitNumbersText), isSigned(isSigned_) {
    size_t position = 0;
    while (true) {
        int32_t start = 0;
        if (!scanInt(bitNumbersText, position, start)) break;
        int32_t end = start;
        // In "7-4" the dash follows the 7 and the second scan gives 4. If no number follows the
        // dash, the entry stays a single bit.
        if (position < bitNumbersText.size() && bitNumbersText[position] == '-') {
            size_t afterDash = position + 1;
            if (scanInt(bitNumbersText, afterDash, end)) position = afterDash;
        }
        if (start >= 0) {
            // A range runs down to bit 0 at most ("5--3" is 5..0); bits beyond 31 are listed
            // (they read as 0) but never enter the 32-bit mask.
            end = std::max(end, 0);
            int32_t step = end >= start ? 1 : -1;
            for (int64_t n = start; bitNums.size() < kMaxListedBits; n += step) {
                bitNums.push_back(int32_t(n));
                // "7-4,0" lists 7, 6, 5, 4, 0 and gives the mask 0xF1.
                if (n < 32) mask |= uint32_t(1) << n;
                if (n == end) break;
            }
        } else {
            // A negative entry adds that many placeholders: "-3" lists -1 three times and leaves
            // the mask alone. Negating in 64 bits keeps the lowest 32-bit number from overflowing.
            for (int64_t k = -int64_t(start); k > 0 && bitNums.size() < kMaxListedBits; --k) bitNums.push_back(-1);
        }
        size_t comma = bitNumbersText.find(',', position);
        if (comma == std::string::npos) break;
        position = comma + 1;
    }
}
