/*
 * Converts between a bit-list text and a GUI element. Reading sets defaults first, then applies
 * the text's properties, then the bit range and pictures, and rebuilds the derived data last;
 * writing prints the properties in a fixed order.
 */
#include "settings/BitListText.h"

#include "core/KeyValueExtractor.h"
#include "settings/MorvexSettings.h"

#include <utility>

void expandBitList(const std::string& text, MorvexSettingsGUIElement& element, bool keepPosition) {
    element.kind = kKindBitList;
    const ElementGeometry notGiven;
    element.geometry.x = notGiven.x;
    element.geometry.y = notGiven.y;
    int32_t lookBorder = getMorvexSettings().looks[kLookBitList].border;
    // Set before the text's properties are read, so that they have the last word.
    element.border = lookBorder > 0 ? lookBorder : 1;
    element.interpretProperties(text);
    // Reading the properties may have set a position, so the default is put back a second time.
    if (keepPosition) {
        element.geometry.x = notGiven.x;
        element.geometry.y = notGiven.y;
    }

    KeyValueExtractor extractor;
    const KeyValueExtractor::Options token{.separator = ' '};
    std::string value;
    int32_t to = 0;
    extractor.extractInt(text, "from=", element.bit);
    // Needs the first bit, so "from=" is read before it: from=16 to=31 gives 16 bits.
    if (extractor.extractInt(text, "to=", to)) element.bits = int32_t(int64_t(to) - element.bit + 1);
    if (extractor.extractString(text, "ledOn=", value, token)) element.image = value;
    if (extractor.extractString(text, "ledOff=", value, token)) element.imageOff = value;
    element.rebuildDerived();  // "from=" and "to=" give the bit field
}

void expandBitListItem(const MorvexSettingsGUIElement& element, std::string& output) {
    // Each pair maps an element property to its key in the text; some differ, such as "label"
    // written as "title=" and "image" as "ledOn=".
    static constexpr std::pair<const char*, const char*> kProperties[] = {
        {"regid", " regid="}, {"bit", " bit="},       {"bits", " bits="},         {"pos", " pos="},
        {"size", " size="},   {"border", " border="}, {"label", " title="},       {"format", " format="},
        {"where", " where="}, {"image", " ledOn="},   {"imageOff", " ledOff="}, {"clickable", " clickable="},
        {"regidExtension", " regidExtension="},
    };
    for (const auto& [name, prefix] : kProperties) output += element.printProperty(name, prefix, false, ' ', ',', 0);
}
