// ./scripts/run, the README's first command, as far as it goes without a window: its dry run
// tells what it would build and start. Without arguments that is the window with the
// simulated drive on COM1; with --offline the window alone; with other arguments the batch
// mode as before, arguments handed on unchanged.
#include "tests/support/CommandRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs scripts/run in the project folder against this build (MORVEX_BUILD_DIR, set by ctest).
CommandRun runScript(const std::vector<std::string>& arguments) {
    std::string command = "cd '" MORVEX_SOURCE_DIR "' && timeout 60 ./scripts/run";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    return runCommand(command);
}

TEST(RunScriptTest, DryRunTellsWhatWouldBeStarted) {
    const char* buildDir = std::getenv("MORVEX_BUILD_DIR");
    ASSERT_NE(buildDir, nullptr);
    const std::string build = buildDir;
    const std::string source = MORVEX_SOURCE_DIR;
    const std::string prelude = "run: ./scripts/deps\n";
    const std::string in = "in: " + source + "/examples\n";

    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    };
    const Case cases[] = {
        {{"--dry-run"},
         prelude + "run: cmake --build " + build + " -j4 --target morvex morvex_simdrive\n" + in + "start: " + source +
             "/scripts/with-simdrive " + build + "/morvex\n" + "  which starts " + build + "/morvex-simdrive " + source +
             "/examples/drive/registers.txt and sets MORVEX_COM1 to its pseudo-terminal\n" +
             "stop: morvex-simdrive when the window closes\n"},
        {{"--dry-run", "--offline"},
         prelude + "run: cmake --build " + build + " -j4 --target morvex\n" + in + "start: " + build + "/morvex\n"},
        // Batch arguments reach the program as they were given, blanks included.
        {{"--dry-run", "-portname", "COM1", "-runscript", "my ramp.qvx"},
         prelude + "run: cmake --build " + build + " -j4 --target morvex\n" + in + "start: " + build +
             "/morvex -portname COM1 -runscript my\\ ramp.qvx\n"},
    };
    for (const Case& c : cases) {
        CommandRun run = runScript(c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments.back();
        EXPECT_EQ(run.out, c.expected) << c.arguments.back();
    }
}

TEST(RunScriptTest, HelpNamesTheWaysToStartAndStartsNothing) {
    CommandRun run = runScript({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* part : {"./scripts/run --offline", "--dry-run", "morvex-simdrive", "COM1", "batch"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << " in\n" << run.out;
    EXPECT_EQ(run.out.find("run: "), std::string::npos) << run.out;
}

}  // namespace
