#pragma once
// The user-interface language in the toolkit: the language set from a code or number, the
// message catalogues of "languageFilePrefix=" loaded from "languagePath=" + code through the
// toolkit's translations, the dialog that lets the user choose, and the catalogue through
// which TranslateString reads them. The translations are set up by us, not through the
// system locale, so a language whose system locale is not installed is still translated;
// the numeric locale stays "C" whatever the language.
//
// User-interface thread only.

#include <functional>
#include <string>
#include <vector>

// Sets the language from a code ("de") or one of the numbers 0 (the system's), 1 (German),
// 2 (French), 3 (English); false when refused (a code without its folder, a name the
// toolkit does not know, a number out of range).
bool setProgramLanguage(const std::string& text);

// The dialog: given the offered codes, their display texts and the default, the chosen
// code, or an empty text when cancelled. Tests replace it (null restores the dialog).
using LanguageChooser = std::function<std::string(const std::vector<std::string>& codes,
                                                  const std::vector<std::string>& texts,
                                                  const std::string& defaultCode)>;
void setLanguageChooser(LanguageChooser chooser);

// Offers the languages, stores the choice (the default when cancelled) as the preference
// "Language" and returns it.
std::string chooseLanguage(const std::string& current);

// Start-up in window mode: chooses the language (preference, "defaultLanguage=", dialog),
// loads the catalogues with their log lines and installs the catalogue for TranslateString.
void selectLanguageAtStartUp();

// Exit: the translations and the locale go; TranslateString keeps the texts as they are.
void endProgramLanguage();
