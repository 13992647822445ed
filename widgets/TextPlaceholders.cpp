/*
 * Rewrites placeholders inside a label text in place, one per pass, until none is found, one is
 * incomplete or the pass limit is reached. Each pass finds a placeholder, works out its value,
 * lets an optional value list turn the number into a text, and splices the result in. The search
 * then starts again from the beginning, so placeholders inside inserted text are replaced too.
 */
#include "widgets/TextPlaceholders.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/TextFunctions.h"
#include "widgets/DropDownList.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace {

std::atomic<LanguageSource> languageSource{nullptr};

int32_t variableNumber(ExpressionItemList& list, const std::string& name) {
    // Starts at 0, the value that a missing variable counts as.
    int32_t value = 0;
    list.getNumber(name, value);
    return value;
}

// The text that the list between a placeholder and its closing "%" gives `value`: the list
// is filled as a drop-down list's (items, list files, the register catalogue, a translation
// series), numbered from 0 without an upper end, "." hiding an entry; an entry matches by its
// number taken modulo the list's merge factor. None for an empty list text or no match.
std::optional<std::string> valueListText(const std::string& spec, int32_t value, int32_t firmware) {
    if (spec.empty()) return std::nullopt;
    DropDownList list;
    list.takeFillSources(firmware);
    fillDropDown(list, spec, 0, -1, ".");
    const int32_t index = list.find(value, list.mergeFactor);
    if (index < 0) return std::nullopt;
    return list.entries[size_t(index)].text;
}

}  // namespace

void setLanguageSource(LanguageSource source) { languageSource.store(source); }

int replaceTextPlaceholders(std::string& text, int32_t typeValue, ExpressionItemList* variables) {
    static const char* const kinds[] = {"%lang", "%LANG", "%firmware", "%connected", "%type", "%var:"};
    ExpressionItemList& global = getGlobalExpressionItemList();
    int passes = 0;
    // The limit ends the loop when a replacement keeps bringing in new placeholders, for example a
    // variable's list text that contains a placeholder itself.
    while (passes < 999) {
        size_t start = std::string::npos;
        std::string kind;
        // The order of the kinds decides, not the position in the text: in "%type% %lang%" the
        // language is replaced first.
        for (const char* candidate : kinds) {
            start = text.find(candidate);
            if (start != std::string::npos) {
                kind = candidate;
                break;
            }
        }
        if (start == std::string::npos) break;
        size_t afterPlaceholder = start + kind.size();
        bool isLanguage = kind == "%lang" || kind == "%LANG";
        int32_t value = 0;
        std::string language;
        if (isLanguage) {
            LanguageSource source = languageSource.load();
            language = source != nullptr ? source() : std::string();
            for (char& c : language) {
                c = char(kind == "%lang" ? std::tolower(static_cast<unsigned char>(c))
                                         : std::toupper(static_cast<unsigned char>(c)));
            }
        } else if (kind == "%firmware") {
            value = variableNumber(global, "internalFirmware");
        } else if (kind == "%connected") {
            value = variableNumber(global, "driveOnline");
        } else if (kind == "%type") {
            value = typeValue;
        } else {
            // For "%var:speed:%" the name is "speed", between the two colons, and a value list
            // would start after the second one.
            size_t colon = text.find(':', afterPlaceholder);
            if (colon == std::string::npos) break;
            value = variableNumber(variables != nullptr ? *variables : global,
                                   text.substr(afterPlaceholder, colon - afterPlaceholder));
            afterPlaceholder = colon + 1;
        }
        size_t closing = text.find('%', afterPlaceholder);
        // Without a closing "%" the whole replacement ends here and the rest of the text stays as
        // it is.
        if (closing == std::string::npos) break;
        const std::string spec = text.substr(afterPlaceholder, closing - afterPlaceholder);
        std::string replacement = isLanguage ? language : std::to_string(value);
        if (!isLanguage) {
            // The inner `text` is the list's entry and hides the label only within this statement.
            // Without a match the decimal number stays.
            if (auto text = valueListText(spec, value, variableNumber(global, "internalFirmware"))) replacement = *text;
        }
        // Covers the placeholder, its list and the closing "%": for "%type%" at position 0 the "%"
        // is at 5, so 6 characters go.
        text.replace(start, closing + 1 - start, replacement);
        ++passes;
    }
    return passes;
}
