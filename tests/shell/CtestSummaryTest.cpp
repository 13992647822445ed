// The closing line of ./scripts/test (scripts/ctest-summary) counts what CTest reported: a
// skipped test is neither passed nor failed, and both runs' logs add up.
#include "tests/support/CommandRun.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CtestSummary, CountsPassedFailedAndSkippedOverBothLogs) {
    TempDir dir;
    dir.write("asan.log",
              "100% tests passed, 0 tests failed out of 5\n\nTotal Test time (real) =   9.00 sec\n\n"
              "The following tests did not run:\n\t 17 - shell_wx_ConnectionWindowTest.Helper (Skipped)\n");
    dir.write("tsan.log", "67% tests passed, 1 tests failed out of 3\n");
    dir.write("empty.log", "");
    const std::string summary = std::string(MORVEX_SOURCE_DIR) + "/scripts/ctest-summary";
    const CommandRun both = runCommand("'" + summary + "' '" + dir.file("asan.log") + "' '" + dir.file("tsan.log") + "'");
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(both.out, "tests: 6 passed, 1 failed, 1 skipped\n");
    const CommandRun none = runCommand("'" + summary + "' '" + dir.file("empty.log") + "'");
    EXPECT_EQ(none.out, "tests: 0 passed, 0 failed, 0 skipped\n");
}

}  // namespace
