#include "widgets/ButtonLogic.h"
#include "widgets/ClickLanguage.h"
#include "widgets/DropDownList.h"
#include "widgets/GaugeBar.h"
#include "widgets/LedLogic.h"
#include "widgets/PendingReading.h"
#include "widgets/ShapeGeometry.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "core/UiTextSettings.h"
#include "drive/MorvexSettingsRegList.h"
#include "settings/MorvexSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/TextCatalogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Requests = std::vector<std::string>;
using Entries = std::vector<DropDownEntry>;

std::vector<std::string> boxes;
int32_t answer = kMessageYes;
int32_t recordBox(const std::string& message, const std::string& caption, int32_t) {
    boxes.push_back(caption + ": " + message);
    return answer;
}

class PopupLevel : public UiTextSettings {
public:
    explicit PopupLevel(int32_t level) : level_(level) {}
    int32_t popupLevel() const override { return level_; }

private:
    int32_t level_;
};

// ---- click language ----

TEST(ClickLanguage, WordsGiveTheSelectionDuringAndAfterTheClick) {
    struct Case {
        const char* text;
        ClickKind kind;
        bool selectedBefore;
        bool during;
        bool after;
    };
    const Case cases[] = {
        {"click.set", ClickKind::kSet, false, true, true},
        {"click.reset", ClickKind::kReset, true, false, false},
        {"click.toggle", ClickKind::kToggle, true, false, false},
        {"click.toggle", ClickKind::kToggle, false, true, true},
        {"click.setOnce", ClickKind::kSetOnce, false, true, false},
        {"click.resetOnce", ClickKind::kResetOnce, true, false, true},
        {"click.toggleOnce", ClickKind::kToggleOnce, false, true, false},
        {"click.toggleOnce", ClickKind::kToggleOnce, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(clickKindOf(c.text), c.kind);
        std::optional<ClickSelection> selection = clickSelection(c.kind, c.selectedBefore);
        ASSERT_TRUE(selection);
        EXPECT_EQ(selection->during, c.during);
        EXPECT_EQ(selection->after, c.after);
        EXPECT_EQ(isMomentary(c.kind), std::string(c.text).ends_with("Once"));
    }
    // Letter case, blanks and expressions are no click words: the click leaves the selection.
    for (const char* text : {"", "Click.set", "click.set ", "click.", "x > 3", "click.toggleonce"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(clickKindOf(text), ClickKind::kNone);
        EXPECT_FALSE(isClickWord(text));
        EXPECT_FALSE(clickSelection(clickKindOf(text), true));
    }
}

// ---- headless tables without a drive ----

TEST(ButtonClick, KindsAndPopupLevel) {
    EXPECT_EQ(buttonClickValue(ButtonClick::kToggle, 0), 1);
    EXPECT_EQ(buttonClickValue(ButtonClick::kToggle, 1), 0);
    EXPECT_EQ(buttonClickValue(ButtonClick::kToggle, ButtonLogic::kUnknown), 1);
    EXPECT_EQ(buttonClickValue(ButtonClick::kSet, 1), 1);
    EXPECT_EQ(buttonClickValue(ButtonClick::kReset, 1), 0);
    EXPECT_FALSE(buttonClickValue(buttonClickOf(7), 0));

    struct Case {
        const char* popup;
        int32_t level;
        bool asks;
        bool yes;  // with the message function answering No
    };
    const Case cases[] = {
        {"", 5, false, true},
        {"3:question:Really?", 5, false, true},  // below the level: counts as Yes unseen
        {"3:question:Really?", 2, true, false},
        {"5:question:Really?", 5, true, false},  // at the level: asks
        {"question:Really?", 5, true, false},
        {"warning:Careful", 9, true, false},
    };
    setMessageFunction(recordBox);
    answer = kMessageNo;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.popup) + " level " + std::to_string(c.level));
        PopupLevel level(c.level);
        setUiTextSettings(&level);
        boxes.clear();
        EXPECT_EQ(confirmClick(c.popup), c.yes);
        EXPECT_EQ(!boxes.empty(), c.asks);
        setUiTextSettings(nullptr);
    }
    answer = kMessageYes;
    setMessageFunction(nullptr);
}

TEST(ButtonClick, SharedVariableWithoutRegister) {
    ExpressionItemList& list = getGlobalExpressionItemList();
    const int32_t item = list.addStatementWithSource("clickControlsTestState = x", "test");
    ASSERT_GE(item, 0);
    ButtonLogic check(Regid(0), nullptr, ButtonClick::kToggle, "");
    check.setExpression(&list, item);
    ButtonLogic::Outcome on = check.onClick(nullptr, nullptr);
    EXPECT_TRUE(on.changed);
    EXPECT_FALSE(on.wrote || on.notice);
    EXPECT_EQ(list.resultText(item), "1");
    // A selection of the other state goes to the variable at once; the same one changes nothing.
    ASSERT_TRUE(check.selectionChanges(false));
    ButtonLogic::Outcome off;
    EXPECT_FALSE(check.beginWrite(0, nullptr, off));
    EXPECT_TRUE(off.changed);
    EXPECT_EQ(list.resultText(item), "0");
    EXPECT_FALSE(check.selectionChanges(false));
}

