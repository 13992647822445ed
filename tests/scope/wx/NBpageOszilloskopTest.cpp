// The oscilloscope tab against the simulated drive on a pseudo-terminal: the layout it comes
// up with, a capture from its Start button with the traces on screen, its files, going
// offline during a capture and the step generator from its fields.

#include "scope/wx/NBpageOszilloskop.h"
#include "widgets/FieldEditor.h"
#include "widgets/OscilloscopeService.h"

#include "core/GlobalExpressionLists.h"
#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "drive/RegisterMinMax.h"
#include "scope/wx/CanvasOszilloskop.h"
#include "scope/wx/ReadoutText.h"
#include "scope/wx/ScopeTracePanel.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/TextCatalogue.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/ComboBoxTools.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

std::mutex boxesLock;
std::vector<std::string> boxes;
std::atomic<int32_t> boxAnswer{kMessageOk};
int32_t recordBox(const std::string& message, const std::string& caption, int32_t) {
    std::lock_guard<std::mutex> hold(boxesLock);
    boxes.push_back(caption + ": " + message);
    return boxAnswer.load();
}
std::vector<std::string> takeBoxes() {
    std::lock_guard<std::mutex> hold(boxesLock);
    std::vector<std::string> taken;
    taken.swap(boxes);
    return taken;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string text(wxComboBox* box) { return toStdString(box->GetValue()); }
std::string text(wxTextCtrl* field) { return toStdString(field->GetValue()); }

double globalNumber(const std::string& name) {
    double value = -1;
    if (getGlobalExpressionItemList().getDouble(name, value) == nullptr) return -1;
    return value;
}

// The registers behind the default sources, as the language catalogue lists them.
const std::map<std::string, std::string> kCatalogue = {
    {"Combo box registers id 1", "0x31"}, {"Text reg 0x31", "N cmd Ramp"},
    {"Combo box registers id 2", "0x30"}, {"Text reg 0x30", "N actual"},
    {"Combo box registers id 3", "0x22"}, {"Text reg 0x22", "I cmd Ramp"},
    {"Combo box registers id 4", "0x20"}, {"Text reg 0x20", "I actual"},
    {"Combo box registers id 5", "0x26"}, {"Text reg 0x26", "I_Run (Frg.)"},
    {"Combo box registers id 6", "0xd8"}, {"Text reg 0xd8", "O_Dout1"},
    // Label keys: a description of its own, or the key translated, and a tool tip.
    {"Text Osci Buf", "Buffer"}, {"Tooltip Osci Buf", "Values per capture"}, {"Osci Run", "Run mode"},
    {"Tooltip Combo Trigger Run", "How a capture starts"},
};

class OscilloscopePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        takeBoxes();
        boxAnswer = kMessageOk;
        setMessageFunction(recordBox);
        installToolkitUiSink();
        setTranslationCatalogue(&catalogue);
        for (int id : {0x31, 0x30, 0x22, 0x20, 0x26, 0xd8, 206, 217, 198}) sim.drive.define(Regid(id), 16, 0);
        sim.drive.define(Regid(175), 16, '>');
        sim.drive.define(Regid(16), 16, 0);
        sim.drive.define(Regid(18), 16, 0);
        sim.drive.define(Regid(19), 16, 0);
        sim.drive.define(Regid(22), 16, 0);
        sim.drive.enableCaptureRecorder();
        sim.drive.setCaptureCapabilities(1);
        // Each reading of the recorder's clock moves it on, so that a buffer is full at the
        // first poll unless a test slows it down.
        sim.drive.setCaptureClock([this] {
            double now = clockNow.load();
            while (!clockNow.compare_exchange_weak(now, now + clockStep.load())) {
            }
            return now;
        });
        sim.port.setWaitReply(0);
        sim.port.setFlushBeforeCommand(0);

        services.readPreference = [this](const std::string& key, const std::string& fallback) {
            auto found = preferences.find(key);
            return found == preferences.end() ? fallback : found->second;
        };
        services.writePreference = [this](const std::string& key, const std::string& value) { preferences[key] = value; };
        services.chooseFile = [this](OscilloFileChoice& choice) {
            chosen.push_back(choice);
            if (nextPath.empty()) return false;
            choice.path = nextPath;
            return true;
        };
        settings.osciRollMode = kRollModeArmEach;
        frame = new wxFrame(nullptr, wxID_ANY, "oscilloscope", wxPoint(0, 0), wxSize(960, 660));
        page = createOscilloscopePage(frame, sim.port, limits, settings, services);
        frame->SetClientSize(page->GetMinSize());
        page->SetSize(page->GetMinSize());
        ASSERT_TRUE(guitest::showAndWait(frame));
        page->setShownInNotebook(true);
    }
    void TearDown() override {
        page->stopCaptureThread();
        frame->Destroy();
        guitest::waitUntil([] { return wxTopLevelWindows.empty(); });
        sim.port.close();
        setTranslationCatalogue(nullptr);
        setMessageFunction(nullptr);
    }

    void connect() {
        ASSERT_TRUE(sim.open());
        page->setOnline(true);
        sim.link.takeRequests(0);
    }
    // Two channels (N cmd Ramp, N actual), the rest off.
    void twoChannels() {
        for (int c = 2; c < 8; ++c) comboBoxSelectValue(page->channelSource(c), 0, nullptr, nullptr, true, true, 0);
    }
    void select(wxComboBox* box, const std::string& entry) {
        ASSERT_TRUE(comboBoxSelectText(box, entry)) << entry;
        wxCommandEvent event(wxEVT_COMBOBOX, box->GetId());
        event.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(event);
    }
    bool captureIdle() {
        // The status says " idle" before the thread's end reaches the window, and that end
        // still redraws (and ends a loaded file's name): a test goes on once it was taken.
        return guitest::waitUntil([this] { return !page->isCapturing() && page->captureStartButton()->IsEnabled() &&
                                                  page->tracePanel()->statusLine()->text() == " idle" &&
                                                  page->captureThreadEndTaken(); },
                                  std::chrono::milliseconds(10000));
    }
    // Waits until some pixel of the canvas on the screen carries the first channel's colour
    // (yellow).
    bool firstTraceShows() {
        CanvasOszilloskop* canvas = page->tracePanel()->canvas();
        return guitest::waitUntil([&] {
            guitest::pumpEvents();
            const wxSize size = canvas->GetClientSize();
            for (int x = 10; x < size.x; x += 7)
                for (int y = 0; y < size.y; ++y) {
                    const wxColour c = guitest::screenPixel(canvas, wxPoint(x, y));
                    if (c.IsOk() && c.Red() == 255 && c.Green() == 255 && c.Blue() == 0) return true;
                }
            return false;
        });
    }
    // A Single capture of two channels started from the Start button.
    void captureTwoChannels() {
        ASSERT_NO_FATAL_FAILURE(connect());
        twoChannels();
        select(page->triggerRun(), "Single");
        guitest::clickOn(page->captureStartButton());
        ASSERT_TRUE(guitest::waitUntil([this] { return page->isCapturing() || !page->state().sampleBuffer2.empty() ||
                                                      !page->state().sampleBuffer.empty(); }));
        ASSERT_TRUE(captureIdle());
    }

    std::atomic<double> clockNow{1000.0};
    std::atomic<double> clockStep{100.0};
    TextCatalogue catalogue{kCatalogue};
    TestDefinitions definitions{{"regid=0x15 is32Bit=1 type=RW firmware=0-4095",
                                 "regid=0x14 is32Bit=1 type=RW firmware=0-4095"},
                                false};
    SimulatedPort sim;
    RegisterMinMax limits;
    MorvexSettings settings;
    std::map<std::string, std::string> preferences;
    std::vector<OscilloFileChoice> chosen;
    std::string nextPath;
    OscilloscopePageServices services;
    wxFrame* frame = nullptr;
    NBpageOszilloskop* page = nullptr;
    TempDir temp;
};

