// The drive status bar against the simulated drive: what a status cycle shows for chosen
// register values (texts, gauges, LEDs, warnings and errors), the speed marker, and the
// Test box's buttons with the exact requests the drive receives, offline and with refused
// entries included.

#include "core/GlobalExpressionLists.h"
#include "core/MessageFunction.h"
#include "drive/RegisterMinMax.h"
#include "drive/ZolmarPort.h"
#include "pages/wx/DriveStatusBar.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"
#include "tests/support/RecordedMessageBoxes.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/TextCatalogue.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/OscilloscopeService.h"
#include "widgets/UiHandOff.h"
#include "widgets/wx/Gauges.h"
#include "widgets/wx/Leds.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include <wx/frame.h>
#include <wx/statbox.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct StepGeneratorStandIn : OscilloscopeService {
    StepGeneratorStandIn() { setOscilloscopeService(this); }
    ~StepGeneratorStandIn() override { setOscilloscopeService(nullptr); }
    void stopStepGenerator() override { ++stops; }
    int stops = 0;
};

// The catalogue is installed before the first bar is built: the bar translates its warning,
// error and connection texts once for the process.
TextCatalogue& catalogue() {
    static TextCatalogue* texts = [] {
        auto* made = new TextCatalogue({{"WARNING_0", "Temperature high"},
                                        {"ERROR_0", "Overcurrent"},
                                        {"ERROR_1", "Overvoltage"}});
        setTranslationCatalogue(made);
        return made;
    }();
    return *texts;
}

class DriveStatusBarTest : public testing::Test {
protected:
    void SetUp() override {
        catalogue();
        installToolkitUiSink();
        previousBox = setMessageFunction(&recordMessageBox);
        for (const auto& [id, width] : std::vector<std::pair<int32_t, int32_t>>{
                 {0x8f, 32}, {0x40, 32}, {0xd8, 16}, {0xa8, 32}, {0x5f, 16}, {0xce, 16}, {0x34, 16},
                 {0xd9, 16}, {0xc6, 16}, {0x31, 16}, {0x90, 16}, {0x8e, 16}, {0x78, 16}, {0x6e, 32}, {0x7a, 32}})
            sim.drive.define(Regid(id), width, 0);
        ASSERT_TRUE(sim.open());
        DescriptionReader reader(settings, getGlobalExpressionItemList());
        reader.interpretBuiltInLines();
    }
    void TearDown() override {
        if (frame != nullptr) frame->Destroy();
        guitest::pumpEvents();
        setMessageFunction(previousBox);
        takeRecordedMessageBoxes();
        catalogue().texts.erase("FEEDBACK_TEST_5");
    }
    void describe(std::initializer_list<const char*> lines) {
        DescriptionReader reader(settings, getGlobalExpressionItemList());
        int32_t number = 100;
        for (const char* line : lines) reader.interpretLine(line, "settings.txt", ++number);
    }
    // `fixedSize`: the bar has the size "feedbackWindowSize=" gives, else it fits its contents.
    void build(bool fixedSize = false) {
        frame = new wxFrame(nullptr, wxID_ANY, "status bar", wxPoint(0, 0), wxSize(400, 900));
        bar = new DriveStatusBar(frame, BuiltInPageContext{sim.port, limits, settings},
                                 fixedSize ? wxSize(250, 800) : wxSize(100, 450), fixedSize);
        ASSERT_TRUE(guitest::showAndWait(frame));
        bar->setOnlineControls(true);
        sim.link.clearRequests();
    }
    void set(int32_t id, uint32_t value) { sim.drive.write(Regid(id), value, sim.drive.width(Regid(id))); }
    // A full refresh on a worker, as the connection runs it, then its hand-off shown. As the
    // connect runs it (`proven`), its readings reach the bar once the line proved them, and a
    // failed read is asked again.
    bool fullRefresh(int32_t errorCount = 0, bool proven = false) {
        bool ok = false;
        std::thread worker([&] {
            std::optional<ZolmarPort::ProvenReadings> proof;
            std::optional<ZolmarPort::ReaskFailedReads> reask;
            if (proven) {
                proof.emplace(sim.port);
                reask.emplace();
            }
            ok = bar->updateAll(errorCount);
        });
        worker.join();
        // Work posted after the refresh's runs after it: once it ran, the bar shows the cycle.
        UiHandOff marker;
        bool shown = false;
        marker.post([&] { shown = true; });
        EXPECT_TRUE(guitest::waitUntil([&] { return shown; }));
        return ok;
    }
    std::string text(wxWindow* window) const { return toStdString(window->GetLabel()); }
    void click(char which) {
        wxCommandEvent event(wxEVT_BUTTON, bar->testButton(which)->GetId());
        event.SetEventObject(bar->testButton(which));
        bar->testButton(which)->GetEventHandler()->ProcessEvent(event);
    }
    void clickClearErrors() {
        wxCommandEvent event(wxEVT_BUTTON, bar->clearErrorsButton()->GetId());
        event.SetEventObject(bar->clearErrorsButton());
        bar->clearErrorsButton()->GetEventHandler()->ProcessEvent(event);
    }
    // The writes the drive received (reads are "3d..." requests), once `expected` arrived.
    // The link records a request after answering it, so a write just made may lag a little.
    std::vector<std::string> writes(size_t expected) {
        std::vector<std::string> found;
        auto collect = [&] {
            found.clear();
            for (const std::string& request : sim.link.requests())
                if (request.compare(0, 2, "3d") != 0) found.push_back(request);
            return found.size() >= expected;
        };
        if (expected == 0) sim.link.waitForRequests(sim.link.requests().size() + 1, 200);
        guitest::waitUntil(collect);
        sim.link.clearRequests();
        return found;
    }

