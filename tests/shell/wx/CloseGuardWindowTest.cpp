// The close's bound, in a process of its own (the guard ends the process): the window program
// as it starts and closes, on the shipped examples, against the simulated drive of this test
// process on COM1, with the step generator running. SIGTERM comes while the toolkit's print
// dialog is open, while a file chooser's own box is open, and with the drive gone just before
// it; and, for comparison, with nothing open. Each time the program ends within its bound
// (plus a busy machine's margin), by its own end or by its guard's, without a crash, and a
// drive that still listens is left with the steps' 0. (With the print dialog or the chooser's
// box the program used to live on for good, and with the drive gone the steps' error box stood
// alone after the window had gone.) A second signal right behind the first ends the program at
// once, but with the steps' 0 written first (before, the signal handler ended it where it
// stood, the drive still stepping).

#include "core/LogFile.h"
#include "core/WidgetHelperText.h"
#include "scope/wx/NBpageOszilloskop.h"
#include "shell/CloseGuard.h"
#include "shell/DriveSession.h"
#include "shell/MenuCommands.h"
#include "shell/MorvexApp.h"
#include "shell/wx/MyApp.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/ExamplesFolder.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/SimulatedDriveMotion.h"
#include "tests/support/TempDir.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/ComboBoxTools.h"
#include "widgets/wx/ModalBoxes.h"
#include "widgets/wx/ToolkitStyle.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

const char* const kCaseVariable = "MORVEX_CLOSE_GUARD_CASE";
const char* const kFolderVariable = "MORVEX_CLOSE_GUARD_FOLDER";
// What the window program tells this test on its standard output, among the test
// framework's own lines.
const std::string kTold = "close guard run: ";

// A window program under the sanitizers on a busy machine starts slowly.
constexpr guitest::Deadline kStartWait{120000};
// Beyond the program's own bound: the signal's way to the process, and after an orderly close
// the toolkit's end and the sanitizers' checks at exit. A hang takes far longer.
constexpr std::chrono::milliseconds kEndMargin{6000};

void tell(const std::string& what) {
    const std::string line = kTold + what + "\n";
    [[maybe_unused]] ssize_t written = write(1, line.data(), line.size());
}

// ---- the window program's side ----

// The steps of the oscilloscope page's step generator, as the user starts them.
void startSteps(MyFrame* frame) {
    NBpageOszilloskop* page = frame->oscilloscopePage();
    ASSERT_NE(page, nullptr);
    page->enableStepGenerator(true);  // as the shared variable "enableStepGenerator" allows it
    ASSERT_TRUE(guitest::waitUntil([&] { return page->stepStartButton()->IsEnabled(); }, kStartWait));
    ASSERT_TRUE(comboBoxSelectText(page->stepType(), "Speed"));
    wxCommandEvent click(wxEVT_BUTTON, page->stepStartButton()->GetId());
    click.SetEventObject(page->stepStartButton());
    page->stepStartButton()->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(page->stepGeneratorRunning());
}

void choose(MyFrame* frame, int32_t menuId) {
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->GetMenuBar()->IsEnabled(menuId); }, kStartWait));
    ASSERT_TRUE(frame->postMenuCommandId(menuId));
}

// The file dialog whose modal loop runs (GTK's file dialog is in no list of the toolkit's
// windows).
class FileDialogSeen : public wxModalDialogHook {
public:
    FileDialogSeen() { Register(); }
    ~FileDialogSeen() override { Unregister(); }
    wxFileDialog* shown() const { return shown_ != nullptr && shown_->IsShown() ? shown_ : nullptr; }

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* file = dynamic_cast<wxFileDialog*>(dialog)) shown_ = file;
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        if (dialog == shown_) shown_ = nullptr;
    }

private:
    wxFileDialog* shown_ = nullptr;
};

// Watches from inside the dialog's own loop (the test's code waits below it): tells "open"
// once the case's dialog is on the screen, typing the user's keys on the way there.
class DialogWatch {
public:
    explicit DialogWatch(const std::string& which) : which_(which) {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { look(); });
        timer_.Start(100);
    }