TEST_F(OscilloscopePageTest, ComesUpWithTheFileDefaultsAndOfflineButtons) {
    EXPECT_EQ(text(page->triggerRun()), "Normal");
    EXPECT_EQ(text(page->triggerBuf()), "1000");
    EXPECT_EQ(text(page->triggerOn()), "Chan 1");
    EXPECT_EQ(text(page->triggerLevel()), "100");
    EXPECT_EQ(text(page->timeScale()), "500ms");
    EXPECT_EQ(text(page->triggerPre()), "0%");
    EXPECT_EQ(text(page->triggerEdge()), "Rise > Lev");
    EXPECT_EQ(text(page->stepType()), "Speed");
    const char* sources[8] = {"N cmd Ramp", "N actual", "I cmd Ramp", "I actual", "I_Run (Frg.)", "O_Dout1", "--Off--", "--Off--"};
    const char* udiv[8] = {"10000", "10000", "150", "150", "1", "2", "100", "100"};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(text(page->channelSource(c)), sources[c]) << c;
        EXPECT_EQ(text(page->channelUDiv(c)), udiv[c]) << c;
        EXPECT_EQ(text(page->channelPos(c)), "0") << c;
        EXPECT_TRUE(page->channelShown(c)->isSelected()) << c;
    }
    const char* steps[6] = {"15000", "500", "-15000", "500", "0", "1000"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(text(page->stepField(i)), steps[i]) << i;
    EXPECT_TRUE(page->step2x()->isSelected());
    EXPECT_FALSE(page->step3x()->isSelected());
    EXPECT_FALSE(page->stepField(4)->IsEnabled());  // the stop fields follow Step3x
    // Offline: no capture or step button, but the files.
    EXPECT_FALSE(page->captureStartButton()->IsEnabled());
    EXPECT_FALSE(page->captureStopButton()->IsEnabled());
    EXPECT_FALSE(page->stepStartButton()->IsEnabled());
    EXPECT_TRUE(page->saveButton()->IsEnabled());
    EXPECT_EQ(page->tracePanel()->statusLine()->text(), " idle");
    EXPECT_TRUE(takeBoxes().empty());
}

// After a notice of 200 the page reads the drive's top speed 206 again. A line one answer out
// of step answers it with 217's value and sends its own 5 ms later (each answer takes 30 ms,
// as over a real line): the page never takes 217's value, and takes 206's once asked again.
TEST_F(OscilloscopePageTest, TheTopSpeedReadAfterANoticeIsTakenOnlyOnceTheLineProvedIt) {
    ASSERT_NO_FATAL_FAILURE(connect());
    sim.drive.write(Regid(206), 3000, 16);
    sim.drive.write(Regid(217), 4000, 16);
    sim.link.setAnswerDelayMs(30);
    sim.link.setShiftedAnswers(206, 217, 1, 5);
    RegisterWrittenNotice notice;
    notice.regids.assign(Regid(200));
    page->onRegisterWritten(notice);
    ASSERT_TRUE(guitest::waitUntil([&] { return page->driveScaling().speedRPMmax != 0; }));
    EXPECT_EQ(page->driveScaling().speedRPMmax, 3000) << "217's value taken for the top speed";
    const std::vector<std::string> sent = sim.link.requests();
    EXPECT_GE(std::count(sent.begin(), sent.end(), "3d00ceX"), 2) << "the refuted reading, then the one asked again";
}

TEST_F(OscilloscopePageTest, LabelKeysGiveTheDescriptionsAndReplaceTheToolTips) {
    struct Case {
        wxWindow* control;
        std::string description;
        std::string toolTip;
    };
    for (const Case& c : std::vector<Case>{
             {page->triggerBuf(), "Buffer", "Values per capture"},  // "Text Osci Buf" and its tool tip
             {page->triggerRun(), "Run mode", ""},  // the key itself; no "Tooltip Osci Run" clears the list's own
             {page->stepField(4), "Osci Step 3", ""},  // nothing translated: the key as it stands
             {page->triggerLevel(), "Osci Level", ""},
         }) {
        wxStaticText* label = page->labelOf(c.control);
        ASSERT_NE(label, nullptr) << c.description;
        EXPECT_EQ(toStdString(label->GetLabel()), c.description);
        EXPECT_EQ(toStdString(c.control->GetToolTipText()), c.toolTip) << c.description;
    }
}

TEST_F(OscilloscopePageTest, ASingleCaptureFromStartWritesTheConfigurationAndShowsTheTraces) {
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_TRUE(page->captureStartButton()->IsEnabled());
    // The source lists were filled again on connect and kept their selections.
    EXPECT_EQ(text(page->channelSource(1)), "N actual");
    twoChannels();
    select(page->triggerRun(), "Single");
    guitest::clickOn(page->captureStartButton());
    ASSERT_TRUE(guitest::waitUntil([this] { return page->isCapturing() || !page->state().sampleBuffer2.empty() ||
                                                  !page->state().sampleBuffer.empty(); }));
    ASSERT_TRUE(captureIdle());

    // The exact requests: capabilities, trigger source, level 100, edge, the two sources in
    // slots 0 and 1, two channels at 0 % pretrigger, the cycle code, the divider for 500 ms
    // per division; then the arm, the count and the values in chunks of 50.
    const std::vector<std::string> sent = sim.link.takeRequests(0);
    const std::vector<std::string> configuration = {"174005X",     "1400000031X", "120064X", "130000X", "1500000031X",
                                                    "1500000130X", "100001X",     "3d00afX", "16009fX", "180000X",
                                                    "174001X",     "170032X"};
    ASSERT_GE(sent.size(), configuration.size());
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + long(configuration.size())), configuration);
    for (size_t i = configuration.size(); i < sent.size(); ++i) EXPECT_EQ(sent[i], "178032X") << i;
    EXPECT_EQ(sent.size(), configuration.size() + 19);  // 1000 values in chunks of 50

    {
        std::lock_guard<std::mutex> hold(page->state().dataLock);
        ASSERT_EQ(page->state().numberOfValuesCaptured, 1000u);
        ASSERT_EQ(page->state().numberOfChannelsCaptured, 2u);
        for (uint32_t i = 0; i < 1000; ++i)
            ASSERT_EQ(uint16_t(page->state().blockInUse->values[i]), SimulatedDrive::recordedValue(i / 2, i % 2)) << i;
    }
    EXPECT_EQ(globalNumber("oscilloCapturing"), 0.0);
    EXPECT_TRUE(page->triggerRun()->IsEnabled());
    EXPECT_TRUE(takeBoxes().empty());

    // The first channel's trace in its colour on the canvas.
    ASSERT_TRUE(firstTraceShows());
    // For the picture: the two traces apart, at a scale where the ramps show.
    page->channelUDiv(0)->ChangeValue("300");
    page->channelPos(0)->ChangeValue("-20");
    page->channelUDiv(1)->ChangeValue("300");
    page->channelPos(1)->ChangeValue("-1500");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, page->channelPos(1)->GetId());
    enter.SetEventObject(page->channelPos(1));
    page->channelPos(1)->GetEventHandler()->ProcessEvent(enter);
    guitest::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    const std::string shot = guitest::screenshotFolder() + "/oscilloscope-page.png";
    EXPECT_TRUE(guitest::saveScreenshot(shot));
    if (const char* keep = std::getenv("MORVEX_OSCILLOSCOPE_SCREENSHOT")) guitest::saveScreenshot(keep);
}