    TestDefinitions definitions{{"regid=0x31 isSigned=1 is32Bit=0 type=RW firmware=0-4095",
                                 "regid=0x90 isSigned=1 is32Bit=0 type=RW firmware=0-4095",
                                 "regid=0xa8 isSigned=1 is32Bit=1 type=R firmware=0-4095",
                                 "regid=0x5f isSigned=1 is32Bit=0 type=R firmware=0-4095",
                                 "regid=0x8f isSigned=0 is32Bit=1 type=R firmware=0-4095",
                                 "regid=0x40 isSigned=0 is32Bit=1 type=R firmware=0-4095",
                                 "regid=0x6e isSigned=1 is32Bit=1 type=RW firmware=0-4095",
                                 "regid=0x7a isSigned=1 is32Bit=1 type=RW firmware=0-4095"},
                                false};
    SimulatedPort sim;
    RegisterMinMax limits;
    MorvexSettings settings;
    StepGeneratorStandIn stepGenerator;
    MessageFunction previousBox = nullptr;
    wxFrame* frame = nullptr;
    DriveStatusBar* bar = nullptr;
};

// Before any value was read (offline) the numbers show "-" and their gauges stay empty.
TEST_F(DriveStatusBarTest, WithoutAValueTheGaugesAreEmptyBesideTheirDashes) {
    build();
    EXPECT_EQ(text(bar->speedText()), " -");
    EXPECT_EQ(text(bar->currentText()), " -");
    EXPECT_EQ(bar->speedGauge()->value(), 0);
    EXPECT_EQ(bar->currentGauge()->value(), 0);
}

TEST_F(DriveStatusBarTest, TheStatusCycleShowsSpeedCurrentAndTheirGauges) {
    build();
    struct Case {
        const char* name;
        uint32_t speed, current, currentAt200;
        const char *speedText, *speedRaw;
        int32_t speedGauge;
        const char *currentText, *currentRaw;
        int32_t currentGauge;
    };
    // Scale 3000 rpm at 32767, device current 100, 0xD9 the raw value of 200 %.
    const Case cases[] = {
        {"half speed", 16384, 500, 1000, " 1500", " 0xa8\n 16384", 50, " 10.00", " 0x5f\n 500", 100},
        {"backwards, 0xD9 of 0", uint32_t(-150), 0xffff - 99, 0, "-13", " 0xa8\n -150", 0, " -", " 0x5f\n -100", 0},
        {"INT_MIN", 0x80000000u, 0x8000, 1000, "-196614000", " 0xa8\n -2147483648", 100, " -655.36",
         " 0x5f\n -32768", 200},
    };
    set(0xce, 3000);
    set(0xc6, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(0xa8, c.speed);
        set(0x5f, c.current);
        set(0xd9, c.currentAt200);
        ASSERT_TRUE(fullRefresh());
        ASSERT_TRUE(guitest::waitUntil([&] { return text(bar->speedRawText()) == c.speedRaw; }))
            << text(bar->speedRawText());
        EXPECT_EQ(text(bar->speedText()), c.speedText);
        EXPECT_EQ(bar->speedGauge()->value(), c.speedGauge);
        EXPECT_EQ(text(bar->currentText()), c.currentText);
        EXPECT_EQ(text(bar->currentRawText()), c.currentRaw);
        EXPECT_EQ(bar->currentGauge()->value(), c.currentGauge);
    }
}

