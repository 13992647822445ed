#include "widgets/RegisterValueFormat.h"

#include "core/ExpressionItemList.h"
#include "core/FormatCheck.h"
#include "core/GlobalExpressionLists.h"
#include "core/MessageFunction.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "core/WidgetHelperText.h"
#include "drive/RegisterMinMax.h"
#include "drive/RegistersInfo.h"
#include "settings/MorvexSettingsUnits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int64_t kLowest32 = INT32_MIN;    // the signed 32-bit minimum
constexpr int64_t kHighest32 = UINT32_MAX;   // the unsigned 32-bit maximum

std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

void showEntryError(const std::string& prefix, const std::string& message) {
    messageFunction(prefix + message, TranslateString("Error"), kErrorBoxStyle);
}

void showBadEntry(const std::string& prefix) { showEntryError(prefix, TranslateString(kBadEntryText)); }

// Entries are read as the number written, also past both 32-bit ranges, so that a field can
// limit them to its register's range and say so ("99999999999" is too large, not "no
// number"); beyond this bound, which no register reaches, a number stands at the bound.
constexpr int64_t kWidest = int64_t(1) << 62;

// A whole-text integer in `base` (16: digits without the "0x"), with an optional sign.
bool readInteger(const std::string& text, int base, int64_t& value) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? text.substr(1) : text;
    // Leading zeros are no part of the size.
    const size_t significant = std::min(digits.find_first_not_of('0'), digits.empty() ? 0 : digits.size() - 1);
    const std::string trimmedDigits = digits.substr(significant);
    const NumberForm form = base == 16 ? NumberForm::Hexadecimal : NumberForm::Decimal;
    const std::string number = base == 16 ? "0x" + trimmedDigits : trimmedDigits;
    uint64_t magnitude = 0;
    if (!parseWholeUnsigned(number, form, uint64_t(kWidest), magnitude)) {
        // Digits too many for the bound are a number all the same.
        const char* digitsOfBase = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
        if (trimmedDigits.empty() || trimmedDigits.find_first_not_of(digitsOfBase) != std::string::npos) return false;
        magnitude = uint64_t(kWidest);
    }
    value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return true;
}

// A scaled entry (already whole) as a number, held within the widest bound; false for NaN.
bool scaledWhole(double value, int64_t& out) {
    if (std::isnan(value)) return false;
    out = int64_t(std::clamp(value, -double(kWidest), double(kWidest)));
    return true;
}

// The 32-bit pattern of a number of the signed or unsigned 32-bit range.
int32_t patternOf(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

// A translated format of one number, used only when it takes the number the key takes.
// The keys print longs with "%ld"; the value is passed as an int, so both are compared
// and filled without the length letter.
std::string fillLimitText(const char* key, double limit, bool integer) {
    auto withoutLong = [](std::string text) {
        for (size_t at = text.find("%ld"); at != std::string::npos; at = text.find("%ld", at)) text.erase(at + 1, 1);
        return text;
    };
    const std::string builtIn = withoutLong(key);
    const std::string translated = withoutLong(TranslateString(key));
    const std::string format = checkedFormat(translated, builtIn);
    return integer ? stringPrintf(format.c_str(), int32_t(limit)) : stringPrintf(format.c_str(), limit);
}

}  // namespace

std::string formatWithDecimals(double value, int32_t decimals) {
    return stringPrintf(decimalsFormat(decimals), value);
}

std::string formatRegisterNumber(int32_t value, uint32_t raw, const NumberStyle& style, std::optional<double> given) {
    switch (style.kind) {
    case kKindHex: return stringPrintf("%x", raw);
    case kKindHexPrefixed: return stringPrintf("0x%x", raw);
    case kKindHexFullWidth: return stringPrintf(style.is32Bit ? "0x%08x" : "0x%04x", raw);
    default: break;
    }
    const double v = given ? *given : style.isSigned ? double(value) : double(raw);
    if (style.floatdivisor != 0.0) return formatWithDecimals(v / style.floatdivisor, style.decimals);
    if (style.percent100 != 0) return stringPrintf("%d", doubleToInt32(std::round(v / style.percent100 * 100.0)));
    if (!given || style.decimals == 0) {
        return style.isSigned || given ? stringPrintf("%d", value) : stringPrintf("%u", raw);
    }
    return formatWithDecimals(v, style.decimals);
}

