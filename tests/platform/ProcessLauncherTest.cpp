// Programs started from argument vectors: words reach the program unchanged (no shell
// reads them), failures to start are reported.

#include "platform/ProcessLauncher.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

TEST(ProcessLauncher, WordsAreNeverInterpretedByAShell) {
    TempDir dir;
    const std::string name = dir.file("a b; touch $(echo hacked)");
    std::string error;
    EXPECT_EQ(platform::runProcess({"touch", name}, error), 0) << error;
    EXPECT_EQ(::access(name.c_str(), F_OK), 0);
    EXPECT_NE(::access(dir.file("hacked").c_str(), F_OK), 0);
    EXPECT_NE(::access("hacked", F_OK), 0);
}

TEST(ProcessLauncher, ExitCodesAndStartFailures) {
    std::string error;
    EXPECT_EQ(platform::runProcess({"false"}, error), 1);
    EXPECT_EQ(platform::runProcess({"no-such-program-here"}, error), -1);
    EXPECT_NE(error.find("no-such-program-here"), std::string::npos);
    error.clear();
    EXPECT_FALSE(platform::startProcess({}, error));
    EXPECT_FALSE(error.empty());
}

TEST(ProcessLauncher, StartedProgramsRunOnTheirOwn) {
    TempDir dir;
    const std::string name = dir.file("started");
    std::string error;
    ASSERT_TRUE(platform::startProcess({"touch", name}, error)) << error;
    for (int i = 0; i < 200 && ::access(name.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(::access(name.c_str(), F_OK), 0);
}