TEST_F(OscilloscopePageTest, SaveLoadAndCsvKeepTheCaptureByteForByte) {
    captureTwoChannels();
    const std::string qof = temp.path() + "/capture.qof";
    nextPath = qof;
    guitest::clickOn(page->saveButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return std::filesystem::exists(qof); }));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_TRUE(chosen[0].save);
    EXPECT_EQ(chosen[0].wildcard, "Oscilloscope File (*.qof)|*.qof;*.QOF");
    EXPECT_EQ(preferences["OscilloscopeDataFilename"], "capture.qof");
    EXPECT_EQ(page->fileSaves(), 1);

    // The header's counts (channels at 0x120, values at 0x124) and the 1000 values as 32-bit
    // little-endian words after it.
    const std::string bytes = readFile(qof);
    ASSERT_EQ(bytes.size(), 796u + 4u * 1000u);
    auto word = [&](size_t offset) {
        return uint32_t(uint8_t(bytes[offset])) | uint32_t(uint8_t(bytes[offset + 1])) << 8 |
               uint32_t(uint8_t(bytes[offset + 2])) << 16 | uint32_t(uint8_t(bytes[offset + 3])) << 24;
    };
    EXPECT_EQ(word(0x120), 2u);
    EXPECT_EQ(word(0x124), 1000u);
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(word(796 + 4 * i), SimulatedDrive::recordedValue(i / 2, i % 2)) << i;

    // Load gives back the fields and the values, whatever was changed since.
    page->channelUDiv(0)->ChangeValue("77");
    page->triggerLevel()->ChangeValue("5");
    comboBoxSelectValue(page->channelSource(1), 0, nullptr, nullptr, true, true, 0);
    {
        std::lock_guard<std::mutex> hold(page->state().dataLock);
        page->state().numberOfValuesCaptured = 0;
    }
    preferences["OscilloscopeDataDirectory"] = temp.path();
    ASSERT_TRUE(page->loadSettingsFile("lastused"));
    EXPECT_EQ(text(page->channelUDiv(0)), "10000");
    EXPECT_EQ(text(page->triggerLevel()), "100");
    EXPECT_EQ(text(page->channelSource(1)), "N actual");
    EXPECT_EQ(page->fileLoads(), 1);
    EXPECT_EQ(page->shownFileName(), qof);
    {
        std::lock_guard<std::mutex> hold(page->state().dataLock);
        ASSERT_EQ(page->state().numberOfValuesCaptured, 1000u);
        for (uint32_t i = 0; i < 1000; ++i)
            ASSERT_EQ(uint16_t(page->state().blockInUse->values[i]), SimulatedDrive::recordedValue(i / 2, i % 2)) << i;
    }

    // CSV: the source names, then one row per instant, raw values without the Units box.
    page->joinBox()->getVisibleControl()->SetFocus();
    page->optionBox(3)->setValue(0, false);  // Units
    const std::string csv = temp.path() + "/capture.csv";
    nextPath = csv;
    guitest::clickOn(page->csvButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return std::filesystem::exists(csv); }));
    EXPECT_EQ(chosen.back().wildcard, "Comma Separated Values File (*.csv)|*.csv;*.CSV");
    std::string expected = "N cmd Ramp;N actual\n";
    for (uint32_t n = 0; n < 500; ++n)
        expected += std::to_string(SimulatedDrive::recordedValue(n, 0)) + ";" +
                    std::to_string(SimulatedDrive::recordedValue(n, 1)) + "\n";
    EXPECT_EQ(readFile(csv), expected);
    EXPECT_FALSE(std::filesystem::exists(temp.path() + "/capture_decimal_point.csv"));
    EXPECT_TRUE(takeBoxes().empty());
}

// A file's data show under its name with its values in the readouts; a capture's data that
// replace them are live: no file name on the picture, and no readout left from the file.
TEST_F(OscilloscopePageTest, ACaptureAfterALoadedFileShowsAsLive) {
    captureTwoChannels();
    const std::string qof = temp.path() + "/shown.qof";
    ASSERT_TRUE(page->saveFile(qof));
    ASSERT_TRUE(page->loadSettingsFile(qof));
    EXPECT_EQ(page->tracePanel()->view().fileName, qof);
    EXPECT_NE(page->tracePanel()->valueReadout(0)->text(), " -");
    EXPECT_EQ(page->publishedFileState().fileName, qof);

    clockStep = 0.0;  // the recorder waits for its trigger: nothing live yet
    guitest::clickOn(page->captureStartButton());
    ASSERT_TRUE(guitest::waitUntil([this] { return page->isCapturing(); }));
    EXPECT_EQ(page->tracePanel()->view().fileName, qof);
    clockStep = 100.0;
    ASSERT_TRUE(captureIdle());
    EXPECT_TRUE(guitest::waitUntil([this] { return page->tracePanel()->view().fileName.empty(); }));
    EXPECT_EQ(page->shownFileName(), "");
    EXPECT_EQ(page->publishedFileState().fileName, "");
    EXPECT_EQ(page->tracePanel()->valueReadout(0)->text(), " -");
    EXPECT_TRUE(takeBoxes().empty());
}

// With Units ticked the CSV export writes a channel whose units come from a units definition
// in those units, as the readouts show it, not raw.
TEST_F(OscilloscopePageTest, CsvWithUnitsTickedWritesAUnitsDefinitionsChannelAsTheReadoutShowsIt) {
    MorvexSettings& global = getMorvexSettings();
    const std::vector<MorvexSettingsUnits> keptUnits = global.units;
    global.units = {MorvexSettingsUnits("units=degC text=degC decimals=1 system=-1 divisor=10")};
    definitions.add("regid=0x30 is32Bit=0 type=RW firmware=0-4095 units=degC");
    captureTwoChannels();
    page->optionBox(3)->setValue(1, false);  // Units ticked
    const std::string csv = temp.path() + "/units.csv";
    nextPath = csv;
    guitest::clickOn(page->csvButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return std::filesystem::exists(csv); }));
    global.units = keptUnits;
    std::istringstream rows(readFile(csv));
    std::string row;
    ASSERT_TRUE(std::getline(rows, row));
    EXPECT_EQ(row, "N cmd Ramp;N actual");
    for (uint32_t n = 0; n < 3; ++n) {
        ASSERT_TRUE(std::getline(rows, row));
        // N actual (0x30) in tenths of its units; N cmd Ramp has none and stays raw.
        EXPECT_EQ(row, std::to_string(SimulatedDrive::recordedValue(n, 0)) + ";" +
                           stringPrintf("%.1f", SimulatedDrive::recordedValue(n, 1) / 10.0));
    }
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(OscilloscopePageTest, GoingOfflineDuringACaptureStopsItBeforeThePortCloses) {
    ASSERT_NO_FATAL_FAILURE(connect());
    twoChannels();
    clockStep = 0.0;  // the recorder never fills: the capture waits for its trigger
    guitest::clickOn(page->captureStartButton());
    ASSERT_TRUE(guitest::waitUntil([this] { return page->isCapturing(); }));
    ASSERT_TRUE(sim.link.waitForRequests(12, 5000));
    EXPECT_EQ(globalNumber("oscilloCapturing"), 1.0);

    // The connection closes on a worker: it stops the capture first, then the port closes.
    std::thread closer([this] {
        page->stopCaptureThread();
        sim.port.close();
    });
    closer.join();
    page->setOnline(false);
    EXPECT_FALSE(page->isCapturing());
    EXPECT_TRUE(guitest::waitUntil([this] { return page->tracePanel()->statusLine()->text() == " idle"; }));
    EXPECT_FALSE(page->captureStartButton()->IsEnabled());
    EXPECT_TRUE(page->triggerRun()->IsEnabled());
    EXPECT_EQ(globalNumber("oscilloCapturing"), 0.0);
    EXPECT_EQ(globalNumber("oscilloStepping"), 0.0);
}

