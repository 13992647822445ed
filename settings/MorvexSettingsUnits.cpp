#include "settings/MorvexSettingsUnits.h"

#include "core/ExpressionItemList.h"
#include "core/KeyValueExtractor.h"
#include "core/LogFile.h"
#include "settings/PropertyTokenizer.h"

#include <cctype>
#include <climits>
#include <string_view>

namespace {

// A "units=" line holds at most this many keys.
constexpr int kMaxKeys = 99;

// An optionally signed decimal number at `at`, saturated to the int range.
bool readSystemNumber(const std::string& text, size_t& at, int32_t& value) {
    size_t start = at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    int64_t magnitude = 0;
    size_t digits = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        magnitude = std::min<int64_t>(magnitude * 10 + (text[at] - '0'), int64_t(INT32_MAX) + 1);
        ++at;
    }
    if (at == digits) {
        at = start;
        return false;
    }
    value = int32_t(negative ? -magnitude : std::min<int64_t>(magnitude, INT32_MAX));
    return true;
}

}  // namespace

MorvexSettingsUnits::MorvexSettingsUnits(const std::string& line) {
    KeyValueExtractor extractor;
    extractor.setSequential(true);
    extractor.setSeparator(' ');
    extractor.setWarnings(false);
    const KeyValueExtractor::Options textSkipping{.separator = ' ', .skipBlanks = true};
    const KeyValueExtractor::Options textAsIs{.separator = ' '};

    for (int key = 0; key < kMaxKeys; ++key) {
        const size_t keyStart = extractor.position();
        // A key whose value does not convert counts as not recognised: back to its start.
        auto read = [&](bool found) {
            if (!found) extractor.setPosition(keyStart);
            return found;
        };
        std::string systemText;
        bool recognised =
            parseProperties(extractor, line, "units=", name, textSkipping) ||
            parseProperties(extractor, line, "text=", text, textAsIs) ||
            parseProperties(extractor, line, "fromRaw=", fromRaw, textSkipping) ||
            parseProperties(extractor, line, "toRaw=", toRaw, textSkipping) ||
            read(extractor.extractInt(line, "decimals=", decimals)) ||
            read(extractor.extractDouble(line, "floatdivisor=", floatdivisor)) ||
            read(extractor.extractDouble(line, "divisor=", floatdivisor)) ||
            read(extractor.extractInt(line, "percent100=", percent100)) ||
            read(extractor.extractInt(line, "isHex=", isHex)) ||
            read(extractor.extractInt(line, "oscidiv=", oscidiv)) ||
            parseProperties(extractor, line, "inFieldText=", inFieldText, textSkipping) ||
            read(extractor.extractString(line, "system=", systemText, textSkipping) && readSystems(systemText));
        if (recognised) continue;

        // The extractor reads the line up to its first zero byte; so does this report.
        std::string_view readable(line.c_str());
        size_t rest = readable.find_first_not_of(" \t", keyStart);
        if (rest == std::string_view::npos) return;
        logWrite("ERROR MorvexSettingsUnits::MorvexSettingsUnits(" + std::string(readable) + ") did not recognise (" +
                     std::string(readable.substr(rest)) + ")",
                 true);
        return;
    }
}

// "1-3;7": single numbers and "-"-joined pairs separated by ";". Nothing is added when a
// piece is neither.
bool MorvexSettingsUnits::readSystems(const std::string& value) {
    std::vector<UnitsSystemRange> ranges;
    size_t at = 0;
    while (at <= value.size()) {
        size_t end = value.find(';', at);
        if (end == std::string::npos) end = value.size();
        std::string piece = value.substr(at, end - at);
        if (!piece.empty()) {
            size_t p = 0;
            UnitsSystemRange range;
            if (!readSystemNumber(piece, p, range.from)) return false;
            range.to = range.from;
            if (p < piece.size() && piece[p] == '-') {
                ++p;
                if (!readSystemNumber(piece, p, range.to)) return false;
            }
            if (p != piece.size()) return false;
            ranges.push_back(range);
        }
        at = end + 1;
    }
    if (ranges.empty()) return false;
    systems.insert(systems.end(), ranges.begin(), ranges.end());
    return true;
}

bool MorvexSettingsUnits::holdsForSystem(int32_t system) const {
    for (const UnitsSystemRange& range : systems) {
        if (range.from <= system && system <= range.to) return true;
        if (range.from <= -1 && range.to >= -1) return true;
    }
    return false;
}

const MorvexSettingsUnits* findUnits(const std::vector<MorvexSettingsUnits>& table, const std::string& name,
                                     int32_t system) {
    for (const MorvexSettingsUnits& units : table) {
        if (units.name == name && units.holdsForSystem(system)) return &units;
    }
    return nullptr;
}

void compileUnitsConversions(std::vector<MorvexSettingsUnits>& table, ExpressionItemList& list) {
    // Definitions beyond these are never compiled: their conversions fall back to the
    // divisor, percentage and format fields.
    constexpr size_t kMaxCompiled = 999;
    for (size_t i = 0; i < table.size() && i < kMaxCompiled; ++i) {
        MorvexSettingsUnits& units = table[i];
        if (!units.fromRaw.empty()) {
            units.fromRawItem = list.addStatementWithSource(units.fromRaw, "units " + units.name + ", fromRaw");
        }
        if (!units.toRaw.empty()) {
            units.toRawItem = list.addStatementWithSource(units.toRaw, "units " + units.name + ", toRaw");
        }
    }
}
