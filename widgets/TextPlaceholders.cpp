#include "widgets/TextPlaceholders.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/TranslateString.h"
#include "core/TextFunctions.h"
#include "widgets/DropDownList.h"

#include <atomic>
#include <cctype>
#include <cstdlib>

namespace {

std::atomic<LanguageSource> languageSource{nullptr};

// A series without an upper limit ends at the first untranslated key; this only bounds a
// catalogue that translates every number.
constexpr int32_t kSeriesLimit = 10000;

std::string translatedOrSame(const std::string& text, bool& translated) {
    std::string out = text;
    translated = lookupTranslation(text, out);
    return out;
}

int32_t variableNumber(ExpressionItemList& list, const std::string& name) {
    int32_t value = 0;
    list.getNumber(name, value);
    return value;
}

}  // namespace

std::vector<std::pair<int32_t, std::string>> valueListFromSpec(const std::string& spec, int32_t first,
                                                              int32_t last, const std::string& skip) {
    std::vector<std::pair<int32_t, std::string>> entries;
    if (spec.empty()) return entries;
    if (spec[0] == '#') {
        int32_t running = first;
        for (std::string item : splitQuoted(spec.substr(1), "#")) {
            if (last >= 0 && running > last) break;
            int32_t number = running++;
            if (item.size() > 2 && item[0] == ':') {
                size_t colon = item.find(':', 1);
                const std::optional<int32_t> explicitNumber =
                    colon == std::string::npos ? std::nullopt : dropDownListNumber(item.substr(1, colon - 1));
                if (explicitNumber) {
                    number = *explicitNumber;
                    item.erase(0, colon + 1);
                }
            }
            if (auto rest = startsWith(item, "!select!")) item = *rest;
            if (item.rfind("!file!", 0) == 0 || item.rfind("!regs", 0) == 0 || item.rfind("!shared!", 0) == 0) continue;
            bool translated = false;
            std::string label = translatedOrSame(item, translated);
            if (label == skip) continue;
            entries.emplace_back(number, label);
        }
        return entries;
    }
    const int32_t end = last >= 0 ? last : first + kSeriesLimit;
    for (int32_t i = first; i <= end; ++i) {
        bool translated = false;
        std::string label = translatedOrSame(spec + std::to_string(i), translated);
        if (translated && label == skip) continue;
        if (i != first && !translated) break;
        entries.emplace_back(i, label);
    }
    return entries;
}

void setLanguageSource(LanguageSource source) { languageSource.store(source); }

int replaceTextPlaceholders(std::string& text, int32_t typeValue, ExpressionItemList* variables) {
    static const char* const kinds[] = {"%lang", "%LANG", "%firmware", "%connected", "%type", "%var:"};
    ExpressionItemList& global = getGlobalExpressionItemList();
    int passes = 0;
    while (passes < 999) {
        size_t start = std::string::npos;
        std::string kind;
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
            size_t colon = text.find(':', afterPlaceholder);
            if (colon == std::string::npos) break;
            value = variableNumber(variables != nullptr ? *variables : global,
                                   text.substr(afterPlaceholder, colon - afterPlaceholder));
            afterPlaceholder = colon + 1;
        }
        size_t closing = text.find('%', afterPlaceholder);
        if (closing == std::string::npos) break;
        const std::string spec = text.substr(afterPlaceholder, closing - afterPlaceholder);
        std::string replacement = isLanguage ? language : std::to_string(value);
        if (!isLanguage) {
            for (const auto& [number, label] : valueListFromSpec(spec, 0, -1, ".")) {
                if (number == value) {
                    replacement = label;
                    break;
                }
            }
        }
        text.replace(start, closing + 1 - start, replacement);
        ++passes;
    }
    return passes;
}
