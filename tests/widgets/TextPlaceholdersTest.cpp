// Placeholders in label texts and the value lists that name their values.

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "widgets/TextPlaceholders.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string languageDe() { return "De"; }

TEST(TextPlaceholdersTest, PlaceholdersTakeTheirValuesAndListTexts) {
    getGlobalExpressionItemList().setNumber("internalFirmware", 4711);
    getGlobalExpressionItemList().setNumber("driveOnline", 1);
    getGlobalExpressionItemList().setNumber("axisMode", 2);
    setLanguageSource(languageDe);
    struct Case {
        const char* text;
        const char* expected;
        int count;
    } cases[] = {
        {"Firmware %firmware%", "Firmware 4711", 1},
        {"%type%", "7", 1},
        {"Drive %connected#offline#online%", "Drive online", 1},
        {"Mode: %var:axisMode:#off#:2:speed#position%", "Mode: speed", 1},
        {"%var:nothere:%", "0", 1},
        {"help_%lang%.html / %LANG%", "help_de.html / DE", 2},
        {"%type#a#b% no match", "7 no match", 1},
        {"Firmware %firmware and no end", "Firmware %firmware and no end", 0},
        {"%var:noColon%", "%var:noColon%", 0},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(replaceTextPlaceholders(text, 7), c.count) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }
    setLanguageSource(nullptr);
}

TEST(TextPlaceholdersTest, VariablesComeFromTheGivenList) {
    ExpressionItemList local;
    local.setNumber("step", 3);
    std::string text = "Schritt %var:step:%";
    replaceTextPlaceholders(text, 0, &local);
    EXPECT_EQ(text, "Schritt 3");
}

TEST(TextPlaceholdersTest, SpecialListsNumberTheirItems) {
    // Items count from 0; ":N:" gives an item its own number and leaves the count alone; a
    // "." hides an item; a number that does not read whole (32 bits) stays in the text.
    struct Case {
        int32_t value;
        const char* text;
        const char* expected;
    } cases[] = {
        {0, "%type#Off#On#.#:10:Ten#Eleven%", "Off"},
        {1, "%type#Off#On#.#:10:Ten#Eleven%", "On"},
        {2, "%type#Off#On#.#:10:Ten#Eleven%", "2"},
        {10, "%type#Off#On#.#:10:Ten#Eleven%", "Ten"},
        {4, "%type#Off#On#.#:10:Ten#Eleven%", "Eleven"},
        {16, "%type#:0x10:Hex#:4294967297:Wide%", "Hex"},
        {1, "%type#:0x10:Hex#:4294967297:Wide%", ":4294967297:Wide"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        replaceTextPlaceholders(text, c.value);
        EXPECT_EQ(text, c.expected) << c.text << " with " << c.value;
    }
}

// The list between a placeholder and its "%" is a drop-down list's: list files (with their
// merge factor, entries matching modulo it) and the register catalogue name values too.
class PlaceholderListFile : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) {
        dir.write(name, text);
        return dir.file(name);
    }
    TempDir dir;
};

TEST_F(PlaceholderListFile, ListFilesAndRegistersNameTheValue) {
    const std::string plain = write("modes.txt", "name=Low value=3\nname=High value=0x10 merge=2\n");
    const std::string csv = write("modes.csv", "text;code\nSlow;1\nFast;2\n");
    const std::string missing = dir.file("none.txt");
    struct Case {
        int32_t value;
        std::string text;
        std::string expected;
    } cases[] = {
        {3, "Mode %type#!file!" + plain + "%", "Mode Low"},
        {16, "%type#!file!mergeFactor=1000!" + plain + "%", "High"},  // entry 2016 modulo 1000
        {2016, "%type#!file!mergeFactor=1000!" + plain + "%", "2016"},
        {2, "%type#!file!name=text!value=code!" + csv + "%", "Fast"},
        {7, "%type#!file!" + plain + "%", "7"},  // no entry: the number
        {1, "%type#A#!file!" + missing + "#B%", "1"},  // a missing file gives nothing
        {2, "%type#A#!file!" + missing + "#B%", "B"},
        {0, "%type#!regs!%", "--Off--"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(replaceTextPlaceholders(text, c.value), 1) << c.text;
        EXPECT_EQ(text, c.expected) << c.text << " with " << c.value;
    }
}

}  // namespace