TEST(LedLogic, ClickValuesLabelsAndTheClickedRefresh) {
    EXPECT_EQ(ledClickValue(LedClick::kToggle, 2, 0xf0), 0xf4u);
    EXPECT_EQ(ledClickValue(LedClick::kToggle, 4, 0xf0), 0xe0u);
    EXPECT_EQ(ledClickValue(LedClick::kSet, 0, 0xf0), 0xf1u);
    EXPECT_EQ(ledClickValue(LedClick::kReset, 7, 0xf0), 0x70u);
    EXPECT_EQ(ledClickValue(LedClick::kWriteAlone, 3, 0xffff), 8u);  // whatever it held
    EXPECT_FALSE(ledClickValue(ledClickOf(9), 3, 0));
    EXPECT_FALSE(ledClickValue(LedClick::kSet, 32, 0));

    EXPECT_EQ(ledLabel("Bit ", 5), "Bit 05");
    EXPECT_EQ(ledLabel("Bit %d of ", 5), "Bit %d of 05");  // a second number is never asked for
    EXPECT_EQ(ledLabel("100%", 5), "100%05");
    EXPECT_EQ(ledLabel("%s ", 12), "%s 12");
    EXPECT_EQ(ledLabel("50%% ", 1), "50% 01");

    LedState led;
    EXPECT_EQ(led.set(false, false), false);  // the first refresh always draws
    EXPECT_FALSE(led.set(false, false));
    EXPECT_EQ(led.set(true, true), true);     // a click shows at once
    EXPECT_FALSE(led.set(false, false));      // a refresh right after it is skipped once
    EXPECT_EQ(led.set(false, false), false);  // the next one shows the drive
}

TEST(Gauge, ShareOfRangeOnTheAxis) {
    GaugeLayout plain;
    EXPECT_EQ(gaugeSpan(50, 100, 1, 100, plain), (GaugeSpan{1, 51}));
    EXPECT_EQ(gaugeSpan(50, 100, 1, 101, plain), (GaugeSpan{1, 52}));  // 51.5 rounds away from zero
    EXPECT_EQ(gaugeSpan(500, 100, 1, 100, plain), (GaugeSpan{1, 100}));
    EXPECT_EQ(gaugeSpan(-20, 100, 1, 100, plain), (GaugeSpan{1, 1}));
    EXPECT_FALSE(gaugeSpan(50, 0, 1, 100, plain));
    // Far beyond full scale either way: the bar ends at the axis's end, or has no length.
    EXPECT_EQ(gaugeSpan(1000000000, 100, 1, 300, plain), (GaugeSpan{1, 300}));
    EXPECT_EQ(gaugeSpan(-1000000000, 100, 1, 300, plain), (GaugeSpan{1, 1}));
    EXPECT_EQ(gaugeSpan(INT32_MAX, 1, 0, 300, parseGaugeLayout("1:50")), (GaugeSpan{150, 299}));
    EXPECT_EQ(gaugeSpan(INT32_MIN, 1, 0, 300, parseGaugeLayout("1:50")), (GaugeSpan{0, 150}));

    GaugeLayout centred = parseGaugeLayout("2:50");
    EXPECT_EQ(centred.frameWidth, 2);
    EXPECT_EQ(centred.zeroPosition, 50);
    EXPECT_EQ(centred.markerWidth, 0);
    EXPECT_EQ(centred.heightAdjust, 0);
    EXPECT_EQ(gaugeSpan(-50, 200, 0, 100, centred), (GaugeSpan{25, 50}));  // up to the middle
    EXPECT_EQ(gaugeSpan(60, 200, 0, 100, centred), (GaugeSpan{50, 80}));

    GaugeLayout marker;
    marker.markerWidth = 4;
    EXPECT_EQ(gaugeSpan(50, 100, 0, 100, marker), (GaugeSpan{48, 51}));
    EXPECT_EQ(gaugeSpan(1000000000, 100, 0, 100, marker), (GaugeSpan{97, 99}));
    EXPECT_EQ(parseGaugeLayout("x:3").frameWidth, 1);

    EXPECT_EQ(gaugeMarkOffset(150, 80), 80);
    EXPECT_EQ(gaugeMarkOffset(25, 80), 20);
    EXPECT_FALSE(gaugeMarkOffset(0, 80));
    EXPECT_FALSE(gaugeIsHorizontal(20, 100));
    EXPECT_TRUE(gaugeIsHorizontal(100, 20));
}

TEST(Shapes, LinePanelsAndEllipses) {
    LineGeometry left = LineGeometry::of(100, 50, -40, 0, 1);
    EXPECT_EQ(left.panel, (ShapeRect{60, 50, 41, 1}));
    EXPECT_EQ(std::vector<int32_t>({left.x1, left.y1, left.x2, left.y2}), std::vector<int32_t>({40, 0, 0, 0}));
    LineGeometry thick = LineGeometry::of(10, 10, 20, -30, 4);  // the pen fits on both ends
    EXPECT_EQ(thick.panel, (ShapeRect{8, -22, 24, 34}));
    EXPECT_EQ(std::vector<int32_t>({thick.x1, thick.y1, thick.x2, thick.y2}), std::vector<int32_t>({2, 31, 22, 1}));
    LineGeometry scaled = thick.scaled(1.5, 0.5);
    EXPECT_EQ(std::vector<int32_t>({scaled.x1, scaled.y1, scaled.x2, scaled.y2}), std::vector<int32_t>({3, 15, 33, 0}));
    EXPECT_EQ(ellipseRect(40, 20, 5, 1.5, 1.0), (ShapeRect{2, 2, 58, 18}));
    EXPECT_EQ(ellipseRect(40, 20, 0, 1.0, 1.0), (ShapeRect{0, 0, 40, 20}));
}

