/*
 * Packs a register id and a slot into the recorder's source word, and turns the extended form of
 * that word back into a register. Hexadecimal text ends in decodeCaptureSource too, so text and
 * number pass the same range check.
 */
#include "scope/CaptureSource.h"

#include "core/MessageFunction.h"
#include "core/TranslateString.h"

uint32_t encodeCaptureSource(const Regid& source, uint32_t slot, bool extendedAllowed, const std::string& warning) {
    const int32_t bare = source.idWithoutHalf();
    // Id 0x30 of the high half in slot 2 gives (16 + 2) * 256 + 0x30 = 0x1230. A slot of 16 or
    // more would run into the flag.
    if (!source.isIndexed() && bare < 0x100) return ((source.isHighHalf() ? 16u : 0u) + slot) * 256u + uint32_t(bare);
    if (!extendedAllowed) {
        messageFunction(warning, TranslateString("Warning"), kMessageOk | kMessageIconExclamation);
        return slot * 256u;
    }
    const uint32_t code = uint32_t(source.code16()) & 0xffffu;
    return (code & 0xff00u) * 256u + slot * 256u + (code & 0xffu);
}

bool decodeCaptureSource(uint32_t word, Regid& source) {
    if (word < 0x800000u || word > 0xffffffu) return false;
    // The slot in bits 8..15 is dropped: 0x810234 gives code 0x8134.
    source.setFromCode16(int32_t(((word >> 16) & 0xffu) * 256u + (word & 0xffu)));
    return true;
}

bool parseCaptureSourceHex(const std::string& text, Regid& source) {
    size_t i = 0;
    auto blanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    blanks();
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    uint64_t value = 0;
    size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        // Growth stops once the value exceeds 32 bits, so a long run of digits cannot wrap round
        // into a valid word and is refused below.
        if (value <= 0xffffffffu) value = value * 16 + uint64_t(digit);
    }
    blanks();
    if (digits == 0 || i != text.size() || value > 0xffffffffu) return false;
    return decodeCaptureSource(uint32_t(value), source);
}
