/*
 * Checks which texts, tooltips and units a control gets, where its side labels go, and how units
 * definitions are looked up. Texts are found by trying catalogue keys in a fixed order, with a
 * default name or a key itself as the last resort. The fixture installs a catalogue that logs the
 * keys asked, so tests can compare the order of the search as well as its result. The units test
 * works without that fixture, on its own definitions and units table.
 */
#include "widgets/RegisterTexts.h"

#include "core/TranslateString.h"
#include "drive/RegistersInfo.h"
#include "drive/UnitsSelection.h"
#include "tests/support/TestDefinitions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A language catalogue that records every key asked, in order.
class RecordingCatalogue : public TranslationCatalogue {
public:
    bool hasLocale() const override { return true; }
    // A key without an entry comes back unchanged, which is why untranslated keys turn up as
    // visible texts in the tests. The log is mutable because this method is const, and it keeps
    // growing until the test ends.
    std::string translate(const std::string& text) const override {
        asked.push_back(text);
        auto found = texts.find(text);
        return found == texts.end() ? text : found->second;
    }
    std::map<std::string, std::string> texts;
    mutable std::vector<std::string> asked;
};

class Texts : public ::testing::Test {
protected:
    void SetUp() override { setTranslationCatalogue(&catalogue); }
    // The catalogue is a member of the fixture but is reached through a global pointer, which
    // would dangle after the test if it were not cleared.
    void TearDown() override { setTranslationCatalogue(nullptr); }
    RecordingCatalogue catalogue;
};

// With no translations the tooltip ends at its last key, RegComment. Text and unit use the default
// name if there is one, else their own keys.
TEST_F(Texts, RegisterFieldWithoutTranslationsKeepsItsKeys) {
    RegisterTexts texts(Regid(0x1b), LabelUnitLayout{}, "Version");
    EXPECT_EQ(texts.toolTip, "RegComment_0x1b");
    EXPECT_EQ(texts.text, "Version");  // from the default name
    EXPECT_EQ(texts.regidText, "0x1b");
    EXPECT_EQ(texts.unit, "Version");
    RegisterTexts unnamed(Regid(0x1b), LabelUnitLayout{}, "");
    EXPECT_EQ(unnamed.text, "Text reg 0x1b");
    EXPECT_EQ(unnamed.unit, "Unit reg 0x1b");
}

TEST_F(Texts, RegisterKeysFollowHalvesExtensionsAndIndexes) {
    catalogue.texts = {{"Text reg 0x20_alt", "Torque"}, {"Unit reg 0x20_alt", "Nm"},
                       {"Tooltip Register 0x805", "Table entry"}, {"Text Version", "Firmware"}};
    RegisterTexts low(Regid(0x05 | Regid::kLowHalf), LabelUnitLayout{}, "");
    // Only the first two keys are compared, those of the tooltip. The low half of a register adds
    // "_low" to its keys.
    EXPECT_EQ(std::vector<std::string>(catalogue.asked.begin(), catalogue.asked.begin() + 2),
              (std::vector<std::string>{"Tooltip Register 0x05_low", "RegComment_0x05_low"}));
    EXPECT_EQ(low.toolTip, "RegComment_0x05_low");

    LabelUnitLayout layout;
    // The extension becomes part of the keys for text and unit, so one register can have different
    // labels in different places.
    layout.regidExtension = "_alt";
    RegisterTexts alt(Regid(0x20), layout, "");
    EXPECT_EQ(alt.text, "Torque");
    EXPECT_EQ(alt.unit, "Nm");

    // The index is left out of the key, so all elements of a table share one translation; "[3]" is
    // added to the text found.
    Regid element(0x805);
    element.setIndexed(true);
    element.setIndex(3);
    RegisterTexts indexed(element, LabelUnitLayout{}, "Version");
    EXPECT_EQ(indexed.toolTip, "Table entry[3]");
    EXPECT_EQ(indexed.text, "Firmware");
}

TEST_F(Texts, ButtonsAndDropDownsTryTheirKeysInOrder) {
    // "<<OR>>" separates alternatives, tried from left to right. Nothing is translated yet, so the
    // log shows the whole search. It must be compared before further calls add to it.
    RegisterTexts button = RegisterTexts::button("a<<OR>>b", "On");
    EXPECT_EQ(catalogue.asked, (std::vector<std::string>{"a On", "Tooltip Button a On", "b On", "Tooltip Button b On",
                                                         "Text Buttons a", "Text Buttons b", "Unit Buttons a",
                                                         "Unit Buttons b"}));
    // Only the second alternative has a translation, and it is used although "a" is tried first.
    catalogue.texts = {{"Text Buttons b", "Enable"}};
    EXPECT_EQ(RegisterTexts::button("a<<OR>>b", "On").text, "Enable");

    RegisterTexts combo = RegisterTexts::dropDown("mode", "", false);
    EXPECT_EQ(combo.toolTip, "Tooltip Combo mode");
    EXPECT_EQ(combo.text, "Text Combo mode");
    // With true as the last argument the bare key "mode" is enough to find the text.
    catalogue.texts = {{"mode", "Betriebsart"}};
    EXPECT_EQ(RegisterTexts::dropDown("mode", "", true).text, "Betriebsart");

    RegisterTexts named = RegisterTexts::named("speed");
    EXPECT_EQ(named.toolTip, "Tooltip speed");
    EXPECT_EQ(named.text, "speed");
}