// ---- drop-down fill specifications ----

TEST(DropDownFill, SpecialListsAndTheirNumbers) {
    struct Case {
        const char* spec;
        int32_t last;
        Entries entries;
    };
    const Case cases[] = {
        {"#Off#On", -1, {{"Off", 0}, {"On", 1}}},
        {"#:5:Off#On", -1, {{"Off", 5}, {"On", 1}}},  // the running number does not follow
        {"#a#b#c#d#e", 2, {{"a", 0}, {"b", 1}, {"c", 2}}},
        {"#a#:0x10:b", -1, {{"a", 0}, {"b", 16}}},
        {"#a#:x:b", -1, {{"a", 0}, {":x:b", 1}}},  // not a number: the item as it stands
        {"#a##b", -1, {{"a", 0}, {"", 1}, {"b", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        DropDownList list;
        fillDropDown(list, c.spec, 0, c.last);
        EXPECT_EQ(list.entries, c.entries);
        EXPECT_EQ(list.shownText, c.entries.front().text);
    }
    DropDownList selected;
    fillDropDown(selected, "#Off#!select!On#Auto", 0, -1);
    EXPECT_EQ(selected.entries, (Entries{{"Off", 0}, {"On", 1}, {"Auto", 2}}));
    EXPECT_EQ(selected.selected, 1);
    EXPECT_EQ(selected.shownText, "On");
}

TEST(DropDownFill, TranslationKeySeriesEndsWhereTheCatalogueDoes) {
    TextCatalogue catalogue({{"Mode0", "Idle"}, {"Mode1", "Run"}, {"Mode2", "."}, {"Mode3", "Stop"}, {"Gear0", "G"}});
    setTranslationCatalogue(&catalogue);
    DropDownList list;
    fillDropDown(list, "Mode", 0, -1);
    EXPECT_EQ(list.entries, (Entries{{"Idle", 0}, {"Run", 1}, {"Stop", 3}}));  // "." hides one entry
    DropDownList limited;
    fillDropDown(limited, "Mode", 0, 1);
    EXPECT_EQ(limited.entries.size(), 2u);
    DropDownList untranslated;
    fillDropDown(untranslated, "Nothing", 0, -1);
    EXPECT_EQ(untranslated.entries, (Entries{{"Nothing0", 0}}));  // the first entry always
    DropDownList badFormat;  // a catalogue format with a conversion too many falls back
    fillDropDown(badFormat, "Gear", 0, -1, ".", "%s%d%s");
    EXPECT_EQ(badFormat.entries, (Entries{{"G", 0}}));
    setTranslationCatalogue(nullptr);

    BitField twoBits(0, 2, false);
    BitField wide(0, 32, false);
    EXPECT_EQ(dropDownLastNumber(&twoBits), 3);
    EXPECT_EQ(dropDownLastNumber(&wide), 9998);
    EXPECT_EQ(dropDownLastNumber(nullptr), -1);
}

class ListFile : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (std::filesystem::path(dir) / name).string();
        std::ofstream(path) << text;
        return path;
    }
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir = (std::filesystem::temp_directory_path() / ("clickcontrols-" + std::to_string(::getpid()))).string();
};

TEST_F(ListFile, CsvAndNameValueFilesGiveItemsAndData) {
    const std::string csv = write("modes.csv", "comment;line\ntext;code;group\nSlow;1;0\n\"Fast;er\";0x2;1\nshort\nBad;zz;0\n");
    DropDownList list;
    fillDropDown(list, "#!file!name=text!value=code!merge=group!mergeFactor=100!" + csv, 0, -1);
    EXPECT_EQ(list.entries, (Entries{{"Slow", 1}, {"Fast;er", 102}}));
    EXPECT_EQ(list.mergeFactor, 100);
    // The written value of each choice: the number modulo the merge factor.
    EXPECT_EQ(dropDownWrittenNumber(list.entries[1].number, list.mergeFactor), 2);
    EXPECT_EQ(list.find(2, list.mergeFactor), 1);

    const std::string plain = write("modes.txt", "name=Low value=3\n; a comment\nname=High value=0x10 merge=2\nvalue=oops\n");
    DropDownList second;
    second.mergeFactor = 1000;
    fillDropDownFromFile(second, plain);
    EXPECT_EQ(second.entries, (Entries{{"Low", 3}, {"High", 2016}}));

    DropDownList missing;
    fillDropDown(missing, "#A#!file!" + dir + "/none.csv#B", 0, -1);
    EXPECT_EQ(missing.entries, (Entries{{"A", 0}, {"B", 2}}));  // nothing from the missing file
}

// A list file's value is a whole decimal ("012" is twelve) or "0x" number of 32 bits; any
// other is left out with a warning naming file and value, never cut to 32 bits.
TEST_F(ListFile, ValuesAreReadWholeAndNeverCutTo32Bits) {
    LogCapture log;
    const std::string plain = write("values.txt",
                                    "name=Wide value=0x100000005\n"
                                    "name=Wrap value=4294967297\n"
                                    "name=Below value=-4294967295\n"
                                    "name=Tail value=12abc\n"
                                    "name=Octal value=012\n"
                                    "name=Big value=70000\n"
                                    "name=Pattern value=0xffffffff\n"
                                    "name=Least value=-2147483648\n"
                                    "name=Merged value=5 merge=50000\n");
    DropDownList list;
    fillDropDown(list, "#!file!mergeFactor=100000!" + plain, 0, -1);
    EXPECT_EQ(list.entries, (Entries{{"Octal", 12}, {"Big", 70000}, {"Pattern", -1}, {"Least", INT32_MIN}}));
    const std::string logged = log.text();
    for (const char* value : {"0x100000005", "4294967297", "-4294967295", "12abc"}) {
        const std::string line = "WARN  dropDown list file " + plain + ": value (" + value + ") is not a number of 32 bits";
        EXPECT_NE(logged.find(line), std::string::npos) << line;
    }
    EXPECT_NE(logged.find("WARN  dropDown list file " + plain + ": value (5) with merge (50000) is beyond 32 bits"),
              std::string::npos);

    const std::string csv = write("values.csv", "name;value\nWide;0x100000005\nWrap;4294967297\nOctal;012\n");
    DropDownList fromCsv;
    fillDropDown(fromCsv, "#!file!" + csv, 0, -1);
    EXPECT_EQ(fromCsv.entries, (Entries{{"Octal", 12}}));

    DropDownList special;
    fillDropDown(special, "#:012:Twelve#:0x10:Sixteen", 0, -1);
    EXPECT_EQ(special.entries, (Entries{{"Twelve", 12}, {"Sixteen", 16}}));
}

TEST(DropDownFill, RegisterCatalogue) {
    TestDefinitions definitions{{"regid=0x20 is32Bit=0 type=RW firmware=0-4095"}, false};
    TextCatalogue catalogue({{"Combo box registers id 0", "0x20"},
                         {"Combo box registers id 3", "0x21"},
                         {"Combo box registers id 4", "nonsense register"},
                         {"Text reg 0x20", "Speed"}});
    setTranslationCatalogue(&catalogue);
    DropDownList list;
    fillDropDown(list, "#!regs!", 0, -1);
    setTranslationCatalogue(nullptr);
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.entries[0].text, "--Off--");
    EXPECT_EQ(list.entries[0].number, int32_t(Regid(0).code32()));
    EXPECT_EQ(list.entries[1], (DropDownEntry{"Speed", int32_t(Regid(0x20).code32())}));
    EXPECT_EQ(list.entries[2].number, int32_t(Regid(0x21).code32()));
    EXPECT_TRUE(list.registersListed);

    // The log lists register entries by their identifier, any other by the number.
    LogCapture log;
    dumpDropDownEntries(list, "INFO  registers:");
    EXPECT_EQ(log.take(), "INFO  registers:\n  0: --Off-- (" + Regid(0).toString() + ")\n  1: Speed (0x20)\n  2: " +
                              list.entries[2].text + " (0x21)\n");
    DropDownList numbers;
    fillDropDown(numbers, "#Off#:-5:Back", 0, -1);
    dumpDropDownEntries(numbers, "");
    EXPECT_EQ(log.take(), "  0: Off (0)\n  1: Back (-5)\n");
}

