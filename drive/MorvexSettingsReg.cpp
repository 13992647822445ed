#include "drive/MorvexSettingsReg.h"

#include "core/KeyValueExtractor.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "drive/RegidText.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <span>
#include <string_view>

namespace {

std::atomic<UnitsDefinitionCheck> unitsDefinitionCheck{nullptr};

struct NamedCode {
    const char* name;
    int32_t code;
};

// Names accepted by "type=" in any letter case; the first name of a code is written back.
const NamedCode kTypeNames[] = {
    {"UK", kRegisterTypeUnknown}, {"RO", kRegisterTypeReadOnly},     {"WO", kRegisterTypeWriteOnly},
    {"RW", kRegisterTypeReadWrite}, {"FN", kRegisterTypeFunction},   {"SP", kRegisterTypeSpecial},
    {"RE", kRegisterTypeReadOnlyExtra}, {"ROE", kRegisterTypeReadOnlyExtra},
};

const NamedCode kPromotionNames[] = {
    {"zerox", kPromoteZeroExtend}, {"signx", kPromoteSignExtend}, {"duplicate", kPromoteDuplicate},
    {"absolute", kPromoteAbsolute}, {"negate", kPromoteNegate},   {"mask", kPromoteMask},
};

// Unit names nest through the units-name map at most this deep.
constexpr int kUnitsNestingDepth = 10;

std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The code whose name equals the value in any letter case.
bool codeOfName(std::span<const NamedCode> names, const std::string& value, int32_t& code) {
    std::string upper = upperCase(value);
    for (const NamedCode& named : names)
        if (upper == upperCase(named.name)) {
            code = named.code;
            return true;
        }
    return false;
}

// A number as "%d" reads it, kept to 32 bits by wrap-around.
bool scanDecimal(const char* text, int32_t& value, const char** end) {
    char* stop = nullptr;
    long long number = std::strtoll(text, &stop, 10);
    if (stop == text) return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(number)));
    *end = stop;
    return true;
}

// "100-199;250": each "%d-%d" part is a range, a part with one number a range of one
// version, anything else is ignored.
void addRanges(const std::string& value, std::vector<FirmwareRange>& ranges) {
    for (const std::string& part : splitQuoted(value, ";", 0, false)) {
        int32_t from = 0;
        const char* end = nullptr;
        if (!scanDecimal(part.c_str(), from, &end)) continue;
        int32_t to = from;  // stays when no second number follows
        const char* secondEnd = nullptr;
        if (*end == '-') scanDecimal(end + 1, to, &secondEnd);
        ranges.push_back({from, to});
    }
}

// "from-to" ranges joined by ";", appended to `text`.
void appendRangesText(std::string& text, const std::vector<FirmwareRange>& ranges) {
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (i > 0) text += ';';
        text += std::to_string(ranges[i].from);
        text += '-';
        text += std::to_string(ranges[i].to);
    }
}

// Replaces every name of `text` that is a key of the map by the map's value, whose names
// are expanded in turn.
void expandUnitNames(const std::string& text, const UnitsNameMap& unitsNames, int depth,
                     std::vector<std::string>& names) {
    for (const std::string& name : splitQuoted(text, ",", 0, false)) {
        auto found = unitsNames.find(name);
        if (depth < kUnitsNestingDepth && found != unitsNames.end())
            expandUnitNames(found->second, unitsNames, depth + 1, names);
        else
            names.push_back(name);
    }
}

std::string expandedUnits(const std::string& text, const UnitsNameMap& unitsNames) {
    std::vector<std::string> names;
    expandUnitNames(text, unitsNames, 0, names);
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i) joined += (i ? "," : "") + names[i];
    return joined;
}

// Keeps `value` within low..high, logging a replaced value.
void clampLogged(const std::string& line, const char* field, int32_t& value, int64_t low, int64_t high) {
    if (value >= low && value <= high) return;
    logWrite("MorvexSettingsReg::interpret(" + line + ") value out of range: " + " " + field + "=" +
                 std::to_string(value) + " range=" + std::to_string(low) + ".." + std::to_string(high),
             true);
    value = static_cast<int32_t>(value < low ? low : high);
}

}  // namespace

void setUnitsDefinitionCheck(UnitsDefinitionCheck check) { unitsDefinitionCheck.store(check); }