// A trigger level the register cannot hold stops the start at its box: nothing of the
// configuration reaches the drive's recorder (registers 16..24) and nothing is armed.
TEST_F(OscilloscopePageTest, ARefusedTriggerLevelSendsNothingToTheRecorder) {
    ASSERT_NO_FATAL_FAILURE(connect());
    twoChannels();
    for (const char* level : {"70000", "-40000", "12abc"}) {
        SCOPED_TRACE(level);
        page->triggerLevel()->ChangeValue(level);
        guitest::clickOn(page->captureStartButton());
        ASSERT_TRUE(guitest::waitUntil([] {
            std::lock_guard<std::mutex> hold(boxesLock);
            return !boxes.empty();
        }));
        const std::vector<std::string> shown = takeBoxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("Error: Trigger Level: ", 0), 0u) << shown[0];
        EXPECT_TRUE(guitest::waitUntil([this] { return !page->isCapturing(); }));
        guitest::waitUntil([] { return false; }, std::chrono::milliseconds(200));
        for (const std::string& request : sim.link.takeRequests(0)) {
            const int id = std::stoi(request.substr(0, 2), nullptr, 16);
            EXPECT_FALSE(id >= 16 && id <= 24) << request;
        }
        EXPECT_EQ(sim.drive.captureArms(), 0);
        EXPECT_TRUE(page->captureStartButton()->IsEnabled());
        EXPECT_EQ(page->tracePanel()->statusLine()->text(), " idle");
    }
}

// The capture thread that ends on an error ends the capture for the user too: the state is
// no longer "waiting" but stopped, with the error, and the capture can be started again.
TEST_F(OscilloscopePageTest, AFailedFillCountReadShowsTheCaptureStoppedWithItsError) {
    ASSERT_NO_FATAL_FAILURE(connect());
    twoChannels();
    select(page->triggerRun(), "Normal");
    SimulatedDrive::CaptureFaults faults;
    faults.silentCount = true;
    sim.drive.setCaptureFaults(faults);
    guitest::clickOn(page->captureStartButton());
    const std::string error = "Fehler beim Lesen der Anzahl Bytes im Capturepuffer!";
    ASSERT_TRUE(guitest::waitUntil(
        [] {
            std::lock_guard<std::mutex> hold(boxesLock);
            return !boxes.empty();
        },
        std::chrono::milliseconds(10000)));
    EXPECT_EQ(takeBoxes(), std::vector<std::string>{"Error: " + error});
    ReadoutText* state = page->tracePanel()->statusLine();
    EXPECT_TRUE(guitest::waitUntil([&] { return state->text() == " idle: " + error; }, std::chrono::milliseconds(10000)))
        << state->text();
    EXPECT_FALSE(page->isCapturing());
    EXPECT_EQ(toStdString(state->GetToolTipText()), " idle: " + error);
    EXPECT_TRUE(page->captureStartButton()->IsEnabled());
    EXPECT_TRUE(page->triggerRun()->IsEnabled());
    EXPECT_EQ(globalNumber("oscilloCapturing"), 0.0);
    const std::string shot = guitest::screenshotFolder() + "/oscilloscope-capture-error.png";
    EXPECT_TRUE(guitest::saveScreenshot(shot));
    if (const char* keep = std::getenv("MORVEX_OSCILLOSCOPE_ERROR_SCREENSHOT")) guitest::saveScreenshot(keep);

    // Started again once the drive answers: the state moves on and the tool tip goes.
    sim.drive.setCaptureFaults({});
    guitest::clickOn(page->captureStartButton());
    EXPECT_TRUE(guitest::waitUntil([&] { return state->text().rfind(" idle", 0) != 0; }));
    EXPECT_EQ(toStdString(state->GetToolTipText()), "");
    page->stopCapture();
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(OscilloscopePageTest, RollModeRedrawsOnThePagesClockAndStopKeepsTheRecordedView) {
    ASSERT_NO_FATAL_FAILURE(connect());
    twoChannels();
    select(page->triggerRun(), "Roll");
    EXPECT_EQ(text(page->timeScale()), "500ms");
    guitest::clickOn(page->captureStartButton());
    ASSERT_TRUE(guitest::waitUntil([this] { return page->isCapturing(); }));
    EXPECT_TRUE(page->state().rolling);
    // The page's timer resamples the roll blocks into the block the picture shows.
    ASSERT_TRUE(guitest::waitUntil([this] {
        std::lock_guard<std::mutex> hold(page->state().dataLock);
        return page->state().blockInUse->count >= 4 && page->state().blockInUse->channels == 2;
    }));
    guitest::clickOn(page->captureStopButton());
    ASSERT_TRUE(guitest::waitUntil([this] { return !page->isCapturing() && !page->state().rolling; }));
    EXPECT_TRUE(guitest::waitUntil([this] { return page->tracePanel()->statusLine()->text() == " idle"; }));

    // What was recorded stays in view once stopped: instants of both channels, as the
    // recorder took them. Before, the view was left before the thread had ended, with no stop
    // time yet: the picture went empty and a save wrote no channel.
    uint32_t shownValues = 0;
    {
        std::lock_guard<std::mutex> hold(page->state().dataLock);
        const ScopePageState& state = page->state();
        EXPECT_EQ(state.numberOfChannelsCaptured, 2u);
        shownValues = state.numberOfValuesCaptured;
        ASSERT_GE(shownValues, 4u);
        for (uint32_t i = 0; i + 1 < shownValues; i += 2)
            ASSERT_EQ(uint32_t(state.blockInUse->values[i + 1]), uint32_t(state.blockInUse->values[i]) | 0x1000u) << i;
    }
    EXPECT_TRUE(firstTraceShows());
    EXPECT_TRUE(guitest::saveScreenshot(guitest::screenshotFolder() + "/oscilloscope-roll-stopped.png"));
    const std::string qof = temp.path() + "/roll.qof";
    nextPath = qof;
    guitest::clickOn(page->saveButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return std::filesystem::exists(qof); }));
    const std::string bytes = readFile(qof);
    ASSERT_EQ(bytes.size(), 796u + 4u * shownValues);
    auto word = [&](size_t offset) {
        return uint32_t(uint8_t(bytes[offset])) | uint32_t(uint8_t(bytes[offset + 1])) << 8 |
               uint32_t(uint8_t(bytes[offset + 2])) << 16 | uint32_t(uint8_t(bytes[offset + 3])) << 24;
    };
    EXPECT_EQ(word(0x120), 2u);
    EXPECT_EQ(word(0x124), shownValues);
    EXPECT_TRUE(takeBoxes().empty());
}