// Each entry once: a specification that gives "--Off--" before "!regs!", and a register that
// a catalogue key, the shared list and an extra list all name.
TEST(DropDownFill, TheRegisterCatalogueOffersEachEntryOnce) {
    TestDefinitions definitions{{"regid=0x20 is32Bit=0 type=RW firmware=0-4095"}, false};
    TextCatalogue catalogue({{"Combo box registers id 0", "0x21"}, {"Text reg 0x21", "Torque"},
                             {"Text reg 0x22", "Current"}});
    setTranslationCatalogue(&catalogue);
    MorvexSettingsRegList shared;
    shared.add("regid=0x21 firmware=0-4095", {});
    shared.add("regid=0x22 firmware=0-4095", {});
    MorvexSettingsRegList extra;
    extra.add("regid=0x22 firmware=0-4095", {});
    DropDownList list;
    list.shared = &shared;
    fillDropDown(list, "#--Off--#!regs!", 0, -1);
    list.shared = &extra;
    fillDropDownRegisters(list, false, false, true);
    setTranslationCatalogue(nullptr);
    EXPECT_EQ(list.entries, (Entries{{"--Off--", 0},
                                     {"Torque", int32_t(Regid(0x21).code32())},
                                     {"Current", int32_t(Regid(0x22).code32())}}));
}

TEST_F(ListFile, RegisterDefinitionLinesAndTheSharedListFollowTheFirmware) {
    TestDefinitions definitions{{"regid=0x20 is32Bit=0 type=RW firmware=0-4095"}, false};
    TextCatalogue catalogue({{"Text reg 0x20", "Speed"}, {"Text reg 0x21", "Torque"}, {"Text reg 0x22", "Current"}});
    setTranslationCatalogue(&catalogue);
    const std::string file = write("regs.txt",
                                   "regid=0x21 firmware=100-199\n"
                                   "regid=0x22 firmware=200-299\n"
                                   "name=Plain value=7\n");
    DropDownList list;
    list.firmware = 250;
    list.formatComboReg = 2;
    fillDropDownFromFile(list, file);
    EXPECT_EQ(list.entries, (Entries{{"0x22:Current", int32_t(Regid(0x22).code32())}, {"Plain", 7}}));

    MorvexSettingsRegList shared;
    shared.add("regid=0x21 firmware=100-199", {});
    shared.add("regid=0x22 firmware=200-299", {});
    DropDownList withShared;
    withShared.firmware = 150;
    withShared.shared = &shared;
    fillDropDown(withShared, "#!shared!", 0, -1);
    EXPECT_EQ(withShared.entries,
              (Entries{{"--Off--", int32_t(Regid(0).code32())}, {"Torque", int32_t(Regid(0x21).code32())}}));
    DropDownList without = withShared;
    without.entries.clear();
    fillDropDown(without, "#!regswithoutshared!", 0, -1);
    EXPECT_EQ(without.entries.size(), 1u);  // "--Off--" alone: no catalogue keys, no shared
    setTranslationCatalogue(nullptr);
}