void MorvexSettingsReg::interpret(const std::string& line, const UnitsNameMap& unitsNames) {
    KeyValueExtractor reader;
    reader.setSequential(true);

    auto readText = [&](const char* key, std::string& field) { return reader.extractString(line, key, field); };
    auto readBool = [&](const char* key, bool& field) { return reader.extractBool(line, key, field); };
    auto readInt = [&](const char* key, int32_t& field) { return reader.extractInt(line, key, field); };
    auto readRanges = [&](const char* key, std::vector<FirmwareRange>& ranges) {
        std::string value;
        if (!reader.extractString(line, key, value)) return false;
        addRanges(value, ranges);
        return true;
    };
    auto readUnits = [&](const char* key, void (UnitsSelection::*set)(const std::string&)) {
        std::string value;
        if (!reader.extractString(line, key, value)) return false;
        (units.*set)(expandedUnits(value, unitsNames));
        return true;
    };
    auto readType = [&](const char* key) {
        std::string value;
        if (!reader.extractString(line, key, value)) return false;
        const char* end = nullptr;
        if (!codeOfName(kTypeNames, value, type) && !scanDecimal(value.c_str(), type, &end))
            logWrite("ERROR MorvexSettingsReg::interpret(" + line +
                         "), type=UK RO WO RW FN SP RE ROe expected, type= parsed (" + value + ")",
                     true);
        return true;
    };
    auto readPromotion = [&](const char* key) {
        std::string value;
        if (!reader.extractString(line, key, value)) return false;
        if (codeOfName(kPromotionNames, value, promoteHighLow)) return true;
        logWrite("ERROR MorvexSettingsReg::interpret(" + line +
                     "), promoteHighLow=ZEROX SIGNX DUPLICATE ABSOLUTE NEGATE MASK expected, "
                     "promoteHighLow= parsed (" + value + ")",
                 true);
        return true;
    };

    // Keys are tried at the current position in this order; the first that matches
    // consumes its item.
    struct Item {
        const char* key;
        std::function<bool(const char* key)> read;
    };
    const Item items[] = {
        {"regid=", [&](const char* key) { return extractRegid(reader, line, key, regid); }},
        {"name=", [&](const char* key) { return readText(key, name); }},
        {"isSigned=", [&](const char* key) { return readBool(key, isSigned); }},
        {"is32Bit=", [&](const char* key) { return readBool(key, is32Bit); }},
        {"available=", [&](const char* key) { return readBool(key, available); }},
        {"array=", [&](const char* key) { return readInt(key, array); }},
        {"save=", [&](const char* key) { return readInt(key, save); }},
        {"show=", [&](const char* key) { return readInt(key, show); }},
        {"format=", [&](const char* key) { return readText(key, format); }},
        {"floatdivisor=", [&](const char* key) { return readText(key, floatdivisor); }},
        {"decimals=", [&](const char* key) { return readText(key, decimals); }},
        {"nachkommastellen=", [&](const char* key) { return readText(key, decimals); }},
        {"osciunits=", [&](const char* key) { return readText(key, osciunits); }},
        {"isHighLow=", [&](const char* key) { return readBool(key, isHighLow); }},
        {"firmware=", [&](const char* key) { return readRanges(key, firmware); }},
        {"deviceid=", [&](const char* key) { return readRanges(key, deviceid); }},
        {"type=", readType},
        {"units=", [&](const char* key) { return readUnits(key, &UnitsSelection::setUnits); }},
        {"unitsLow=", [&](const char* key) { return readUnits(key, &UnitsSelection::setUnitsLow); }},
        {"unitsHigh=", [&](const char* key) { return readUnits(key, &UnitsSelection::setUnitsHigh); }},
        {"promoteHighLow=", readPromotion},
    };

    for (int count = 0; count < 99; ++count) {
        // Only an item whose key stands at the current position can read; the others are
        // not asked (the reader would find no key there either).
        size_t next = std::min(reader.position(), line.size());
        while (next < line.size() && (line[next] == ' ' || line[next] == '\t')) ++next;
        const std::string_view rest = std::string_view(line).substr(next);
        bool consumed = std::any_of(std::begin(items), std::end(items),
                                    [&](const Item& item) { return rest.starts_with(item.key) && item.read(item.key); });
        if (consumed) continue;
        // The line ends at its first zero byte, as it does for the key reader.
        std::string_view text(line.c_str());
        size_t position = text.find_first_not_of(" \t", std::min(reader.position(), text.size()));
        if (position != std::string_view::npos && text.substr(position, 2) != "//")
            logWrite("ERROR MorvexSettingsReg::interpret(" + line + ") did not recognise (" +
                         std::string(text.substr(position)) + ")",
                     true);
        break;
    }

    if (array > 0 && !regid.isIndexed()) {
        regid.setIndexed(true);
        regid.setIndex(0);
    }
    // 64-bit sums: an out-of-range index from a bad regid text must not overflow.
    int64_t index = regid.index();
    clampLogged(line, "array", array, 0, std::max<int64_t>(0, 128 - index));
    clampLogged(line, "save", save, 0, array);
    clampLogged(line, "show", show, 0, array);
    if (regid.isIndexed())
        regid.setArrayLimit(static_cast<int32_t>(array < 1 ? index : index + array - 1));
    for (const FirmwareRange& range : firmware)
        if (range.to < range.from)
            logWrite("WARN  MorvexSettingsReg::interpret(" + line + ") has invalid firmware_versions", true);
    prepareUnits();
}

