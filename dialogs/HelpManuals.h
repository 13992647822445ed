#pragma once
// The Help menu's manuals: the manual file of a language, the manual folder, and opening
// either with the desktop's opener (`xdg-open`, from an argument vector: a path is only ever
// a word). A catalogue can redirect the names, since every name passes the translation.

#include <string>

class DesktopLauncher;

struct HelpFileSettings {
    std::string path;  // "helpFilePath=" (or "helpPath=")
    std::string prefix = "Morvex_";
    std::string extension = ".pdf";
};

// Removes one final "/" or "\".
std::string removeTrailingSeparator(std::string path);
// The translated folder + prefix + code + extension.
std::string manualFileName(const HelpFileSettings& settings, const std::string& languageCode);
// The folder of the manuals: the translation of "helpFilePath=", the setting's value when the
// catalogue has none; without its trailing separator.
std::string manualFolder(const HelpFileSettings& settings);

// Opens a file or folder without waiting for the opener. With `check`, a path that is neither
// an existing file nor folder is refused silently (false). An opener that cannot start is
// logged and shown as a warning at once (false); one that ends with a failure, when it ends.
bool openHelpFile(const std::string& path, bool check, DesktopLauncher& launcher);
// The manual of `languageCode`, else the English one; a missing English manual is shown as a
// warning naming it. False when nothing was opened.
bool openManualOf(const std::string& languageCode, const HelpFileSettings& settings, DesktopLauncher& launcher);