// A roll view scrolls the canvas after its newest instant; the zoom reset is offered then,
// and the next capture that is not Roll draws from the picture's start, where its data are.
TEST_F(OscilloscopePageTest, AnAutoCaptureAfterARollDrawsFromTheStartOfThePicture) {
    ASSERT_NO_FATAL_FAILURE(connect());
    twoChannels();
    select(page->triggerRun(), "Roll");
    select(page->timeScale(), "200ms");
    CanvasOszilloskop* canvas = page->tracePanel()->canvas();
    wxButton* zoomReset = page->tracePanel()->zoomResetButton();
    EXPECT_FALSE(zoomReset->IsEnabled());
    guitest::clickOn(page->captureStartButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return !canvas->isAtHome(); }, std::chrono::milliseconds(20000)));
    EXPECT_TRUE(guitest::waitUntil([&] { return zoomReset->IsEnabled(); }));
    guitest::clickOn(page->captureStopButton());
    ASSERT_TRUE(guitest::waitUntil([this] { return !page->isCapturing() && !page->state().rolling; }));

    select(page->triggerRun(), "Auto");
    guitest::clickOn(page->captureStartButton());
    ASSERT_TRUE(guitest::waitUntil([this] {
        std::lock_guard<std::mutex> hold(page->state().dataLock);
        return !page->state().rolling && page->state().numberOfValuesCaptured == 1000u;
    }));
    EXPECT_TRUE(canvas->isAtHome());
    // The first channel's trace (yellow) shows in the view.
    EXPECT_TRUE(firstTraceShows());
    EXPECT_TRUE(guitest::saveScreenshot(guitest::screenshotFolder() + "/oscilloscope-auto-after-roll.png"));
    guitest::clickOn(page->captureStopButton());
    EXPECT_TRUE(captureIdle());
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(OscilloscopePageTest, TheStepGeneratorRunsFromItsFieldsAndEndsWithZero) {
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_FALSE(page->stepStartButton()->IsEnabled());  // not allowed yet
    page->enableStepGenerator(true);
    ASSERT_TRUE(page->stepStartButton()->IsEnabled());
    page->stepField(0)->ChangeValue("100");
    page->stepField(1)->ChangeValue("20");
    page->stepField(2)->ChangeValue("-100");
    page->stepField(3)->ChangeValue("20");
    guitest::clickOn(page->stepStartButton());
    ASSERT_TRUE(guitest::waitUntil([this] { return page->stepGeneratorRunning(); }));
    EXPECT_EQ(globalNumber("oscilloStepping"), 1.0);
    EXPECT_FALSE(page->saveButton()->IsEnabled());  // files wait until the steps end
    ASSERT_TRUE(sim.link.waitForRequests(4, 5000));
    guitest::clickOn(page->stepStopButton());
    ASSERT_TRUE(guitest::waitUntil([this] { return !page->stepGeneratorRunning() && page->saveButton()->IsEnabled(); }));
    ASSERT_TRUE(guitest::waitUntil([this] { return sim.link.waitForRequest("310000X", 0); }));
    const std::vector<std::string> sent = sim.link.takeRequests(0);
    ASSERT_GE(sent.size(), 5u);
    for (size_t i = 0; i + 1 < sent.size(); ++i) EXPECT_EQ(sent[i], i % 2 == 0 ? "310064X" : "31ff9cX") << i;
    EXPECT_EQ(sent.back(), "310000X");
    EXPECT_EQ(globalNumber("oscilloStepping"), 0.0);

    // A control that drives the motor itself (the status bar's Test box) stops the steps
    // through the service the page installs.
    ASSERT_EQ(getOscilloscopeService(), page);
    guitest::clickOn(page->stepStartButton());
    ASSERT_TRUE(guitest::waitUntil([this] { return page->stepGeneratorRunning(); }));
    stopOscilloscopeStepGenerator();
    EXPECT_TRUE(guitest::waitUntil([this] { return !page->stepGeneratorRunning(); }));

    // Going offline forbids the buttons; the read-only cycle stops a generator by flag only.
    page->setOnline(false);
    EXPECT_FALSE(page->stepStartButton()->IsEnabled());
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(OscilloscopePageTest, UpAndDownStepTheFieldSelectedBeforeAndTheWheelLeavesSourcesAlone) {
    wxTextCtrl* udiv = page->channelUDiv(0);
    guitest::clickOn(udiv);
    ASSERT_TRUE(guitest::waitUntil([&] { return page->selectedWidget == udiv; }));
    guitest::clickOn(page->upButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return text(udiv) == "10001"; })) << text(udiv);
    EXPECT_EQ(page->selectedWidget, udiv);  // the button did not take the selection
    guitest::clickOn(page->downButton());
    guitest::clickOn(page->downButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return text(udiv) == "9999"; })) << text(udiv);

    // The wheel over a source list never changes the channel's source.
    wxComboBox* source = page->channelSource(0);
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetEventObject(source);
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    source->GetEventHandler()->ProcessEvent(wheel);
    guitest::pumpEvents();
    EXPECT_EQ(text(source), "N cmd Ramp");
}

TEST_F(OscilloscopePageTest, AUnitsButtonShowsForSeveralUnitsAndARightClickStepsThem) {
    definitions.add("regid=0x31 is32Bit=0 type=RW firmware=0-4095 units=\"rpm,raw,turns\"");
    select(page->channelSource(0), "N cmd Ramp");
    ASSERT_EQ(page->unitsCount(0), 3);
    EXPECT_TRUE(page->unitsButton(0)->IsShown());
    EXPECT_EQ(toStdString(page->unitsButton(0)->GetToolTipText()), "rpm");
    EXPECT_FALSE(page->unitsButton(1)->IsShown());  // a source with no units list
    for (int expected : {1, 2, 0}) {
        wxMouseEvent up(wxEVT_RIGHT_UP);
        up.SetEventObject(page->unitsButton(0));
        page->unitsButton(0)->GetEventHandler()->ProcessEvent(up);
        EXPECT_EQ(page->unitsIndex(0), expected);
    }
    EXPECT_EQ(toStdString(page->unitsButton(0)->GetLabel()), "rpm");
    // A left click opens the choice at once; picking "turns" takes it.
    guitest::clickOn(page->unitsButton(0));
    ASSERT_TRUE(guitest::waitUntil([&] { return page->unitsPopup() != nullptr && page->unitsPopup()->IsShown(); }));
    page->unitsPopup()->Dismiss();
    select(page->unitsPopup(), "turns");
    EXPECT_EQ(page->unitsIndex(0), 2);
    EXPECT_FALSE(page->unitsPopup()->IsShown());
}

// Each value readout is written in its channel's colour on the picture's background: after
// start-up, and after a file brings other colours.
TEST_F(OscilloscopePageTest, ValueReadoutsTakeTheirChannelsColourOnTheBackground) {
    struct Case {
        const char* when;
        std::array<wxColour, 8> channels;
        wxColour background;
    };
    const Case cases[] = {
        {"start-up",
         {wxColour(255, 255, 0), wxColour(63, 255, 255), wxColour(255, 63, 255), wxColour(63, 255, 63),
          wxColour(255, 255, 255), wxColour(63, 127, 255), wxColour(255, 63, 63), wxColour(9, 175, 0)},
         wxColour(0, 0, 0)},
        {"loaded file",
         {wxColour(10, 20, 30), wxColour(11, 21, 31), wxColour(12, 22, 32), wxColour(13, 23, 33),
          wxColour(14, 24, 34), wxColour(15, 25, 35), wxColour(16, 26, 36), wxColour(17, 27, 37)},
         wxColour(200, 210, 220)},
    };
    for (const Case& c : cases) {
        if (std::string(c.when) == "loaded file") {
            // The page's own text file of a capture, with the colours of the case (entry 8 is
            // the background).
            ASSERT_NO_FATAL_FAILURE(captureTwoChannels());
            const std::string path = temp.path() + "/colours.txt";
            ASSERT_TRUE(page->saveFile(path)) << ::testing::PrintToString(takeBoxes());
            std::string header = readFile(path);
            auto list = [&](const char* key, unsigned char (wxColour::*part)() const) {
                std::string line = key;
                for (int i = 0; i < 11; ++i) {
                    const wxColour colour = i < 8 ? c.channels[size_t(i)] : i == 8 ? c.background : wxColour(1, 2, 3);
                    line += (i > 0 ? " " : "") + std::to_string(int((colour.*part)()));
                }
                const size_t at = header.find(std::string("\n") + key);
                ASSERT_NE(at, std::string::npos) << key;
                header.replace(at + 1, header.find('\n', at + 1) - at - 1, line);
            };
            list("red=", &wxColour::Red);
            list("green=", &wxColour::Green);
            list("blue=", &wxColour::Blue);
            std::ofstream(path, std::ios::binary) << header;
            ASSERT_TRUE(page->loadSettingsFile(path));
        }
        for (int ch = 0; ch < 8; ++ch) {
            ReadoutText* readout = page->tracePanel()->valueReadout(ch);
            EXPECT_EQ(readout->GetForegroundColour(), c.channels[size_t(ch)]) << c.when << " channel " << ch + 1;
            EXPECT_EQ(readout->GetBackgroundColour(), c.background) << c.when << " channel " << ch + 1;
        }
    }
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(OscilloscopePageTest, PenUnitsAndRunModeLimitsFollowTheirRules) {
    // Pen: with Join the line width cycles, without it the point size.
    for (int expected : {1, 2, 0}) {
        page->cyclePen();
        EXPECT_EQ(page->lineMode(), expected);
    }
    page->joinBox()->setValue(0, false);
    page->cyclePen();
    EXPECT_EQ(page->pointMode(), 1);
    EXPECT_EQ(page->lineMode(), 0);

    // Roll needs at least 200 ms per division and no pretrigger.
    select(page->timeScale(), "100ms");
    select(page->triggerPre(), "50%");
    select(page->triggerRun(), "Roll");
    EXPECT_EQ(text(page->timeScale()), "200ms");
    EXPECT_EQ(text(page->triggerPre()), "0%");

    // Scripts read the page's capture configuration: register 16 is the pretrigger's quarter
    // and the number of sourced channels less one (six at 0 %: 5); register 18 the level.
    int32_t value = 0;
    uint32_t raw = 0;
    bool isUnsigned = false;
    ASSERT_TRUE(page->pagesRead(Regid(16), value, raw, isUnsigned));
    EXPECT_EQ(value, 5);
    ASSERT_TRUE(page->pagesRead(Regid(18), value, raw, isUnsigned));
    EXPECT_EQ(value, 100);
    page->triggerLevel()->ChangeValue("abc");
    EXPECT_FALSE(page->pagesRead(Regid(18), value, raw, isUnsigned));
}

}  // namespace

