#pragma once
// Connects UI-text translation and the message function (core) to a settings store: the
// translation mode, output options, message level and "translation=" table are read from
// the store's members, and appended texts ("title+=") are translated through
// TranslateString. Start-up connects the process-wide store; tests connect their own.

#include "core/UiTextSettings.h"

class MorvexSettings;

class SettingsUiTexts : public UiTextSettings {
public:
    explicit SettingsUiTexts(const MorvexSettings& settings) : settings_(settings) {}
    int32_t translateStringMode() const override;
    int32_t outputOptions() const override;
    int32_t popupLevel() const override;
    const std::string* findTranslation(const std::string& text) const override;

private:
    const MorvexSettings& settings_;
};

// Makes `settings` the source for UI texts for the rest of the process (the store must
// live that long) and installs TranslateString as the translator of appended texts.
void useSettingsForUiTexts(const MorvexSettings& settings);