private:
    void look() {
        // Typing pumps the loop, where the next tick would come in.
        if (looking_) return;
        looking_ = true;
        lookOnce();
        looking_ = false;
    }
    void lookOnce() {
        if (which_ == "print") {
            if (openModalBoxes() > 0 && openToolkitOwnModalWindows() > 0) open();
        } else if (which_ == "chooser box") {
            if (!typed_) {
                wxFileDialog* dialog = fileDialog_.shown();
                if (dialog == nullptr) return;
                // The user's way to the chooser's own box: a path into a folder that is not
                // there, typed into the location field, and Return. Without a window manager
                // the keys go to the window under the pointer.
                typed_ = true;
                const wxRect rect = dialog->GetScreenRect();
                wxUIActionSimulator().MouseMove(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
                guitest::pressKey('L', wxMOD_CONTROL);
                guitest::typeText("/nonexistent-close-guard/one.qsf");
                guitest::pressKey(WXK_RETURN);
                return;
            }
            if (openToolkitOwnModalWindows() > 0) open();
        }
    }
    void open() {
        timer_.Stop();
        tell("open");
    }

    std::string which_;
    FileDialogSeen fileDialog_;
    bool typed_ = false;
    bool looking_ = false;
    wxTimer timer_;
};

TEST(CloseGuardRun, WindowProgram) {
    const char* which = std::getenv(kCaseVariable);
    if (which == nullptr) GTEST_SKIP() << "runs only as the window program the tests below start";
    ASSERT_EQ(chdir(std::getenv(kFolderVariable)), 0);
    const std::string scenario = which;
    // GTK's file chooser complains on its own way to its box (gtk_tree_model_get_iter_first);
    // the window program leaves such messages on its standard error, as here.
    watchToolkitCriticals([](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); });
    // As the window program starts: its guard, window mode, then the close signals.
    const CloseGuard guard;
    MyFrame* frame = startWindowMode();
    ASSERT_NE(frame, nullptr);
    std::unique_ptr<platform::ShutdownSignals> signals = closeMainWindowOnSignals();
    ASSERT_TRUE(signals->installed());
    ASSERT_TRUE(guitest::showAndWait(frame, kStartWait));
    ASSERT_NO_FATAL_FAILURE(choose(frame, kMenuCom1));
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->session().connectionState() == DriveSession::kOnline; },
                                   kStartWait));
    ASSERT_NO_FATAL_FAILURE(startSteps(frame));
    tell("stepping");

    std::optional<DialogWatch> watch;
    if (scenario == "print") {
        watch.emplace(scenario);
        ASSERT_NO_FATAL_FAILURE(choose(frame, kMenuPrintRegisters));
    } else if (scenario == "chooser box") {
        watch.emplace(scenario);
        ASSERT_NO_FATAL_FAILURE(choose(frame, kMenuExecuteScript));
    } else {
        tell("open");
    }
    // Until the close ends it: the window goes and the program ends as it does after its
    // main loop, or the guard ends the process first.
    EXPECT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }, guitest::Deadline(600000)));
    signals.reset();
    endWindowMode();
}

// ---- the test's side ----

// This test program again, as the window program of one case: its standard output on a pipe,
// its standard error in a file. Killed when the test is done with it.
class WindowProgramRun {
public:
    WindowProgramRun(const std::string& which, const std::string& folder, const std::string& device) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::vector<std::string> words{self, "--gtest_filter=CloseGuardRun.WindowProgram"};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        ::setenv(kCaseVariable, which.c_str(), 1);
        ::setenv(kFolderVariable, folder.c_str(), 1);
        ::setenv("MORVEX_COM1", device.c_str(), 1);
        errors_ = folder + "/standard-error.txt";
        int out[2];
        if (pipe2(out, O_CLOEXEC) == 0) {
            const int error = ::open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const pid_t parent = getpid();
            pid_ = fork();
            if (pid_ == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent) _exit(127);
                dup2(out[1], 1);
                dup2(error, 2);
                execve(self.c_str(), argv.data(), environ);
                _exit(127);
            }
            ::close(out[1]);
            ::close(error);
            output_ = out[0];
        }
        ::unsetenv(kCaseVariable);
        ::unsetenv(kFolderVariable);
        ::unsetenv("MORVEX_COM1");
    }
    ~WindowProgramRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) ::close(output_);
    }
    WindowProgramRun(const WindowProgramRun&) = delete;
    WindowProgramRun& operator=(const WindowProgramRun&) = delete;

    // Waits until the program told `what`; everything it wrote is kept for a failure's message.
    bool told(const std::string& what, std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        for (;;) {
            if (output_text_.find(kTold + what + "\n") != std::string::npos) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || output_ < 0) return false;
            pollfd readable{output_, POLLIN, 0};
            if (poll(&readable, 1, int(std::min<int64_t>(left.count(), 100))) <= 0) continue;
            char bytes[4096];
            const ssize_t got = read(output_, bytes, sizeof bytes);
            if (got <= 0) return false;  // it ended
            output_text_.append(bytes, size_t(got));
        }
    }
    void signal(int number) { kill(pid_, number); }
    // The raw wait status once it ended; none when it still runs after `deadline`.
    std::optional<int> end(std::chrono::milliseconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        do {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < until);
        return std::nullopt;
    }
    const std::string& output() const { return output_text_; }
    std::string errors() const { return readFileBytes(errors_); }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string output_text_;
    std::string errors_;
};