namespace {
// The page built while the windows' names are logged (output option 0x10).
class OscilloscopeLoggedTest : public OscilloscopePageTest {
protected:
    void SetUp() override {
        settings.outputOptions = 0x10;
        OscilloscopePageTest::SetUp();
    }
    LogCapture log;
};

// With the windows' names logged, the page logs its table of sample periods when it is built;
// without, it does not.
TEST_F(OscilloscopeLoggedTest, TheSamplePeriodTableIsLoggedOnlyWithTheWindowsNames) {
    const std::string logged = log.take();
    EXPECT_NE(logged.find("INFO timerdelta  timescale hires -> skip xstep\n"), std::string::npos);
    EXPECT_NE(logged.find("INFO         62     500000     0 ->  159 2.000000\n"), std::string::npos);
    EXPECT_NE(logged.find("INFO         83    5000000     1 ->  599 1.000000\n"), std::string::npos);

    settings.outputOptions = 0;
    NBpageOszilloskop* quiet = createOscilloscopePage(frame, sim.port, limits, settings, services);
    EXPECT_EQ(log.take().find("timerdelta"), std::string::npos);
    quiet->Destroy();
}
}  // namespace

namespace {
// The page of a configuration with an image folder of its own, empty unless the test fills
// it before the page starts; its log caught.
class OscilloscopeImagesTest : public OscilloscopePageTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(pictures.file("images"));
        ASSERT_NO_FATAL_FAILURE(addPictures());
        savedImagesPath = getMorvexSettings().imagesPath;
        getMorvexSettings().imagesPath = pictures.file("images") + "/";
        startImageCache();
        OscilloscopePageTest::SetUp();
    }
    void TearDown() override {
        OscilloscopePageTest::TearDown();
        stopImageCache();
        getMorvexSettings().imagesPath = savedImagesPath;
    }
    virtual void addPictures() {}
    TempDir pictures;
    std::string savedImagesPath;
    LogCapture log;
};

// The image folder holds the three trigger indicator pictures.
class OscilloscopePicturesTest : public OscilloscopeImagesTest {
protected:
    void addPictures() override {
        wxInitAllImageHandlers();
        for (const auto& [name, size] : kPictures) {
            wxImage image(size.GetWidth(), size.GetHeight());
            image.SetRGB(wxRect(size), 0, 200, 0);
            ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(pictures.file("images/" + name + ".png")), wxBITMAP_TYPE_PNG));
        }
    }
    const std::map<std::string, wxSize> kPictures = {
        {"trigger", wxSize(9, 7)}, {"trigger_vertical1", wxSize(6, 11)}, {"trigger_vertical2", wxSize(7, 12)}};
};

// The configuration's trigger pictures are the indicators, at their own sizes, beside the
// canvas where the trigger level and instant lie; without them the page draws small marks.
TEST_F(OscilloscopePicturesTest, TheConfigurationsTriggerPicturesAreTheIndicators) {
    const std::string names[3] = {"trigger", "trigger_vertical1", "trigger_vertical2"};
    for (int i = 0; i < 3; ++i) {
        wxWindow* indicator = page->triggerIndicator(i);
        EXPECT_NE(dynamic_cast<wxStaticBitmap*>(indicator), nullptr) << names[i];
        EXPECT_EQ(indicator->GetSize(), kPictures.at(names[i])) << names[i];
    }
    // Level 100 on channel 1 and a 0 % pretrigger: the level picture stands left of the
    // canvas, the instant's pictures above and below it at its left edge.
    page->tracePanel()->placeTriggerIndicators();
    const wxRect canvas = page->tracePanel()->canvas()->GetRect();
    ASSERT_TRUE(guitest::waitUntil([&] { return page->triggerIndicator(0)->IsShown() && page->triggerIndicator(1)->IsShown(); }));
    EXPECT_EQ(page->triggerIndicator(0)->GetPosition().x, canvas.x - 9 - 1);
    EXPECT_EQ(page->triggerIndicator(1)->GetPosition().y, canvas.y - 11 - 1);
    EXPECT_EQ(page->triggerIndicator(2)->GetPosition().y, canvas.y + canvas.height + 1);
}

// The image folder lacks the trigger pictures.
using OscilloscopeNoPicturesTest = OscilloscopeImagesTest;

// Without them the indicators are marks of the page's own, and the usual absence of the
// pictures is not logged (a WARN at start-up would open the Info window).
TEST_F(OscilloscopeNoPicturesTest, WithoutTriggerPicturesTheIndicatorsAreMarksOfTheirOwn) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dynamic_cast<wxStaticBitmap*>(page->triggerIndicator(i)), nullptr) << i;
        EXPECT_EQ(page->triggerIndicator(i)->GetSize(), i == 0 ? wxSize(8, 5) : wxSize(5, 8)) << i;
    }
    const std::string logged = log.text();
    for (const char* name : {"(trigger", "(<optional>trigger"})
        EXPECT_EQ(logged.find(std::string("loadBitmapFromFile") + name), std::string::npos) << logged;
}
}  // namespace

namespace {
// The page built from settings that give the canvas its mouse behaviour and the roll view its
// gap rule, as the main window passes them.
class OscilloscopeSettingsTest : public OscilloscopePageTest {
protected:
    void SetUp() override {
        settings.osciMouseLeftDragToler = 5;
        settings.osciMouseSpeedCtrl = 3;
        settings.osciMouseSpeedShift = 0;  // 0 keeps the canvas's own
        settings.osciMouseSpeedCtrlShift = 7;
        settings.osciRollDrawGap = 2;
        OscilloscopePageTest::SetUp();
    }
    void mouse(wxEventType type, int x, int y, bool left, bool ctrl, bool shift) {
        CanvasOszilloskop* canvas = page->tracePanel()->canvas();
        wxMouseEvent event(type);
        event.SetEventObject(canvas);
        event.SetPosition(wxPoint(x, y));
        event.m_leftDown = left;
        event.m_controlDown = ctrl;
        event.m_shiftDown = shift;
        canvas->GetEventHandler()->ProcessEvent(event);
    }
};
}  // namespace