// The scales a connect reads reach the bar only once the line proved them: a device current
// that a repeated answer doubts never scales the current shown (before, the bar took it at
// once and showed 5.00 A for the 10.00 A of the same reading).
TEST_F(DriveStatusBarTest, ADoubtedScaleReadingNeverScalesTheCurrent) {
    build();
    set(0xce, 3000);
    set(0xc6, 100);
    set(0x5f, 500);
    set(0xd9, 1000);
    ASSERT_TRUE(fullRefresh(0, true));
    ASSERT_EQ(text(bar->currentText()), " 10.00");
    // 0xC6 now answers 50, and its answer comes a second time 25 ms later: the drain before
    // the next request (the port waits 200 ms before each) finds the copy and doubts it.
    set(0xc6, 50);
    sim.port.setWaitCommand(200);
    sim.link.setRequestHook([this](uint32_t code, uint32_t value) {
        sim.link.setRepeatAnswers(code == 0x3d && value == 0xc6 ? 1 : 0, 25);
        return std::vector<uint16_t>{};
    });
    fullRefresh(0, true);
    sim.link.setRequestHook(nullptr);
    sim.link.setRepeatAnswers(0, 0);
    EXPECT_EQ(text(bar->currentText()), " 10.00");
    EXPECT_EQ(text(bar->currentRawText()), " 0x5f\n 500");
}

TEST_F(DriveStatusBarTest, LedsWarningsAndErrorsFollowTheirRegisters) {
    build();
    ASSERT_EQ(bar->ledLists.size(), 3u);  // In-Out, Status 0-15, Status 16-31
    set(0xd8, 0x0011);
    set(0x40, 0x00010002);
    set(0x8f, 0x00010003);
    ASSERT_TRUE(fullRefresh());
    ASSERT_TRUE(guitest::waitUntil([&] { return bar->ledLists[0]->led(4)->shownOn(); }));
    EXPECT_TRUE(bar->ledLists[0]->led(0)->shownOn());
    EXPECT_FALSE(bar->ledLists[0]->led(1)->shownOn());
    EXPECT_TRUE(bar->ledLists[1]->led(1)->shownOn());
    EXPECT_FALSE(bar->ledLists[1]->led(0)->shownOn());
    EXPECT_TRUE(bar->ledLists[2]->led(0)->shownOn());
    EXPECT_EQ(toStdString(bar->warningsBox()->GetValue()), "Temperature high\n");
    EXPECT_EQ(toStdString(bar->errorsBox()->GetValue()), "Overcurrent\nOvervoltage\n");

    // Read errors of the connection come first in the Errors box; the word's texts stay.
    ASSERT_TRUE(fullRefresh(3));
    EXPECT_EQ(toStdString(bar->errorsBox()->GetValue()), "Read errors 3\nOvercurrent\nOvervoltage\n");

    // The word clears: both boxes empty.
    set(0x8f, 0);
    ASSERT_TRUE(fullRefresh());
    EXPECT_EQ(toStdString(bar->warningsBox()->GetValue()), "");
    EXPECT_EQ(toStdString(bar->errorsBox()->GetValue()), "");

    // A drive that stops answering: the cycle fails, and says why.
    sim.link.setSilent(true);
    bool ok = true;
    std::thread worker([&] { ok = bar->updateStatus(0); });
    worker.join();
    EXPECT_FALSE(ok);
    ASSERT_TRUE(guitest::waitUntil([&] {
        return toStdString(bar->errorsBox()->GetValue()).starts_with("NOREPLY- No RS232 COM reply from drive\n");
    })) << toStdString(bar->errorsBox()->GetValue());
}

