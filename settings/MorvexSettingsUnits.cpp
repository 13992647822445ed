#include "settings/MorvexSettingsUnits.h"

#include "core/ExpressionItemList.h"
#include "core/KeyValueExtractor.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "core/TextScanner.h"
#include "settings/PropertyTokenizer.h"

#include <string_view>

namespace {

// A "units=" line holds at most this many keys.
constexpr int kMaxKeys = 99;

// A divisor's value runs to the end of the line, so keys written after it on the same line
// are never read (a "system=" there leaves the definition unselectable). The line still
// reads that way; the log says which keys were passed over.
void warnAboutKeysAfterDivisor(std::string_view line, size_t keyStart, std::string_view key) {
    size_t rest = line.find(key, keyStart);
    if (rest != std::string_view::npos) rest = line.find_first_not_of(" \t", rest + key.size());
    if (rest != std::string_view::npos) rest = line.find_first_of(" \t", rest);
    if (rest != std::string_view::npos) rest = line.find_first_not_of(" \t", rest);
    if (rest == std::string_view::npos) return;
    logWrite("WARN  MorvexSettingsUnits::MorvexSettingsUnits(" + std::string(line) + ") reads nothing after " +
                 std::string(key) + " (" + std::string(line.substr(rest)) + ")",
             true);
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
        auto readDivisor = [&](std::string_view divisorKey) {
            if (!read(extractor.extractDouble(line, divisorKey, floatdivisor))) return false;
            warnAboutKeysAfterDivisor(line.c_str(), keyStart, divisorKey);
            return true;
        };
        std::string systemText;
        bool recognised =
            parseProperties(extractor, line, "units=", name, textSkipping) ||
            parseProperties(extractor, line, "text=", text, textAsIs) ||
            parseProperties(extractor, line, "fromRaw=", fromRaw, textSkipping) ||
            parseProperties(extractor, line, "toRaw=", toRaw, textSkipping) ||
            read(extractor.extractInt(line, "decimals=", decimals)) ||
            readDivisor("floatdivisor=") || readDivisor("divisor=") ||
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
    for (const std::string& piece : splitQuoted(value, ";")) {
        if (piece.empty()) continue;
        TextScanner scanner(piece);
        UnitsSystemRange range;
        if (!scanner.scanInt(range.from)) return false;
        range.to = range.from;
        if (scanner.expectChar('-') && !scanner.scanInt(range.to)) return false;
        if (!scanner.atEnd()) return false;
        ranges.push_back(range);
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