TEST_F(OscilloscopeSettingsTest, TheMouseSettingsAndTheGapRuleReachTheCanvas) {
    CanvasOszilloskop* canvas = page->tracePanel()->canvas();
    struct Case {
        bool ctrl, shift;
        int speed;
    };
    for (const Case& c : std::vector<Case>{{true, false, 3}, {false, true, 0}, {true, true, 7}, {false, false, 0}}) {
        mouse(wxEVT_MOTION, 100, 100, false, c.ctrl, c.shift);
        EXPECT_EQ(canvas->pointerSpeed(), c.speed) << c.ctrl << c.shift;
    }
    // Tolerance 5: a move of 4 pixels with the button down is no drag, one of 5 is.
    wxPoint start;
    canvas->GetViewStart(&start.x, &start.y);
    mouse(wxEVT_LEFT_DOWN, 100, 100, true, false, false);
    mouse(wxEVT_MOTION, 104, 100, true, false, false);
    EXPECT_EQ(canvas->dragCount(), 0);
    mouse(wxEVT_MOTION, 80, 100, true, false, false);
    EXPECT_EQ(canvas->dragCount(), 1);
    wxPoint now;
    canvas->GetViewStart(&now.x, &now.y);
    EXPECT_EQ(now.x, start.x + 2);  // 20 pixels left moves the view 2 steps right
    mouse(wxEVT_LEFT_UP, 80, 100, false, false, false);
    EXPECT_EQ(canvas->dragCount(), 0);

    EXPECT_EQ(page->tracePanel()->view().rollDrawGap, 2);  // the page's picture as built
}

namespace {
// The page with items of its own "GUI=" block and its background picture in the image cache.
class OscilloscopeDescribedTest : public OscilloscopePageTest {
protected:
    void SetUp() override {
        wxInitAllImageHandlers();
        wxImage picture(40, 40);
        picture.SetRGB(wxRect(0, 0, 40, 40), 255, 0, 255);
        ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(images.file("Oszilloscope_main.png")), wxBITMAP_TYPE_PNG));
        savedImagesPath = getMorvexSettings().imagesPath;
        getMorvexSettings().imagesPath = images.path() + "/";
        startImageCache();
        DescriptionReader reader(settings, getGlobalExpressionItemList());
        int32_t line = 0;
        for (const char* text : {"GUI=Oszilloskop", "GUIitem=editRead regid=0x30 pos=700,380 size=80,20",
                                 "GUIitem=editWriteRead regid=0x31 pos=700,410 size=80,20"})
            reader.interpretLine(text, "settings.txt", ++line);
        OscilloscopePageTest::SetUp();
    }
    void TearDown() override {
        OscilloscopePageTest::TearDown();
        stopImageCache();
        getMorvexSettings().imagesPath = savedImagesPath;
    }
    // One read-only cycle as the main window runs it: the worker half, then the window half.
    bool cycle() {
        bool ok = false;
        std::thread worker([&] {
            sim.port.readCacheCycle(true);
            ok = page->updateReadOnly();
            sim.port.readCacheCycle(false);
        });
        worker.join();
        page->finishReadOnly(true);
        return ok;
    }

    TempDir images;
    std::string savedImagesPath;
};
}  // namespace

TEST_F(OscilloscopeDescribedTest, ItsOwnItemsAreBuiltAndRefreshedAndItsPictureIsPainted) {
    ASSERT_EQ(page->describedLists().readOnlyTexts.size(), 1u);
    ReadOnlyText* item = page->describedLists().readOnlyTexts.front();
    EXPECT_EQ(item->GetParent(), page);
    EXPECT_EQ(item->GetPosition(), wxPoint(700, 380));

    ASSERT_NO_FATAL_FAILURE(connect());
    sim.drive.write(Regid(0x30), 77, 16);
    // Hidden, the page reads nothing; shown, it reads its items (and nothing else).
    page->setShownInNotebook(false);
    sim.link.clearRequests();
    EXPECT_TRUE(cycle());
    EXPECT_TRUE(sim.link.takeRequests(0).empty());
    page->setShownInNotebook(true);
    EXPECT_TRUE(cycle());
    std::vector<std::string> reads = sim.link.takeRequests(2);
    std::sort(reads.begin(), reads.end());
    EXPECT_EQ(reads, (std::vector<std::string>{"3d0030X", "3d0031X"}));
    EXPECT_TRUE(guitest::waitUntil([&] { return item->shownText() == "77"; })) << item->shownText();

    // A described field writes on Enter and steps with UP like the page's own fields.
    ASSERT_EQ(page->describedLists().readWriteTexts.size(), 1u);
    ReadWriteText* field = page->describedLists().readWriteTexts.front();
    field->ChangeValue("5");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
    enter.SetEventObject(field);
    field->ProcessWindowEvent(enter);
    EXPECT_EQ(sim.link.takeRequests(1).front(), "310005X");
    field->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return page->selectedWidget == field; }));
    guitest::clickOn(page->upButton());
    EXPECT_TRUE(guitest::waitUntil([&] { return sim.drive.value(Regid(0x31)) == 6u; }));
    EXPECT_EQ(toStdString(field->GetValue()), "6");

    // The page's picture lies under its controls.
    ASSERT_NE(page->backgroundPicture().shown(), nullptr);
    EXPECT_TRUE(guitest::waitUntil([&] { return guitest::screenPixel(page, wxPoint(1, 1)) == wxColour(255, 0, 255); }));
    EXPECT_TRUE(takeBoxes().empty());
}

namespace {

wxRect rectOf(const wxWindow* window) { return window->GetRect(); }

// The page built from a description whose "GUI=Oszilloskop" block places some of its groups.
class OscilloscopePlacedTest : public OscilloscopePageTest {
protected:
    void SetUp() override {
        DescriptionReader reader(settings, getGlobalExpressionItemList());
        int32_t line = 0;
        for (const char* text : {"GUI=Oszilloskop",
                                 // editGroup counts as editGroup1; its step sets the spacing
                                 "GUIitem=editGroup label=\"Checkbox Others\" pos=20,30 size=16,16 step=0,30",
                                 "GUIitem=scope pos=0,0 size=400,300",
                                 "GUIitem=editGroup1 label=Trigger pos=500,40 size=90,20 step=0,30",
                                 // built below the page's controls unless the group takes it first
                                 "GUIitem=checkBox label=Step2x pos=690,60 size=16,16 onTop=0"})
            reader.interpretLine(text, "settings.txt", ++line);
        OscilloscopePageTest::SetUp();
    }
    MorvexSettingsGUIElement& element(size_t index) { return *settings.page(kPageOscilloscope).elements.at(index); }
};

}  // namespace

