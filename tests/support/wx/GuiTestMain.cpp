// main of every GUI test program: one toolkit application for the whole program, started
// by a test environment (so that --gtest_list_tests needs no display) and ended after the
// last test; a screenshot of the screen for every failed test.

#include "tests/support/wx/GuiTest.h"
#include "drive/ZolmarPort.h"
#include "widgets/DriveWorker.h"
#include "widgets/wx/ToolkitStyle.h"
#include "widgets/wx/UiThread.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/thread.h>
#include <wx/toplevel.h>

#include <gtest/gtest.h>

#include <string>

// The sanitizers' stack printer, where the build has one: a refused drive call shows where it
// came from.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace {

class GuiTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

class ToolkitEnvironment : public testing::Environment {
public:
    ToolkitEnvironment(int argc, char** argv) : argc_(argc), argv_(argv) {}

    void SetUp() override {
        wxApp::SetInstance(new GuiTestApp);
        if (!wxEntryStart(argc_, argv_) || !wxTheApp->CallOnInit()) {
            GTEST_FAIL() << "the toolkit did not start (is DISPLAY set? run under run-under-xvfb)";
        }
        // The toolkit's own messages go to standard error: a log box would wait for a click
        // that never comes.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        // Window tests see the controls as the program shows them, and fail on a GTK critical
        // message (a programming error in the use of a widget), which names itself.
        installCompactControlStyle();
        watchToolkitCriticals([](const std::string& message) { ADD_FAILURE() << message; });
        // The loop the tests pump: queued events and CallAfter work need an active one.
        loop_ = new wxEventLoop;
        wxEventLoopBase::SetActive(loop_);
    }

    void TearDown() override {
        if (wxTheApp == nullptr) return;
        // Windows a test left behind are destroyed while the toolkit still runs.
        for (wxWindow* window : wxTopLevelWindows) window->Destroy();
        guitest::waitUntil([] { return wxTopLevelWindows.empty(); });
        wxTheApp->ProcessPendingEvents();
        wxTheApp->OnExit();
        wxEventLoopBase::SetActive(nullptr);
        delete loop_;
        loop_ = nullptr;
        wxEntryCleanup();
    }

private:
    int argc_;
    char** argv_;
    wxEventLoop* loop_ = nullptr;
};

// Every test starts with the program's hand-off sink, as the window program runs: work a
// worker hands to a window reaches it. A test that wants another sink sets it in its set-up,
// which runs after this.
class ToolkitSinkPerTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        if (wxTheApp != nullptr && getUiWorkSink() == nullptr) installToolkitUiSink();
    }
};

class ScreenshotOnFailure : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& info) override {
        if (!info.result()->Failed()) return;
        std::string name = std::string(info.test_suite_name()) + "." + info.name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        const std::string path = guitest::screenshotFolder() + "/" + name + ".png";
        if (guitest::saveScreenshot(path)) {
            std::printf("screenshot of the failure: %s\n", path.c_str());
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new ToolkitEnvironment(argc, argv));
    testing::UnitTest::GetInstance()->listeners().Append(new ToolkitSinkPerTest);
    testing::UnitTest::GetInstance()->listeners().Append(new ScreenshotOnFailure);
    // The window thread never calls into the drive: every read and write goes to the drive
    // worker and comes back through a hand-off. Where a test runs with a drive worker, as the
    // program does, a port call the program makes on the window thread (a handler, a hand-off,
    // an idle turn: whatever runs while the test pumps the window's loop) fails its test at
    // once, naming the call and showing where it came from. (Without a worker the windows'
    // drive work runs at once on the caller, for tests of a control alone.)
    reportRefusedDriveCalls(
        [] { return wxThread::IsMain() && guitest::pumpingTheWindowLoop() && getDriveWorker() != nullptr; },
        [](const std::string& text) {
            ADD_FAILURE() << text;
            if (__sanitizer_print_stack_trace != nullptr) __sanitizer_print_stack_trace();
        });
    return RUN_ALL_TESTS();
}