TEST_F(Texts, SideLabelsGoBesideTheField) {
    RegisterTexts texts = RegisterTexts::given("tip", "Speed", "rpm");
    LabelUnitLayout layout;  // descWidth 40, unitsWidth 20, spacing 3
    LabelPlacement placed = placeLabels(layout, LabelRect{100, 50, 80, 20}, texts);
    // The description ends one spacing before the field: 100 - 3 - 40 = 57. The unit starts one
    // spacing after it: 100 + 80 + 3 = 183. A field 20 high gives labels 21 high.
    ASSERT_TRUE(placed.description && placed.unit);
    EXPECT_EQ(*placed.description, (LabelRect{57, 50, 40, 21}));
    EXPECT_EQ(*placed.unit, (LabelRect{183, 50, 20, 21}));
    EXPECT_EQ(layout.descSizeY, 21);  // kept for labels made again

    LabelUnitLayout fromLeft;
    // A width of -1 stretches the description from descLeft to the field's left edge, 100 - 10 =
    // 90, with no spacing taken off.
    fromLeft.descWidth = -1;
    fromLeft.descLeft = 10;
    EXPECT_EQ(placeLabels(fromLeft, LabelRect{100, 0, 50, 20}, texts).description, (LabelRect{10, 0, 90, 21}));

    LabelUnitLayout narrow;
    // Widths this small produce no label, even though both texts are present.
    narrow.descWidth = 3;
    narrow.unitsWidth = 3;
    LabelPlacement none = placeLabels(narrow, LabelRect{100, 0, 50, 20}, texts);
    EXPECT_FALSE(none.description);
    EXPECT_FALSE(none.unit);
    EXPECT_FALSE(placeLabels(layout, LabelRect{}, RegisterTexts::given("", "", "")).unit);
}

// A setting equal to the default counts as not set, so settings cannot bring a changed value back
// to the default.
TEST_F(Texts, ChangedStyleCopiesOnlyWhatDiffersFromTheDefault) {
    LabelUnitLayout own;
    own.descWidth = 70;
    own.spacing = 9;
    LabelUnitLayout settings;
    settings.spacing = 5;
    settings.regidExtension = "_x";
    copyChangedStyle(own, settings);
    EXPECT_EQ(own.descWidth, 70);  // the settings keep the default: own value stays
    EXPECT_EQ(own.spacing, 5);
    EXPECT_EQ(own.regidExtension, "_x");
}

TEST(UnitsLookup, FindsTheDefinitionOfTheUnitsSystemAndCachesIt) {
    TestDefinitions definitions({"regid=0x30 is32Bit=0 isSigned=0 type=RO units=speed firmware=0-4095",
                                 "regid=0x31 is32Bit=0 type=RO firmware=0-4095"},
                                false);
    std::vector<MorvexSettingsUnits> table{MorvexSettingsUnits("units=speed text=rpm system=0"),
                                           MorvexSettingsUnits("units=speed text=rad/s system=1"),
                                           MorvexSettingsUnits("units=speed text=never"),
                                           MorvexSettingsUnits("units=volt text=V system=-1")};
    RegistersInfo info;
    RegisterUnitsCache cache(&table);
    const MorvexSettingsUnits* units = cache.get(nullptr, Regid(0x30), info, 0);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->text, "rpm");
    EXPECT_FALSE(units->isSigned);   // the register's signedness, on the cache's own copy
    EXPECT_TRUE(table[0].isSigned);  // the shared table is not written
    table[0].text = "changed";
    // The cache answers from its own copy while register and system stay the same, so an edit of
    // the table goes unnoticed. Asking for system 1 then forces a new search.
    EXPECT_EQ(cache.get(nullptr, Regid(0x30), info, 0)->text, "rpm");  // same key: cached
    EXPECT_EQ(cache.get(nullptr, Regid(0x30), info, 1)->text, "rad/s");
    EXPECT_EQ(cache.get(nullptr, Regid(0x30), info, 5), nullptr);  // none for system 5

    // The element's own units win; every system matches "system=-1".
    UnitsSelection element;
    element.setUnits("volt");
    RegisterUnitsCache elementCache(&table);
    // Register 0x31 defines no units, so the volt row can only come from the element.
    const MorvexSettingsUnits* volt = elementCache.get(&element, Regid(0x31), info, 7);
    ASSERT_NE(volt, nullptr);
    EXPECT_EQ(volt->text, "V");
    EXPECT_TRUE(volt->isSigned);
    RegisterUnitsCache noUnits(&table);
    EXPECT_EQ(noUnits.get(nullptr, Regid(0x31), info, 0), nullptr);
    // A search that finds nothing still leaves a resolved key, 0. This keeps it apart from
    // kUnresolved, the state after invalidate.
    EXPECT_EQ(noUnits.key(), 0);
    noUnits.invalidate();
    EXPECT_EQ(noUnits.key(), UnitsCache::kUnresolved);
}

}  // namespace
