/*
 * Checks how a manual is chosen and handed to xdg-open, and what the user is told when that fails.
 * The fixture makes a folder with only an English manual and replaces the message function, so
 * boxes land in a list and launches in a recording launcher. A failure can surface at three
 * points: the file is missing, the program does not start, or it starts and later ends with an
 * error. The last one arrives through a callback that the launcher stores and the tests call
 * themselves.
 */
#include "dialogs/HelpManuals.h"

#include "core/MessageFunction.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingLauncher.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Shared by the tests because recordMessage is a free function without an object to write to. The
// fixture empties it before each test.
std::vector<std::string> shown;
int32_t recordMessage(const std::string& message, const std::string& caption, int32_t) {
    shown.push_back(caption + ": " + message);
    return kMessageOk;
}

// Fails at the start, before there is a process whose end could be reported. The base class still
// records the attempt; the error is set after that call, so nothing the base does to it can
// replace the text.
class FailingLauncher : public RecordingLauncher {
public:
    bool startProgram(const std::vector<std::string>& arguments, std::string& error, ProgramEnded ended) override {
        RecordingLauncher::startProgram(arguments, error, std::move(ended));
        error = "no such program";
        return false;
    }
};

// The old message function is restored in the destructor, which also runs after a failed ASSERT
// has left a test early.
class HelpManuals : public ::testing::Test {
protected:
    HelpManuals() : previous(setMessageFunction(recordMessage)) {
        shown.clear();
        // The slash at the end is deliberate: file names are appended directly to the path, while
        // manualFolder has to remove it.
        settings.path = dir.path() + "/manuals/";
        dir.write("manuals/Morvex_en.pdf", "%PDF");
    }
    ~HelpManuals() override { setMessageFunction(previous); }

    TempDir dir;
    LogCapture log;
    HelpFileSettings settings;
    RecordingLauncher launcher;
    MessageFunction previous;
};

}  // namespace

// "de" has a file of its own; "fr" and the empty language have none and fall back to
// Morvex_en.pdf.
TEST_F(HelpManuals, TheLanguagesManualOpensElseTheEnglishOne) {
    dir.write("manuals/Morvex_de.pdf", "%PDF");
    EXPECT_TRUE(openManualOf("de", settings, launcher));
    EXPECT_TRUE(openManualOf("fr", settings, launcher));
    EXPECT_TRUE(openManualOf("", settings, launcher));
    // An ASSERT, because the lines below index the list and must not run when it is shorter.
    ASSERT_EQ(launcher.programs.size(), 3u);
    EXPECT_EQ(launcher.programs[0], (std::vector<std::string>{"xdg-open", dir.path() + "/manuals/Morvex_de.pdf"}));
    EXPECT_EQ(launcher.programs[1], (std::vector<std::string>{"xdg-open", dir.path() + "/manuals/Morvex_en.pdf"}));
    EXPECT_EQ(launcher.programs[2], launcher.programs[1]);
    EXPECT_TRUE(shown.empty());
}

// The new prefix fits no file, so the fallback fails as well. The box names the English manual,
// the last one tried, and not the German one asked for.
TEST_F(HelpManuals, AMissingEnglishManualIsToldAndNothingStarts) {
    settings.prefix = "Other_";
    EXPECT_FALSE(openManualOf("de", settings, launcher));
    EXPECT_TRUE(launcher.programs.empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Warning: Manual not found: " + dir.path() + "/manuals/Other_en.pdf");
}

TEST_F(HelpManuals, FoldersAndPathsAreOneWordAndAFailedLaunchIsTold) {
    // A path with blanks and quotes is one argument, never a command text.
    dir.write("manuals/a \"b\"; c.pdf", "%PDF");
    EXPECT_TRUE(openHelpFile(dir.path() + "/manuals/a \"b\"; c.pdf", true, launcher));
    EXPECT_EQ(launcher.programs.back(), (std::vector<std::string>{"xdg-open", dir.path() + "/manuals/a \"b\"; c.pdf"}));
    EXPECT_TRUE(openHelpFile(manualFolder(settings), true, launcher));
    EXPECT_EQ(launcher.programs.back(), (std::vector<std::string>{"xdg-open", dir.path() + "/manuals"}));
    // A missing path is refused silently.
    EXPECT_FALSE(openHelpFile(dir.path() + "/nothing.pdf", true, launcher));
    // Still the two launches from above, so the missing path never reached the launcher.
    EXPECT_EQ(launcher.programs.size(), 2u);
    EXPECT_TRUE(shown.empty());

    FailingLauncher failing;
    EXPECT_FALSE(openHelpFile(dir.path() + "/manuals", true, failing));
    ASSERT_EQ(shown.size(), 1u);
    // The box says what is missing, not only that it failed.
    EXPECT_EQ(shown[0], "Warning: Cannot open " + dir.path() +
                            "/manuals: no such program (xdg-open comes with the package xdg-utils)");
    // The -1 stands in the log only; the box gives the reason in words.
    EXPECT_NE(log.text().find("ERROR openHelpFile(" + dir.path() + "/manuals): xdg-open gave -1 no such program"),
              std::string::npos);
}

// The opener is not waited for: how it ended is told when it ends, a failure only, with what
// its exit code says. Before, the box said "Cannot open" and nothing else.
TEST_F(HelpManuals, AnOpenerThatEndsWithAFailureIsToldWhenItEnds) {
    // True means only that the opener was started. Its exit code comes later, through the callback
    // kept in launcher.ends.
    ASSERT_TRUE(openHelpFile(dir.path() + "/manuals", true, launcher));
    ASSERT_EQ(launcher.ends.size(), 1u);
    launcher.ends[0](0);
    EXPECT_TRUE(shown.empty());
    // Codes 2, 3 and 4 have texts of their own, and 9 stands for the rest, where the number itself
    // is shown.
    const std::pair<int32_t, const char*> cases[] = {{2, "the file is not there"},
                                                     {3, "no program to open it is installed"},
                                                     {4, "the program that opens it failed"},
                                                     {9, "xdg-open ended with 9"}};
    for (const auto& [code, why] : cases) {
        SCOPED_TRACE(code);
        shown.clear();
        // Without this, ends[0] would still be the callback of the opener before.
        launcher.ends.clear();
        ASSERT_TRUE(openHelpFile(dir.path() + "/manuals/Morvex_en.pdf", true, launcher));
        ASSERT_EQ(launcher.ends.size(), 1u);
        EXPECT_TRUE(shown.empty());
        launcher.ends[0](code);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], "Warning: Cannot open " + dir.path() + "/manuals/Morvex_en.pdf: " + why);
        // The log keeps growing over the cases, so the search includes the code to find this
        // case's line.
        EXPECT_NE(log.text().find("ERROR openHelpFile(" + dir.path() + "/manuals/Morvex_en.pdf): xdg-open gave " +
                                  std::to_string(code)),
                  std::string::npos);
    }
}

TEST_F(HelpManuals, NamesAndSeparators) {
    EXPECT_EQ(removeTrailingSeparator("manuals\\"), "manuals");
    EXPECT_EQ(removeTrailingSeparator("manuals/"), "manuals");
    EXPECT_EQ(removeTrailingSeparator("manuals"), "manuals");
    EXPECT_EQ(removeTrailingSeparator(""), "");
    HelpFileSettings plain;
    plain.path = "manuals\\";
    // The path's own separator is kept and none is added, so "manuals\" + "Morvex_" + "de" +
    // ".pdf" stays in one style.
    EXPECT_EQ(manualFileName(plain, "de"), "manuals\\Morvex_de.pdf");
    EXPECT_EQ(manualFolder(plain), "manuals");
}