// A read that timed out puts the port's error into the Errors box while the line has not
// recovered; once the register is read again, the box holds the drive's errors only. Before,
// the time-out stood there as if it were a fault of the drive until Clear errors.
TEST_F(DriveStatusBarTest, ATimeOutTheNextReadRecoveredLeavesTheErrorsBox) {
    build();
    set(0x8f, 0x00000003);
    ASSERT_TRUE(fullRefresh());
    ASSERT_EQ(toStdString(bar->errorsBox()->GetValue()), "Overcurrent\nOvervoltage\n");
    auto statusCycle = [&] {
        std::thread worker([&] { bar->updateStatus(0); });
        worker.join();
    };
    // The next read of the error word goes unanswered.
    std::atomic<int> errorWordReads{0};
    sim.link.setRequestHook([&](uint32_t code, uint32_t value) {
        sim.link.setSilent(code == 0x3d && value == 0x8f && ++errorWordReads == 1);
        return std::vector<uint16_t>{};
    });
    statusCycle();
    ASSERT_TRUE(guitest::waitUntil([&] {
        return toStdString(bar->errorsBox()->GetValue()).starts_with("NOREPLY- No RS232 COM reply from drive\nCOM fail read");
    })) << toStdString(bar->errorsBox()->GetValue());
    statusCycle();
    sim.link.setRequestHook(nullptr);
    EXPECT_TRUE(guitest::waitUntil([&] { return toStdString(bar->errorsBox()->GetValue()) == "Overcurrent\nOvervoltage\n"; }))
        << toStdString(bar->errorsBox()->GetValue());
    // The first error stays on record for the Diagnosis page.
    EXPECT_NE(sim.port.errorText().find("3d008fX"), std::string::npos) << sim.port.errorText();
}

// Offline (Offline chosen, a connect that failed) the bar shows no drive value as current: the
// numbers go back to "-", the gauges are empty, no LED is lit and the error word's texts go; the next connection shows
// the drive's values again, those equal to before included. Before, the last speed, current,
// warnings, errors and lit LEDs (Enable, Ready, At speed) stood beside an empty status line.
TEST_F(DriveStatusBarTest, OfflineTheBarShowsNoDriveValue) {
    build();
    set(0xce, 3000);
    set(0xc6, 100);
    set(0xd9, 1000);
    set(0xa8, 16384);
    set(0x5f, 500);
    set(0xd8, 0x0011);
    set(0x40, 0x00010002);
    set(0x8f, 0x00010003);
    auto litLeds = [this] {
        size_t lit = 0;
        for (AnAusAnzeigeList* group : bar->ledLists)
            for (size_t i = 0; i < group->size(); ++i) lit += group->led(i)->shownOn();
        return lit;
    };
    for (int connection = 1; connection <= 2; ++connection) {
        SCOPED_TRACE(connection);
        bar->setOnlineControls(true);
        ASSERT_TRUE(fullRefresh());
        ASSERT_TRUE(guitest::waitUntil([&] { return text(bar->speedText()) == " 1500" && litLeds() == 4; }))
            << text(bar->speedText()) << ", lit " << litLeds();
        EXPECT_EQ(text(bar->currentText()), " 10.00");
        EXPECT_TRUE(bar->ledLists[0]->led(4)->shownOn());
        EXPECT_EQ(toStdString(bar->warningsBox()->GetValue()), "Temperature high\n");
        EXPECT_EQ(toStdString(bar->errorsBox()->GetValue()), "Overcurrent\nOvervoltage\n");

        bar->setOnlineControls(false);
        EXPECT_EQ(text(bar->speedText()), " -");
        EXPECT_EQ(text(bar->speedRawText()), " -\n -");
        EXPECT_EQ(text(bar->currentText()), " -");
        EXPECT_EQ(text(bar->currentRawText()), " -\n -");
        EXPECT_EQ(bar->speedGauge()->value(), 0);
        EXPECT_EQ(bar->currentGauge()->value(), 0);
        EXPECT_EQ(litLeds(), 0u);
        EXPECT_EQ(toStdString(bar->warningsBox()->GetValue()), "");
        EXPECT_EQ(toStdString(bar->errorsBox()->GetValue()), "");
    }
}

