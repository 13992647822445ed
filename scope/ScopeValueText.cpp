/*
 * Turns raw captured values into readout texts and reads such texts back as numbers. The units and
 * the register definition of a channel are resolved first and bundled into one record, which the
 * value formatter then uses to choose between speed, current, divisor, units and plain notation.
 * Delta readouts work on the finished texts instead: both are parsed, subtracted and written again
 * in the notation of the current one.
 */
#include "scope/ScopeValueText.h"

#include "core/GlobalExpressionLists.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "core/WidgetHelperText.h"
#include "drive/MorvexSettingsReg.h"
#include "drive/RegidTextList.h"
#include "drive/RegistersInfo.h"
#include "widgets/RegisterTexts.h"
#include "widgets/RegisterValueFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

// The limits are tested before the cast because converting an out-of-range double to int32_t is
// undefined. 2.5 gives 3, -2.5 gives -3 and 3e9 gives 2147483647.
int32_t roundToInt32(double value) {
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);  // half away from zero
    if (rounded >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (rounded <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(rounded);
}

namespace {

// The units' raw-to-display expression applied to v and rounded; v itself without one.
int32_t applyUnitsFromRawRounded(const MorvexSettingsUnits* units, int32_t v) {
    if (units == nullptr || units->fromRawItem == -1) return v;
    // The signedness decides what the expression sees: a v of -1 enters as 4294967295 when the
    // units are unsigned.
    const double x = units->isSigned ? double(v) : double(uint32_t(v));
    return roundToInt32(getGlobalExpressionItemList().evaluateDouble(units->fromRawItem, x, true));
}

// Full scale 32767 stands for speedRPMmax: with 6000, a v of 16384 gives 3000.
std::string speedText(int32_t speedRPMmax, int32_t v, bool withSuffix) {
    // The product of two 32-bit values needs 64 bits before it is scaled back.
    const double rpm = double(int64_t(speedRPMmax) * int64_t(v)) / 32767.0;
    return stringPrintf("%d%s", roundToInt32(rpm), withSuffix ? " RPM" : "");
}

// A zero current200percent would divide by zero, so it yields 0.00. With iDevice 100,
// current200percent 1000 and v 500, 50000 * 2 * 1.41421356 / 1000 / 10 gives 14.14.
std::string currentText(const ScopeDriveScaling& scaling, int32_t v, bool withSuffix) {
    float amps = 0.0f;
    if (scaling.current200percent != 0) {
        const float product = float(scaling.iDevice) * float(v);
        amps = product * 2.0f * 1.41421356f / float(scaling.current200percent) / 10.0f;
    }
    return stringPrintf("%02.02f%s", double(amps), withSuffix ? " A" : "");
}

}  // namespace

// The first matching notation wins, so a speed or current definition overrides a divisor, and a
// divisor overrides the units format. Speed, current and the units format start from the raw v;
// only the divisor and the plain fallback use the converted u.
std::string valueText(const Regid& regid, int32_t v, bool withUnits, bool withSuffix, const ScopeValueInputs& inputs) {
    const MorvexSettingsUnits* units = inputs.units ? &*inputs.units : nullptr;
    const int32_t u = applyUnitsFromRawRounded(units, v);
    if (withUnits) {
        if (const MorvexSettingsReg* definition = inputs.definition) {
            if (equalsNoCase(definition->osciunits, "speed") && definition->osciunits.size() == 5)
                return speedText(inputs.scaling.speedRPMmax, v, withSuffix);
            if (equalsNoCase(definition->osciunits, "current") && definition->osciunits.size() == 7)
                return currentText(inputs.scaling, v, withSuffix);
            // A divisor that does not parse or is zero falls through to the units format. A u of
            // 1234 with divisor 100 is printed from 12.34.
            if (!definition->floatdivisor.empty()) {
                double divisor = 0.0;
                int32_t decimals = 0;
                if (parseFactorAndDivisor(definition->floatdivisor, definition->decimals, divisor, decimals) &&
                    divisor != 0.0)
                    return stringPrintf(decimalsFormat(decimals), double(u) / divisor);
            }
        }
        if (units != nullptr) {
            RegisterValueFormat format(inputs.info, regid, "0", "0", "0", kKindDecimal);
            return format.format(v, uint32_t(v), units);
        }
    }
    return stringPrintf("%d", u);
}

std::optional<MorvexSettingsUnits> channelUnits(const MorvexSettingsReg* sourceDefinition, const Regid& regid,
                                                int32_t unitsIndex, int32_t system, const RegistersInfo* info,
                                                const std::vector<MorvexSettingsUnits>* table) {
    UnitsCache cache(table);
    const MorvexSettingsUnits* found = nullptr;
    if (sourceDefinition != nullptr) {
        const std::string name = sourceDefinition->units.unitName(regid, unitsIndex);
        found = cache.getByName(name, system, sourceDefinition->isSigned);
    }
    if (found == nullptr && info != nullptr) {
        cache.invalidate();
        found = cache.getById(regid, *info, system);
    }
    if (found == nullptr) return std::nullopt;
    // Returned as a copy, so the result does not depend on the cache, which ends with this call.
    return *found;
}

// The units are held by value, but the definition and info stay borrowed pointers: both must
// outlive the returned record.
ScopeValueInputs channelValueInputs(const MorvexSettingsReg* sourceDefinition, const Regid& regid, int32_t unitsIndex,
                                    int32_t system, const RegistersInfo* info, const ScopeDriveScaling& scaling,
                                    const std::vector<MorvexSettingsUnits>* table) {
    ScopeValueInputs inputs;
    inputs.units = channelUnits(sourceDefinition, regid, unitsIndex, system, info, table);
    inputs.definition = sourceDefinition;
    inputs.info = info;
    inputs.scaling = scaling;
    return inputs;
}

std::string channelUnitsText(const std::optional<MorvexSettingsUnits>& units, bool preferText) {
    if (!units) return {};
    return TranslateString(preferText && !units->text.empty() ? units->text : units->name);
}

// ti picks the number of decimals while t supplies the digits, so 9.999 with ti 9 still prints two
// decimals, as " 10.00ms". From 100 ms on ti itself is printed: 123.9 becomes " 123ms", cut and
// not rounded.
std::string formatMilliseconds(double t, int32_t ti) {
    if (ti >= -9 && ti <= 9) return stringPrintf("%s%.2lfms", t >= 0 ? " " : "", t);
    if (ti >= -99 && ti <= 99) return stringPrintf("%s%.1lfms", t >= 0 ? " " : "", t);
    return stringPrintf("%s%dms", ti >= 0 ? " " : "", ti);
}

std::string formatMilliseconds(double t) { return formatMilliseconds(t, doubleToInt32(t)); }

// Without a blank the length is returned, so substr from this position gives an empty unit instead
// of throwing.
size_t firstBlankPosition(const std::string& text) {
    const size_t at = text.find_first_of(" \t");
    return at == std::string::npos ? text.size() : at;
}

// A comma counts only when there is no point: "1,234.5" gives 1, "12.50 A" gives 2.
int32_t countDecimals(const std::string& text) {
    size_t mark = text.find('.');
    if (mark == std::string::npos) mark = text.find(',');
    if (mark == std::string::npos) return 0;
    int32_t count = 0;
    for (size_t i = mark + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++count;
    return count;
}

// Trailing characters after the digits are accepted, so "12.34ms" reads as 12.34. A text that
// begins with a blank leaves nothing to parse and fails.
bool parseReadoutNumber(const std::string& text, int32_t& i, double& d) {
    std::string_view number(text.data(), firstBlankPosition(text));
    if (number.size() >= 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
        uint32_t hex = 0;
        const auto [end, error] = std::from_chars(number.data() + 2, number.data() + number.size(), hex, 16);
        if (error != std::errc() || end == number.data() + 2) return false;
        // The 32 bits are taken as signed, so 0xffffffff gives -1 in both outputs; more than 32
        // bits has already failed above.
        i = int32_t(hex);
        d = double(i);
        return true;
    }
    if (number.size() >= 2 && number[0] == '0' && (number[1] == 'z' || number[1] == 'Z')) number.remove_prefix(2);
    const char* first = number.data();
    const char* last = first + number.size();
    if (first != last && *first == '+') ++first;  // printf-style texts may carry a sign
    double value = 0.0;
    if (auto [end, error] = std::from_chars(first, last, value); error == std::errc() && end != first) {
        d = value;
        i = roundToInt32(value);
        return true;
    }
    int64_t whole = 0;
    if (auto [end, error] = std::from_chars(first, last, whole); error == std::errc() && end != first) {
        i = int32_t(std::clamp<int64_t>(whole, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        d = double(i);
        return true;
    }
    return false;
}

std::optional<std::string> deltaReadoutText(const std::string& current, const std::string& reference, bool absDelta) {
    int32_t ignored = 0;
    double dr = 0.0, ds = 0.0;
    if (!parseReadoutNumber(reference, ignored, dr) || !parseReadoutNumber(current, ignored, ds)) return std::nullopt;
    const double delta = absDelta ? ds - dr : ds;
    const size_t blank = firstBlankPosition(current);
    std::string number;
    if (current.size() >= 2 && current[0] == '0' && (current[1] == 'x' || current[1] == 'X')) {
        // Repeats the current text's digit count as a minimum width: 0x0010 less 0x0004 gives
        // 0x000c, while a negative difference spreads to eight digits.
        const int digits = int(std::min<size_t>(blank >= 2 ? blank - 2 : 0, 16));
        number = stringPrintf("0x%.*x", digits, uint32_t(doubleToInt32(delta)));
    } else if (const int32_t decimals = countDecimals(current); decimals > 0) {
        number = stringPrintf("%.*lf", int(std::min(decimals, 20)), delta);
    } else {
        number = stringPrintf("%d", doubleToInt32(delta));
    }
    return " " + number + current.substr(blank);
}
