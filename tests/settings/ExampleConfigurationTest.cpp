// Reads the shipped example configuration (examples/settings.txt with its include file and
// CSV table) end to end, the way start-up does: the pre-read, then the full read.
#include "settings/DescriptionReader.h"

#include "core/ExpressionItemList.h"
#include "core/TranslateString.h"
#include "core/UiTextSettings.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsUnits.h"
#include "settings/SettingsUiTexts.h"
#include "tests/support/ExamplesFolder.h"
#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cstdlib>

namespace {

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The number of the first line of `path` that holds `text`, counted from 1; 0 when none does.
int32_t lineOf(const std::string& path, const std::string& text) {
    std::ifstream file(path);
    std::string line;
    for (int32_t number = 1; std::getline(file, line); ++number)
        if (line.find(text) != std::string::npos) return number;
    return 0;
}

TEST(ExampleConfiguration, ReadsEndToEnd) {
    LogLines log;
    MorvexSettings settings;
    ExpressionItemList expressions;
    DescriptionReader reader(settings, expressions);
    reader.interpretBuiltInLines();
    const std::string main = examplesFolder() + "/settings.txt";

    ASSERT_TRUE(reader.interpretFile(main, {"iniFile=", "logFile=", "vendor=", "app=", "outputOptions="}, false));
    EXPECT_EQ(settings.logFile, "morvex.log");
    EXPECT_EQ(settings.iniFile, "morvex.ini");
    EXPECT_EQ(settings.vendor, "Example Automation");
    EXPECT_EQ(settings.title, "Morvex");  // not a pre-read key
    EXPECT_TRUE(settings.regList.definitions().empty());
    std::vector<std::string> lines = log.take();
    EXPECT_TRUE(contains(lines, "INFO  getLine: logFile=morvex.log"));
    EXPECT_TRUE(contains(lines, "      - - - - - - - - - - - - - - - - - - opening(drive/registers.txt)"));
    EXPECT_FALSE(contains(lines, "      - - - - - - - - - - - - - - - - - - opening(pages/conveyor-io.csv)"));

    ASSERT_TRUE(reader.interpretFile(main, {}, true));
    lines = log.take();
    for (const std::string& line : lines) {
        EXPECT_FALSE(line.starts_with("ERROR") || line.starts_with("WARN")) << line;
    }
    const std::string prefix = "      - - - - - - - - - - - - - - - - - - ";
    const std::string folder = examplesFolder() + "/";
    for (const std::string& expected : {
             prefix + "opening(drive/registers.txt)",
             prefix + "closing(" + folder + "drive/registers.txt)",
             prefix + "returning to(" + main + ")",
             prefix + "opening(pages/conveyor-io.csv)",
             prefix + "closing(" + folder + "pages/conveyor-io.csv)",
             prefix + "closing(" + main + ")",
             std::string("INFO  getLine: regid=0x6f name=\"Belt position\" isSigned=0 is32Bit=1 type=RO units=mm "
                         "firmware=100-999"),
         }) {
        EXPECT_TRUE(contains(lines, expected)) << expected;
    }

    EXPECT_EQ(settings.title, "Morvex - conveyor axis X1");
    EXPECT_EQ(settings.popupLevel, 3);
    EXPECT_EQ(settings.comWaitCommand, 20);
    EXPECT_EQ(settings.mainWindowPos, (IntPair{0, 0}));
    EXPECT_EQ(settings.mainWindowSize, (IntPair{1280, 960}));
    EXPECT_EQ(settings.printRegistersPerPage, 60);
    EXPECT_EQ(settings.softwareVersion, 30300);
    EXPECT_EQ(settings.units.size(), 4u);
    // Every definition is found in the selected units system, with all of its keys read.
    for (const MorvexSettingsUnits& units : settings.units) {
        EXPECT_EQ(findUnits(settings.units, units.name, settings.systemUnits), &units) << units.name;
    }
    const MorvexSettingsUnits* mm = findUnits(settings.units, "mm", settings.systemUnits);
    ASSERT_NE(mm, nullptr);
    EXPECT_EQ(mm->floatdivisor, 1000.0);
    EXPECT_EQ(mm->decimals, 3);
    EXPECT_EQ(settings.regList.definitions().size(), 256u);  // every register 0x00 to 0xff
    EXPECT_EQ(settings.sharedDropDownList.definitions().size(), 1u);
    EXPECT_EQ(settings.extraOsciDropDownList.definitions().size(), 1u);
    EXPECT_EQ(settings.extraTrackDropDownList.definitions().size(), 1u);
    EXPECT_EQ(settings.osciCSVTimestamp, "Time(s)");  // the CSV export has a time column
    EXPECT_EQ(settings.translations.at("Actual current"), "Ist-Strom");
    // The drive's pages built into the program are named first, then the example's own.
    EXPECT_EQ(settings.definedPageOrder,
              (std::vector<std::string>{"Home", "Settings", "Logik", "Position", "Speed", "BUS", "Diagnose", "Monitor",
                                        "Oszilloskop", "Conveyor", "condition1-Service", "Diagnostics"}));
    EXPECT_EQ(settings.page(kPageHome).notebookImage, "");  // the tab shows its title
    EXPECT_EQ(settings.translations.at("IO_BIT_00"), "Enable");
    EXPECT_EQ(settings.translations.at("ComboLogicInput_1"), "Enable");

    int32_t beltLength = 0;
    double rampTime = 0;
    expressions.getNumber("beltLength", beltLength);
    expressions.getDouble("rampTime", rampTime);
    EXPECT_EQ(beltLength, 2500);
    EXPECT_DOUBLE_EQ(rampTime, 0.8);
    // Every variable a text of the example puts in ("@name@") is defined, with a text.
    for (const std::string& file : {main, folder + "pages/diagnostics.txt", folder + "pages/conveyor-io.csv"}) {
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
            const size_t end = text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_", at + 1);
            if (end == std::string::npos || text[end] != '@' || end == at + 1) continue;
            const std::string name = text.substr(at + 1, end - at - 1);
            std::string value;
            EXPECT_NE(expressions.getString(name, value), nullptr) << "@" << name << "@ in " << file;
            EXPECT_FALSE(value.empty()) << "@" << name << "@ in " << file;
            at = end;
        }
    }
    std::string operatorName;
    expressions.getString("operator", operatorName);
    EXPECT_EQ(operatorName, "commissioning");

