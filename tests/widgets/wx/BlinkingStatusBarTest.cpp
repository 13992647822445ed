// The main window's status line: texts through setFieldText (also from a worker), menu help
// kept off the fields, and blinking that blanks the fields every other tick and stops with
// every text shown.

#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/BlinkingStatusBar.h"

#include <wx/menu.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

// The status bar is tested in a real frame with a menu whose item has a help text. Texts go in
// through setFieldText and are read back from the toolkit by shown(), so the tests see what the
// window displays, not just what is stored. The sink installed in SetUp has to outlive the frame,
// as it serves the calls made from other threads.
class BlinkingStatusBarTest : public testing::Test {
protected:
    void SetUp() override {
        installToolkitUiSink();
        frame = new wxFrame(nullptr, wxID_ANY, "status", wxPoint(20, 20), wxSize(500, 200));
        auto* menu = new wxMenu;
        menu->Append(kItem, "Connect", "Opens the port to the drive");
        auto* bar = new wxMenuBar;
        bar->Append(menu, "Port");
        frame->SetMenuBar(bar);
        status = new BlinkingStatusBar(frame);
        status->attachTo(frame, 3);
    }
    // Destroy only queues a top-level window for deletion; pumping events lets it happen before
    // the sink goes.
    void TearDown() override {
        frame->Destroy();
        guitest::pumpEvents();
        removeToolkitUiSink();
    }
    std::string shown(int field) { return status->GetStatusText(field).ToStdString(); }

    static constexpr int kItem = wxID_HIGHEST + 1;
    wxFrame* frame = nullptr;
    BlinkingStatusBar* status = nullptr;
};

TEST_F(BlinkingStatusBarTest, FieldTextsAreStoredAndMenuHelpLeavesThemAlone) {
    ASSERT_TRUE(guitest::showAndWait(frame));
    status->setFieldText("Drive is offline.", 0);
    status->setFieldText("Firmware: -", 1);
    // A field number past the stored ones is ignored, and reading it back gives an empty text.
    status->setFieldText("beyond the stored fields", 10);
    EXPECT_EQ(shown(0), "Drive is offline.");
    EXPECT_EQ(shown(1), "Firmware: -");
    EXPECT_EQ(status->fieldText(10), "");

    // A plain wxFrame answers this event by writing the item's help into the status bar, which
    // would replace the drive's text.
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, kItem);
    highlight.SetEventObject(frame);
    frame->ProcessWindowEvent(highlight);
    guitest::pumpEvents();
    EXPECT_EQ(shown(0), "Drive is offline.");

    std::thread worker([this] { status->setFieldText("Achse: 1", 2); });
    // The worker is finished before the wait starts, so the text has to arrive through this
    // thread's events.
    worker.join();
    EXPECT_TRUE(guitest::waitUntil([&] { return shown(2) == "Achse: 1"; }));
    guitest::saveScreenshot(guitest::screenshotFolder() + "/status-bar.png");
}

TEST_F(BlinkingStatusBarTest, BlinksAndStopsWithEveryTextShown) {
    ASSERT_TRUE(guitest::showAndWait(frame));
    status->setFieldText("Drive is offline.", 0);
    status->setFieldText("Firmware: -", 1);
    status->startBlinking(30);
    status->startBlinking(30);  // already blinking: one timer
    EXPECT_TRUE(status->isBlinking());

    ASSERT_TRUE(guitest::waitUntil([&] { return shown(0).empty() && shown(1).empty(); }));
    // Set while blanked: remembered, shown on the next visible tick.
    status->setFieldText("Drive is online.", 0);
    // No events run since the blank tick was seen, so no timer can have shown the text in between.
    EXPECT_EQ(shown(0), "");
    ASSERT_TRUE(guitest::waitUntil([&] { return shown(0) == "Drive is online."; }));
    // Waits for the next blank tick so that stopBlinking is called while the texts are hidden.
    ASSERT_TRUE(guitest::waitUntil([&] { return shown(0).empty(); }));

    status->stopBlinking();  // in the hidden phase
    EXPECT_FALSE(status->isBlinking());
    EXPECT_EQ(shown(0), "Drive is online.");
    EXPECT_EQ(shown(1), "Firmware: -");
    // 200 ms would hold about six ticks of 30 ms; a timer still running would blank the field in
    // that time.
    EXPECT_FALSE(guitest::waitUntil([&] { return shown(0).empty(); }, guitest::Deadline(200)));
}

}  // namespace
