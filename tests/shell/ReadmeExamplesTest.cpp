// The README's batch commands and its line script, run as written: the built morvex program in
// a copy of examples/ (so the saved file lands there and the shipped folder stays as it is),
// against morvex-simdrive playing the example drive on a pseudo-terminal.
#include "tests/support/CommandRun.h"
#include "tests/support/ExamplesFolder.h"
#include "tests/support/SimulatedDriveProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The indented lines of the README's first code block after the line holding `marker`,
// without their indent; a line ending in "\" goes on in the next one.
std::vector<std::string> codeBlockAfter(const std::string& marker) {
    std::istringstream readme(readFile(std::string(MORVEX_SOURCE_DIR) + "/README.md"));
    std::vector<std::string> lines;
    std::string line;
    bool inside = false, continued = false;
    while (std::getline(readme, line)) {
        if (!inside) {
            inside = line.find(marker) != std::string::npos;
            continue;
        }
        if (line.compare(0, 4, "    ") != 0) {
            if (!lines.empty()) break;
            continue;
        }
        std::string text = line.substr(4);
        if (continued) {
            lines.back() += " " + text.substr(text.find_first_not_of(' '));
        } else {
            lines.push_back(text);
        }
        continued = !lines.back().empty() && lines.back().back() == '\\';
        if (continued) lines.back().pop_back();
    }
    return lines;
}

// The words of a README command line after "morvex", up to a "#" comment.
std::vector<std::string> argumentsOf(const std::string& commandLine) {
    std::istringstream words(commandLine.substr(0, commandLine.find('#')));
    std::vector<std::string> arguments;
    std::string word;
    words >> word;
    while (words >> word) arguments.push_back(word);
    return arguments;
}

class ReadmeExamplesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, std::system(("cp -r '" + examplesFolder() + "' '" + dir.path() + "/examples'").c_str()));
        // The drive runs as a program of its own under the sanitizers: on a busy machine its
        // answer can take longer than the shipped 100 ms read time-out.
        std::ofstream(dir.path() + "/examples/settings.txt", std::ios::app) << "\nCOMReadTimeout=1000\n";
        const std::string device = drive.firstLine();
        ASSERT_FALSE(device.empty()) << "morvex-simdrive gave no pseudo-terminal";
        ::setenv("MORVEX_COM1", device.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("MORVEX_COM1"); }

    CommandRun morvex(const std::vector<std::string>& arguments) const {
        std::string command = "cd '" + dir.path() + "/examples' && timeout 120 '" + std::string(MORVEX_PROGRAM) + "'";
        for (const std::string& argument : arguments) command += " '" + argument + "'";
        return runCommand(command + " 2>&1");
    }
    static bool endsOkay(const CommandRun& run) {
        return run.status == 0 && run.out.size() >= 5 && run.out.compare(run.out.size() - 5, 5, "OKAY\n") == 0;
    }

    TempDir dir;
    SimulatedDriveProcess drive{MORVEX_SIMDRIVE, {examplesFolder() + "/drive/registers.txt"}};
};

// Save the drive, load the file back with the firmware check, then both again from the command
// file: every line ends with OKAY.
TEST_F(ReadmeExamplesTest, TheBatchExamplesRunAsWritten) {
    const std::vector<std::string> lines = codeBlockAfter("## Batch mode");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "cd examples");
    int ran = 0;
    for (const std::string& line : lines) {
        if (line.rfind("morvex ", 0) != 0) continue;
        CommandRun run = morvex(argumentsOf(line));
        EXPECT_TRUE(endsOkay(run)) << line << "\n" << run.out;
        ++ran;
    }
    EXPECT_EQ(ran, 3);
    std::ifstream saved(dir.path() + "/examples/saved.qrf");
    EXPECT_TRUE(saved.good()) << "no saved.qrf";
}

// The README's ramp.qvx is the shipped one, and it runs with the command the README gives.
TEST_F(ReadmeExamplesTest, TheRampScriptIsShippedAndRuns) {
    const std::vector<std::string> lines = codeBlockAfter("`examples/ramp.qvx`:");
    ASSERT_FALSE(lines.empty());
    std::string script;
    for (const std::string& line : lines) script += line + "\n";
    EXPECT_EQ(script, readFile(examplesFolder() + "/ramp.qvx"));

    const std::vector<std::string> command = codeBlockAfter("exit done");
    ASSERT_EQ(command.size(), 1u);
    CommandRun run = morvex(argumentsOf(command.front()));
    EXPECT_TRUE(endsOkay(run)) << run.out;
    for (int i = 0; i < 5; ++i) {
        // Written in decimal, read back in hexadecimal ("&4": four places).
        char readBack[16];
        std::snprintf(readBack, sizeof readBack, "0x%4x", unsigned(i * 100));
        const std::string reported = "step " + std::to_string(i) + ": wrote " + std::to_string(i * 100) + ", read " + readBack;
        EXPECT_NE(run.out.find(reported), std::string::npos) << reported << "\n" << run.out;
    }
    EXPECT_NE(run.out.find("\ndone\n"), std::string::npos) << run.out;
}

}  // namespace
