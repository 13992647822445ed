// The Monitor page against the simulated drive: its rows come from the "MONITOR_<n>_*"
// translations, the read-only cycle reads them on its worker and shows them in its
// user-interface phase (signed text, bar of the magnitude), and the rows join the page's
// element model under their box.

#include "core/GlobalExpressionLists.h"
#include "drive/RegisterMinMax.h"
#include "pages/wx/NBpageMonitor.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/TextCatalogue.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/UiHandOff.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include <wx/frame.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

class NBpageMonitorTest : public testing::Test {
protected:
    void SetUp() override {
        installToolkitUiSink();
        setTranslationCatalogue(&catalogue);
        sim.drive.define(Regid(0x30), 16, 0);
        sim.drive.define(Regid(0x31), 16, 0);
        sim.drive.define(Regid(0x32), 32, 0);
        ASSERT_TRUE(sim.open());
    }
    void TearDown() override {
        if (frame != nullptr) frame->Destroy();
        guitest::pumpEvents();
        setTranslationCatalogue(nullptr);
    }
    void describe(std::initializer_list<const char*> lines) {
        DescriptionReader reader(settings, getGlobalExpressionItemList());
        int32_t number = 0;
        for (const char* line : lines) reader.interpretLine(line, "settings.txt", ++number);
    }
    void build(std::map<std::string, std::string> texts) {
        catalogue.texts = std::move(texts);
        frame = new wxFrame(nullptr, wxID_ANY, "monitor", wxPoint(0, 0), wxSize(800, 400));
        page = new NBpageMonitor(frame, BuiltInPageContext{sim.port, limits, settings});
        ASSERT_TRUE(guitest::showAndWait(frame));
        page->setShownInNotebook(true);
    }
    // One read-only cycle: the worker phase on a thread of its own, then the user-interface
    // phase here.
    bool cycle() {
        bool ok = false;
        std::thread worker([&] { ok = page->updateReadOnly(); });
        worker.join();
        page->finishReadOnly(true);
        return ok;
    }
    // The same as the refresh runs it: the worker phase inside the thread's read-cache cycle,
    // whose end proves what the cycle read.
    bool provenCycle() {
        const bool ok = readOnCycleWorker(sim.port, [this] { return page->updateReadOnly(); });
        page->finishReadOnly(true);
        return ok;
    }
    static std::string rectText(const wxRect& r) {
        return " " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
               std::to_string(r.height);
    }
    static std::string shown(MonitorItem* item) { return toStdString(item->valueText()->GetValue()); }

    TestDefinitions definitions{{"regid=0x30 isSigned=1 is32Bit=0 type=R firmware=0-4095",
                                 "regid=0x31 isSigned=0 is32Bit=0 type=R firmware=0-4095",
                                 "regid=0x32 isSigned=1 is32Bit=1 type=R firmware=0-4095"},
                                false};
    TextCatalogue catalogue;
    SimulatedPort sim;
    RegisterMinMax limits;
    MorvexSettings settings;
    wxFrame* frame = nullptr;
    NBpageMonitor* page = nullptr;
};

const std::map<std::string, std::string> kTwoRows = {
    {"MONITOR_0_REGISTER", "0x30"}, {"MONITOR_0_PERCENT100", "1000"}, {"MONITOR_0_UNIT", "rpm"},
    {"MONITOR_0_MARKER", "50"},     {"Text reg 0x30", "Speed"},       {"MONITOR_5_REGISTER", "0x31"},
    {"MONITOR_5_PERCENT100", "010"}, {"MONITOR_5_UNIT", "A"},         {"MONITOR_5_MARKER", "150"},
    {"Text reg 0x31", "Current"},
    // Left out: no caption for 0x32, and a percent text beyond 32 bits.
    {"MONITOR_2_REGISTER", "0x32"}, {"MONITOR_2_PERCENT100", "100"}, {"MONITOR_2_UNIT", "x"},
    {"MONITOR_2_MARKER", "0"},      {"MONITOR_3_REGISTER", "0x30"},  {"MONITOR_3_PERCENT100", "0x100000000"},
    {"MONITOR_3_UNIT", "x"},        {"MONITOR_3_MARKER", "0"},
};

