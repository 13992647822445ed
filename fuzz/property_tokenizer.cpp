// Feeds description-line texts to the readers of the settings: the property tokenizer (the
// text reader with its "+=" form, the colour reader and colour texts, the pair reader, the
// layout shorthands), page-element property texts, bit-list texts, "units=" lines, the
// typed settings of the store and file-name specifications with their templates.
#include "settings/BitListText.h"
#include "settings/FileStringInfo.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "settings/MorvexSettingsUnits.h"
#include "settings/PropertyTokenizer.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (bool sequential : {false, true}) {
        KeyValueExtractor extractor;
        extractor.setSequential(sequential);
        std::string value = "start";
        parseProperties(extractor, text, "title=", value, KeyValueExtractor::Options{.separator = 0, .skipBlanks = true});
        parseProperties(extractor, text, "label=", value, KeyValueExtractor::Options{.separator = ' '});
        Colour colour;
        parseColour(extractor, text, "colourBack=", colour);
        parseColour(extractor, text, "", colour);
        int32_t first = 0, second = 0;
        readIntPair(extractor, text, "pos=", first, second);
    }
    Colour colour;
    readColourText(text, colour);
    LabelUnitLayout layout;
    expandLayoutShorthand(text, layout);

    MorvexSettingsGUIElement element(text);
    MorvexSettingsGUIElement fromPrototype(text, &element);
    expandBitList(text, fromPrototype, true);
    MorvexSettingsUnits units(text);
    units.holdsForSystem(1);

    // One store for the run: lines accumulate as they would over a settings file.
    static MorvexSettings settings;
    settings.readTypedSettings(text);

    FileStringInfo info;
    info.set(text);
    for (const auto& [kind, fileTemplate] : info.entries()) info.expand(fileTemplate, kind);
    info.expand(text, "registers");
    return 0;
}