// Items of the bar's "GUI=Feedback" block stand on the bar beside its own widgets and are read
// by the status cycle, the full refresh and the notice of a written register. An element
// named like one of the bar's own widgets shapes that widget and becomes none of its own.
TEST_F(DriveStatusBarTest, DescribedItemsFollowTheStatusCycle) {
    describe({"GUI=Feedback", "GUIitem=editRead regid=0x31 pos=5,700 size=60,20",
              "GUIitem=editRead label=\"SPEED RPM\" size=90,36"});
    build();
    ASSERT_EQ(bar->describedLists().readOnlyTexts.size(), 1u);
    ReadOnlyText* shown = bar->describedLists().readOnlyTexts.front();
    EXPECT_EQ(shown->GetParent(), bar);
    EXPECT_EQ(shown->GetPosition(), wxPoint(5, 700));
    EXPECT_EQ(bar->speedText()->GetSize(), wxSize(90, 36));
    const MorvexSettingsGUIElement* speedLook = settings.page(kPageFeedback).elements.back().get();
    ASSERT_EQ(speedLook->label, "SPEED RPM");
    EXPECT_TRUE(speedLook->used);
    EXPECT_EQ(speedLook->widget.value, nullptr);

    set(0x31, 1234);
    ASSERT_TRUE(fullRefresh());
    bar->finishUpdateAll();
    EXPECT_TRUE(guitest::waitUntil([&] { return shown->shownText() == "1234"; })) << shown->shownText();

    // The status cycle reads it on its worker, even while it has the keyboard focus.
    shown->SetFocus();
    set(0x31, 77);
    bool ok = false;
    std::thread worker([&] { ok = bar->updateStatus(0); });
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(guitest::waitUntil([&] { return shown->shownText() == "77"; })) << shown->shownText();

    // A written register: its described fields show the value its notice carries.
    ASSERT_TRUE(sim.port.writeRegisterLocked(Regid(0x31), 78, false));
    std::optional<RegisterWrittenNotice> notice = noticeOfScriptWrite(Regid(0x31), sim.port);
    ASSERT_TRUE(notice);
    bar->onRegisterWritten(*notice);
    EXPECT_TRUE(guitest::waitUntil([&] { return shown->shownText() == "78"; })) << shown->shownText();
}

// With a fixed size the description places the bar's widgets: an override's position
// (relative to the window its parent text names, unless "!pos!" comes first) replaces the
// sizers' place; a message box's frame and an entry's units label go with their control.
TEST_F(DriveStatusBarTest, OverridePositionsPlaceTheWidgetsOfAFixedSizeBar) {
    describe({"GUI=Feedback", "GUIitem=button label=\"Test +\" pos=10,20", "GUIitem=editRead label=Warnings pos=12,300 size=150,50",
              "GUIitem=editWrite label=\"Test Speed\" pos=40,400 size=65,19",
              "GUIitem=button label=\"Test -\" pos=5,6 parent=\"Test +\"",
              "GUIitem=button label=\"Test O\" pos=5,6 parent=\"!pos!Test +\"",
              "GUIitem=button label=\"Errors Clear errors\" pos=1,1"});
    build(true);
    EXPECT_EQ(bar->testButton('+')->GetPosition(), wxPoint(10, 20));
    EXPECT_EQ(bar->testButton('-')->GetPosition(), wxPoint(15, 26)) << "relative to Test +";
    EXPECT_EQ(bar->testButton('O')->GetPosition(), wxPoint(5, 6)) << "!pos!: not relative";
    EXPECT_EQ(bar->warningsBox()->GetRect(), wxRect(12, 300, 150, 50));
    wxWindow* warningsFrame = nullptr;
    for (wxWindow* child : bar->GetChildren())
        if (dynamic_cast<wxStaticBox*>(child) != nullptr && child->GetLabel() == "Warnings") warningsFrame = child;
    ASSERT_NE(warningsFrame, nullptr);
    EXPECT_EQ(warningsFrame->GetRect(), wxRect(5, 284, 164, 71));
    EXPECT_EQ(bar->testValueEntry()->GetPosition(), wxPoint(40, 400));
    EXPECT_EQ(bar->testUnitsLabel()->GetPosition(), wxPoint(40 + bar->testValueEntry()->GetSize().x + 2, 400));
    EXPECT_NE(bar->clearErrorsButton()->GetPosition(), wxPoint(1, 1)) << "Clear errors takes only the look";

    // The places hold when the bar is sized again.
    bar->SetSize(wxSize(260, 810));
    guitest::pumpEvents();
    EXPECT_EQ(bar->testButton('+')->GetPosition(), wxPoint(10, 20));
}

