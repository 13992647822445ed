/*
 * Drives log files in a temporary folder and compares the text on disk, the lines handed to a
 * callback and the names chosen when a log is already held. Output is buffered by stdio, so a log
 * is closed, flushed or reopened before its complete text is read. The global helpers and the
 * reported outcome of an open go to the shared object from getLogFile, which those tests open and
 * close themselves.
 */
#include "core/FileUtil.h"
#include "core/LogFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

// Filled by a plain callback function, which has no state of its own; the fixture empties it
// before each test.
std::vector<std::string> seenLines;
void collect(const char* line, int32_t) { seenLines.push_back(line); }

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override { seenLines.clear(); }
    TempDir dir{true};
};

// writeLine adds a line break only when its second argument is true, while printf writes just what
// its format gives.
TEST_F(LogFileTest, WritesLinesAsGivenAndTruncatesOnReopen) {
    LogFile log;
    ASSERT_TRUE(log.open("first.log", false));
    EXPECT_TRUE(log.writeLine("INFO  V3.03.67", true));
    EXPECT_TRUE(log.printf("WARN  value %d\n", 7));
    log.close();
    EXPECT_EQ(dir.read("first.log"), "INFO  V3.03.67\nWARN  value 7\n");

    ASSERT_TRUE(log.open("first.log", false));
    log.writeLine("x", false);
    ASSERT_TRUE(log.open("second.log", false));  // closes the first, which keeps "x" only
    EXPECT_EQ(dir.read("first.log"), "x");
}

// On a closed log both calls return false, yet writeLine still hands its line to the callback,
// while printf hands over nothing.
TEST_F(LogFileTest, ClosedLogFeedsCallbackOnlyFromWriteLine) {
    LogFile log;
    log.setLineCallback(collect, 3);
    EXPECT_FALSE(log.writeLine("ERROR a", true));
    EXPECT_FALSE(log.printf("ERROR %s", "b"));
    EXPECT_EQ(seenLines, std::vector<std::string>{"ERROR a"});
}

TEST_F(LogFileTest, PrintfHandsTheFormattedTextToTheCallback) {
    LogFile log;
    log.setLineCallback(collect, 0);
    ASSERT_TRUE(log.open("cb.log", false));
    // A text of this length must arrive uncut and in a single call, together with the line break
    // of the format.
    std::string longText(2000, 'y');
    log.printf("WARN  %s %d\n", longText.c_str(), 5);
    ASSERT_EQ(seenLines.size(), 1u);
    EXPECT_EQ(seenLines[0], "WARN  " + longText + " 5\n");
}

// Lines quote texts read from files: their control characters reach the file and the
// callback written out, whichever way the line was written.
TEST_F(LogFileTest, ControlCharactersOfLinesAreWrittenOut) {
    LogFile log;
    log.setLineCallback(collect, 0);
    ASSERT_TRUE(log.open("esc.log", false));
    log.writeLine("INFO  getLine: \x1b[2J\tcolumn\r", true);
    // The literal is split because a hexadecimal escape takes in every hex digit behind it and
    // would swallow the "be" of "bell".
    log.printf("INFO  getLine: %s\n", "\x07" "bell\x7f");
    std::string longText(600, 'z');
    log.printf("WARN  %s\x1b\n", longText.c_str());
    log.close();
    EXPECT_EQ(dir.read("esc.log"), "INFO  getLine: \\x1b[2J\tcolumn\\x0d\nINFO  getLine: \\x07bell\\x7f\nWARN  " +
                                       longText + "\\x1b\n");
    // Tabs and line breaks pass unchanged. The first entry has no line break because writeLine
    // gives the callback the line without the one it adds to the file.
    EXPECT_EQ(seenLines, (std::vector<std::string>{"INFO  getLine: \\x1b[2J\tcolumn\\x0d",
                                                   "INFO  getLine: \\x07bell\\x7f\n", "WARN  " + longText + "\\x1b\n"}));
}

