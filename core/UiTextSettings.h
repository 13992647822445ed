#pragma once
// What translation and the message function read of the settings store, which sits above
// core: the translation mode, the output options, the message level threshold and the
// "translation=" table. The settings layer installs a source that reads its store
// (useSettingsForUiTexts); until then, and in core's own tests, the built-in defaults hold.

#include <cstdint>
#include <string>

class UiTextSettings {
public:
    virtual ~UiTextSettings() = default;
    virtual int32_t translateStringMode() const { return 0; }  // "translateStringMode="
    virtual int32_t outputOptions() const { return 0; }        // "outputOptions=" bit set
    virtual int32_t popupLevel() const { return 5; }           // "popupLevel="
    // The "translation=" table's text for `text`, or null.
    virtual const std::string* findTranslation(const std::string& /*text*/) const { return nullptr; }
};

// The installed source (never null: the defaults when none is installed). The source must
// outlive its use; install it during start-up, before any other thread runs.
const UiTextSettings& uiTextSettings();
void setUiTextSettings(const UiTextSettings* settings);
