/*
 * Reads single properties out of a description text: strings, colours, integer pairs and the
 * layout fields of an element. Most readers work through the caller's KeyValueExtractor, so the
 * reading position stays with the caller; expandLayoutShorthand creates its own. A colour value
 * passes from parseColour through the named tables to readColourText, and numeric colours from the
 * tables are unpacked by colourFromIndex. The only state kept here is the installed translator,
 * which parseProperties uses when it appends text.
 */
#include "settings/PropertyTokenizer.h"

#include "core/TextFunctions.h"
#include "core/TextScanner.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <string_view>

namespace {

// Null until setUiTextTranslator installs a function; until then texts pass through unchanged.
std::atomic<UiTextTranslator> uiTextTranslator{nullptr};

// "(" and N numbers separated by "," from `at`; anything after the last number is ignored.
template <size_t N>
bool scanParenthesisedInts(const std::string& text, size_t at, std::array<int32_t, N>& values) {
    TextScanner scanner(text, at);
    scanner.skipBlanks();
    if (!scanner.expectChar('(')) return false;
    // Numbers read before a failure stay in `values`, so callers use the array only after a true
    // result.
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) {
            scanner.skipBlanks();
            if (!scanner.expectChar(',')) return false;
        }
        if (!scanner.scanInt(values[i])) return false;
    }
    return true;
}

// Clamping comes before the narrowing cast: 300 becomes 255, where the cast alone would wrap it to
// 44.
uint8_t clipComponent(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

struct NamedColour {
    const char* name;
    uint32_t index;  // 0xBBGGRR
};

// The "@" names of the description language.
constexpr NamedColour kAtColours[] = {
    {"@BLACK", 0x000000}, {"@BLUE", 0xFF0000},    {"@GREEN", 0x00FF00},  {"@CYAN", 0xFFFF00},
    {"@RED", 0x0000FF},   {"@MAGENTA", 0xFF00FF}, {"@YELLOW", 0x00FFFF}, {"@WHITE", 0xFFFFFF},
};

// Plain colour names of the colour text form.
constexpr NamedColour kPlainColours[] = {
    {"BLACK", 0x000000}, {"WHITE", 0xFFFFFF},   {"RED", 0x0000FF},    {"GREEN", 0x00FF00}, {"BLUE", 0xFF0000},
    {"CYAN", 0xFFFF00},  {"MAGENTA", 0xFF00FF}, {"YELLOW", 0x00FFFF}, {"GREY", 0x808080}, {"GRAY", 0x808080},
};

template <size_t N>
bool findNamedColour(const NamedColour (&table)[N], const std::string& name, Colour& colour) {
    // A miss leaves `colour` untouched, which lets parseColour go on to the next form.
    for (const NamedColour& entry : table) {
        if (equalsNoCase(name, entry.name)) {
            colour = colourFromIndex(entry.index);
            return true;
        }
    }
    return false;
}

}  // namespace

void setUiTextTranslator(UiTextTranslator translator) { uiTextTranslator = translator; }

std::string translateUiText(const std::string& text) {
    // Loaded once into a local, so the null test and the call use the same pointer even if another
    // thread replaces the translator in between.
    UiTextTranslator translator = uiTextTranslator;
    return translator ? translator(text) : text;
}

bool parseProperties(KeyValueExtractor& extractor, const std::string& text, std::string_view key,
                     std::string& output, const KeyValueExtractor::Options& options) {
    // "key=" and "key+=" both hold the name: a line without it holds neither (most lines).
    const std::string_view name = key.ends_with('=') ? key.substr(0, key.size() - 1) : key;
    // The search leaves out the "=" because "label+=" does not contain "label=". A hit only means
    // that the key may be there; the extractor decides.
    if (std::string_view(text).find(name) == std::string_view::npos) return false;
    std::string value;
    if (extractor.extractString(text, key, value, options)) {
        output = std::move(value);
        return true;
    }
    // The append form is derived by replacing the final "=", so a key without one has no such
    // form.
    if (key.empty() || key.back() != '=') return false;
    std::string appendKey = std::string(key.substr(0, key.size() - 1)) + "+=";
    if (!extractor.extractString(text, appendKey, value, options)) return false;
    // Old and added text are translated separately, so the translator never sees the joined
    // string. A plain "key=" value is stored above without translation.
    output = translateUiText(output) + translateUiText(value);
    return true;
}

