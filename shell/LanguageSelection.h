#pragma once
// The choice of the user-interface language, without the toolkit: where the catalogues of a
// language live ("languagePath=" + code; a name part after the last separator of
// "languagePath=" is a folder-name prefix), which catalogues "languageFilePrefix=" lists,
// which languages the dialog may offer, and the order in which start-up tries the
// preference, the settings' list and the dialog. shell/wx/LanguageCatalogues sets the
// toolkit's translations from the outcome.

#include <functional>
#include <string>
#include <vector>

struct CatalogueName {
    std::string name;
    bool optional = false;  // "<optional>" before the name: its absence is no error
};
// The ";"-separated names of "languageFilePrefix=".
std::vector<CatalogueName> catalogueNames(const std::string& prefixList);

// The folder-name prefix of "languagePath=": its part after the last "/" (else "\"), or empty.
std::string languageFolderPrefix(const std::string& languagePath);
// The folder of a language's catalogues: "languagePath=" + code.
std::string languageFolder(const std::string& languagePath, const std::string& code);
// A catalogue file of a language: folder + "\" + name + ".mo" (read through the path helper).
std::string catalogueFile(const std::string& languagePath, const std::string& code, const std::string& name);

// True when a folder "languagePath=" + code exists (letter case ignored).
bool hasLanguageFolder(const std::string& languagePath, const std::string& code);
// The codes of the language folders, in the order the system lists them.
std::vector<std::string> languageFolderCodes(const std::string& languagePath);
// The codes the dialog offers: folders holding at least one listed catalogue; when none
// does, `current` (else "en") alone.
std::vector<std::string> offeredLanguages(const std::string& languagePath, const std::string& prefixList,
                                          const std::string& current);

// The language start-up settles on: the preference when `trySet` accepts it, else the
// entries of "defaultLanguage=" in order ("choose" asks `choose` with the preference as
// the current value), else `choose("")` whatever `trySet` says of it.
std::string chooseStartupLanguage(const std::string& preference, const std::string& defaultLanguageList,
                                  const std::function<bool(const std::string&)>& trySet,
                                  const std::function<std::string(const std::string&)>& choose);
