/*
 * Runs a stack of open include files on real files in a temporary folder: how a name is resolved
 * against the file on top, what push returns, and how the depth limit and closing behave. A push
 * that fails returns the file that was already current, so reading can go on there. The tests
 * therefore compare pointers and depth to tell a new file from a refused one.
 */
#include "core/IncludeFileStack.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A null file and an empty one both give an empty string. fgets keeps the newline, and a line of
// more than 255 characters is cut.
std::string firstLine(FILE* file) {
    char buffer[256] = {};
    return file && std::fgets(buffer, sizeof buffer, file) ? std::string(buffer) : std::string();
}

TEST(IncludeFileStack, NamesAreTakenRelativeToTheIncludingFile) {
    TempDir dir;
    ::mkdir(dir.file("sub").c_str(), 0755);
    dir.write("sub/main.txt", "main\n");
    dir.write("sub/inner.txt", "inner\n");
    // The first argument is the depth limit; the second turns on resolving against the including
    // file, and `flat` below passes false and gets names back unchanged.
    IncludeFileStack stack(10, true);
    EXPECT_EQ(stack.resolvePath("x.txt"), "x.txt");  // nothing open: kept
    ASSERT_NE(stack.push(dir.file("sub/main.txt")), nullptr);
    EXPECT_EQ(stack.resolvePath("inner.txt"), dir.file("sub/inner.txt"));
    // Only the folder is put in front; backslashes within the name stay as written. A leading
    // slash, a leading backslash or a drive letter makes a name absolute and leaves it alone.
    EXPECT_EQ(stack.resolvePath("deeper\\inner.txt"), dir.file("sub/deeper\\inner.txt"));
    EXPECT_EQ(stack.resolvePath("/abs/x.txt"), "/abs/x.txt");
    EXPECT_EQ(stack.resolvePath("\\abs\\x.txt"), "\\abs\\x.txt");
    EXPECT_EQ(stack.resolvePath("C:\\x.txt"), "C:\\x.txt");
    // The marker stays first and the folder goes in behind it, so the result can still be
    // recognised as optional.
    EXPECT_EQ(stack.resolvePath("<optional>inner.txt"), "<optional>" + dir.file("sub/inner.txt"));

    FILE* inner = stack.push("inner.txt");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(firstLine(inner), "inner\n");
    EXPECT_EQ(stack.depth(), 2);
    ASSERT_EQ(stack.fileNames().size(), 2u);
    EXPECT_EQ(stack.fileNames()[1], dir.file("sub/inner.txt"));
    EXPECT_EQ(stack.top()->fileIndex, 1);

    IncludeFileStack flat(10, false);
    flat.push(dir.file("sub/main.txt"));
    EXPECT_EQ(flat.resolvePath("inner.txt"), "inner.txt");
}

TEST(IncludeFileStack, AFailedOpenOrAFullStackKeepsTheCurrentFile) {
    TempDir dir;
    dir.write("a.txt", "a\n");
    LogCapture log;
    IncludeFileStack stack(3, true);
    // Nothing is open yet, so there is no file to fall back to and the result is null; once `a` is
    // open, failures return `a`.
    EXPECT_EQ(stack.push(dir.file("missing.txt")), nullptr);
    FILE* a = stack.push(dir.file("a.txt"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(stack.push("missing.txt"), a);
    EXPECT_EQ(stack.push("<optional>missing.txt"), a);
    // A folder opens like an empty file, a FIFO waits for a writer: neither is taken, and
    // each says why.
    ASSERT_EQ(::mkdir(dir.file("folder.txt").c_str(), 0700), 0);
    EXPECT_EQ(stack.push("folder.txt"), a);
    EXPECT_EQ(stack.lastProblem(), "is a folder");
    ASSERT_EQ(::mkfifo(dir.file("fifo.txt").c_str(), 0600), 0);
    EXPECT_EQ(stack.push("fifo.txt"), a);
    EXPECT_EQ(stack.lastProblem(), "is not a regular file");
    // The FIFO exists but was refused, which is kept apart from a file that was not found.
    EXPECT_FALSE(stack.lastMissing());
    EXPECT_EQ(stack.depth(), 1);
    const std::string logged = log.take();
    EXPECT_NE(logged.find("ERROR file open(" + dir.file("folder.txt") + ",r) failed: is a folder\n"), std::string::npos);
    EXPECT_NE(logged.find("ERROR file open(" + dir.file("missing.txt") + ",r) failed: No such file or directory"),
              std::string::npos);
    EXPECT_NE(logged.find("INFO  file open(" + dir.file("a.txt") + ",r) succeeded"), std::string::npos);
    EXPECT_EQ(logged.find("<optional>"), std::string::npos);

    // The same file may be open several times: each push opens it anew, so the pointer differs
    // from `a`.
    EXPECT_NE(stack.push("a.txt"), a);
    FILE* third = stack.push("a.txt");
    EXPECT_EQ(stack.depth(), 3);
    EXPECT_TRUE(stack.isFull());
    // At the limit of 3 a push leaves the stack as it is and returns the current file, just like a
    // failed open.
    EXPECT_EQ(stack.push("a.txt"), third);
    EXPECT_EQ(stack.depth(), 3);

    EXPECT_NE(stack.pop(), nullptr);
    EXPECT_EQ(stack.depth(), 2);
    // Two files are open here and the result is 1, so it tells whether anything was closed, not
    // how many; an empty stack gives 0.
    EXPECT_EQ(stack.closeFiles(), 1);
    EXPECT_EQ(stack.depth(), 0);
    EXPECT_EQ(stack.currentFile(), nullptr);
    EXPECT_EQ(stack.pop(), nullptr);
    EXPECT_EQ(stack.closeFiles(), 0);
}

TEST(IncludeFileStack, NoLimitWhenTheLimitIsZero) {
    TempDir dir;
    dir.write("a.txt", "a\n");
    IncludeFileStack stack(0, true);
    // Zero needs its own case: a plain comparison of depth with limit would call even an empty
    // stack full.
    for (int i = 0; i < 25; ++i) ASSERT_NE(stack.push(dir.file("a.txt")), nullptr);
    EXPECT_EQ(stack.depth(), 25);
    EXPECT_FALSE(stack.isFull());
}

}  // namespace
