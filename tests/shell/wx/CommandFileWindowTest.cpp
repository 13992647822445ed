// The "Command File" window shows the output of a command file run on the command-file
// worker, appended on the user-interface thread; closing it only hides it for the next run.

#include "shell/CommandFileRunner.h"
#include "shell/DriveSession.h"
#include "shell/wx/CommandFileWindow.h"
#include "tests/support/TempDir.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/Panels.h"
#include "widgets/wx/UiThread.h"

#include <wx/frame.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

namespace {

class CommandFileWindowTest : public testing::Test {
protected:
    void SetUp() override {
        installToolkitUiSink();
        frame = new wxFrame(nullptr, wxID_ANY, "Morvex", wxPoint(10, 10), wxSize(300, 200));
    }
    void TearDown() override {
        frame->Destroy();
        guitest::pumpEvents();
        removeToolkitUiSink();
    }
    wxFrame* frame = nullptr;
};

TEST_F(CommandFileWindowTest, ShowsTheWorkersOutputAndOnlyHidesOnClose) {
    TempDir dir;
    dir.write("c.txt", "-let X 1\n-let Y \"two words\"\n");
    auto* window = new CommandFileWindow(frame);
    EXPECT_EQ(window->GetTitle(), "Command File");
    EXPECT_EQ(window->GetSize(), wxSize(500, 500));
    ASSERT_TRUE(guitest::showAndWait(window));

    DriveSession session(false);
    session.setOutputSink([window](const std::string& text) { window->appendFromAnyThread(text); });
    CommandFileRunner runner(session);
    ASSERT_TRUE(runner.start(dir.file("c.txt"), false));
    ASSERT_TRUE(guitest::waitUntil([&] { return !runner.running() && window->text().find("two words") != std::string::npos; }))
        << window->text();
    runner.join();
    session.setOutputSink(nullptr);
    EXPECT_NE(window->text().find("ZolmarCommandLine::runCommandFile, line:-let X 1"), std::string::npos);
    window->showStart();
    guitest::pumpEvents();
    std::error_code ignored;
    std::filesystem::create_directories(guitest::screenshotFolder(), ignored);
    EXPECT_TRUE(guitest::saveScreenshot(guitest::screenshotFolder() + "/command-file-window.png"));

    window->Close();
    guitest::pumpEvents();
    EXPECT_FALSE(window->IsShown());
    window->appendText("next run\n");
    EXPECT_NE(window->text().find("next run"), std::string::npos);
}

// GTK may still move the view after an append (layout on idle, a busy machine): a position
// is taken once it reads the same after the pending events ran.
int32_t settledScroll(ScrollingTextWidget* text) {
    int32_t last = -1;
    EXPECT_TRUE(guitest::waitUntil([&] {
        const int32_t before = text->scrollPixels();
        for (int i = 0; i < 3; ++i) guitest::pumpEvents();
        const bool same = before == last && before == text->scrollPixels();
        last = before;
        return same;
    }));
    return text->scrollPixels();
}

bool lastLineInView(ScrollingTextWidget* text) {
    return text->GetScrollPos(wxVERTICAL) + text->GetScrollThumb(wxVERTICAL) + text->lineHeight() >=
           text->GetScrollRange(wxVERTICAL);
}

void appendLinesFromWorker(CommandFileWindow* window, int from, int to) {
    std::thread worker([&] {
        for (int i = from; i < to; ++i) window->appendFromAnyThread("output line " + std::to_string(i) + "\n");
    });
    worker.join();
    const std::string last = "output line " + std::to_string(to - 1) + "\n";
    EXPECT_TRUE(guitest::waitUntil([&] { return window->text().find(last) != std::string::npos; }));
}

// A user who goes to the top (Ctrl+Home) while a run prints its lines keeps reading there;
// one who goes back to the end (Ctrl+End) sees the newest lines again as they come.
TEST_F(CommandFileWindowTest, AppendedOutputKeepsTheViewWhereTheUserPutIt) {
    auto* window = new CommandFileWindow(frame);
    ASSERT_TRUE(guitest::showAndWait(window));
    ScrollingTextWidget* output = window->output();
    appendLinesFromWorker(window, 0, 100);
    settledScroll(output);
    EXPECT_GT(output->scrollPixels(), 0);
    EXPECT_TRUE(lastLineInView(output)) << "a view at the end follows the output";

    // Without a window manager the keys go to the window under the pointer.
    guitest::clickOn(output);
    ASSERT_TRUE(guitest::waitUntil([&] { return wxWindow::FindFocus() == output; }));
    guitest::pressKey(WXK_HOME, wxMOD_CONTROL);
    ASSERT_TRUE(guitest::waitUntil([&] { return output->scrollPixels() == 0; }));

    appendLinesFromWorker(window, 100, 200);
    EXPECT_EQ(settledScroll(output), 0) << "the output pulled the view away from the top";
    guitest::saveWindowPicture(window, guitest::screenshotFolder() + "/command-file-kept-at-top.png");

    guitest::pressKey(WXK_END, wxMOD_CONTROL);
    ASSERT_TRUE(guitest::waitUntil([&] { return lastLineInView(output); }));
    appendLinesFromWorker(window, 200, 300);
    settledScroll(output);
    EXPECT_TRUE(lastLineInView(output)) << output->scrollPixels();

    // Moved up with the scroll bar (the cursor stays at the end): the view stays there too.
    output->ScrollLines(-40);
    const int32_t scrolledUp = settledScroll(output);
    ASSERT_FALSE(lastLineInView(output));
    appendLinesFromWorker(window, 300, 400);
    EXPECT_EQ(settledScroll(output), scrolledUp);
    window->Destroy();
}

}  // namespace
