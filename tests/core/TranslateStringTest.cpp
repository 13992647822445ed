/*
 * Checks how a user interface text is translated from three sources: a settings table, a catalogue
 * and a cache that outlives the single test. The fixture installs its own table and catalogue as
 * process-wide objects, the test sets the mode, and calls to TranslateString then show which
 * source answered. Counters and captured log lines reveal whether an answer was looked up or came
 * from the cache. Because the cache and counters are shared, tests compare differences and avoid
 * each other's mode-2 texts.
 */
#include "core/TranslateString.h"

#include "core/UiTextSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TextCatalogue.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class TableSettings : public UiTextSettings {
public:
    int32_t translateStringMode() const override { return mode; }
    int32_t outputOptions() const override { return options; }
    // Returns a pointer into the map, or null if the text has no entry. It stays valid as long as
    // the entry exists, but assigning a new translation changes the string it points to.
    const std::string* findTranslation(const std::string& text) const override {
        auto found = table.find(text);
        return found == table.end() ? nullptr : &found->second;
    }
    int32_t mode = 0;
    int32_t options = 0;
    std::map<std::string, std::string> table;
};

// Every test installs its own settings and catalogue and restores the defaults. The mode-2
// cache lives for the process, so each test uses texts of its own.
class TranslateStringTest : public ::testing::Test {
protected:
    // The members are already constructed when this body runs, so it may hand out their addresses
    // although they are declared further down.
    TranslateStringTest() {
        setUiTextSettings(&settings);
        setTranslationCatalogue(&catalogue);
    }
    // The installed pointers refer to members of this object, so they must be withdrawn before
    // those are destroyed.
    ~TranslateStringTest() override {
        setUiTextSettings(nullptr);
        setTranslationCatalogue(nullptr);
    }
    struct Counts {
        uint32_t total, hits, misses;
    };
    // Copies the counters at one moment. They cover the whole process and are not reset here, so a
    // test takes a copy beforehand and subtracts.
    static Counts counts() {
        TranslationCounters& c = translationCounters();
        return {c.total.load(), c.hits.load(), c.misses.load()};
    }

    TableSettings settings;
    TextCatalogue catalogue{std::map<std::string, std::string>{{"Speed", "Drehzahl"}, {"Close", "Schliessen"}}};
};

TEST_F(TranslateStringTest, ModesChooseTheSource) {
    settings.table["Speed"] = "Geschwindigkeit";
    struct Case {
        int32_t mode;
        bool locale;
        const char* expected;
    };
    // Mode 1 returns the source text even though the catalogue has a translation, and mode 0 does
    // so when the catalogue is not loaded.
    const Case cases[] = {
        {0, true, "Drehzahl"},         {0, false, "Speed"}, {1, true, "Speed"},
        {3, true, "Drehzahl"},         {-1, true, "Drehzahl"},  // unknown modes: the catalogue
        {2, true, "Geschwindigkeit"},  // the table before the catalogue
    };
    for (const Case& c : cases) {
        settings.mode = c.mode;
        catalogue.loaded = c.locale;
        EXPECT_EQ(TranslateString("Speed"), c.expected) << "mode " << c.mode;
    }
    settings.mode = 2;
    EXPECT_EQ(TranslateString("Close"), "Schliessen");  // not in the table: the catalogue
}

TEST_F(TranslateStringTest, CountersCountCallsHitsAndMisses) {
    const Counts before = counts();
    settings.mode = 0;
    EXPECT_EQ(TranslateString(""), "");
    TranslateString("counter text a");
    settings.mode = 1;
    TranslateString("counter text a");
    Counts now = counts();
    // Of the three calls the one with the empty text is not counted. Modes 0 and 1 raise the total
    // but neither hits nor misses, as they do not consult the cache.
    EXPECT_EQ(now.total - before.total, 2u);
    EXPECT_EQ(now.hits, before.hits);
    EXPECT_EQ(now.misses, before.misses);

    settings.mode = 2;
    EXPECT_EQ(TranslateString("counter text b"), "counter text b");  // no translation: cached too
    EXPECT_EQ(TranslateString("counter text b"), "counter text b");
    EXPECT_EQ(TranslateString("counter text b"), "counter text b");
    now = counts();
    // The first of the three mode-2 calls misses and stores its result, the other two hit.
    // Together with the two earlier calls that makes a total of 5.
    EXPECT_EQ(now.total - before.total, 5u);
    EXPECT_EQ(now.misses - before.misses, 1u);
    EXPECT_EQ(now.hits - before.hits, 2u);
}

TEST_F(TranslateStringTest, Mode2LooksATextUpOnceAndLogsOnce) {
    LogCapture log;
    settings.mode = 2;
    settings.options = 3;
    settings.table["Cached\tA"] = "Zwischen\nA";
    EXPECT_EQ(TranslateString("Cached\tA"), "Zwischen\nA");
    EXPECT_EQ(TranslateString("Uncached B"), "Uncached B");
    // Tabs and line feeds are written as [TAB] and [LF], so one lookup stays one log line.
    EXPECT_EQ(log.take(),
              "INFO  translation succeeded from \"Cached[TAB]A\" to \"Zwischen[LF]A\"\n"
              "INFO  translated failed from \"Uncached B\"\n");
    // Changing the table afterwards exposes the cache: both texts must keep their first answer,
    // including the one that had no translation. The empty log confirms that no second lookup was
    // reported.
    settings.table["Cached\tA"] = "changed later";
    settings.table["Uncached B"] = "changed later";
    EXPECT_EQ(TranslateString("Cached\tA"), "Zwischen\nA");
    EXPECT_EQ(TranslateString("Uncached B"), "Uncached B");
    EXPECT_EQ(log.take(), "");
}

TEST_F(TranslateStringTest, EntitiesAndTheUtf8MarkerAreDecoded) {
    settings.mode = 2;
    // A translation equal to its source counts as unchanged, but decoding still applies.
    settings.table["Drag &amp; drop"] = "Drag &amp; drop";
    EXPECT_EQ(TranslateString("Drag &amp; drop"), "Drag & drop");
    // The marker at the start is removed and the bytes behind it are kept as UTF-8. The literal is
    // split before the "C" because that is a hex digit and would become part of the escape.
    settings.table["Temperature"] = "&UTF8&Temperatur \xc2\xb0" "C";
    EXPECT_EQ(TranslateString("Temperature"), "Temperatur \xc2\xb0" "C");

    std::string text = "&lt;none&gt;";
    EXPECT_TRUE(decodeUiText(text));
    EXPECT_EQ(text, "<none>");
    text = "plain";
    // The result tells whether the text was changed, so a text without entities gives false.
    EXPECT_FALSE(decodeUiText(text));
}

TEST_F(TranslateStringTest, TranslateStdStringLeavesTheOutputWhenNothingChanged) {
    settings.mode = 1;  // whatever the mode
    settings.table["Speed"] = "Geschwindigkeit";
    std::string out = "untouched";
    EXPECT_TRUE(translateStdString("Speed", out));
    EXPECT_EQ(out, "Geschwindigkeit");
    out = "untouched";
    // On failure the output keeps its former content, so a caller can fill in a default first.
    // lookupTranslationText below also returns false but writes the source text.
    EXPECT_FALSE(translateStdString("No such text", out));
    EXPECT_EQ(out, "untouched");
    std::string looked;
    EXPECT_FALSE(lookupTranslationText("No such text", looked));
    EXPECT_EQ(looked, "No such text");
}

}  // namespace
