// The oscilloscope tab in the whole program, as a user meets it: the example window with
// morvex-simdrive on COM1 and the tab in the page order, a Single capture of two registers
// from the Start button, and going offline from the menu while a capture waits. The picture
// of the tab with its traces is saved when MORVEX_OSCILLOSCOPE_WINDOW_SCREENSHOT names a file.
#include "drive/ZolmarPort.h"
#include "scope/wx/CanvasOszilloskop.h"
#include "scope/wx/NBpageOszilloskop.h"
#include "scope/wx/ReadoutText.h"
#include "scope/wx/ScopeTracePanel.h"
#include "shell/DriveSession.h"
#include "shell/InitInfoStore.h"
#include "shell/MainWindowLayout.h"
#include "shell/wx/MyFrame.h"
#include "shell/wx/MyFrameTools.h"
#include "tests/support/TempDir.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/WidgetLists.h"
#include "widgets/wx/ComboBoxTools.h"
#include "widgets/wx/DialogWidget.h"
#include "tests/support/SimulatedDriveProcess.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/notebook.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

class OscilloscopeWindowTest : public SimulatedDriveWindowTest {
protected:
    // Picks an entry as the user does: the selection, then the list's event.
    void pick(wxComboBox* box, const std::function<bool()>& select) {
        ASSERT_TRUE(select());
        wxCommandEvent event(wxEVT_COMBOBOX, box->GetId());
        event.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(event);
    }
    void pickRegister(wxComboBox* box, int32_t id) {
        pick(box, [&] { return comboBoxSelectRegid(box, Regid(id), nullptr, true, false) >= 0; });
    }
    void pickText(wxComboBox* box, const std::string& text) {
        pick(box, [&] { return comboBoxSelectText(box, text); });
    }
    // A Single capture of the actual speed (the status bar's, 3000 rpm at 32767) and the
    // following error from the Start button (connecting first when offline), triggered by the
    // speed above 0, which the turning belt meets at once, until the tab is idle again.
    void captureOnce(NBpageOszilloskop* page, const std::string& timeScale = "1ms") {
        if (frame->session().connectionState() != DriveSession::kOnline) {
            ASSERT_NO_FATAL_FAILURE(connect());
        }
        ASSERT_TRUE(guitest::waitUntil([&] { return page->captureStartButton()->IsEnabled(); }));
        pickRegister(page->channelSource(0), 0xa8);
        pickRegister(page->channelSource(1), 0x3a);
        for (int c = 2; c < 8; ++c) pickRegister(page->channelSource(c), 0);
        pickText(page->timeScale(), timeScale);
        pickText(page->triggerRun(), "Single");
        pickText(page->triggerOn(), "Chan 1");
        pickText(page->triggerEdge(), "> Lev");
        page->triggerLevel()->ChangeValue("0");
        page->channelUDiv(0)->ChangeValue("5000");  // 600 rpm (6553) about 1.3 divisions up
        page->channelUDiv(1)->ChangeValue("200");
        {
            // The click reaches the page when the server delivers it: only this capture's
            // values may end the wait.
            std::lock_guard<std::mutex> hold(page->state().dataLock);
            page->state().numberOfValuesCaptured = 0;
        }
        guitest::clickOn(page->captureStartButton());
        ASSERT_TRUE(guitest::waitUntil(
            [&] {
                std::lock_guard<std::mutex> hold(page->state().dataLock);
                return page->state().numberOfValuesCaptured == 1000 && !page->isCapturing();
            },
            guitest::Deadline(15000)))
            << page->tracePanel()->statusLine()->text();
        ASSERT_TRUE(guitest::waitUntil([&] { return page->tracePanel()->statusLine()->text() == " idle"; }));
    }
    // The mouse at a point of the canvas, until the crosshair stands there.
    // A move to where the pointer already stands sends no motion, and the canvas may still scroll
    // after a capture: until the crosshair is there, the pointer steps off and back again and
    // the spot on the bitmap is taken anew.
    void pointAt(CanvasOszilloskop* canvas, const wxPoint& point) {
        wxUIActionSimulator simulator;
        auto lastMove = std::chrono::steady_clock::time_point{};
        ASSERT_TRUE(guitest::waitUntil([&] {
            const wxPoint onBitmap = canvas->CalcUnscrolledPosition(point);
            if (canvas->crosshair() == ScopePoint{onBitmap.x, onBitmap.y}) return true;
            const auto now = std::chrono::steady_clock::now();
            if (now - lastMove > std::chrono::milliseconds(250)) {
                simulator.MouseMove(canvas->ClientToScreen(point + wxPoint(3, 3)));
                simulator.MouseMove(canvas->ClientToScreen(point));
                lastMove = now;
            }
            return false;
        }));
    }
    // The time and the first channel's value as the readouts show them.
    static std::vector<std::string> readouts(NBpageOszilloskop* page) {
        return {page->tracePanel()->timeReadout()->text(), page->tracePanel()->valueReadout(0)->text()};
    }
};