TEST(DropDownSelect, InitialConditionByIndexOrValue) {
    struct Case {
        std::string spec, condition;
        int32_t selected;
        std::string warning;  // the start of the logged line, empty: none
    };
    const std::vector<Case> cases = {
        {"#Off#:5:Slow#Fast", "index:2", 2, ""},
        {"#Off#:5:Slow#Fast", "value:5", 1, ""},
        {"#Off#:5:Slow#Fast", "value:1+1", 2, ""},
        {"#Off#:5:Slow#Fast", "value:9", -1, "WARN  initial dropDown condition (value:9) has invalid VALUE 9, (here)"},
        {"#Off#:5:Slow#Fast", "index:7", -1,
         "WARN  initial dropDown condition (index:7) has INDEX 7 out of range 0..3, (here)"},
        {"#Off#:5:Slow#Fast", "2", -1,
         "WARN  initial dropDown condition (2) with special format (#Off#:5:Slow#Fast) must start with index: or value:"},
        {"#Off#On", "index:v = a;b", -1, "WARN  initial dropDown condition (index:v = a;b) has bad syntax, (here)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        LogCapture log;
        DropDownList list;
        fillDropDown(list, c.spec, 0, -1);
        selectInitialDropDownEntry(list, c.condition, c.spec, "here", getGlobalExpressionItemList());
        EXPECT_EQ(list.selected, c.selected);
        const std::string logged = log.text();
        if (c.warning.empty()) { EXPECT_EQ(logged.find("WARN"), std::string::npos) << logged; }
        else EXPECT_NE(logged.find(c.warning), std::string::npos) << logged;
    }
}

TEST(DropDownSelect, StrictSelectionSaysSoAndChangesNothing) {
    boxes.clear();
    setMessageFunction(recordBox);
    const bool saved = getMorvexSettings().warnDropDownRange;
    getMorvexSettings().warnDropDownRange = true;
    DropDownList list;
    fillDropDown(list, "#a#b", 0, -1);
    list.selected = 1;
    const std::string context = " mode";
    EXPECT_FALSE(selectDropDownValue(list, -3, &context, false, 0));
    EXPECT_EQ(list.selected, 1);
    EXPECT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Error: Dropdown value out of range  mode, 4294967293, -3"}));
    // Tolerant and without a context (the periodic refresh): shown, and nobody asked.
    boxes.clear();
    EXPECT_TRUE(selectDropDownValue(list, 9, nullptr, true, 0));
    EXPECT_EQ(list.entries.back(), (DropDownEntry{"<9>!", 9}));
    EXPECT_EQ(list.selected, 2);
    EXPECT_TRUE(boxes.empty());
    getMorvexSettings().warnDropDownRange = saved;
    setMessageFunction(nullptr);
}

// In a register list a whole register of the halved range and its low half stand for each
// other; a value read selects a whole register's low half only, a register outside the range
// has no half to stand in (0x805 | the low-half flag is the unrelated 0x1805).
TEST(DropDownSelect, RegisterStandsInForItsHalf) {
    DropDownList list;
    list.registersListed = true;
    for (int32_t id : {0x05 | Regid::kLowHalf, 0x07, 0x1805})
        list.append(Regid(id).toString(), int32_t(Regid(id).code32()), true);
    struct Case {
        int32_t id;
        bool wholeForLow;
        int32_t index;
    };
    const Case cases[] = {
        {0x05, false, 0},                    // whole register: its low half's entry
        {0x07 | Regid::kLowHalf, true, 1},   // low half: its whole register's entry, when asked
        {0x07 | Regid::kLowHalf, false, -1},
        {0x07 | Regid::kHighHalf, true, -1},  // a high half has no stand-in
        {0x805, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Regid(c.id).toString());
        Regid found;
        EXPECT_EQ(list.findStandIn(Regid(c.id), c.wholeForLow, &found), c.index);
        if (c.index >= 0) { EXPECT_EQ(found.code32(), uint32_t(list.entries[size_t(c.index)].number)); }
    }
    EXPECT_TRUE(selectDropDownValue(list, 0x05, nullptr, false, 0));
    EXPECT_EQ(list.selected, 0);
    EXPECT_FALSE(selectDropDownValue(list, 0x805, nullptr, false, 0));
    EXPECT_EQ(list.selected, 0);
}

// ---- against the simulated drive ----

const std::initializer_list<std::string> kDefinitions = {
    "regid=0x20 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
    "regid=0x21 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
    "regid=0x22 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
};

class OnDrive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sim.link.error(), "");
        boxes.clear();
        answer = kMessageYes;
        setMessageFunction(recordBox);
        sim.drive.define(Regid(0x20), 16, 0);
        sim.drive.define(Regid(0x21), 16, 0);
        ASSERT_TRUE(sim.open());
    }
    void TearDown() override {
        setMessageFunction(nullptr);
        answer = kMessageYes;
    }
    uint32_t held(int32_t id) {
        int32_t value = 0;
        uint32_t raw = 0;
        EXPECT_TRUE(sim.port.readRegisterLocked(Regid(id), value, raw, false));
        return raw;
    }

    TestDefinitions definitions{kDefinitions, false};
    SimulatedPort sim;
    int writer = 0;
};

