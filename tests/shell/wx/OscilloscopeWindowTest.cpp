// The oscilloscope tab in the whole program, as a user meets it: the example window with
// morvex-simdrive on COM1 and the tab in the page order, a Single capture of two registers
// from the Start button, and going offline from the menu while a capture waits. The picture
// of the tab with its traces is saved when MORVEX_OSCILLOSCOPE_WINDOW_SCREENSHOT names a file.
#include "scope/wx/NBpageOszilloskop.h"
#include "scope/wx/ReadoutText.h"
#include "scope/wx/ScopeTracePanel.h"
#include "shell/DriveSession.h"
#include "shell/MainWindowLayout.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/wx/ComboBoxTools.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/notebook.h>

#include <gtest/gtest.h>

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

    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(guitest::waitUntil([&] { return page->captureStartButton()->IsEnabled(); }));

    // Actual speed and the following error, 1 ms per division, once.
    pickRegister(page->channelSource(0), 0x30);
    pickRegister(page->channelSource(1), 0x3a);
    for (int c = 2; c < 8; ++c) pickRegister(page->channelSource(c), 0);
    pickText(page->timeScale(), "1ms");
    pickText(page->triggerRun(), "Single");
    page->channelUDiv(0)->ChangeValue("2000");
    page->channelUDiv(1)->ChangeValue("200");
    guitest::clickOn(page->captureStartButton());
    ASSERT_TRUE(guitest::waitUntil(
        [&] {
            std::lock_guard<std::mutex> hold(page->state().dataLock);
            return page->state().numberOfValuesCaptured == 1000 && !page->isCapturing();
        },
        guitest::Deadline(15000)))
        << page->tracePanel()->statusLine()->text();
    ASSERT_TRUE(guitest::waitUntil([&] { return page->tracePanel()->statusLine()->text() == " idle"; }));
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

}  // namespace