TEST_F(OscilloscopeWindowTest, ACaptureFromTheTabAndGoingOfflineWhileOneWaits) {
    NBpageOszilloskop* page = frame->oscilloscopePage();
    ASSERT_NE(page, nullptr);
    const int32_t record = frame->recordIndexOf(page);
    ASSERT_GE(record, 0);
    EXPECT_EQ(frame->pageRecords()[size_t(record)].name, "Oszilloskop");
    const size_t tab = size_t(frame->notebookPositions()[size_t(record)]);
    EXPECT_EQ(frame->notebook()->GetPageText(tab), "Oscilloscope");  // the translation of "GUI=Oszilloskop"
    frame->notebook()->SetSelection(tab);
    // The page paints the example's picture for it under its controls.
    EXPECT_NE(page->backgroundPicture().shown(), nullptr);
    EXPECT_FALSE(page->captureStartButton()->IsEnabled());

    ASSERT_NO_FATAL_FAILURE(captureOnce(page));
    {
        std::lock_guard<std::mutex> hold(page->state().dataLock);
        EXPECT_EQ(page->state().numberOfChannelsCaptured, 2u);
    }
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
    saveFramePicture("oscilloscope-window.png", "MORVEX_OSCILLOSCOPE_WINDOW_SCREENSHOT");

    // A capture that waits for its trigger (5 s per division) when the user goes offline:
    // the capture ends before the port closes and the tab is idle and offline.
    pickText(page->timeScale(), "5s");
    pickText(page->triggerRun(), "Normal");
    guitest::clickOn(page->captureStartButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return page->isCapturing(); }));
    choose(kMenuOffline);
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->session().connectionState() != DriveSession::kOnline; },
                                   guitest::Deadline(10000)));
    EXPECT_TRUE(guitest::waitUntil([&] { return !page->isCapturing() && !page->captureStartButton()->IsEnabled(); }));
    EXPECT_TRUE(guitest::waitUntil([&] { return page->tracePanel()->statusLine()->text() == " idle"; }));
    EXPECT_TRUE(page->triggerRun()->IsEnabled());
}