bool MorvexSettingsReg::prepareUnits() const {
    UnitsDefinitionCheck isKnown = unitsDefinitionCheck.load();
    bool allKnown = true;
    for (int32_t halfFlags : {0, Regid::kLowHalf, Regid::kHighHalf})
        for (const std::string& unitName : units.nameList(halfFlags))
            if (!unitName.empty() && !(isKnown && isKnown(unitName))) {
                logWrite("ERROR MorvexSettingsReg::prepareUnits(" + dumpText() + ") did not find units called (" +
                             unitName + ")",
                         true);
                allKnown = false;
            }
    return allKnown;
}

std::string MorvexSettingsReg::dumpText() const {
    // Built in one string: every definition is logged as it is added.
    std::string text;
    text.reserve(192);
    auto appendNumber = [&](const char* key, int32_t value) {
        text += key;
        text += std::to_string(value);
    };
    auto appendText = [&](const char* key, const std::string& value) {
        if (value.empty()) return;
        text += key;
        text += value;
    };
    text += "regid=";
    text += regid.toString();
    text += " name=\"";
    text += name;
    text += '"';
    appendNumber(" isSigned=", isSigned);
    appendNumber(" is32Bit=", is32Bit);
    appendNumber(" isHighLow=", isHighLow);
    appendNumber(" available=", available);
    text += " format=\"";
    text += format;
    text += "\" type=";
    text += registerTypeName(type);
    text += " firmware=";
    appendRangesText(text, firmware);
    text += " promoteHighLow=";
    text += promotionName(promoteHighLow);
    if (!deviceid.empty()) {
        text += " deviceid=";
        appendRangesText(text, deviceid);
    }
    appendText(" floatdivisor=", floatdivisor);
    appendText(" decimals=", decimals);
    appendText(" osciunits=", osciunits);
    appendText(" units=", units.units());
    appendText(" unitsLow=", units.unitsLow());
    appendText(" unitsHigh=", units.unitsHigh());
    if (array) appendNumber(" array=", array);
    if (save) appendNumber(" save=", save);
    if (show) appendNumber(" show=", show);
    return text;
}

bool MorvexSettingsReg::matchesFirmware(int32_t version) const {
    return std::any_of(firmware.begin(), firmware.end(),
                       [version](const FirmwareRange& range) { return range.contains(version); });
}

const MorvexSettingsReg& defaultRegisterDefinition() {
    static const MorvexSettingsReg definition;
    return definition;
}

std::string registerTypeName(int32_t code) {
    for (const NamedCode& named : kTypeNames)
        if (named.code == code) return named.name;
    return "??";
}

std::string promotionName(int32_t code) {
    for (const NamedCode& named : kPromotionNames)
        if (named.code == code) return named.name;
    return "???";
}

bool isSpecialValueFormat(const std::string& format) {
    return format.rfind(kFormatSplitNum, 0) == 0 || format == kFormatIp;
}

// Empty format: the decimal value. "!splitnum:" formats: every "n" after the prefix takes
// the next digit of the value printed with as many digits as the first group (up to the
// next "!") has "n" letters; "?" when the value needs more digits; each "!" is dropped.
// "!ip!": dotted bytes, most significant first. Any other format is shown as it stands.
std::string formatSpecialValue(const std::string& format, uint32_t value) {
    if (format.empty()) return stringPrintf("%u", value);
    if (format == kFormatIp)
        return stringPrintf("%u.%u.%u.%u", value >> 24, (value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
    if (format.rfind(kFormatSplitNum, 0) != 0) return format;

    std::string pattern = format.substr(std::string(kFormatSplitNum).size());
    size_t digitCount = std::count(pattern.begin(), pattern.begin() + std::min(pattern.find('!'), pattern.size()), 'n');
    if (digitCount == 0) return format;
    std::string digits = stringPrintf("%0*u", static_cast<int>(std::min<size_t>(digitCount, 4096)), value);
    bool fits = digits.size() == digitCount;
    std::string text;
    size_t next = 0;
    for (char c : pattern) {
        if (c == '!') continue;
        if (c != 'n') {
            text += c;
        } else {
            // Letters "n" beyond the first group have no digit of their own.
            text += fits && next < digits.size() ? digits[next] : '?';
            ++next;
        }
    }
    return text;
}
