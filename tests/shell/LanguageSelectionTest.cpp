// Where catalogues of a language live, which languages the dialog offers and the order in
// which start-up tries preference, settings list and dialog; folders in a temporary folder.
#include "shell/LanguageSelection.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace {

// Builds small language folders under a TempDir and checks what the lookup functions make of them,
// then runs the start-up choice with recording callbacks and no folders. The queries use relative
// paths such as "lang\\" while makeFolder goes through dir.file, so both must lead to the same
// place. mkdir creates one level, so a parent folder has to be made before its children.
void makeFolder(const TempDir& dir, const std::string& name) { mkdir(dir.file(name).c_str(), 0755); }

// Folder listings come in an order that depends on the file system, so they are sorted before
// comparing.
std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(LanguageSelectionTest, CatalogueNamesWithOptionalEntries) {
    std::vector<CatalogueName> names = catalogueNames("Morvex;<optional>Extra;;Pages");
    // Four pieces between the semicolons, but the empty one is dropped; the <optional> mark
    // becomes a flag and leaves the name.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].name, "Morvex");
    EXPECT_FALSE(names[0].optional);
    EXPECT_EQ(names[1].name, "Extra");
    EXPECT_TRUE(names[1].optional);
    EXPECT_EQ(names[2].name, "Pages");
    EXPECT_EQ(catalogueFile("lang\\", "de", "Morvex"), "lang\\de\\Morvex.mo");
}

TEST(LanguageSelectionTest, OfferedLanguagesNeedAListedCatalogue) {
    TempDir dir(true);
    makeFolder(dir, "lang");
    makeFolder(dir, "lang/de");
    makeFolder(dir, "lang/fr");  // no catalogue: not offered
    makeFolder(dir, "lang/it");
    dir.write("lang/de/Morvex.mo", "x");
    // "it" has just the optional catalogue, and that is enough for it to be offered below.
    dir.write("lang/it/Extra.mo", "x");

    EXPECT_TRUE(hasLanguageFolder("lang\\", "de"));
    EXPECT_TRUE(hasLanguageFolder("lang/", "FR"));  // letter case ignored
    EXPECT_FALSE(hasLanguageFolder("lang\\", "es"));
    // A folder without a catalogue still counts here, so "fr" is listed, unlike in the offered
    // languages.
    EXPECT_EQ(sorted(languageFolderCodes("lang\\")), (std::vector<std::string>{"de", "fr", "it"}));
    EXPECT_EQ(sorted(offeredLanguages("lang\\", "Morvex;<optional>Extra", "")), (std::vector<std::string>{"de", "it"}));
    // Nothing offered: the current language alone, else English.
    EXPECT_EQ(offeredLanguages("lang\\", "Other", "fr"), (std::vector<std::string>{"fr"}));
    EXPECT_EQ(offeredLanguages("missing\\", "Morvex", ""), (std::vector<std::string>{"en"}));
}

TEST(LanguageSelectionTest, FolderNamePrefixOfTheLanguagePath) {
    TempDir dir(true);
    makeFolder(dir, "lang");
    makeFolder(dir, "lang/Morvex_de");
    makeFolder(dir, "lang/other");
    dir.write("lang/Morvex_de/Morvex.mo", "x");
    // What follows the last separator is a prefix of the folder names: Morvex_de gives the code
    // "de", and the folder "other" does not match.
    EXPECT_EQ(languageFolderPrefix("lang\\Morvex_"), "Morvex_");
    EXPECT_EQ(languageFolderPrefix("lang/"), "");
    EXPECT_EQ(languageFolderCodes("lang\\Morvex_"), (std::vector<std::string>{"de"}));
    EXPECT_TRUE(hasLanguageFolder("lang/Morvex_", "de"));
    EXPECT_EQ(offeredLanguages("lang/Morvex_", "Morvex", ""), (std::vector<std::string>{"de"}));
}

TEST(LanguageSelectionTest, StartUpTriesPreferenceThenListThenDialog) {
    struct Case {
        std::string preference;
        std::string list;
        std::vector<std::string> accepted;
        std::string expected;
        std::vector<std::string> tried;  // every text tried, in order
        std::vector<std::string> asked;  // the current value each dialog was opened with
    };
    // The dialog always answers "it".
    const std::vector<Case> cases = {
        {"de", "fr;choose", {"de"}, "de", {"de"}, {}},
        {"es", "fr;choose", {"fr"}, "fr", {"es", "fr"}, {}},
        {"es", "fr;choose", {"it"}, "it", {"es", "fr", "it"}, {"es"}},
        {"", "", {}, "it", {"", "it"}, {""}},
        {"", "fr", {}, "it", {"", "fr", "it"}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preference + " / " + c.list);
        std::vector<std::string> tried, asked;
        // Records the text before answering, so refused texts show up in the order as well.
        auto trySet = [&](const std::string& text) {
            tried.push_back(text);
            return std::find(c.accepted.begin(), c.accepted.end(), text) != c.accepted.end();
        };
        auto choose = [&](const std::string& current) {
            asked.push_back(current);
            return std::string("it");
        };
        // Third case: "es" and "fr" are refused, "choose" opens the dialog with the preference
        // "es", and its answer "it" is tried and accepted. In the last two cases nothing is
        // accepted, yet the dialog's answer is still the result, even where the list has no
        // "choose".
        EXPECT_EQ(chooseStartupLanguage(c.preference, c.list, trySet, choose), c.expected);
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(asked, c.asked);
    }
}

}  // namespace