// A write of 0x34 from anywhere (here a script's, whose notice has no text) moves the
// marker to the value the drive took; a notice of another register leaves it.
TEST_F(DriveStatusBarTest, TheSpeedMarkerFollowsRegister34) {
    build();
    set(0x34, 16384);
    ASSERT_TRUE(fullRefresh());
    EXPECT_DOUBLE_EQ(bar->speedGauge()->mark(), 50.0);
    struct Written {
        int32_t regid;
        int32_t value;
        double mark;
    };
    for (const Written& written : {Written{0x34, 32767, 100.0}, Written{0x34, -20, 0.0}, Written{0x34, 8192, 25.0},
                                   Written{0x31, 32767, 25.0}}) {
        ASSERT_TRUE(sim.port.writeRegisterLocked(Regid(written.regid), written.value, false));
        std::optional<RegisterWrittenNotice> notice = noticeOfScriptWrite(Regid(written.regid), sim.port);
        ASSERT_TRUE(notice);
        bar->onRegisterWritten(*notice);
        EXPECT_DOUBLE_EQ(bar->speedGauge()->mark(), written.mark) << written.value;
    }
}

TEST_F(DriveStatusBarTest, TestButtonsWriteTheSelectedTypesRegister) {
    build();
    ASSERT_TRUE(fullRefresh());
    ASSERT_EQ(bar->testTypes().size(), 2u);
    ASSERT_NE(bar->selectedTestType(), nullptr);
    EXPECT_EQ(bar->selectedTestType()->type.regid, Regid(0x31)) << "the speed type is selected at start";
    writes(0);

    struct Press {
        char button;
        const char* entry;
        const char* request;
    };
    for (const Press& press : {Press{'+', "500", "3101f4X"}, Press{'-', "500", "31fe0cX"}, Press{'O', "500", "310000X"}}) {
        bar->testValueEntry()->ChangeValue(press.entry);
        click(press.button);
        EXPECT_EQ(writes(1), std::vector<std::string>{press.request}) << press.button;
    }
    EXPECT_EQ(stepGenerator.stops, 3);
    EXPECT_TRUE(takeRecordedMessageBoxes().empty());

    // The position row: Dest writes the entry to 0x6E, P. to 0x7A, Calib 0 to 0x78; Dest and
    // Calib return the drop-down to the speed type.
    struct PositionPress {
        char button;
        const char* entry;
        const char* request;
        bool backToSpeed;
    };
    for (const PositionPress& press : {PositionPress{'D', "-1000", "6efffffc18X", true},
                                       PositionPress{'P', "1000", "7a000003e8X", false},
                                       PositionPress{'C', "1000", "780000X", true}}) {
        bar->testTypeBox()->SetSelection(0);
        ASSERT_EQ(bar->selectedTestType()->type.regid, Regid(0x90));
        bar->positionEntry()->ChangeValue(press.entry);
        click(press.button);
        EXPECT_EQ(writes(1), std::vector<std::string>{press.request}) << press.button;
        EXPECT_EQ(bar->selectedTestType()->type.regid, Regid(press.backToSpeed ? 0x31 : 0x90)) << press.button;
    }
    bar->positionEntry()->ChangeValue("far");
    click('D');
    EXPECT_EQ(takeRecordedMessageBoxes(),
              std::vector<std::string>{"(Error) Wrong value for Test position!Falsche Eingabe (keine Nummer)!"});
    EXPECT_TRUE(writes(0).empty());
}

TEST_F(DriveStatusBarTest, RefusedEntriesAndOfflineWriteNothing) {
    build();
    ASSERT_TRUE(fullRefresh());
    writes(0);
    struct Refusal {
        char button;
        const char* entry;
        const char* box;
    };
    for (const Refusal& refusal :
         {Refusal{'+', "40000", "(Error) Speed must be between 0 and 32767!"},
          Refusal{'-', "-1", "(Error) Speed must be between 0 and 32767!"},
          Refusal{'+', "fast", "(Error) Wrong value for Test speed!Falsche Eingabe (keine Nummer)!"}}) {
        bar->testValueEntry()->ChangeValue(refusal.entry);
        click(refusal.button);
        EXPECT_EQ(takeRecordedMessageBoxes(), std::vector<std::string>{refusal.box}) << refusal.entry;
        EXPECT_TRUE(writes(0).empty()) << refusal.entry;
    }

    const int stopsBefore = stepGenerator.stops;
    sim.port.close();
    bar->testValueEntry()->ChangeValue("500");
    for (char button : {'+', 'O', '-', 'D', 'P', 'C'}) click(button);
    clickClearErrors();
    EXPECT_EQ(takeRecordedMessageBoxes(), std::vector<std::string>(7, "(Error) Drive is not online!"));
    EXPECT_TRUE(writes(0).empty());
    EXPECT_EQ(stepGenerator.stops, stopsBefore) << "offline the step generator is left alone";
}