TEST_F(OscilloscopePageTest, WithoutDescribedElementsTheControlsStandAtTheirDefaultPlaces) {
    struct Case {
        const char* name;
        wxWindow* window;
        wxRect rect;
    };
    ScopeTracePanel* trace = page->tracePanel();
    const std::vector<Case> cases = {
        {"first option", page->optionBox(0)->getVisibleControl(), {608, 452, 15, 15}},
        {"last option, 7 steps of 20 down", page->optionBox(7)->getVisibleControl(), {608, 592, 15, 15}},
        {"scheme colour T", page->schemeColourButton(3), {663, 512, 15, 15}},
        {"Pos of row 1", page->channelPos(0), {364, 451, 28, 14}},
        {"UDiv of row 8", page->channelUDiv(7), {397, 598, 46, 14}},
        {"shown box of row 2", page->channelShown(1)->getVisibleControl(), {448, 473, 15, 15}},
        {"colour of row 3", page->channelColourButton(2), {468, 491, 15, 18}},
        {"units button of row 1", page->unitsButton(0), {338, 449, 20, 16}},
        {"trigger level, third of its group", page->triggerLevel(), {721, 594, 103, 18}},
        {"sixth step field", page->stepField(5), {738, 200, 78, 18}},
        {"step Start below it", page->stepStartButton(), {738, 225, 39, 18}},
        {"step Stop beside Start", page->stepStopButton(), {777, 225, 39, 18}},
        {"Step3x", page->step3x()->getVisibleControl(), {801, 53, 15, 15}},
        {"UP", page->upButton(), {700, 300, 73, 22}},
        {"capture Start", page->captureStartButton(), {572, 593, 40, 22}},
        {"pen", page->penButton(), {700, 584, 25, 25}},
        // The file buttons end before the capture Start button (not at 511, 540, 569).
        {"open", page->openButton(), {485, 593, 27, 22}},
        {"csv", page->csvButton(), {543, 593, 27, 22}},
        {"canvas", trace->canvas(), {153, 14, 524, 422}},
        {"status", trace->statusLine(), {546, 570, 105, 14}},
        {"time", trace->timeReadout(), {520, 451, 51, 15}},
        {"value of row 8", trace->valueReadout(7), {165, 598, 91, 15}},
        {"zoom out", trace->zoomOutButton(), {496, 471, 36, 22}},
        {"zoom reset", trace->zoomResetButton(), {780, 422, 36, 22}},
        {"zoom mode XY", trace->zoomModeBox(2), {786, 500, 20, 20}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rectOf(c.window), c.rect) << c.name;
        EXPECT_EQ(c.window->GetParent(), page) << c.name;
    }
    // Drop-down lists stand one pixel up and left, two wider, in line with the fields.
    EXPECT_EQ(page->triggerBuf()->GetPosition(), wxPoint(757, 441));
    EXPECT_EQ(page->triggerPre()->GetPosition(), wxPoint(757, 441 + 3 * 24));
    EXPECT_EQ(page->channelSource(1)->GetPosition(), wxPoint(261, 469));
    // The deltas are designed 0 by 0: not shown.
    EXPECT_FALSE(trace->deltaTimeReadout()->IsShown());
    EXPECT_FALSE(trace->deltaReadout(0)->IsShown());
    // Descriptions stand left of their controls at the label key's width, 3 pixels apart.
    const wxStaticText* join = page->labelOf(page->optionBox(0)->getVisibleControl());
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->GetPosition(), wxPoint(608 - 3 - 30, 452));
    EXPECT_EQ(toStdString(join->GetLabel()), "Osci Join");
    const wxStaticText* level = page->labelOf(page->triggerLevel());
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetPosition(), wxPoint(721 - 3 - 44, 594));
    // The page reaches to the capture lists' right end (757 + 68), with a margin of 4.
    EXPECT_EQ(page->GetMinSize().x, 825 + 4);
}

TEST_F(OscilloscopePlacedTest, DescribedElementsMoveTheirGroupsAndAreTakenOnce) {
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rectOf(page->optionBox(i)->getVisibleControl()), wxRect(20, 30 + 30 * i, 16, 16)) << i;
    // A scope element at 0, 0 leaves the canvas at its place and gives it its size.
    EXPECT_EQ(rectOf(page->tracePanel()->canvas()), wxRect(153, 14, 400, 300));
    EXPECT_EQ(page->triggerOn()->GetPosition(), wxPoint(499, 39));
    EXPECT_EQ(page->triggerEdge()->GetPosition(), wxPoint(499, 69));
    EXPECT_EQ(rectOf(page->triggerLevel()), wxRect(500, 100, 90, 20));
    EXPECT_EQ(rectOf(page->step2x()->getVisibleControl()), wxRect(690, 60, 16, 16));
    // The groups' elements are consumed; the canvas leaves its element to others.
    EXPECT_TRUE(element(0).used);
    EXPECT_FALSE(element(1).used);
    EXPECT_TRUE(element(2).used);
    EXPECT_TRUE(element(3).used);
    // The check box element became the page's Step2x box, not a box of its own.
    EXPECT_TRUE(page->describedLists().buttons.empty());
    // Groups that no element names keep their defaults.
    EXPECT_EQ(rectOf(page->channelPos(0)), wxRect(364, 451, 28, 14));
    EXPECT_TRUE(takeBoxes().empty());
}

namespace {

// A description whose elements for the channel boxes and the Step3x box carry a question and
// a shared variable.
class OscilloscopeGroupElementTest : public OscilloscopePageTest {
protected:
    void SetUp() override {
        DescriptionReader reader(settings, getGlobalExpressionItemList());
        int32_t line = 0;
        for (const char* text :
             {"GUI=Oszilloskop",
              "GUIitem=editGroup1 label=\"Checkbox Channel\" pos=448,452 size=15,15 step=0,21 "
              "popup=question:Hide? expression=\"scopeShown=x\"",
              "GUIitem=checkBox label=Step3x regid=0x31 bit=0 bits=1 pos=801,53 size=15,15 expression=\"scopeThree=x\"",
              // a check box of the page's own description, which does write its bit
              "GUIitem=checkBox label=Arm regid=0x22 bit=0 bits=1 pos=700,380 size=80,20"})
            reader.interpretLine(text, "settings.txt", ++line);
        OscilloscopePageTest::SetUp();
    }
};

}  // namespace

// The check boxes of a group take the group's element: its question comes before a click
// counts and its expression sets the shared variable; they never write to the drive, unlike a
// check box of the page's description.
TEST_F(OscilloscopeGroupElementTest, TheGroupsCheckBoxesAskTheElementsQuestionAndSetItsVariable) {
    ASSERT_NO_FATAL_FAILURE(connect());
    wxCheckBox* firstShown = page->channelShown(0)->checkBoxPart();
    ASSERT_NE(firstShown, nullptr);
    EXPECT_TRUE(firstShown->GetValue());
    EXPECT_EQ(globalNumber("scopeShown"), 1);  // set as the page built it
    EXPECT_EQ(globalNumber("scopeThree"), 0);

    std::vector<std::string> asked;
    auto collect = [&] {
        for (std::string& box : takeBoxes()) asked.push_back(box);
        return !asked.empty();
    };
    boxAnswer = kMessageNo;
    ASSERT_TRUE(guitest::clickUntil(firstShown, collect));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked.front().find("Hide?"), std::string::npos) << asked.front();
    EXPECT_TRUE(firstShown->GetValue());
    EXPECT_TRUE(page->tracePanel()->view().channels[0].shown);
    EXPECT_EQ(globalNumber("scopeShown"), 1);

    boxAnswer = kMessageYes;
    ASSERT_TRUE(guitest::clickUntil(firstShown, [] { return globalNumber("scopeShown") == 0; }));
    EXPECT_FALSE(firstShown->GetValue());
    EXPECT_FALSE(page->tracePanel()->view().channels[0].shown);
    EXPECT_TRUE(page->tracePanel()->view().channels[1].shown);

    // Step3x takes its own element: its variable follows, Step2x goes off, the stop fields open.
    wxCheckBox* three = page->step3x()->checkBoxPart();
    ASSERT_NE(three, nullptr);
    ASSERT_TRUE(guitest::clickUntil(three, [] { return globalNumber("scopeThree") == 1; }));
    EXPECT_FALSE(page->step2x()->isSelected());
    EXPECT_TRUE(page->stepField(4)->IsEnabled());
    EXPECT_EQ(sim.drive.value(Regid(0x31)), 0u);
    for (const std::string& request : sim.link.requests()) EXPECT_NE(request.rfind("31", 0), 0u) << request;

    ASSERT_EQ(page->describedLists().buttons.size(), 1u);
    wxCheckBox* arm = page->describedLists().buttons.front()->checkBoxPart();
    ASSERT_NE(arm, nullptr);
    ASSERT_TRUE(guitest::clickUntil(arm, [&] { return sim.drive.value(Regid(0x22)) == 1u; }));
}