// A capture saved while online stores the drive's firmware; loaded while offline into a
// program that knows no firmware (as after a start without the drive), the port takes it
// again, and the picture's label names it.
TEST_F(OscilloscopeWindowTest, ASavedCaptureKeepsTheDrivesFirmwareForItsReloadOffline) {
    NBpageOszilloskop* page = frame->oscilloscopePage();
    ASSERT_NE(page, nullptr);
    frame->notebook()->SetSelection(size_t(frame->notebookPositions()[size_t(frame->recordIndexOf(page))]));
    ASSERT_NO_FATAL_FAILURE(captureOnce(page));
    ZolmarPort& port = frame->session().port();
    const int32_t firmware = port.firmwareVersion();
    ASSERT_NE(firmware, 0);
    // The label follows with the redraw that the capture's last data schedule.
    const std::string firmwareLabel = "Firmware: " + std::to_string(firmware);
    EXPECT_TRUE(guitest::waitUntil([&] { return page->tracePanel()->view().firmwareText == firmwareLabel; }))
        << page->tracePanel()->view().firmwareText;

    const std::string path = dir.file("capture.qof");
    frame->postRegisterFileRequest(true, "oscillo=" + path);
    ASSERT_TRUE(guitest::waitUntil([&] { return std::filesystem::exists(path) && readFileBytes(path).size() > 0x144; }));
    const std::string bytes = readFileBytes(path);
    uint32_t stored = 0;
    for (int i = 3; i >= 0; --i) stored = stored << 8 | uint8_t(bytes[size_t(0x140 + i)]);  // firmware_version
    EXPECT_EQ(stored, uint32_t(firmware));

    choose(kMenuOffline);
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->session().connectionState() == DriveSession::kOffline; },
                                   guitest::Deadline(10000)));
    port.setFirmwareVersion(0, RegistersInfo::kSourceReset);
    frame->postRegisterFileRequest(false, "oscillo=" + path);
    EXPECT_TRUE(guitest::waitUntil([&] { return port.firmwareVersion() == firmware; }));
    EXPECT_STREQ(port.versionSource(), "oscillo");
    EXPECT_TRUE(guitest::waitUntil([&] { return page->tracePanel()->view().firmwareText == firmwareLabel; }))
        << page->tracePanel()->view().firmwareText;
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