// The position row writes the number entered or nothing: 2147483648 is beyond the signed
// 32-bit position register and is refused by name, never written as -2147483648.
TEST_F(DriveStatusBarTest, APositionTheRegisterCannotHoldIsRefusedAndNothingWritten) {
    build();
    ASSERT_TRUE(fullRefresh());
    writes(0);
    struct Press {
        char button;
        const char* entry;
        const char* request;  // null: refused
        const char* box;
    };
    for (const Press& press :
         {Press{'D', "2147483648", nullptr, "(Error) Value 2147483648 does not fit register 0x6e (-2147483648..2147483647)!"},
          Press{'P', "4294967295", nullptr, "(Error) Value 4294967295 does not fit register 0x7a (-2147483648..2147483647)!"},
          Press{'D', "-2147483649", nullptr, "(Error) Value -2147483649 does not fit register 0x6e (-2147483648..2147483647)!"},
          Press{'D', "2147483647", "6e7fffffffX", nullptr}, Press{'P', "-2147483648", "7a80000000X", nullptr}}) {
        bar->positionEntry()->ChangeValue(press.entry);
        click(press.button);
        if (press.request == nullptr) {
            EXPECT_EQ(takeRecordedMessageBoxes(), std::vector<std::string>{press.box}) << press.entry;
            EXPECT_TRUE(writes(0).empty()) << press.entry;
        } else {
            EXPECT_EQ(writes(1), std::vector<std::string>{press.request}) << press.entry;
            EXPECT_TRUE(takeRecordedMessageBoxes().empty()) << press.entry;
        }
    }
}

TEST_F(DriveStatusBarTest, ClearErrorsEmptiesThePortsTextsAndWritesMinusOne) {
    build();
    sim.port.logError("timeout");
    ASSERT_FALSE(sim.port.errorText().empty());
    clickClearErrors();
    EXPECT_EQ(sim.port.errorText(), "");
    EXPECT_EQ(writes(1), std::vector<std::string>{"8effffX"});
    // Again with nothing to clear: still written.
    clickClearErrors();
    EXPECT_EQ(writes(1), std::vector<std::string>{"8effffX"});
}

TEST_F(DriveStatusBarTest, TypesFromTranslationsReplaceTheBuiltInOnes) {
    // Only n = 5 is given, and no type is named "Speed": the first one is selected all the
    // same, so "O" stops it rather than writing to no register.
    catalogue().texts["FEEDBACK_TEST_5"] = "Torque:0x90";
    build();
    ASSERT_EQ(bar->testTypes().size(), 1u);
    EXPECT_EQ(bar->testTypes()[0].type.regid, Regid(0x90));
    ASSERT_NE(bar->selectedTestType(), nullptr);
    ASSERT_TRUE(fullRefresh());
    writes(0);
    click('O');
    EXPECT_EQ(writes(1), std::vector<std::string>{"900000X"});
    // Without range fields any value the register takes is accepted, negative ones too.
    bar->testValueEntry()->ChangeValue("-700");
    click('+');
    EXPECT_EQ(writes(1), std::vector<std::string>{"90fd44X"});
    EXPECT_TRUE(takeRecordedMessageBoxes().empty());
}

// The user-interface phase changes no window when nothing changed.
TEST_F(DriveStatusBarTest, AnUnchangedCycleRepaintsNothing) {
    build();
    set(0xce, 3000);
    set(0xa8, 1000);
    set(0x5f, 20);
    set(0xd9, 1000);
    set(0x8f, 1);
    ASSERT_TRUE(fullRefresh());
    const int32_t before = bar->repaints();
    ASSERT_TRUE(fullRefresh());
    EXPECT_EQ(bar->repaints(), before);
    set(0xa8, 2000);
    ASSERT_TRUE(fullRefresh());
    EXPECT_GT(bar->repaints(), before);
}

