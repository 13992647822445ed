/*
 * Converts between a register's raw value and the number shown for it, in both directions, and
 * words the refusal when an entry cannot be converted. Typed text and steps share one parser and
 * then one conversion, which holds the range checks. The only state is the scale, so setScale must
 * have supplied a non-zero value before an entry can succeed. Callers must check the status before
 * they use the raw value.
 */
#include "pages/ScaledSpeed.h"

#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "widgets/RegisterValueFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// An entry while register 0xCE holds 0 (not read yet, or 0 in the drive) has no raw value.
constexpr const char* kNoSpeedScaleText = "Speed scale (register 0xCE) is 0, the value cannot be converted!";

double roundHalfAway(double x) { return std::trunc(x >= 0.0 ? x + 0.5 : x - 0.5); }

// An optional "+" or "-" followed by decimal digits only; no digits reads as 0. False for
// any other text or a number beyond 64 bits.
bool parseSpeedNumber(const std::string& text, int64_t& n, bool& overflow) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    overflow = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        // Dividing the remaining room by 10 tests the next digit without overflowing: after
        // 922337203685477580 a 7 still fits and an 8 does not. The loop goes on after an overflow,
        // so a later letter still makes the text no number.
        if (value > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10) overflow = true;
        else value = value * 10 + (c - '0');
    }
    n = negative ? -value : value;
    return true;
}

}  // namespace

RawRange registerRawRange(bool is32Bit, bool isSigned) {
    if (is32Bit) {
        return isSigned ? RawRange{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}
                        : RawRange{0, std::numeric_limits<uint32_t>::max()};
    }
    return isSigned ? RawRange{std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()}
                    : RawRange{0, std::numeric_limits<uint16_t>::max()};
}

int32_t ScaledSpeed::shownValue(int32_t value) const {
    return doubleToInt32(roundHalfAway(double(int64_t(scale_) * int64_t(value)) / 32767.0));
}

std::string ScaledSpeed::shownText(int32_t value) const { return stringPrintf("%d", shownValue(value)); }

ScaledEntry ScaledSpeed::rawOfNumber(int64_t n, RawRange range) const {
    ScaledEntry entry;
    if (scale_ == 0) {
        entry.status = ScaledEntryStatus::NoScale;
        return entry;
    }
    // With scale 3000, n = 1500 gives 16383.5 and so raw 16384, which shownValue turns back into
    // 1500.
    const double raw = roundHalfAway(double(n) * 32767.0 / double(scale_));
    // n is bounded on its own because a large scale can bring a number beyond 32 bits to a raw
    // value that fits.
    if (!(raw >= double(range.min) && raw <= double(range.max)) || n < std::numeric_limits<int32_t>::min() ||
        n > std::numeric_limits<int32_t>::max()) {
        entry.status = ScaledEntryStatus::OutOfRange;
        return entry;
    }
    entry.status = ScaledEntryStatus::Ok;
    // An unsigned raw value above 2147483647 keeps its bits and comes out negative: 4294967295
    // becomes -1.
    entry.raw = int32_t(uint32_t(int64_t(raw)));
    entry.shown = stringPrintf("%d", int32_t(n));
    return entry;
}

ScaledEntry ScaledSpeed::rawOfEntry(const std::string& text, RawRange range) const {
    int64_t n = 0;
    bool overflow = false;
    if (!parseSpeedNumber(text, n, overflow)) return {};
    if (overflow) return {ScaledEntryStatus::OutOfRange, 0, {}};
    return rawOfNumber(n, range);
}

ScaledEntry ScaledSpeed::rawOfStep(const std::string& shownText, int32_t steps, RawRange range) const {
    int64_t n = 0;
    bool overflow = false;
    if (!parseSpeedNumber(shownText, n, overflow)) return {};
    if (overflow) return {ScaledEntryStatus::OutOfRange, 0, {}};
    // One step up from 1500 at scale 3000 gives raw 16394, ten above the 16384 of 1500.
    return rawOfNumber(n + steps, range);
}

std::string ScaledSpeed::refusalText(const ScaledEntry& entry, const std::string& typed, RawRange range) const {
    switch (entry.status) {
    case ScaledEntryStatus::NoScale: return TranslateString(kNoSpeedScaleText);
    case ScaledEntryStatus::OutOfRange: {
        // A negative scale turns the register's largest raw value into the smallest shown one.
        const bool negative = !typed.empty() && typed[0] == '-';
        // The clamp is needed because shownValue takes 32 bits. At scale 3000 a signed 16-bit
        // register gives 3000 as the largest number and -3000 as the smallest.
        const int64_t bound = std::clamp<int64_t>(negative == (scale_ > 0) ? range.min : range.max,
                                                  std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max());
        return stringPrintf(TranslateString(negative ? kTooSmallText : kTooLargeText).c_str(),
                            long(shownValue(int32_t(bound))));
    }
    default: return TranslateString(kBadEntryText);
    }
}
