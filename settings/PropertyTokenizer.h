#pragma once
// Readers of values in description lines and element property texts: texts with the
// appending "key+=" form, colours, coordinate pairs and the layout shorthands of an element.
// They sit on the KeyValueExtractor; the settings store, page elements, units and file-name
// templates read their values through them. Every reader returns true when its key was found
// and leaves its output unchanged otherwise.

#include "core/KeyValueExtractor.h"
#include "settings/Colour.h"
#include "settings/LabelUnitLayout.h"

#include <cstdint>
#include <string>
#include <string_view>

// The UI-text translation applied to both parts of an appended text ("title+= Pro"). The
// identity until the translation layer installs its own.
using UiTextTranslator = std::string (*)(const std::string& text);
void setUiTextTranslator(UiTextTranslator translator);
std::string translateUiText(const std::string& text);

// The key's value into `output`. When the key (ending in "=") is missing, "key+=" is tried
// with the same options: `output` becomes translation(output) + translation(value).
bool parseProperties(KeyValueExtractor& extractor, const std::string& text, std::string_view key,
                     std::string& output, const KeyValueExtractor::Options& options);

// One token (ending at a blank or tab, blanks before it skipped), read as "RGBA(r,g,b,a)",
// "none"/"transparent" (not set), a colour name "@RED".."@WHITE", or what readColourText
// reads. True whenever the key was found, whatever the value.
bool parseColour(KeyValueExtractor& extractor, const std::string& text, std::string_view key, Colour& colour);
// The colour text as written in element properties: "RGB(r,g,b)" (letter case ignored),
// "#RRGGBB" or a plain colour name such as "RED". False, with `colour` unchanged, for
// anything else. Components outside 0..255 are clipped.
bool readColourText(const std::string& text, Colour& colour);
// 0xBBGGRR: red in the low byte; alpha 255.
Colour colourFromIndex(uint32_t value);

// Two comma-separated numbers; both are required.
bool readIntPair(KeyValueExtractor& extractor, const std::string& text, std::string_view key, int32_t& first,
                 int32_t& second);

// The layout fields present in `text` (free matching) into `layout`: "name=",
// "regidExtension=" (one token each), the int fields and "step=" (all three numbers).
void expandLayoutShorthand(const std::string& text, LabelUnitLayout& layout);
// The same for a text whose keys are already known.
void expandLayoutShorthand(const std::string& text, const WordStartKeys& keys, LabelUnitLayout& layout);