TEST_F(NBpageMonitorTest, RowsComeFromTheTranslationsInKeyOrder) {
    build(kTwoRows);
    ASSERT_EQ(page->items().size(), 2u);
    MonitorItem* speed = page->items()[0];
    MonitorItem* current = page->items()[1];
    EXPECT_EQ(speed->regid(), Regid(0x30));
    EXPECT_EQ(toStdString(speed->captionLabel()->GetLabel()), "Speed");
    EXPECT_EQ(toStdString(speed->unitLabel()->GetLabel()), "rpm");
    EXPECT_EQ(speed->range(), 1500);
    EXPECT_DOUBLE_EQ(speed->mark(), 50.0);
    EXPECT_EQ(speed->value(), 375) << "before the first reading: range x marker / 200";
    EXPECT_EQ(shown(speed), Regid(0x30).toString());
    // "010" is octal: 8 % is 100, the bar 12; a marker above 100 is drawn at 100.
    EXPECT_EQ(current->regid(), Regid(0x31));
    EXPECT_EQ(current->range(), 12);
    EXPECT_DOUBLE_EQ(current->mark(), 100.0);

    // The box and the two bars joined the element model, the bars as the box's children.
    const auto& elements = page->describedItems().elements;
    ASSERT_GE(elements.size(), 3u);
    MorvexSettingsGUIElement* box = elements[elements.size() - 3].get();
    EXPECT_EQ(box->kind, kKindStaticBox);
    EXPECT_EQ(box->widget.value, page->box());
    ASSERT_EQ(box->children.value.size(), 2u);
    EXPECT_EQ(box->children.value[0]->kind, kKindGauge);
    EXPECT_EQ(box->children.value[1]->widget.value, current);
}

TEST_F(NBpageMonitorTest, TheCycleShowsSignedTextsAndBarsOfTheMagnitude) {
    build(kTwoRows);
    MonitorItem* speed = page->items()[0];
    MonitorItem* current = page->items()[1];
    struct Case {
        uint32_t speedRaw, currentRaw;
        const char *speedText, *currentText;
        int32_t speedBar, currentBar;
    };
    // 0x30 is signed, 0x31 unsigned: 0xffff is 65535 there, not -1.
    for (const Case& c : {Case{1000, 7, "1000", "7", 1000, 7}, Case{0xffff - 149, 0xffff, "-150", "65535", 150, 65535},
                          Case{0x8000, 0, "-32768", "0", 32768, 0}}) {
        sim.drive.write(Regid(0x30), c.speedRaw, 16);
        sim.drive.write(Regid(0x31), c.currentRaw, 16);
        ASSERT_TRUE(cycle());
        EXPECT_EQ(shown(speed), c.speedText);
        EXPECT_EQ(shown(current), c.currentText);
        EXPECT_EQ(speed->value(), c.speedBar);
        EXPECT_EQ(current->value(), c.currentBar);
    }
    // A bar of 1000 at range 1500 fills two thirds of the axis.
    sim.drive.write(Regid(0x30), 1000, 16);
    ASSERT_TRUE(cycle());
    const GaugeSpan bar = speed->bar();
    EXPECT_NEAR(double(bar.to - bar.from + 1) / double(speed->GetClientSize().x - 2), 2.0 / 3.0, 0.02);

    // A page that is not shown reads nothing and keeps its values.
    page->setShownInNotebook(false);
    sim.drive.write(Regid(0x30), 5, 16);
    sim.link.clearRequests();
    ASSERT_TRUE(cycle());
    EXPECT_TRUE(sim.link.requests().empty());
    EXPECT_EQ(shown(speed), "1000");
}

// A line one answer out of step: 0x31 is answered with 0x30's value, its own answer 5 ms
// later (each answer takes 30 ms, as over a real line and drive). The row never shows 0x30's
// value; the cycles after it show 0x31's own.
TEST_F(NBpageMonitorTest, ARowShowsOnlyAReadingTheLineProved) {
    build(kTwoRows);
    sim.link.setAnswerDelayMs(30);
    MonitorItem* current = page->items()[1];
    sim.drive.write(Regid(0x30), 1234, 16);
    sim.drive.write(Regid(0x31), 7, 16);
    sim.link.setShiftedAnswers(0x31, 0x30, 2, 5);
    std::vector<std::string> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shown(current) != "7" && std::chrono::steady_clock::now() < deadline) {
        provenCycle();
        seen.push_back(shown(current));
    }
    EXPECT_EQ(shown(current), "7");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "1234"), 0) << "0x30's value shown for 0x31";
}

