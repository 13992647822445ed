// The "Command File" window shows the output of a command file run on the command-file
// worker, appended on the user-interface thread; closing it only hides it for the next run.

#include "shell/CommandFileRunner.h"
#include "shell/DriveSession.h"
#include "shell/wx/CommandFileWindow.h"
#include "tests/support/TempDir.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/UiThread.h"

#include <wx/frame.h>

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