TEST_F(OnDrive, ButtonTogglesItsBitByReadModifyWrite) {
    sim.drive.write(Regid(0x21), 0x00f0, 16);
    BitField bit2(2, 1, false);
    ButtonLogic button(Regid(0x21), &bit2, ButtonClick::kToggle, "");
    ASSERT_TRUE(button.refreshFromRegister(sim.port));
    EXPECT_EQ(button.value(), 0);
    sim.sent(1);
    ButtonLogic::Outcome outcome = button.onClick(&sim.port, &writer);
    EXPECT_EQ(sim.sent(2), (Requests{"3d0021X", "2100f4X"}));  // exactly bit 2 changed
    EXPECT_TRUE(outcome.wrote);
    ASSERT_TRUE(outcome.notice);
    EXPECT_EQ(outcome.notice->writerWidget, &writer);
    EXPECT_EQ(button.value(), 1);
    button.onClick(&sim.port, &writer);
    EXPECT_EQ(held(0x21), 0xf0u);
    EXPECT_TRUE(boxes.empty());
}

// Writes handed to a worker are begun on the window thread and finished after the drive:
// while two toggles are on their way the second counts from the first one's value, so they
// write 1 and then 0 in that order, the button shows each value once the drive took it, and
// a selection of the value already asked for writes nothing more.
TEST_F(OnDrive, TogglesOnTheirWayCountFromTheValueAskedForLast) {
    BitField bit2(2, 1, false);
    ButtonLogic button(Regid(0x21), &bit2, ButtonClick::kToggle, "");
    ASSERT_TRUE(button.refreshFromRegister(sim.port));
    ButtonLogic::Outcome immediate;
    const std::optional<ButtonLogic::Write> first = button.beginWrite(*button.clickValue(), &sim.port, immediate);
    const std::optional<ButtonLogic::Write> second = button.beginWrite(*button.clickValue(), &sim.port, immediate);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->value, 1);
    EXPECT_EQ(second->value, 0);
    EXPECT_TRUE(button.writing());
    EXPECT_FALSE(button.selectionChanges(false));
    EXPECT_EQ(button.value(), 0);  // nothing shown before the drive took it

    sim.sent(1);
    EXPECT_TRUE(button.finishWrite(*first, first->run(sim.port), &writer).wrote);
    EXPECT_EQ(button.value(), 1);
    EXPECT_TRUE(button.finishWrite(*second, second->run(sim.port), &writer).wrote);
    EXPECT_EQ(sim.sent(4), (Requests{"3d0021X", "210004X", "3d0021X", "210000X"}));
    EXPECT_EQ(button.value(), 0);
    EXPECT_FALSE(button.writing());

    // A write to a silent drive fails, and so does the read of the drive's state after it:
    // the value stays, and the port's box says so.
    const std::optional<ButtonLogic::Write> third = button.beginWrite(*button.clickValue(), &sim.port, immediate);
    ASSERT_TRUE(third);
    sim.link.setSilent(true);
    const ButtonLogic::Write::Result failed = third->run(sim.port);
    sim.link.setSilent(false);
    EXPECT_FALSE(failed.wrote);
    EXPECT_FALSE(button.finishWrite(*third, failed, &writer).notice);
    EXPECT_EQ(button.value(), 0);
    EXPECT_FALSE(button.writing());
    EXPECT_FALSE(boxes.empty());
}

// A button shows no value while the drive never filled it, and again while a toggle of what
// the drive holds is on its way: the state it ends in is the drive's, not known before the
// drive took it. A button without register always has its value.
TEST_F(OnDrive, AToggleOfTheDrivesStateLeavesTheButtonWithoutValueUntilTheDriveTookIt) {
    sim.drive.write(Regid(0x21), 0x0004, 16);
    BitField bit2(2, 1, false);
    ButtonLogic button(Regid(0x21), &bit2, ButtonClick::kNone, "");
    EXPECT_TRUE(button.showsNoValue(false));
    EXPECT_FALSE(button.showsNoValue(true));
    ButtonLogic::Outcome immediate;
    const std::optional<ButtonLogic::Write> toggle = button.beginWrite(1, &sim.port, immediate, true);
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(button.showsNoValue(true));
    EXPECT_TRUE(button.finishWrite(*toggle, toggle->run(sim.port), &writer).wrote);
    EXPECT_EQ(button.value(), 0);
    EXPECT_FALSE(button.showsNoValue(true));
    EXPECT_EQ(held(0x21), 0u);

    EXPECT_FALSE(ButtonLogic(Regid(0), nullptr, ButtonClick::kToggle, "").showsNoValue(false));
}