TEST_F(LogFileTest, FlushPeriodFlushesEveryNLines) {
    LogFile log;
    ASSERT_TRUE(log.open("flush.log", false));
    log.setFlushPeriod(500);
    // Each line takes 2 bytes, so 499 lines make 998 and the 500th brings the file to 1000.
    for (int i = 0; i < 499; ++i) log.writeLine("l", true);
    // stdio buffers the lines until the 500th.
    EXPECT_LT(dir.read("flush.log").size(), 998u);
    log.writeLine("l", true);
    EXPECT_EQ(dir.read("flush.log").size(), 1000u);
    log.writeLine("m", true);
    log.flush();
    EXPECT_EQ(dir.read("flush.log").size(), 1002u);
}

TEST_F(LogFileTest, OpenHonoursTheOptionalMarkerAndLogsOutcome) {
    LogFile& app = getLogFile();
    ASSERT_TRUE(app.open("app.log", false));
    LogFile dump;
    // The marker keeps a failed open out of the application log, so only the second attempt leaves
    // an ERROR line.
    EXPECT_FALSE(dump.open("<optional>temp\\x.csv", true));
    EXPECT_FALSE(dump.open("temp\\x.csv", true));
    EXPECT_TRUE(dump.open("ok.csv", true));
    app.close();
    EXPECT_EQ(dir.read("app.log"),
              "ERROR file open(temp\\x.csv,w) failed: No such file or directory\n"
              "INFO  file open(ok.csv,w) succeeded\n");
}

// A log held by another open takes the next free numbered name; the held one keeps its lines,
// and once closed its name is free (and emptied) again.
TEST_F(LogFileTest, AnUnsharedLogLeavesAHeldOneWholeAndTakesTheNextFreeName) {
    dir.write("morvex.log", "left from an earlier run\n");
    LogFile window;
    ASSERT_TRUE(window.openUnshared("morvex.log", false));
    EXPECT_EQ(window.name(), "morvex.log");
    window.writeLine("INFO  window first", true);
    window.flush();

    LogFile batch, third;
    ASSERT_TRUE(batch.openUnshared("morvex.log", false));
    EXPECT_EQ(batch.name(), "morvex-2.log");
    // The plain name and "-2" are both held by now, so the search goes on to "-3".
    ASSERT_TRUE(third.openUnshared("morvex.log", false));
    EXPECT_EQ(third.name(), "morvex-3.log");
    batch.writeLine("INFO  batch first", true);
    batch.close();
    window.writeLine("INFO  window second", true);
    window.flush();
    EXPECT_EQ(dir.read("morvex.log"), "INFO  window first\nINFO  window second\n");
    EXPECT_EQ(dir.read("morvex-2.log"), "INFO  batch first\n");

    window.close();
    LogFile next;
    ASSERT_TRUE(next.openUnshared("morvex.log", false));
    EXPECT_EQ(next.name(), "morvex.log");
    // Nothing was written through this log, so the empty file shows that opening it dropped the
    // window's lines.
    next.flush();
    EXPECT_EQ(dir.read("morvex.log"), "");
}

TEST_F(LogFileTest, EveryNumberedNameHeldLeavesTheLogClosed) {
    ASSERT_EQ(mkdir(dir.file("logs.d").c_str(), 0755), 0);  // a dot in the folder, none in the name
    // Keeps the logs open, since closing one would free its name. The nine are "app" and "app-2"
    // to "app-9"; after them no further name is tried.
    std::vector<std::unique_ptr<LogFile>> held;
    for (int number = 1; number <= 9; ++number) {
        held.push_back(std::make_unique<LogFile>());
        ASSERT_TRUE(held.back()->openUnshared("logs.d/app", false));
    }
    EXPECT_EQ(held.back()->name(), "logs.d/app-9");
    LogFile tenth;
    EXPECT_FALSE(tenth.openUnshared("logs.d/app", false));
    EXPECT_FALSE(tenth.isOpen());
}

TEST_F(LogFileTest, GlobalHelpersWriteTheirFixedTexts) {
    LogFile& app = getLogFile();
    ASSERT_TRUE(app.open("app.log", false));
    logGuiStart("Home");
    // A null name is logged as an empty one.
    logGuiStart(nullptr);
    logTime(1.5, ", mark");
    logEmptyLine();
    app.close();
    EXPECT_EQ(dir.read("app.log"), "\nINFO  GUI=Home\n\nINFO  GUI=\nINFO  time=1.500000, mark\n\n");
}

}  // namespace