    DescribedPage* conveyor = settings.findGUIPage("Conveyor");
    ASSERT_NE(conveyor, nullptr);
    const PageDescription& page = conveyor->description;
    EXPECT_EQ(page.backgroundImage, "conveyor-page");
    EXPECT_EQ(page.look.font.height, 12);
    ASSERT_EQ(page.bitListTexts.size(), 1u);
    // 1 background, 5 static texts and fields, 1 bit list, 5 table rows (the comment row an
    // empty element of no kind).
    ASSERT_EQ(page.elements.size(), 12u);
    const MorvexSettingsGUIElement& caption = *page.elements[2];
    EXPECT_EQ(caption.label, "Belt speed");
    EXPECT_EQ(caption.colourText, Colour::rgb(0, 0, 120));  // from the prototype line before it
    EXPECT_EQ(caption.sourceLine, lineOf(main, "label=\"Belt speed\""));  // counted on after the include above it
    EXPECT_EQ(caption.sourceFile, main);
    const MorvexSettingsGUIElement& row = *page.elements[8];
    EXPECT_TRUE(row.fromCSV);
    EXPECT_EQ(row.kind, kKindInfoBinary);
    EXPECT_EQ(row.label, "Drive enable");
    EXPECT_EQ(row.tooltip, "Enable input of the drive");
    EXPECT_EQ(row.geometry.x, 20);
    EXPECT_EQ(row.geometry.y, 155);
    EXPECT_EQ(row.sourceLine, 4);
    EXPECT_EQ(row.sourceFile, folder + "pages/conveyor-io.csv");
    EXPECT_EQ(page.elements[10]->kind, kKindNone);
    EXPECT_TRUE(page.elements[10]->empty);
    EXPECT_EQ(page.elements[11]->label, "Belt position");

    DescribedPage* service = settings.findGUIPage("condition1-Service");
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->conditionText, "serviceMode==1");
    EXPECT_EQ(expressions.getItemInfo(service->conditionIndex).texts.at(0), "page condition condition1-Service");

    // Texts of the user interface come from the table now ("translateStringMode=2").
    useSettingsForUiTexts(settings);
    EXPECT_EQ(TranslateString("Conveyor"), "Foerderband");
    setUiTextSettings(nullptr);
}

}  // namespace
