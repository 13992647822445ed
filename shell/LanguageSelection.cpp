/*
 * Turns the "languagePath=" and "languageFilePrefix=" texts into folders and catalogue files,
 * finds the languages present on disk and settles the one to start with. A path such as "lang/mo_"
 * is split: "lang" is the folder that gets listed, "mo_" the start of the names looked for, so the
 * folder "mo_de" yields the code "de". offeredLanguages joins both texts by testing the catalogue
 * files of each code found. No state is kept between calls, and chooseStartupLanguage reaches the
 * user interface only through the two functions handed to it.
 */
#include "shell/LanguageSelection.h"

#include "core/TextFunctions.h"
#include "core/WidgetHelperText.h"
#include "platform/Path.h"

#include <sys/stat.h>

namespace {

constexpr const char* kOptional = "<optional>";

// "languagePath=" split into the folder that holds the language folders and the name prefix.
std::string parentFolder(const std::string& languagePath) {
    // Without a separator the language folders are looked for in the current directory. A
    // separator at index 0 is kept, as cutting it off would turn the root into an empty path.
    size_t slash = languagePath.find_last_of("/\\");
    if (slash == std::string::npos) return ".";
    return slash == 0 ? languagePath.substr(0, 1) : languagePath.substr(0, slash);
}

bool fileExists(const std::string& path) {
    struct stat info{};
    // A folder that happens to bear the catalogue's name does not count.
    return stat(platform::resolvePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::vector<CatalogueName> catalogueNames(const std::string& prefixList) {
    std::vector<CatalogueName> names;
    for (std::string name : splitQuoted(prefixList, ";")) {
        // An empty part would otherwise stand for a file called ".mo".
        if (name.empty()) continue;
        CatalogueName entry;
        if (name.rfind(kOptional, 0) == 0) {
            entry.optional = true;
            name.erase(0, std::string(kOptional).size());
        }
        entry.name = name;
        names.push_back(entry);
    }
    return names;
}

std::string languageFolderPrefix(const std::string& languagePath) {
    size_t slash = languagePath.find_last_of('/');
    if (slash == std::string::npos) slash = languagePath.find_last_of('\\');
    return slash == std::string::npos ? languagePath : languagePath.substr(slash + 1);
}

std::string languageFolder(const std::string& languagePath, const std::string& code) { return languagePath + code; }

std::string catalogueFile(const std::string& languagePath, const std::string& code, const std::string& name) {
    return languageFolder(languagePath, code) + "\\" + name + ".mo";
}

bool hasLanguageFolder(const std::string& languagePath, const std::string& code) {
    return !listFilesOfFolder(parentFolder(languagePath), languageFolderPrefix(languagePath) + code, false, true)
                .empty();
}

std::vector<std::string> languageFolderCodes(const std::string& languagePath) {
    const std::string prefix = languageFolderPrefix(languagePath);
    std::vector<std::string> codes;
    for (std::string name : listFilesOfFolder(parentFolder(languagePath), prefix + "*", false, true)) {
        // The listing ignores letter case, so the prefix is found the same way.
        if (!prefix.empty()) {
            // Only the comparison is in lower case; the code keeps the folder's own letters, so
            // "MO_De" with the prefix "mo_" gives "De".
            size_t at = asciiLowerCase(name).find(asciiLowerCase(prefix));
            if (at != std::string::npos) name.erase(0, at + prefix.size());
        }
        // A folder named exactly like the prefix leaves no code.
        if (!name.empty()) codes.push_back(name);
    }
    return codes;
}

std::vector<std::string> offeredLanguages(const std::string& languagePath, const std::string& prefixList,
                                          const std::string& current) {
    std::vector<std::string> offered;
    const std::vector<CatalogueName> names = catalogueNames(prefixList);
    for (const std::string& code : languageFolderCodes(languagePath)) {
        for (const CatalogueName& name : names) {
            if (fileExists(catalogueFile(languagePath, code, name.name))) {
                offered.push_back(code);
                // One catalogue is enough; going on would add the code again for each further
                // catalogue found.
                break;
            }
        }
    }
    if (offered.empty()) offered.push_back(current.empty() ? "en" : current);
    return offered;
}

std::string chooseStartupLanguage(const std::string& preference, const std::string& defaultLanguageList,
                                  const std::function<bool(const std::string&)>& trySet,
                                  const std::function<std::string(const std::string&)>& choose) {
    if (trySet(preference)) return preference;
    if (!defaultLanguageList.empty()) {
        for (const std::string& entry : splitQuoted(defaultLanguageList, ";")) {
            std::string language = entry == "choose" ? choose(preference) : entry;
            // A refused answer from the dialog does not end the search: with "choose;en" the entry
            // "en" is tried next.
            if (trySet(language)) return language;
        }
    }
    std::string language = choose("");
    trySet(language);
    return language;
}