// A row in hexadecimal units shows the register's word: a signed 16-bit word above 0x7fff
// is not widened to 32 bits on the way to the text.
TEST_F(NBpageMonitorTest, HexadecimalUnitsShowTheRegistersWord) {
    MorvexSettings& global = getMorvexSettings();  // the store the unit lookup reads
    global.units = {MorvexSettingsUnits("units=hexed text=h isHex=2 system=0")};
    global.systemUnits = 0;
    definitions.add("regid=0x33 isSigned=1 is32Bit=0 type=R units=hexed firmware=0-4095");
    definitions.add("regid=0x34 isSigned=0 is32Bit=0 type=R units=hexed firmware=0-4095");
    sim.drive.define(Regid(0x33), 16, 0);
    sim.drive.define(Regid(0x34), 16, 0);
    build({{"MONITOR_0_REGISTER", "0x33"}, {"MONITOR_0_PERCENT100", "100"}, {"MONITOR_0_UNIT", "h"},
           {"MONITOR_0_MARKER", "0"}, {"Text reg 0x33", "Signed"}, {"MONITOR_1_REGISTER", "0x34"},
           {"MONITOR_1_PERCENT100", "100"}, {"MONITOR_1_UNIT", "h"}, {"MONITOR_1_MARKER", "0"},
           {"Text reg 0x34", "Unsigned"}});
    ASSERT_EQ(page->items().size(), 2u);
    struct Case {
        uint16_t word;
        const char* text;
    };
    for (const Case& c : {Case{0x9c40, "0x9c40 h"}, Case{0xffff, "0xffff h"}, Case{0x0010, "0x10 h"}}) {
        sim.drive.write(Regid(0x33), c.word, 16);
        sim.drive.write(Regid(0x34), c.word, 16);
        ASSERT_TRUE(cycle());
        EXPECT_EQ(shown(page->items()[0]), c.text) << "signed";
        EXPECT_EQ(shown(page->items()[1]), c.text) << "unsigned";
    }
    global.units.clear();
}

TEST_F(NBpageMonitorTest, AFailedReadFailsTheCycleAndKeepsTheValues) {
    build(kTwoRows);
    sim.drive.write(Regid(0x30), 42, 16);
    ASSERT_TRUE(cycle());
    sim.link.setSilent(true);
    EXPECT_FALSE(cycle());
    EXPECT_EQ(shown(page->items()[0]), "42");
    sim.link.setSilent(false);

    // The full refresh reads too, and shows what it read from whichever thread it ran on.
    sim.drive.write(Regid(0x30), 43, 16);
    bool ok = false;
    std::thread worker([&] { ok = page->updateAll(0); });
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(guitest::waitUntil([&] { return shown(page->items()[0]) == "43"; }));
    sim.drive.write(Regid(0x30), 44, 16);
    EXPECT_TRUE(page->updateAll(0));
    EXPECT_EQ(shown(page->items()[0]), "44");
}

