// The page base without windows: scaling decisions, the base operations, the include dumps.

#include "settings/MorvexSettingsGUIElement.h"
#include "tests/support/TempDir.h"
#include "drive/Regid.h"
#include "widgets/PageCommonStuff.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Replaces both scaling hooks with counters, so that a test sees whether setScale reached them
// without needing a window.
class CountingPage : public PageCommonStuff {
public:
    void setScaleChildren(float x, float y) override {
        ++childScales;
        lastX = x;
        lastY = y;
    }
    void scaleOwnWindows(float, float) override { ++ownScales; }
    int childScales = 0, ownScales = 0;
    float lastX = 0, lastY = 0;
};

TEST(PageCommonStuffTest, UnchangedFactorsScaleNothing) {
    CountingPage page;
    // A new page already stands at 1.0 in both directions, so this call is no change and must not
    // reach the hooks.
    page.setScale(1.0f, 1.0f);
    EXPECT_EQ(page.childScales, 0);
    page.setScale(1.25f, 0.8f);
    page.setScale(1.25f, 0.8f);
    EXPECT_EQ(page.childScales, 1);
    EXPECT_EQ(page.ownScales, 1);
    EXPECT_FLOAT_EQ(page.lastX, 1.25f);
    EXPECT_FLOAT_EQ(page.scaleY, 0.8f);
}

TEST(PageCommonStuffTest, BaseOperationsOnlyCountAnomalies) {
    PageCommonStuff page;
    // The counter is shared through the statics and may already have been raised by other tests,
    // so only its growth is compared.
    const int32_t before = getWidgetHelperStatics().anomalies;
    page.ensureSelection();
    page.selectDefaultField();
    EXPECT_EQ(getWidgetHelperStatics().anomalies, before + 2);
    // Recognisable start values: the checks at the end show that the refused calls left the
    // caller's variables alone.
    int32_t value = 7;
    uint32_t raw = 9;
    bool isUnsigned = true;
    EXPECT_FALSE(page.pagesRead(Regid(0x1B), value, raw, isUnsigned));
    EXPECT_FALSE(page.pagesWrite(Regid(0x1B), 5, 5u));
    int32_t words[2] = {3, 4};
    EXPECT_EQ(page.pagesWriteRead(Regid(0x17), 0u, words, 2), 0) << "no words delivered";
    EXPECT_FALSE(page.stepSelected(1, true, true, false));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(raw, 9u);
    EXPECT_EQ(words[0], 3);
}

TEST(WidgetListsTest, IncludeDumpsWriteTheHeaderOnceAndOnlyWhileEnabled) {
    TempDir dir(true);
    // Has to exist before open, because the dumps stay closed without it.
    std::filesystem::create_directory(dir.file("temp"));
    MorvexSettingsGUIElement element("staticText label=\"Speed\" pos=10,20");
    {
        // The inner block ends the page's life before the files are read back below.
        WidgetLists page;
        page.open("Settings");
        WidgetListsLogFiles::makeCurrent(&page, true);
        WidgetListsLogFiles::writeIncludeDumpItem(element);  // switch off: nothing
        WidgetListsLogFiles::enableIncludeDump();
        WidgetListsLogFiles::writeIncludeDumpItem(element);
        WidgetListsLogFiles::writeIncludeDumpItem(element);
        WidgetListsLogFiles::disableIncludeDump();
        WidgetListsLogFiles::writeIncludeDumpItem(element);
        // The writing functions are static and work on the current page, so it is withdrawn before
        // the block destroys it; otherwise they would be left with a dangling pointer.
        WidgetListsLogFiles::makeCurrent(nullptr, false);
    }
    const std::string csv = dir.read("temp/Settings_include.csv");
    const std::string text = dir.read("temp/Settings_include.txt");
    const std::string header = MorvexSettingsGUIElement::csvHeaderWithSeparator("", ';') + "\n";
    const std::string row = element.printCSV("", ';') + "\n";
    // Of the four write calls only the middle two count: the first comes before the dump is
    // enabled, the last after it is disabled.
    EXPECT_EQ(csv, header + row + row) << "header once, before the first row";
    const std::string line = "GUI" + element.printLine() + "\n";
    EXPECT_EQ(text, line + line);
    // The dumped line is a description line again: it reads back to the same element.
    const std::string dumped = element.printLine();
    ASSERT_EQ(dumped.rfind("item=staticText", 0), 0u) << dumped;
    // substr(5) cuts off "item=", five characters, which leaves a text starting with the element's
    // type, the form the constructor was given above.
    MorvexSettingsGUIElement again(dumped.substr(5));
    EXPECT_EQ(again.printLine(), dumped);
}

// Here the temp folder is deliberately not created: open must still return normally, with neither
// dump open.
TEST(WidgetListsTest, MissingTempFolderLeavesTheDumpsClosed) {
    TempDir dir(true);
    WidgetLists page;
    page.open("Logik");
    EXPECT_FALSE(page.csvDump.isOpen());
    EXPECT_FALSE(page.textDump.isOpen());
}

}  // namespace
