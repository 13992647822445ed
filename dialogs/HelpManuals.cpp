/*
 * Builds the names of manuals and hands existing ones to xdg-open through the launcher.
 * openManualOf picks the language's own file or the English one, and openHelpFile does the opening
 * for both. A failure can show up at two moments, when the opener does not start or later when it
 * exits with a status other than 0, and both end in the same log line and warning box.
 */
#include "dialogs/HelpManuals.h"

#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/TranslateString.h"
#include "platform/Path.h"
#include "widgets/ActionLanguage.h"

#include <sys/stat.h>

namespace {

// Links are followed, so a link counts as what it points to. An empty path, a device or a socket
// counts as missing.
bool existsAsFileOrFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode));
}

// What the user can mend, in the box beside the path: the opener's exit codes as xdg-open
// documents them, or why it did not start.
std::string whyNotOpened(int32_t status, const std::string& error) {
    switch (status) {
    // -1 is what openHelpFile passes when the opener did not start; only then does `error` hold a
    // text.
    case -1: return error + TranslateString(" (xdg-open comes with the package xdg-utils)");
    case 2: return TranslateString("the file is not there");
    case 3: return TranslateString("no program to open it is installed");
    case 4: return TranslateString("the program that opens it failed");
    default: return TranslateString("xdg-open ended with ") + std::to_string(status);
    }
}

void reportFailedOpen(const std::string& path, int32_t status, const std::string& error) {
    logPrintf("ERROR openHelpFile(%s): xdg-open gave %d %s\n", path.c_str(), int(status), error.c_str());
    messageFunction(TranslateString("Cannot open ") + path + ": " + whyNotOpened(status, error),
                    TranslateString("Warning"), kMessageIconExclamation | kMessageOk);
}

}  // namespace

// At most one character goes: "docs//" becomes "docs/". An empty path stays empty.
std::string removeTrailingSeparator(std::string path) {
    if (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
}

std::string manualFileName(const HelpFileSettings& settings, const std::string& languageCode) {
    // The complete name is the translation key, so a catalogue can replace a single manual. No
    // separator is inserted, so the path must bring its own: "docs/" with "de" and the default
    // prefix and extension gives "docs/Morvex_de.pdf".
    return TranslateString(settings.path + settings.prefix + languageCode + settings.extension);
}

std::string manualFolder(const HelpFileSettings& settings) {
    const std::string key = "helpFilePath=";
    const std::string translated = TranslateString(key);
    // Getting the key back unchanged is taken as "no entry in the catalogue", and the configured
    // path is used instead.
    return removeTrailingSeparator(translated == key ? settings.path : translated);
}

bool openHelpFile(const std::string& path, bool check, DesktopLauncher& launcher) {
    // The resolved path is used for the check and the opener, while messages name the path as the
    // caller gave it.
    const std::string resolved = platform::resolvePath(path);
    if (check && !existsAsFileOrFolder(resolved)) return false;
    // The opener may stay until its viewer closes: it is not waited for, its end is reported.
    std::string error;
    // `path` is captured by value because the callback may run long after this function has
    // returned. Exit status 0 is not reported.
    const bool started = launcher.startProgram({"xdg-open", resolved}, error, [path](int32_t status) {
        if (status != 0) reportFailedOpen(path, status, std::string());
    });
    if (started) return true;
    reportFailedOpen(path, -1, error);
    return false;
}

bool openManualOf(const std::string& languageCode, const HelpFileSettings& settings, DesktopLauncher& launcher) {
    if (!languageCode.empty()) {
        const std::string own = manualFileName(settings, languageCode);
        // The file was tested just now, so openHelpFile need not check again. A missing manual in
        // the user's language falls through to English without a message.
        if (existsAsFileOrFolder(platform::resolvePath(own))) return openHelpFile(own, false, launcher);
    }
    const std::string english = manualFileName(settings, "en");
    if (!existsAsFileOrFolder(platform::resolvePath(english))) {
        logPrintf("WARN  manual not found: %s\n", english.c_str());
        messageFunction(TranslateString("Manual not found: ") + english, TranslateString("Warning"),
                        kMessageIconExclamation | kMessageOk);
        return false;
    }
    return openHelpFile(english, false, launcher);
}