// A button's value (and so its variable) is the register's number as its signedness says:
// a 16-bit word above 0x7fff is large in an unsigned register, negative in a signed one, and a
// bit selection decides for its own bits.
TEST_F(OnDrive, AButtonsValueTakesTheRegistersSignedness) {
    struct Case {
        int32_t id;
        std::optional<BitField> bits;
        uint16_t word;
        int32_t value;
    };
    const Case cases[] = {
        {0x20, std::nullopt, 40000, 40000},
        {0x22, std::nullopt, 40000, 40000 - 65536},
        {0x22, BitField(0, 16, false), 40000, 40000},
        {0x20, BitField(8, 8, true), 0xfe00, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(stringPrintf("0x%02x word %u", c.id, c.word));
        sim.drive.write(Regid(c.id), c.word, 16);
        ButtonLogic button(Regid(c.id), c.bits ? &*c.bits : nullptr, ButtonClick::kSet, "");
        ASSERT_TRUE(button.refreshFromRegister(sim.port));
        EXPECT_EQ(button.value(), c.value);
    }
}

TEST_F(OnDrive, ConfirmationAnsweredNoWritesNothing) {
    PopupLevel level(2);
    setUiTextSettings(&level);
    answer = kMessageNo;
    ButtonLogic button(Regid(0x21), nullptr, ButtonClick::kSet, "3:question:Switch on?");
    ASSERT_TRUE(button.refreshFromRegister(sim.port));
    sim.sent(1);
    ButtonLogic::Outcome outcome = button.onClick(&sim.port, &writer);
    setUiTextSettings(nullptr);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(outcome.wrote || outcome.changed || outcome.notice);
    EXPECT_EQ(sim.sent(0), Requests{});
    EXPECT_EQ(button.value(), 0);
}

TEST_F(OnDrive, FailedOrOfflineWritesKeepTheDrivesStateAndSaySo) {
    sim.drive.write(Regid(0x21), 0x0004, 16);
    BitField bit2(2, 1, false);
    ButtonLogic button(Regid(0x21), &bit2, ButtonClick::kToggle, "");
    ASSERT_TRUE(button.refreshFromRegister(sim.port));
    ASSERT_EQ(button.value(), 1);

    sim.link.setSilent(true);  // the drive stops answering: read and write fail
    ButtonLogic::Outcome failed = button.onClick(&sim.port, &writer);
    EXPECT_FALSE(failed.wrote || failed.notice);
    EXPECT_EQ(button.value(), 1);  // a failed read never counts as 0
    EXPECT_FALSE(boxes.empty());
    EXPECT_FALSE(button.refreshFromRegister(sim.port));
    EXPECT_EQ(button.value(), 1);

    // A LED's click fails quietly: no box for its read (before, "Error reading register 0x21!").
    boxes.clear();
    LedGroup leds(Regid(0x21), 0, 4);
    LedGroup::ClickResult led = leds.click(sim.port, 1, LedClick::kToggle, &writer);
    EXPECT_FALSE(led.wrote || led.show || led.notice);
    EXPECT_EQ(boxes, std::vector<std::string>{});

    sim.link.setSilent(false);
    sim.port.close();
    boxes.clear();
    ButtonLogic::Outcome offline = button.onClick(&sim.port, &writer);
    EXPECT_FALSE(offline.wrote || offline.notice);
    EXPECT_EQ(button.value(), 1);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Error: Drive is not online!"}));
    DropDownList list;
    fillDropDown(list, "#a#b", 0, -1);
    list.selected = 1;
    EXPECT_FALSE(writeDropDownSelection(sim.port, Regid(0x20), nullptr, list, &writer).ok);
}

// A list's number must fit the register as a value or as its raw bits: a 16-bit register takes
// -32768..65535, two bits 0..3; any other is an error naming register and value, and the
// drive's register is left as it was.
TEST_F(OnDrive, DropDownNumbersTheRegisterCannotHoldAreNotWritten) {
    sim.drive.define(Regid(0x22), 16, 0);
    sim.drive.write(Regid(0x20), 0x0003, 16);
    sim.drive.write(Regid(0x22), 0x0003, 16);
    const BitField twoBits(4, 2, false);
    struct Case {
        int32_t id;
        int32_t number;
        const BitField* bits;
        const char* write;  // null: refused
        const char* box;
    } cases[] = {
        {0x20, 70000, nullptr, nullptr, "Error: Value 70000 does not fit register 0x20 (0..65535)!"},
        {0x20, -1, nullptr, nullptr, "Error: Value -1 does not fit register 0x20 (0..65535)!"},
        {0x20, 65535, nullptr, "20ffffX", ""},
        {0x22, -32768, nullptr, "228000X", ""},
        {0x22, 65535, nullptr, "22ffffX", ""},  // the raw bits of -1
        {0x22, 65536, nullptr, nullptr, "Error: Value 65536 does not fit register 0x22 (-32768..65535)!"},
        {0x22, -32769, nullptr, nullptr, "Error: Value -32769 does not fit register 0x22 (-32768..65535)!"},
        {0x20, 4, &twoBits, nullptr, "Error: Value 4 does not fit register 0x20 (0..3)!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        boxes.clear();
        DropDownList list;
        list.append("chosen", c.number, true);
        list.selected = 0;
        sim.sent(0);
        const DropDownWrite write = writeDropDownSelection(sim.port, Regid(c.id), c.bits, list, &writer);
        EXPECT_EQ(write.ok, c.write != nullptr);
        const Requests requests = sim.sent(c.write ? (c.bits ? 3 : 2) : 1);
        if (c.write) {
            EXPECT_EQ(requests.at(c.bits ? 1 : 0), c.write);
        } else {
            EXPECT_EQ(requests, (Requests{stringPrintf("3d%04xX", c.id)}));  // only the read-back of the drive's state
            EXPECT_EQ(boxes.empty() ? std::string() : boxes.front(), c.box);
        }
    }
}

TEST_F(OnDrive, LedGroupFollowsTheRegisterAndClicks) {
    LedGroup leds(Regid(0x20), 4, 3);
    EXPECT_EQ(leds.lastBit(), 6);
    auto read = [&] {
        const std::optional<uint32_t> raw = LedGroup::read(sim.port, leds.regid());
        ASSERT_TRUE(raw.has_value());
        leds.showValue(*raw);
    };
    sim.drive.write(Regid(0x20), 0x20, 16);
    read();
    using Changes = std::vector<std::pair<size_t, bool>>;
    EXPECT_EQ(leds.update(), (Changes{{0, false}, {1, true}, {2, false}}));  // only bit 5 lit
    sim.drive.write(Regid(0x20), 0x50, 16);
    read();
    EXPECT_EQ(leds.update(), (Changes{{0, true}, {1, false}, {2, true}}));
    EXPECT_EQ(leds.update(), Changes{});  // unchanged LEDs are not redrawn

    sim.sent(2);
    LedGroup::ClickResult alone = leds.click(sim.port, 0, LedClick::kWriteAlone, &writer);  // bit 4
    EXPECT_EQ(sim.sent(1), (Requests{"200010X"}));
    EXPECT_TRUE(alone.wrote && alone.notice);
    EXPECT_EQ(alone.show, std::nullopt);  // bit 4 was lit already
    // The drive now holds 0x10: the LED of bit 6 goes off by a reset that keeps bit 4.
    LedGroup::ClickResult reset = leds.click(sim.port, 2, LedClick::kReset, &writer);
    EXPECT_EQ(sim.sent(2), (Requests{"3d0020X", "200010X"}));
    EXPECT_EQ(reset.show, false);
    EXPECT_EQ(held(0x20), 0x10u);
}

// A refresh reading that started before a write of its register (a click, the Test box, a
// script) is stale once that write went out: the check box, drop-down or LED it was meant
// for never shows it, so it cannot go back to the state before the write, and the next
// click is not taken from an undone state.
TEST_F(OnDrive, AReadingStartedBeforeAWriteOfItsRegisterIsNeverShown) {
    struct Case {
        const char* what;
        int32_t written;  // 0: nothing written
        bool writtenBeforeStart;
        bool shown;
    };
    const Case cases[] = {
        {"no write", 0, false, true},
        {"a write of its register after the start", 0x20, false, false},
        {"a write of another register", 0x21, false, true},
        {"a write that came before the reading started", 0x20, true, true},
    };
    UiHandOff handOff;
    const RegisterBinding binding(handOff, [] { return regidList(Regid(0x20)); });
    for (const Case& c : cases) {
        auto write = [&] {
            if (c.written == 0) return;
            EXPECT_TRUE(sim.port.writeRegisterLocked(Regid(c.written), 1, false));
        };
        sim.drive.write(Regid(0x20), 0, 16);
        if (c.writtenBeforeStart) write();
        PendingReading pending;
        const ReadingStamp stamp = binding.start();
        const uint32_t held = this->held(0x20);
        if (!c.writtenBeforeStart) write();
        pending.put(stamp, int32_t(held));
        EXPECT_EQ(pending.take(binding).has_value(), c.shown) << c.what;
        EXPECT_FALSE(pending.take(binding).has_value()) << c.what << ": taken once";
    }
}

TEST_F(OnDrive, DropDownWritesTheChosenValueIntoItsBits) {
    sim.drive.write(Regid(0x20), 0xff00, 16);
    BitField bits(4, 2, false);
    DropDownList list;
    fillDropDown(list, "#Off#Slow#:3:Fast", 0, dropDownLastNumber(&bits));
    ASSERT_TRUE(readDropDownSelection(sim.port, Regid(0x20), &bits, list));
    EXPECT_EQ(list.selected, 0);
    list.selected = 2;
    DropDownWrite write = writeDropDownSelection(sim.port, Regid(0x20), &bits, list, &writer);
    EXPECT_TRUE(write.ok && write.notice);
    EXPECT_EQ(held(0x20), 0xff30u);
    EXPECT_EQ(list.selected, 2);
    EXPECT_TRUE(boxes.empty());

    // Bits taken as signed still select by their pattern: 3 is "D", never -1.
    sim.drive.write(Regid(0x20), 0x3636, 16);
    BitField signedBits(4, 2, true);
    DropDownList letters;
    fillDropDown(letters, "#A#B#C#D", 0, dropDownLastNumber(&signedBits));
    ASSERT_TRUE(readDropDownSelection(sim.port, Regid(0x20), &signedBits, letters));
    EXPECT_EQ(letters.selected, 3);
    EXPECT_EQ(letters.entries.size(), 4u);
    letters.selected = 2;
    write = writeDropDownSelection(sim.port, Regid(0x20), &signedBits, letters, &writer);
    EXPECT_TRUE(write.ok);
    EXPECT_EQ(held(0x20), 0x3626u);
    EXPECT_EQ(letters.selected, 2);
    EXPECT_TRUE(boxes.empty());

    sim.drive.write(Regid(0x20), 0x0007, 16);  // a value the list does not hold
    DropDownList whole;
    fillDropDown(whole, "#a#b", 0, -1);
    ASSERT_TRUE(readDropDownSelection(sim.port, Regid(0x20), nullptr, whole));
    EXPECT_EQ(whole.entries.back(), (DropDownEntry{"<7>!", 7}));
    EXPECT_EQ(whole.shownText, "<7>!");
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
