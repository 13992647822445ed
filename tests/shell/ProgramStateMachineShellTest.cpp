// Scripts reach the program through the installed shell: action items checked and run by the
// action language, notices and script folders through the main window's services, progress
// windows from the window library's factory, and nothing at all without a main window.

#include "shell/ProgramStateMachineShell.h"

#include "drive/Regid.h"
#include "shell/Preferences.h"
#include "tests/support/FakeShellServices.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingLauncher.h"
#include "widgets/ActionLanguage.h"

#include <gtest/gtest.h>

namespace {

// Stands in for a real progress window. It counts nothing: it keeps the text it was created with,
// so a test can tell that the window came from the fixture's factory.
class CountingProgress : public ScriptProgressWindow {
public:
    explicit CountingProgress(std::string text) : text(std::move(text)) {}
    bool show(bool) override { return true; }
    void setValue(double) override {}
    void close() override {}
    const void* dialog() const override { return this; }
    std::string text;
};

class ProgramStateMachineShellTest : public testing::Test {
protected:
    // Members are constructed in the order they are declared, so `launcher` must stay above
    // `shell`, which uses it and is destroyed first.
    ProgramStateMachineShellTest()
        : shell(launcher, [](const std::string& text) { return std::make_unique<CountingProgress>(text); }) {}
    LogCapture log;
    RecordingLauncher launcher;
    ProgramStateMachineShell shell;
};

TEST_F(ProgramStateMachineShellTest, ActionItemsAreCheckedAndRunByTheActionLanguage) {
    // The fields are, in order, the action text, a web address, a script file and the words of a
    // command line. An item needs at least one of them: a script alone passes, an empty item does
    // not.
    EXPECT_TRUE(shell.verifyAction({"evalVisible;setFocus=speed", "", "", {}}));
    EXPECT_FALSE(shell.verifyAction({"jumpAround=3", "", "", {}}));
    EXPECT_NE(log.take().find("ERROR ActionItemThings::verifyAction(jumpAround=3) action not recognised"),
              std::string::npos);
    EXPECT_TRUE(shell.verifyAction({"", "", "a.qsf", {}}));
    EXPECT_FALSE(shell.verifyAction({}));

    EXPECT_FALSE(shell.runActionItem({"evalVisible", "", "", {}})) << "no main window";
    // Merely constructing this gives the shell a main window; it is never passed in. The same kind
    // of action failed one line earlier.
    FakeShellServices services;
    EXPECT_TRUE(shell.runActionItem({"evalVisible;setFocus=speed", "https://example.org/manual", "a.qsf",
                                     {"viewer", "my file.pdf", "-p"}}));
    // The script is requested before the actions, although it comes later in the item, and the
    // actions follow from left to right. The address and the program go to the launcher and leave
    // no entry here.
    EXPECT_EQ(services.requests, (std::vector<std::string>{"script(a.qsf)", "evalVisible", "focus(speed)"}));
    EXPECT_EQ(launcher.urls, (std::vector<std::string>{"https://example.org/manual"}));
    // Each word reaches the program as it was given, blanks included.
    EXPECT_EQ(launcher.programs, (std::vector<std::vector<std::string>>{{"viewer", "my file.pdf", "-p"}}));

    // The fake notes the register number in decimal: 0x31 is 49.
    shell.notifyRegisterWritten(Regid(0x31));
    EXPECT_EQ(services.requests.back(), "written(49)");
}

// Double quotes inside words are text: they neither split a word nor join two.
TEST_F(ProgramStateMachineShellTest, ACommandKeepsItsWordsWhateverQuotesTheyHold) {
    FakeShellServices services;
    // Joining these seven words into one command line and splitting it again would change them:
    // the second holds a blank between two quotes, and the sixth is empty. They have to travel as
    // a list.
    const std::vector<std::string> words{"prog", "x\" \"--evil", "a\"b", "c", "\"", "", "d e"};
    EXPECT_TRUE(shell.runActionItem({"", "", "", words}));
    EXPECT_EQ(launcher.programs, (std::vector<std::vector<std::string>>{words}));
    // An item with only a command asks nothing of the main window.
    EXPECT_TRUE(services.requests.empty());
}

TEST_F(ProgramStateMachineShellTest, ProgressWindowsComeFromTheFactory) {
    std::unique_ptr<ScriptProgressWindow> window = shell.createProgressWindow("Copying");
    ASSERT_NE(window, nullptr);
    // The cast is valid because the fixture's factory makes no other type.
    EXPECT_EQ(static_cast<CountingProgress*>(window.get())->text, "Copying");
    // A shell without a factory returns no window, so callers must be ready for null.
    ProgramStateMachineShell without(launcher, nullptr);
    EXPECT_EQ(without.createProgressWindow("Copying"), nullptr);
    EXPECT_EQ(shell.scriptDataFolder(), getScriptDataDirectory());
}

TEST_F(ProgramStateMachineShellTest, FilePicksOfScriptsBecomeFileDialogs) {
    // For register files the request's third text is not used: folder and file name both come from
    // the preferences.
    FileDialogRequest registers =
        fileDialogRequestFor(ScriptFileRequest(ScriptFileRequest::Kind::kSaveRegisterFile, "Save registers", "ignored"));
    EXPECT_EQ(registers.kind, FileDialogRequest::Kind::Save);
    EXPECT_EQ(registers.message, "Save registers");
    EXPECT_EQ(registers.wildcard, "Register File (*.qrf)|*.qrf;*.QRF");
    EXPECT_EQ(registers.defaultDirectory, getRegisterDataDirectory());
    EXPECT_EQ(registers.defaultFile, getRegisterDataFilename());

    // For a plain file the third text is the folder the dialog starts in, and the filter lets
    // every name through.
    FileDialogRequest data = fileDialogRequestFor(ScriptFileRequest(ScriptFileRequest::Kind::kLoadFile, "Data", "out"));
    EXPECT_EQ(data.kind, FileDialogRequest::Kind::Open);
    EXPECT_EQ(data.defaultDirectory, "out");
    EXPECT_EQ(data.wildcard, "*");
    EXPECT_FALSE(data.posted);
}

}  // namespace
