#pragma once
// A language catalogue of a few texts for tests: it knows the texts of its map, leaves every
// other text as it is, and reports a loaded language unless `loaded` is cleared. The test
// installs it with setTranslationCatalogue and removes it again.

#include "core/TranslateString.h"

#include <map>
#include <string>
#include <utility>

class TextCatalogue : public TranslationCatalogue {
public:
    TextCatalogue() = default;
    explicit TextCatalogue(std::map<std::string, std::string> texts) : texts(std::move(texts)) {}

    bool hasLocale() const override { return loaded; }
    std::string translate(const std::string& text) const override {
        auto found = texts.find(text);
        return found == texts.end() ? text : found->second;
    }

    std::map<std::string, std::string> texts;
    bool loaded = true;
};