// Items of the page's "GUI=Monitor" block stand on the page with the rows, below and on top,
// over the page's picture, and are read and shown with them: by the cycle, the full refresh
// and a notice of a written register.
TEST_F(NBpageMonitorTest, DescribedItemsStandOnThePageAndFollowTheDrive) {
    describe({"GUI=Monitor", "GUIitem=editRead regid=0x32 pos=600,40 size=90,28",
              "GUIitem=editRead regid=0x31 pos=600,80 size=90,28 onTop=1"});
    build(kTwoRows);
    EXPECT_EQ(page->backgroundName(), "blank_1-page");
    EXPECT_EQ(page->items().size(), 2u);
    ASSERT_EQ(page->describedLists().readOnlyTexts.size(), 2u);
    ReadOnlyText* below = page->describedLists().readOnlyTexts[0];
    ReadOnlyText* onTop = page->describedLists().readOnlyTexts[1];
    EXPECT_EQ(below->GetParent(), page);
    EXPECT_EQ(below->GetPosition(), wxPoint(600, 40));
    EXPECT_EQ(onTop->GetPosition(), wxPoint(600, 80));
    EXPECT_TRUE(below->IsShownOnScreen());

    sim.drive.write(Regid(0x32), 123456, 32);
    sim.drive.write(Regid(0x31), 7, 16);
    ASSERT_TRUE(cycle());
    EXPECT_TRUE(guitest::waitUntil([&] { return below->shownText() == "123456" && onTop->shownText() == "7"; }))
        << below->shownText() << " " << onTop->shownText() << " after "
        << ::testing::PrintToString(sim.link.requests());
    EXPECT_EQ(shown(page->items()[1]), "7") << "the rows are read in the same cycle";

    // The full refresh after connecting reads them too.
    sim.drive.write(Regid(0x32), 99, 32);
    ASSERT_TRUE(page->updateAll(0));
    EXPECT_TRUE(guitest::waitUntil([&] { return below->shownText() == "99"; })) << below->shownText();

    // A written register: the described fields of it show the value its notice carries, the
    // rows wait for the cycle.
    ASSERT_TRUE(sim.port.writeRegisterLocked(Regid(0x31), 8, false));
    // The drive's side serves the line on a thread of its own: the write is in its list
    // before the hidden page's cycle below looks at what was asked.
    ASSERT_TRUE(sim.link.waitForRequest("310008X", 5000)) << ::testing::PrintToString(sim.link.requests());
    std::optional<RegisterWrittenNotice> notice = noticeOfScriptWrite(Regid(0x31), sim.port);
    ASSERT_TRUE(notice);
    page->onRegisterWritten(*notice);
    EXPECT_TRUE(guitest::waitUntil([&] { return onTop->shownText() == "8"; })) << onTop->shownText();
    EXPECT_EQ(shown(page->items()[1]), "7");

    // A hidden page reads neither.
    page->setShownInNotebook(false);
    sim.link.clearRequests();
    ASSERT_TRUE(cycle());
    EXPECT_TRUE(sim.link.requests().empty()) << ::testing::PrintToString(sim.link.requests());
}

// A value field shows its text whole: the fields grow, all alike, to the widest text shown
// and the bars move right with them; a shorter text later keeps the width.
TEST_F(NBpageMonitorTest, ValueFieldsGrowToShowTheirTextWhole) {
    std::map<std::string, std::string> texts = kTwoRows;
    texts.insert({"Text reg 0x32", "Position"});  // row 2 now has its caption
    build(texts);
    ASSERT_EQ(page->items().size(), 3u);
    MonitorItem* position = page->items()[1];
    ASSERT_EQ(position->regid(), Regid(0x32));
    EXPECT_EQ(position->valueText()->GetSize().x, 50);
    const auto fits = [](MonitorItem* item) {
        wxTextCtrl* text = item->valueText();
        const int extent = text->GetTextExtent(text->GetValue()).x;
        return extent + 4 <= text->GetClientSize().x && text->GetRect().GetRight() < item->GetPosition().x;
    };
    // The box holds the whole rows, units included.
    const auto inBox = [&](MonitorItem* item) { return page->box()->GetRect().Contains(item->unitLabel()->GetRect()); };
    struct Case {
        int32_t value;
        const char* text;
    };
    int width = 0;
    for (const Case& c : {Case{5, "5"}, Case{-2147483647 - 1, "-2147483648"}, Case{12, "12"}}) {
        sim.drive.write(Regid(0x32), uint32_t(c.value), 32);
        ASSERT_TRUE(cycle());
        ASSERT_EQ(shown(position), c.text);
        for (MonitorItem* item : page->items()) {
            EXPECT_EQ(item->valueText()->GetSize().x, position->valueText()->GetSize().x) << "rows alike";
            EXPECT_TRUE(fits(item)) << c.text;
            EXPECT_TRUE(inBox(item)) << c.text << rectText(page->box()->GetRect()) << " holds not "
                                     << rectText(item->unitLabel()->GetRect());
        }
        EXPECT_GE(position->valueText()->GetSize().x, width) << "never shrinks";
        width = position->valueText()->GetSize().x;
    }
    EXPECT_GT(width, 50);
}

TEST_F(NBpageMonitorTest, WithoutRowTextsTheBoxStandsEmpty) {
    build({});
    EXPECT_TRUE(page->items().empty());
    const auto& elements = page->describedItems().elements;
    ASSERT_FALSE(elements.empty());
    EXPECT_EQ(elements.back()->kind, kKindStaticBox);
    EXPECT_TRUE(elements.back()->children.value.empty());
    EXPECT_TRUE(cycle());
}

}  // namespace