bool parseNumberText(const std::string& text, bool hexDefault, double floatdivisor, int32_t percent100,
                     int64_t& out, const std::string& prefix) {
    // Blanks around the text are removed before the prefix is looked for, so " 0x10" reads.
    std::string number = trimmed(text);
    int base = hexDefault ? 16 : 10;
    if (number.size() >= 2 && number[0] == '0') {
        char letter = number[1];
        if (letter == 'x' || letter == 'X' || letter == 'z' || letter == 'Z') {
            base = letter == 'x' || letter == 'X' ? 16 : 10;
            number = number.substr(2, 998);
        }
    }
    if (floatdivisor != 0.0) {
        double entered = 0.0;
        if (!parseWholeDouble(number, entered) || !scaledWhole(std::trunc(entered * floatdivisor), out)) {
            showBadEntry(prefix);
            return false;
        }
        return true;
    }
    int64_t entered = 0;
    if (!readInteger(number, base, entered)) {
        showBadEntry(prefix);
        return false;
    }
    if (percent100 == 0) {
        out = entered;
        return true;
    }
    if (!scaledWhole(std::round(double(float(entered) / 100.0f * float(percent100))), out)) {
        showBadEntry(prefix);
        return false;
    }
    return true;
}

bool parseNumberText(const std::string& text, bool hexDefault, double floatdivisor, int32_t percent100,
                     int32_t& out, const std::string& prefix) {
    int64_t entered = 0;
    if (!parseNumberText(text, hexDefault, floatdivisor, percent100, entered, prefix)) return false;
    // A 32-bit pattern has no room for a number past both ranges.
    if (entered < kLowest32 || entered > kHighest32) {
        showBadEntry(prefix);
        return false;
    }
    out = patternOf(entered);
    return true;
}

RegisterValueFormat::RegisterValueFormat(const RegistersInfo* info, const Regid& regid, const std::string& percent100,
                                         const std::string& floatdivisor, const std::string& decimals, int32_t kind,
                                         std::optional<uint8_t> signOverride)
    : info_(info), regid_(regid), kind_(kind), signOverride_(signOverride) {
    percent100_.init(percent100);
    floatdivisor_.init(floatdivisor);
    decimals_.init(decimals);
}

void RegisterValueFormat::setFloatDivisorText(const std::string& text, int32_t decimals) {
    // Fresh holders: a text that does not read must not leave an earlier divisor behind.
    floatdivisor_ = ImmmediateOrVariableDouble{};
    bool ok = floatdivisor_.init(text);
    if (ok && floatdivisor_.isImmediate() && floatdivisor_.get() == 0.0) ok = false;
    decimals_ = ImmmediateOrVariableInt{};
    decimals_.set(ok ? decimals : 0);
    percent100_ = ImmmediateOrVariableInt{};
    percent100_.set(ok ? 1 : 0);
}

bool RegisterValueFormat::is32Bit() const {
    return info_ != nullptr && !regid_.isLowHalf() && !regid_.isHighHalf() && info_->is32Bit(regid_);
}

bool RegisterValueFormat::isSigned() const {
    if (signOverride_) return *signOverride_ != 0;
    return info_ == nullptr || !info_->isUnsigned(regid_);
}