// The entries show a raw 0 as soon as the bar stands (not the "500" and "0" they are created
// with): without units before any drive was asked, in the units of their registers once the
// full refresh has the firmware.
TEST_F(DriveStatusBarTest, TheEntriesShowZeroFromTheStartInTheirUnitsOnceConnected) {
    struct Case {
        const char* units;  // a units line of the description, or none
        const char* connectedSpeed;
        const char* connectedUnits;
    } cases[] = {
        {nullptr, "0", "  "},
        {"units=speedUnit text=rpm decimals=1 system=-1 floatdivisor=10", "0.0", "rpm"},
    };
    std::vector<MorvexSettingsUnits>& table = getMorvexSettings().units;
    const std::vector<MorvexSettingsUnits> before = table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units != nullptr ? c.units : "no units");
        table = before;
        if (c.units != nullptr) table.emplace_back(c.units);
        build();
        EXPECT_EQ(toStdString(bar->testValueEntry()->GetValue()), "0");
        EXPECT_EQ(text(bar->testUnitsLabel()), "  ");
        EXPECT_EQ(toStdString(bar->positionEntry()->GetValue()), "0");
        ASSERT_TRUE(fullRefresh());
        EXPECT_EQ(toStdString(bar->testValueEntry()->GetValue()), c.connectedSpeed);
        EXPECT_EQ(text(bar->testUnitsLabel()), c.connectedUnits);
        EXPECT_EQ(toStdString(bar->positionEntry()->GetValue()), "0");
        frame->Destroy();
        frame = nullptr;
        guitest::pumpEvents();
    }
    table = before;
}

// The LED groups of the bar's description: a group without a position starts a column beside
// the previous one, "where=below" puts it under the previous group of its column (whatever
// position it gives).
TEST_F(DriveStatusBarTest, LedGroupsStandBesideOrBelowAsTheirTextsSay) {
    enum Place { Beside, Below };
    struct Case {
        std::vector<const char*> lines;  // after the three built-in groups
        std::vector<Place> places;       // of each added group
    } cases[] = {
        {{"GUIitem=bitList title=More regid=0x40 from=0 to=1 where=below"}, {Below}},
        {{"GUIitem=bitList title=More regid=0x40 from=0 to=1 pos=3,400 where=below"}, {Below}},
        {{"GUIitem=bitList title=More regid=0x40 from=0 to=1 where=below",
          "GUIitem=bitList title=Next regid=0x40 from=2 to=3"},
         {Below, Beside}},
        {{"GUIitem=bitList title=More regid=0x40 from=0 to=1",
          "GUIitem=bitList title=Next regid=0x40 from=2 to=3 where=below"},
         {Beside, Below}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.back());
        MorvexSettings described;
        DescriptionReader reader(described, getGlobalExpressionItemList());
        reader.interpretBuiltInLines();
        int32_t number = 100;
        reader.interpretLine("GUI=Feedback", "settings.txt", ++number);
        for (const char* line : c.lines) reader.interpretLine(line, "settings.txt", ++number);
        frame = new wxFrame(nullptr, wxID_ANY, "status bar", wxPoint(0, 0), wxSize(600, 900));
        bar = new DriveStatusBar(frame, BuiltInPageContext{sim.port, limits, described}, wxSize(100, 450), false);
        EXPECT_TRUE(guitest::showAndWait(frame));
        std::vector<wxRect> boxes;
        for (AnAusAnzeigeList* group : bar->ledLists) boxes.push_back(group->groupBox()->GetRect());
        EXPECT_EQ(boxes.size(), 3 + c.places.size());
        if (boxes.size() == 3 + c.places.size()) {
            // The built-in groups: three columns side by side.
            EXPECT_GT(boxes[1].x, boxes[0].GetRight());
            EXPECT_GT(boxes[2].x, boxes[1].GetRight());
            wxRect column = boxes[2];
            for (size_t i = 0; i < c.places.size(); ++i) {
                const wxRect& previous = boxes[2 + i];
                const wxRect& added = boxes[3 + i];
                if (c.places[i] == Below) {
                    EXPECT_EQ(added.x, column.x) << "group " << 3 + i;
                    EXPECT_GT(added.y, previous.GetBottom()) << "group " << 3 + i;
                    column.Union(added);
                } else {
                    EXPECT_GT(added.x, column.GetRight()) << "group " << 3 + i;
                    EXPECT_EQ(added.y, column.y) << "group " << 3 + i;
                    column = added;
                }
            }
        }
        // Gone before its settings.
        frame->Destroy();
        frame = nullptr;
        guitest::pumpEvents();
    }
}

}  // namespace
