// Work and program events from worker threads reach windows on the user-interface thread;
// a destroyed window's work is dropped. Also proves the harness: events counted with a
// deadline, clicks through the input simulator.

#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/UiThread.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

class UiThreadTest : public testing::Test {
protected:
    void SetUp() override {
        installToolkitUiSink();
        frame = new wxFrame(nullptr, wxID_ANY, "hand-off", wxPoint(20, 20), wxSize(300, 200));
    }
    void TearDown() override {
        if (frame != nullptr) frame->Destroy();
        guitest::pumpEvents();
        removeToolkitUiSink();
    }
    wxFrame* frame = nullptr;
};

TEST_F(UiThreadTest, WorkerWorkRunsOnTheUserInterfaceThread) {
    WindowHandOff handOff(frame);
    const std::thread::id uiThread = std::this_thread::get_id();
    std::thread::id ranOn;
    std::thread worker([&] { handOff.post([&] { ranOn = std::this_thread::get_id(); }); });
    worker.join();
    ASSERT_TRUE(guitest::waitUntil([&] { return ranOn != std::thread::id(); }));
    EXPECT_EQ(ranOn, uiThread);
}

TEST_F(UiThreadTest, WorkForADestroyedWindowIsDropped) {
    auto* dialogLike = new wxPanel(frame);
    WindowHandOff handOff(dialogLike);
    bool ran = false;
    std::thread worker([&] { handOff.post([&] { ran = true; }); });
    worker.join();
    dialogLike->Destroy();  // before the queue ran
    EXPECT_FALSE(handOff.isOpen());
    guitest::pumpEvents();
    guitest::pumpEvents();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(handOff.post([&] { ran = true; }));
}

// Work handed over as fast as the window runs it (each piece hands the next one over, as a
// worker reading a drive that answers at once) never lets the queue run empty; a key the
// user types meanwhile still shows before the stream ends. The stream stops once the key
// shows, or after 5000 pieces of at least a millisecond each.
TEST_F(UiThreadTest, AKeyTypedWhileWorkKeepsComingShowsBeforeTheWorkEnds) {
    auto* field = new wxTextCtrl(frame, wxID_ANY, "", wxPoint(20, 20), wxSize(200, 34));
    ASSERT_TRUE(guitest::showAndWait(frame));
    field->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return wxWindow::FindFocus() == field; }));
    WindowHandOff handOff(frame);
    constexpr int kPieces = 5000;
    int ran = 0;
    bool shownWhileWorking = false;
    std::function<void()> piece = [&] {
        ++ran;
        if (field->GetValue() == "7") {
            shownWhileWorking = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (ran < kPieces) handOff.post(piece);
    };
    handOff.post(piece);
    guitest::typeText("7");
    ASSERT_TRUE(guitest::waitUntil([&] { return shownWhileWorking || ran >= kPieces; }, guitest::Deadline(60000)));
    EXPECT_TRUE(shownWhileWorking) << "the key showed only after all " << ran << " pieces";
}

TEST_F(UiThreadTest, ProgramEventsCarryTheirIntegerAndTextAcrossThreads) {
    guitest::EventCounter counter(frame, EVT_SET_STATE);
    int32_t value = 0;
    wxString text;
    frame->Bind(EVT_SET_STATE, [&](wxCommandEvent& event) {
        value = event.GetInt();
        text = event.GetString();
        event.Skip();
    });
    std::thread worker([&] { queueProgramEvent(frame, EVT_SET_STATE, -1234, "\xc2\xb0" "C 12,5"); });
    worker.join();
    ASSERT_TRUE(counter.waitFor(1));
    EXPECT_EQ(value, -1234);
    EXPECT_EQ(text, wxString::FromUTF8("\xc2\xb0" "C 12,5"));
}

TEST_F(UiThreadTest, ProgramEventTypesAreDistinct) {
    const wxEventType types[] = {EVT_CLEAR_MESSAGES, EVT_EDIT_COMMITTED, EVT_SET_STATE, EVT_BINARY_VALUE};
    for (size_t i = 0; i < std::size(types); ++i) {
        for (size_t j = i + 1; j < std::size(types); ++j) EXPECT_NE(types[i], types[j]) << i << " " << j;
    }
}

TEST_F(UiThreadTest, SimulatedClickReachesAButton) {
    auto* panel = new wxPanel(frame);
    auto* button = new wxButton(panel, wxID_ANY, "Press", wxPoint(50, 50), wxSize(120, 40));
    ASSERT_TRUE(guitest::showAndWait(frame));
    guitest::EventCounter clicks(button, wxEVT_BUTTON);
    guitest::clickOn(button);
    EXPECT_TRUE(clicks.waitFor(1));
}

}  // namespace
