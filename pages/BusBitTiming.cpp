/*
 * Turns the BTR field's text into the bit rate shown beside it: the firmware version picks the
 * base, the text is parsed in that base, and the number's bit fields give the rate.
 */
#include "pages/BusBitTiming.h"

#include "widgets/RegisterValueFormat.h"

#include "core/WidgetHelperText.h"

#include <charconv>

int32_t btrDisplayKind(int32_t firmwareVersion) {
    return firmwareVersion < kBtrDecimalFirmware ? kKindHex : kKindDecimal;
}

// The divisor is at least 3, so zero is a valid input. 0x123 gives brp 1, tseg2 2, tseg1 3: 5000 /
// (8 * 2) = 312.5.
float nbtOfBtr(uint32_t btr) {
    const uint32_t brp = (btr >> 8) & 0x3F;
    const uint32_t tseg2 = (btr >> 4) & 7;
    const uint32_t tseg1 = btr & 0xF;
    return 5000.0f / float((tseg2 + tseg1 + 3) * (brp + 1));
}

std::optional<std::string> nbtTextOfBtrText(const std::string& text, int32_t kind) {
    std::string digits = text;
    trimBlanks(digits);
    int base = 10;
    if (kind != kKindDecimal) {
        base = 16;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.erase(0, 2);
    }
    uint32_t btr = 0;
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, btr, base);
    if (digits.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return stringPrintf("%.2f", double(nbtOfBtr(btr)));
}
