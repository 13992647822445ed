// Widgets reach the shell only through ShellServices; without a main window every call has
// the "nothing there" answer instead of failing.

#include "tests/support/FakeShellServices.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(ShellServicesTest, CallsGoToTheInstalledShellAndStopWhenItGoes) {
    {
        FakeShellServices shell;
        shell.answer = false;
        EXPECT_FALSE(shellExecuteScriptFile("scripts\\Init.qsf"));
        shell.answer = true;
        EXPECT_TRUE(shellExecuteMenuAction("File->Save"));
        shellPostMenuCommand("17");
        shellPostUpdateAll();
        shellCommandFileOutput("OKAY\n");
        EXPECT_EQ(shell.scripts, std::vector<std::string>{"scripts\\Init.qsf"});
        EXPECT_EQ(shell.menuActions, std::vector<std::string>{"File->Save"});
        EXPECT_EQ(shell.menuCommands, std::vector<std::string>{"17"});
        EXPECT_EQ(shell.updateAllRequests, 1);
        EXPECT_EQ(shell.output, "OKAY\n");
        EXPECT_EQ(&getShellServices()->port(), &shell.drivePort);
    }
    EXPECT_EQ(getShellServices(), nullptr);
    EXPECT_FALSE(shellExecuteScriptFile("scripts\\Init.qsf"));
    EXPECT_FALSE(shellExecuteMenuAction("File->Save"));
    shellPostMenuCommand("17");
    shellPostUpdateAll();
}

TEST(ShellServicesTest, CommandOutputWithoutMainWindowReachesTheLog) {
    LogCapture log;
    testing::internal::CaptureStdout();
    shellCommandFileOutput("value=12\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "value=12\n");
    EXPECT_NE(log.text().find("value=12\n"), std::string::npos);
}

// Output formats from outside take effect only when they take the caller's arguments; one
// with other conversions (or "%n") falls back to the built-in text instead of reading
// arguments that were never passed.
TEST(ShellServicesTest, OutputFormatsFromOutsideAreChecked) {
    FakeShellServices shell;
    outputPrintf("register 0x%02x = %d\n", 0x31u, -5);
    struct Case {
        std::string format;
        std::string printed;
    } cases[] = {
        {"Register %s: %d\n", "Register speed: 7\n"},
        {"%s hat den Wert %i\n", "speed hat den Wert 7\n"},
        {"%s %s\n", "speed = 7\n"},
        {"%s %d %n\n", "speed = 7\n"},
        {"%d %s\n", "speed = 7\n"},
        {"%s\n", "speed = 7\n"},
    };
    for (const Case& c : cases) outputPrintfChecked(c.format, "%s = %d\n", "speed", 7);
    std::string expected = "register 0x31 = -5\n";
    for (const Case& c : cases) expected += c.printed;
    EXPECT_EQ(shell.output, expected);
}

}  // namespace
