// Feeds description-line texts to the property tokenizer: the text reader with its "+="
// form, the colour reader and the colour text conversion, the pair reader and the layout
// shorthands, each over free and sequential extractors.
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
    return 0;
}