std::string RegisterValueFormat::format(int32_t value, uint32_t raw, const MorvexSettingsUnits* units,
                                        std::optional<double> given) {
    NumberStyle style;
    style.is32Bit = is32Bit();
    style.kind = kind_ == kKindDecimal && units ? units->isHex : kind_;
    if (units && units->fromRawItem != -1) {
        double x = units->isSigned ? double(value) : double(raw);
        double result = getGlobalExpressionItemList().evaluateDouble(units->fromRawItem, x, true);
        if (units->decimals > 0) return formatWithDecimals(result, units->decimals);
        if (units->isSigned) {
            value = doubleToInt32(std::round(result));
            raw = uint32_t(value);
        } else {
            raw = doubleToUint32(result);
            value = int32_t(raw);
        }
    }
    if (units && (units->floatdivisor != 0.0 || units->percent100 != 0)) {
        style.isSigned = units->isSigned;
        style.floatdivisor = units->floatdivisor;
        style.percent100 = units->percent100;
        style.decimals = units->decimals;
        return formatRegisterNumber(value, raw, style);
    }
    style.isSigned = units ? units->isSigned : isSigned();
    style.floatdivisor = floatdivisor_.get();
    style.percent100 = percent100_.get();
    style.decimals = decimals_.get();
    return formatRegisterNumber(value, raw, style, given);
}

bool RegisterValueFormat::parse(const std::string& text, int64_t& out, const std::string& prefix,
                                const RegisterMinMax* limits, const MorvexSettingsUnits* units) {
    if (units && units->toRawItem != -1) {
        double entered = 0.0;
        if (!parseWholeDouble(trimmed(text), entered)) {
            showBadEntry(prefix);
            return false;
        }
        double converted = getGlobalExpressionItemList().evaluateDouble(units->toRawItem, entered, true);
        if (!scaledWhole(std::round(converted), out)) {
            showBadEntry(prefix);
            return false;
        }
        return true;
    }
    if (units && (units->floatdivisor != 0.0 || units->percent100 != 0))
        return parseNumberText(text, hexDefault(), units->floatdivisor, units->percent100, out, prefix);
    int64_t value = out;
    if (!parseNumberText(text, hexDefault(), floatdivisor_.get(), percent100_.get(), value, prefix)) return false;
    out = value;
    // A number of 32 bits is compared as its pattern; one past both ranges as it stands.
    const bool fits32 = value >= kLowest32 && value <= kHighest32;
    return limits == nullptr || checkLimits(fits32 ? patternOf(value) : value, *limits, prefix);
}

bool RegisterValueFormat::parse(const std::string& text, int32_t& out, const std::string& prefix,
                                const RegisterMinMax* limits, const MorvexSettingsUnits* units) {
    int64_t value = out;
    const bool read = parse(text, value, prefix, limits, units);
    // A 32-bit pattern has no room for a number past both ranges.
    if (read && (value < kLowest32 || value > kHighest32)) {
        showBadEntry(prefix);
        return false;
    }
    // A limit error leaves the value read in `out`, a number error leaves `out` alone.
    out = patternOf(std::clamp(value, kLowest32, kHighest32));
    return read;
}

bool RegisterValueFormat::checkLimits(int64_t value, const RegisterMinMax& limits, const std::string& prefix) {
    const uint16_t code = uint16_t(regid_.code16());
    const char* key = nullptr;
    int32_t limit = 0;
    if (auto max = limits.maximum.find(code); max != limits.maximum.end() && value > max->second) {
        key = kTooLargeText;
        limit = max->second;
    } else if (auto min = limits.minimum.find(code); min != limits.minimum.end() && value < min->second) {
        key = kTooSmallText;
        limit = min->second;
    } else {
        return true;
    }
    const double divisor = floatdivisor_.get();
    if (divisor == 0.0) {
        showEntryError(prefix, fillLimitText(key, limit, true));
        return false;
    }
    const bool large = key == kTooLargeText;
    const bool oneDecimal = decimals_.get() != 0;
    const char* scaledKey = oneDecimal ? (large ? kTooLargeOneDecimalText : kTooSmallOneDecimalText)
                                       : (large ? kTooLargeNoDecimalText : kTooSmallNoDecimalText);
    showEntryError(prefix, fillLimitText(scaledKey, double(float(limit) / float(divisor)), false));
    return false;
}
