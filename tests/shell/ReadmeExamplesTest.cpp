// The README's batch commands and its line script, run as written: the lines of its code blocks
// in a shell, with the built programs where ./scripts/run builds them, against the simulated
// drive that scripts/with-simdrive starts for each command.
#include "tests/support/CommandRun.h"
#include "tests/support/ExamplesFolder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The README's own folder layout in a temporary folder: a copy of examples/ (so the saved file
// lands there and the shipped folder stays as it is), the scripts, and this build's programs
// where ./scripts/run puts them (build/release).
class ReadmeExamplesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, std::system(("cp -r '" + examplesFolder() + "' '" + dir.path() + "/examples'").c_str()));
        // The drive runs as a program of its own under the sanitizers: on a busy machine its
        // answer can take longer than the shipped 100 ms read time-out.
        std::ofstream(dir.path() + "/examples/settings.txt", std::ios::app) << "\nCOMReadTimeout=1000\n";
        const std::string release = dir.path() + "/build/release";
        ASSERT_EQ(0, std::system(("mkdir -p '" + release + "' && ln -s '" + std::string(MORVEX_SOURCE_DIR) +
                                  "/scripts' '" + dir.path() + "/scripts' && ln -s '" + MORVEX_PROGRAM + "' '" +
                                  release + "/morvex' && ln -s '" + MORVEX_SIMDRIVE + "' '" + release +
                                  "/morvex-simdrive'")
                                     .c_str()));
    }

    // The lines run as the README writes them, one after the other in one shell from the
    // clone's top folder; the shell stops at the first that fails.
    CommandRun runAsWritten(const std::vector<std::string>& lines) const {
        std::ofstream script(dir.path() + "/readme-lines.sh");
        script << "set -e\n";
        for (const std::string& line : lines) script << line << "\n";
        script.close();
        // The simulated drive comes from build/release, as on a fresh clone.
        return runCommand("cd '" + dir.path() + "' && env -u MORVEX_BUILD_DIR -u MORVEX_COM1 timeout 300 bash readme-lines.sh 2>&1");
    }
    // The files of the copied examples/ that the shipped folder does not hold, relative to it.
    std::vector<std::string> filesNotShipped() const {
        std::vector<std::string> made;
        const std::filesystem::path copy = dir.path() + "/examples";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(copy)) {
            const std::filesystem::path relative = std::filesystem::relative(entry.path(), copy);
            if (entry.is_regular_file() && !std::filesystem::exists(std::filesystem::path(examplesFolder()) / relative))
                made.push_back(relative.string());
        }
        return made;
    }
    static int countOf(const std::string& text, const std::string& part) {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }

    TempDir dir;
};

// Save the drive, load the file back with the firmware check, then both again from the command
// file: every program run ends with OKAY.
TEST_F(ReadmeExamplesTest, TheBatchExamplesRunAsWritten) {
    const std::vector<std::string> lines = codeBlockAfter("## Batch mode");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "cd examples");
    const CommandRun run = runAsWritten(lines);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(countOf(run.out, "OKAY\n"), 3) << run.out;
    EXPECT_EQ(countOf(run.out, "ERROR"), 0) << run.out;
    std::ifstream saved(dir.path() + "/examples/saved.qrf");
    EXPECT_TRUE(saved.good()) << "no saved.qrf";
    // What the lines wrote beside the shipped files (the saved set, the logs) is ignored by git:
    // a clone stays clean.
    for (const std::string& made : filesNotShipped()) {
        const CommandRun ignored = runCommand("git -C '" + std::string(MORVEX_SOURCE_DIR) +
                                              "' check-ignore -q --no-index 'examples/" + made + "'");
        EXPECT_EQ(ignored.status, 0) << "examples/" << made << " would be left untracked";
    }
}

// The README's ramp.qvx is the shipped one, and it runs with the command the README gives.
TEST_F(ReadmeExamplesTest, TheRampScriptIsShippedAndRuns) {
    const std::vector<std::string> lines = codeBlockAfter("`examples/ramp.qvx`:");
    ASSERT_FALSE(lines.empty());
    std::string script;
    for (const std::string& line : lines) script += line + "\n";
    EXPECT_EQ(script, readFile(examplesFolder() + "/ramp.qvx"));

    const std::vector<std::string> commands = codeBlockAfter("exit done");
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands.front(), "cd examples");
    const CommandRun run = runAsWritten(commands);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(countOf(run.out, "OKAY\n"), 1) << run.out;
    for (int i = 0; i < 5; ++i) {
        // Written in decimal, read back in hexadecimal ("&": as many places as it takes).
        char readBack[16];
        std::snprintf(readBack, sizeof readBack, "0x%x", unsigned(i * 100));
        const std::string reported = "step " + std::to_string(i) + ": wrote " + std::to_string(i * 100) + ", read " + readBack;
        EXPECT_NE(run.out.find(reported), std::string::npos) << reported << "\n" << run.out;
    }
    EXPECT_NE(run.out.find("\ndone\n"), std::string::npos) << run.out;
}

}  // namespace