struct CloseCase {
    const char* name;
    bool driveGone;  // the drive stops answering for good just before the signal
    // A dialog is open when the signal comes: the orderly close reaches the window only once
    // the dialog's loop has returned (the guard alone would end the process without it).
    bool dialog;
    // SIGINT follows SIGTERM at once: the user insists.
    bool secondSignal = false;
};

class CloseGuardWindowTest : public testing::TestWithParam<CloseCase> {
protected:
    TempDir dir;
};

TEST_P(CloseGuardWindowTest, SigtermEndsTheProgramWithinItsBound) {
    const CloseCase& c = GetParam();
    std::filesystem::copy(examplesFolder(), dir.path(), std::filesystem::copy_options::recursive);
    // The drive answers from this process, which mostly waits: a busy machine's late answer
    // still comes within a second.
    std::ofstream(dir.file("settings.txt"), std::ios::app) << "\nCOMReadTimeout=1000\n";
    SimulatedDrive drive;
    std::string error;
    ASSERT_TRUE(loadSimulatedDriveImage(drive, dir.file("drive/registers.txt"), error)) << error;
    SimulatedSerialLink link(drive);
    ASSERT_EQ(link.error(), "");

    WindowProgramRun program(c.name, dir.path(), link.deviceName());
    auto log = [&] { return dir.read("morvex.log"); };
    ASSERT_TRUE(program.told("stepping", kStartWait)) << program.output() << program.errors();
    auto stepWrites = [&] {
        std::vector<std::string> writes;
        for (const std::string& request : link.requests())
            if (request.size() == 11 && request.rfind("31", 0) == 0) writes.push_back(request);
        return writes;
    };
    // A set-point went out: the drive moves when the signal comes.
    ASSERT_TRUE(guitest::waitUntil([&] {
        for (const std::string& write : stepWrites())
            if (write != "3100000000X") return true;
        return false;
    }, kStartWait)) << joinStrings(link.requests(), " ");
    ASSERT_TRUE(program.told("open", kStartWait)) << program.output() << program.errors() << log();
    if (c.driveGone) {
        link.hangUp();
        // The steps' next write meets the missing drive about when the signal comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    const auto sent = std::chrono::steady_clock::now();
    program.signal(SIGTERM);
    if (c.secondSignal) program.signal(SIGINT);
    const std::optional<int> status = program.end(kCloseBound + kEndMargin);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    ASSERT_TRUE(status.has_value()) << "still running " << took.count() << " ms after SIGTERM\n" << log();
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n" << program.errors();
    const std::string errors = program.errors();
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
    // Its own end, or its guard's: nothing else ends it with a failure.
    const bool guarded = log().find("ERROR the close has not ended after") != std::string::npos ||
                         log().find("ERROR a second close signal (") != std::string::npos;
    EXPECT_EQ(WEXITSTATUS(*status), guarded ? kExitError : kExitOkay) << program.output() << log();
    if (c.secondSignal) {
        EXPECT_TRUE(guarded) << log();
    }
    if (c.dialog) {
        // GTK's own dialog ended when asked, and the orderly close went on.
        EXPECT_NE(log().find("INFO  Frame::OnClose"), std::string::npos) << log();
    }
    if (!c.driveGone) {
        // The steps stopped before the program ended, their 0 the last value of the register.
        const std::vector<std::string> writes = stepWrites();
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.back(), "3100000000X") << joinStrings(link.requests(), " ") << "\n" << log();
        EXPECT_EQ(drive.value(Regid(0x31)), 0u);
    }
    std::printf("%s: ended %s after %lld ms\n", c.name, guarded ? "by its guard" : "in order",
                static_cast<long long>(took.count()));
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseGuardWindowTest,
                         testing::Values(CloseCase{"nothing open", false, false}, CloseCase{"print", false, true},
                                         CloseCase{"chooser box", false, true}, CloseCase{"drive gone", true, false},
                                         CloseCase{"second signal", false, false, true}),
                         [](const testing::TestParamInfo<CloseCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

}  // namespace