bool readColourText(const std::string& text, Colour& colour) {
    std::string_view view(text);
    // "RGBA" is excluded here because its four components are handled in parseColour; the scan
    // starts at 3, just behind "RGB".
    if (startsWithNoCase(text, "RGB") && !(view.size() > 3 && (view[3] == 'a' || view[3] == 'A'))) {
        std::array<int32_t, 3> rgb{};
        if (!scanParenthesisedInts(text, 3, rgb)) return false;
        colour = Colour::rgb(clipComponent(rgb[0]), clipComponent(rgb[1]), clipComponent(rgb[2]));
        return true;
    }
    // Length and digits are checked first, so std::stoul cannot throw. "#FF8000" gives 0xFF8000,
    // hence red 255, green 128, blue 0: red is the high byte, unlike in colourFromIndex.
    if (view.size() == 7 && view[0] == '#' &&
        std::all_of(view.begin() + 1, view.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
        uint32_t rgb = static_cast<uint32_t>(std::stoul(text.substr(1), nullptr, 16));
        colour = Colour::rgb(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
        return true;
    }
    return findNamedColour(kPlainColours, text, colour);
}

// The result tells whether the key was found, not whether its value was understood: an unknown
// colour text returns true and leaves `colour` as it was.
bool parseColour(KeyValueExtractor& extractor, const std::string& text, std::string_view key, Colour& colour) {
    std::string value;
    if (!extractor.extractString(text, key, value, KeyValueExtractor::Options{.separator = ' ', .skipBlanks = true}))
        return false;

    std::array<int32_t, 4> rgba{};
    // An "RGBA" value whose numbers do not scan falls through to the later forms, none of which
    // accepts it.
    if (value.starts_with("RGBA") && scanParenthesisedInts(value, 4, rgba)) {
        colour = Colour::rgb(clipComponent(rgba[0]), clipComponent(rgba[1]), clipComponent(rgba[2]),
                             clipComponent(rgba[3]));
    } else if (value == "none" || value == "transparent") {
        colour = Colour{};
    } else if (!findNamedColour(kAtColours, value, colour)) {
        readColourText(value, colour);
    }
    return true;
}

// Red sits in the low byte: 0x00FFFF gives red 255, green 255, blue 0, which is yellow.
Colour colourFromIndex(uint32_t value) {
    return Colour::rgb(uint8_t(value & 0xFF), uint8_t((value >> 8) & 0xFF), uint8_t((value >> 16) & 0xFF));
}

bool readIntPair(KeyValueExtractor& extractor, const std::string& text, std::string_view key, int32_t& first,
                 int32_t& second) {
    return extractor.extract2Ints(text, key, first, second);
}

void expandLayoutShorthand(const std::string& text, LabelUnitLayout& layout) {
    expandLayoutShorthand(text, WordStartKeys(text), layout);
}

// `keys` must be built from this same `text`, since a key it rules out is never looked up. Callers
// that already hold such an index avoid building it again.
void expandLayoutShorthand(const std::string& text, const WordStartKeys& keys, LabelUnitLayout& layout) {
    KeyValueExtractor extractor;
    const KeyValueExtractor::Options token{.separator = ' '};
    if (keys.mayHold("name=")) extractor.extractString(text, "name=", layout.name, token);
    if (keys.mayHold("descWidth=")) extractor.extractInt(text, "descWidth=", layout.descWidth);
    if (keys.mayHold("descLeft=")) extractor.extractInt(text, "descLeft=", layout.descLeft);
    if (keys.mayHold("unitsWidth=")) extractor.extractInt(text, "unitsWidth=", layout.unitsWidth);
    if (keys.mayHold("spacing=")) extractor.extractInt(text, "spacing=", layout.spacing);
    if (keys.mayHold("descOffsetY=")) extractor.extractInt(text, "descOffsetY=", layout.descOffsetY);
    if (keys.mayHold("descExpandY=")) extractor.extractInt(text, "descExpandY=", layout.descExpandY);
    if (keys.mayHold("descSizeY=")) extractor.extractInt(text, "descSizeY=", layout.descSizeY);
    if (keys.mayHold("unitsOffsetY=")) extractor.extractInt(text, "unitsOffsetY=", layout.unitsOffsetY);
    if (keys.mayHold("unitsExpandY=")) extractor.extractInt(text, "unitsExpandY=", layout.unitsExpandY);
    if (keys.mayHold("unitsSizeY=")) extractor.extractInt(text, "unitsSizeY=", layout.unitsSizeY);
    // The third number lands in step[2], the entry that PageDescription::addItemElement clears
    // when an item starts as a copy of a group template.
    if (keys.mayHold("step=")) extractor.extract3Ints(text, "step=", layout.step[0], layout.step[1], layout.step[2]);
    if (keys.mayHold("regidExtension=")) extractor.extractString(text, "regidExtension=", layout.regidExtension, token);
    if (keys.mayHold("descOffsetX=")) extractor.extractInt(text, "descOffsetX=", layout.descOffsetX);
    if (keys.mayHold("unitsOffsetX=")) extractor.extractInt(text, "unitsOffsetX=", layout.unitsOffsetX);
}
