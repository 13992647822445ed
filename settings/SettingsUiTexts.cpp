/*
 * Adapts a settings store to the interface through which the core reads UI-text settings; each
 * call reads the store afresh, so later changes show at once.
 */
#include "settings/SettingsUiTexts.h"

#include "core/TranslateString.h"
#include "settings/MorvexSettings.h"
#include "settings/PropertyTokenizer.h"

#include <memory>

int32_t SettingsUiTexts::translateStringMode() const { return settings_.translateStringMode; }
int32_t SettingsUiTexts::outputOptions() const { return settings_.outputOptions; }
int32_t SettingsUiTexts::popupLevel() const { return settings_.popupLevel; }

// The pointer refers into the table itself and holds only while that entry exists.
const std::string* SettingsUiTexts::findTranslation(const std::string& text) const {
    auto found = settings_.translations.find(text);
    return found == settings_.translations.end() ? nullptr : &found->second;
}

void useSettingsForUiTexts(const MorvexSettings& settings) {
    // Installed once per store and kept for the process: the core holds a plain pointer.
    static std::vector<std::unique_ptr<SettingsUiTexts>> sources;
    // Each adapter is allocated separately, so its address survives growth of the vector.
    sources.push_back(std::make_unique<SettingsUiTexts>(settings));
    setUiTextSettings(sources.back().get());
    setUiTextTranslator(&TranslateString);
}