// Roll in the example as the README describes it: at 500 ms/div the simulated drive records
// continuously (its capability word offers it, the example's osciRollMode= takes it) and the
// blocks keep arriving, so the trace scrolls, until Stop capture.
TEST_F(OscilloscopeWindowTest, RollAt500MsPerDivisionScrollsWithDataArrivingContinuously) {
    NBpageOszilloskop* page = frame->oscilloscopePage();
    ASSERT_NE(page, nullptr);
    frame->notebook()->SetSelection(size_t(frame->notebookPositions()[size_t(frame->recordIndexOf(page))]));
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(guitest::waitUntil([&] { return page->captureStartButton()->IsEnabled(); }));
    // Two channels: the view's newest part must fit the display block with both.
    pickRegister(page->channelSource(0), 0xa8);
    pickRegister(page->channelSource(1), 0x5f);
    for (int c = 2; c < 8; ++c) pickRegister(page->channelSource(c), 0);
    pickText(page->timeScale(), "500ms");
    pickText(page->triggerRun(), "Roll");
    page->channelUDiv(0)->ChangeValue("5000");
    page->channelUDiv(1)->ChangeValue("5000");
    const int32_t anomalies = getWidgetHelperStatics().anomalies;
    guitest::clickOn(page->captureStartButton());
    ReadoutText* state = page->tracePanel()->statusLine();
    ASSERT_TRUE(guitest::waitUntil([&] { return page->isCapturing() && page->state().rolling; }, guitest::Deadline(10000)))
        << state->text();
    EXPECT_EQ(page->state().captureCapabilities.load(), 1);
    auto lastEnd = [&] {
        std::lock_guard<std::mutex> hold(page->state().dataLock);
        return page->state().rollBlocks.lastEndTime;
    };
    ASSERT_TRUE(guitest::waitUntil([&] { return lastEnd() > 0; }, guitest::Deadline(10000))) << state->text();
    // Data keeps arriving: the recorded time moves on by whole seconds while the capture runs.
    const double first = lastEnd();
    EXPECT_TRUE(guitest::waitUntil([&] { return lastEnd() > first + 1.5; }, guitest::Deadline(15000)))
        << state->text();
    EXPECT_TRUE(page->isCapturing());
    // Each block read from a continuous recording counts as the program's anomaly.
    EXPECT_GT(getWidgetHelperStatics().anomalies, anomalies);
    // The picture scrolls where the user sees it: the part of the canvas in view holds
    // recorded instants, and the time at its right edge moves on with the clock.
    CanvasOszilloskop* canvas = page->tracePanel()->canvas();
    struct VisiblePart {
        int recorded = 0;          // recorded (not gap) instants drawn in the visible columns
        int holes = 0;             // gap instants between the first and the last recorded one
        double rightTime = 0.0;    // the time of the visible part's right edge
    };
    auto visiblePart = [&] {
        VisiblePart part;
        int startX = 0, startY = 0;
        canvas->GetViewStart(&startX, &startY);
        const int left = startX * CanvasOszilloskop::scrollUnit;
        const int right = left + canvas->GetClientSize().GetWidth();
        const ScopeView& view = page->tracePanel()->view();
        const double pixelsPerInstant = double(view.xstep) * view.horizontalFactor();
        std::lock_guard<std::mutex> hold(page->state().dataLock);
        const SampleBlock& block = *page->state().blockInUse;
        const std::vector<uint8_t>& gaps = page->state().gapInstants;
        if (block.channels != 2 || pixelsPerInstant <= 0.0) return part;
        int gapsSinceRecorded = 0;
        for (size_t i = 0; i < gaps.size() && i < block.instants(); ++i) {
            const double column = double(i) * pixelsPerInstant;
            if (column < left || column >= right) continue;
            if (gaps[i] != 0) {
                if (part.recorded > 0) ++gapsSinceRecorded;
                continue;
            }
            ++part.recorded;
            part.holes += gapsSinceRecorded;
            gapsSinceRecorded = 0;
        }
        part.rightTime = block.startTime + double(right) / pixelsPerInstant * block.sampleInterval;
        return part;
    };
    ASSERT_TRUE(guitest::waitUntil([&] { return visiblePart().recorded > 50; }, guitest::Deadline(10000)))
        << "recorded instants in view: " << visiblePart().recorded;
    const VisiblePart before = visiblePart();
    EXPECT_TRUE(guitest::waitUntil(
        [&] {
            const VisiblePart now = visiblePart();
            return now.recorded > 50 && now.rightTime > before.rightTime + 1.0;
        },
        guitest::Deadline(15000)))
        << "right edge " << before.rightTime << " -> " << visiblePart().rightTime;
    // The drive records without a break and the reads keep up with it, so the traces are
    // whole lines: no instant between two recorded ones is missing.
    EXPECT_EQ(visiblePart().holes, 0);
    saveFramePicture("oscilloscope-roll.png", "MORVEX_OSCILLOSCOPE_ROLL_SCREENSHOT");
    guitest::clickOn(page->captureStopButton());
    EXPECT_TRUE(guitest::waitUntil([&] { return !page->isCapturing() && state->text() == " idle"; }));
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

// A loaded file's values reach the readouts at the crosshair at once, not only once the
// mouse moves again.
TEST_F(OscilloscopeWindowTest, ALoadedFileShowsItsReadoutsAtTheCrosshairAtOnce) {
    NBpageOszilloskop* page = frame->oscilloscopePage();
    ASSERT_NE(page, nullptr);
    frame->notebook()->SetSelection(size_t(frame->notebookPositions()[size_t(frame->recordIndexOf(page))]));
    ASSERT_NO_FATAL_FAILURE(captureOnce(page, "1ms"));
    const std::string path = dir.file("fast.qof");
    const int32_t saves = page->fileSaves(), loads = page->fileLoads();
    frame->postRegisterFileRequest(true, "oscillo=" + path);
    ASSERT_TRUE(guitest::waitUntil([&] { return page->fileSaves() == saves + 1; }));

    // A slower capture under the crosshair.
    ASSERT_NO_FATAL_FAILURE(captureOnce(page, "5ms"));
    CanvasOszilloskop* canvas = page->tracePanel()->canvas();
    ASSERT_NO_FATAL_FAILURE(pointAt(canvas, wxPoint(240, 120)));
    const std::vector<std::string> slower = readouts(page);

    frame->postRegisterFileRequest(false, "oscillo=" + path);
    ASSERT_TRUE(guitest::waitUntil([&] { return page->fileLoads() == loads + 1; }));
    guitest::pumpEvents();
    const std::vector<std::string> loaded = readouts(page);
    EXPECT_NE(loaded, slower);
    // What the mouse shows there afresh.
    ASSERT_NO_FATAL_FAILURE(pointAt(canvas, wxPoint(250, 120)));
    ASSERT_NO_FATAL_FAILURE(pointAt(canvas, wxPoint(240, 120)));
    EXPECT_EQ(loaded, readouts(page));
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

// The "oscillo=" items of the save and load actions and a ".qof" file dropped on the window
// reach the tab: each load brings back the trigger level the file was saved with.
TEST_F(OscilloscopeWindowTest, TheFileActionsAndADroppedFileLoadIntoTheTab) {
    NBpageOszilloskop* page = frame->oscilloscopePage();
    ASSERT_NE(page, nullptr);
    const std::string path = dir.file("capture.qof");
    page->triggerLevel()->ChangeValue("321");
    frame->postRegisterFileRequest(true, "oscillo=" + path);
    ASSERT_TRUE(guitest::waitUntil([&] { return std::filesystem::exists(path); }));

    page->triggerLevel()->ChangeValue("5");
    frame->postRegisterFileRequest(false, "oscillo=" + path);
    EXPECT_TRUE(guitest::waitUntil([&] { return page->triggerLevel()->GetValue() == "321"; }));

    page->triggerLevel()->ChangeValue("6");
    EXPECT_TRUE(frame->dropFiles({path}));
    EXPECT_TRUE(guitest::waitUntil([&] { return page->triggerLevel()->GetValue() == "321"; }));
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

// The example defines the registers a capture configures: connecting and capturing leave no
// start-up warning behind, and the next start of the program, which loads the saved capture
// again, opens no Info window by itself.
TEST_F(OscilloscopeWindowTest, ASavedCaptureReloadsAtTheNextStartWithoutTheInfoWindow) {
    auto infoShown = [this] {
        DialogScrollingTextWidget* info = frame->tools().infoWindow();
        return info != nullptr && info->IsShown();
    };
    // What the Info window would list, for the failure's message.
    auto infoLines = [] {
        std::string text;
        for (const std::string& line : getInitInfoStore().lines()) text += line + "\n";
        return text;
    };
    NBpageOszilloskop* page = frame->oscilloscopePage();
    ASSERT_NE(page, nullptr);
    frame->notebook()->SetSelection(size_t(frame->notebookPositions()[size_t(frame->recordIndexOf(page))]));
    ASSERT_NO_FATAL_FAILURE(captureOnce(page));
    answer = dir.file("belt.qof");
    ASSERT_TRUE(page->saveFileDialog());
    ASSERT_TRUE(std::filesystem::exists(answer));
    guitest::pumpEvents();
    EXPECT_FALSE(infoShown()) << "the Info window opened after connecting and capturing:\n" << infoLines();
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
    closeWindow();
    EXPECT_EQ(dir.read("morvex.log").find("WARN  using para_tab"), std::string::npos);

    // The next start, as the user starts the program again in the same folder: the window
    // program in a process of its own, with the same preferences.
    std::filesystem::remove(dir.file("morvex.log"));
    SimulatedDriveProcess restarted(MORVEX_WINDOW_PROGRAM, {});
    auto logged = [&](const std::string& text) {
        return std::filesystem::exists(dir.file("morvex.log")) && dir.read("morvex.log").find(text) != std::string::npos;
    };
    ASSERT_TRUE(guitest::waitUntil([&] { return logged(", after frame->Show(TRUE)"); }, guitest::Deadline(60000)));
    EXPECT_TRUE(logged("belt.qof")) << "the saved capture was not loaded at the start";
    // The Info window would open from the first events after the window shows.
    EXPECT_FALSE(guitest::waitUntil([&] { return logged("INFO  Menu Info:"); }, guitest::Deadline(3000)))
        << dir.read("morvex.log");
    restarted.end(SIGTERM);
    EXPECT_FALSE(logged("INFO  Menu Info:"));
    EXPECT_FALSE(logged("WARN  using para_tab"));
}

}  // namespace
