/*
 * Completes the name a save dialog returned with the extension of the chosen file type, and asks
 * about overwriting when the completed name is a different one that exists. completeSavePath()
 * builds on withChosenTypeExtension() and returns an empty string unless the answer is yes.
 */
#include "widgets/SaveFileName.h"

#include "core/MessageFunction.h"
#include "core/WidgetHelperText.h"
#include "core/TranslateString.h"

#include <filesystem>
#include <system_error>
#include <vector>

std::string withChosenTypeExtension(const std::string& path, const std::string& wildcard, int filterIndex) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Any dot in the file name counts as an extension, a leading or trailing one too; dots in
    // directory names do not.
    if (name.empty() || name.find('.') != std::string::npos || filterIndex < 0) return path;
    // "description|patterns|description|patterns|..."
    const std::vector<std::string> parts = splitString(wildcard, "|");
    // Patterns stand at the odd places: filter 1 gives 1 * 2 + 1 = 3, the fourth part.
    const size_t at = size_t(filterIndex) * 2 + 1;
    if (at >= parts.size()) return path;
    const std::vector<std::string> patterns = splitString(parts[at], ";");
    if (patterns.empty()) return path;
    const std::string& pattern = patterns.front();
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) return path;
    const std::string extension = pattern.substr(2);
    if (extension.find_first_of("*?[]./") != std::string::npos) return path;
    return path + "." + extension;
}

std::string completeSavePath(const std::string& path, const std::string& wildcard, int filterIndex) {
    const std::string completed = withChosenTypeExtension(path, wildcard, filterIndex);
    std::error_code error;
    // An unchanged name needs no second question. With the error code exists() does not throw, and
    // a failed check counts as no such file.
    if (completed == path || !std::filesystem::exists(completed, error)) return completed;
    // The name goes in by replacement, not by a format a catalogue could change.
    std::string question = TranslateString("File '%s' already exists, do you really want to overwrite it?");
    const size_t mark = question.find("%s");
    if (mark != std::string::npos) question.replace(mark, 2, completed);
    const int32_t answer = messageFunction(question, TranslateString("Confirm"),
                                           kMessageYes | kMessageNo | kMessageIconQuestion);
    return answer == kMessageYes ? completed : std::string();
}
