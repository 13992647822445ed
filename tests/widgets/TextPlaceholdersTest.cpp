// Placeholders in label texts and the value lists that name their values.

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "widgets/TextPlaceholders.h"

#include <gtest/gtest.h>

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
    auto entries = valueListFromSpec("#Off#On#.#:10:Ten#Eleven", 0, -1, ".");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (std::pair<int32_t, std::string>{0, "Off"}));
    EXPECT_EQ(entries[1], (std::pair<int32_t, std::string>{1, "On"}));
    EXPECT_EQ(entries[2], (std::pair<int32_t, std::string>{10, "Ten"}));
    EXPECT_EQ(entries[3], (std::pair<int32_t, std::string>{4, "Eleven"})) << "a given number leaves the count alone";
    EXPECT_EQ(valueListFromSpec("#a#b#c", 0, 1, ".").size(), 2u);
    // A given number reads as a drop-down list's does: whole, of 32 bits, else the item keeps
    // its running number and its text.
    EXPECT_EQ(valueListFromSpec("#:0x10:Hex#:4294967297:Wide", 0, -1, "."),
              (std::vector<std::pair<int32_t, std::string>>{{16, "Hex"}, {1, ":4294967297:Wide"}}));
    EXPECT_TRUE(valueListFromSpec("", 0, -1, ".").empty());
}

}  // namespace
