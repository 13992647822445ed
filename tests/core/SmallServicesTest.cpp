/*
 * Runs the file, path, timing and number helpers against a real file system and the C library. The
 * file tests create a TempDir first and then open by bare name what was written through it, so the
 * process must be working inside that folder, and two such tests cannot share a process at the
 * same time. Opens that might block run on a second thread under a deadline, and the test thread
 * frees a stuck one before it collects the result. The remaining tests call the formatting and
 * parsing functions directly and compare values as well as the position where scanning stopped.
 */
#include "core/FileUtil.h"
#include "core/NumberText.h"
#include "core/Stopwatch.h"
#include "core/TextFunctions.h"
#include "core/TimeStamp.h"
#include "platform/Path.h"
#include "tests/support/TempDir.h"
#include "tests/support/BusyMachine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// Uses lstat, so a symbolic link reports S_IFLNK instead of the type of its target. A failed lstat
// gives 0, which equals none of the S_IF types, so comparing a vanished name with an expected type
// fails.
mode_t nodeTypeOf(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

TEST(GetLine, ReadsBothLineEndingsAndRespectsTheBufferSize) {
    TempDir dir(true);
    // The three lines cover CR LF, a bare LF and a last line without any line end. The third is
    // left for the small buffers below.
    dir.write("lines.txt", "one\r\ntwo\nthree");
    FILE* f = openFile("lines.txt", "r", false, false);
    ASSERT_NE(f, nullptr);
    std::string line;
    ASSERT_TRUE(readLine(line, f, false));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(readLine(line, f, false));
    EXPECT_EQ(line, "two");
    // One byte has room for the terminator alone: the call reports false but still overwrites the
    // 'x' with 0. It must not consume input either, as the next read has to start at the "th" of
    // "three".
    char small[1] = {'x'};
    EXPECT_FALSE(getLine(small, 1, f, false));
    EXPECT_EQ(small[0], 0);
    char four[4];
    ASSERT_TRUE(getLine(four, sizeof four, f, false));  // at most size - 2 characters
    EXPECT_STREQ(four, "th");
    closeFile(f);
}

TEST(GetLine, ReadWholeLineKeepsLongLinesWhole) {
    TempDir dir(true);
    std::string longLine(10000, 'a');
    dir.write("long.txt", longLine + "\r\nb\n");
    FILE* f = openFile("long.txt", "r", false, false);
    std::string line;
    ASSERT_TRUE(readWholeLine(line, f));
    EXPECT_EQ(line, longLine);
    // Getting "b" here shows that the first call consumed the whole long line together with its CR
    // LF, leaving no remainder to be taken for a second line.
    ASSERT_TRUE(readWholeLine(line, f));
    EXPECT_EQ(line, "b");
    EXPECT_FALSE(readWholeLine(line, f));
    closeFile(f);
}

TEST(FileUtil, LengthPutsAndByteOrder) {
    TempDir dir(true);
    FILE* f = openFile("x.bin", "w+", false, false);
    // A null file is an accepted argument: its length is 0 and writing to it reports -1.
    EXPECT_EQ(fileLength(nullptr), 0);
    EXPECT_EQ(filePuts2(nullptr, "a", nullptr), -1);
    // Either text may be null and is then left out, so this call writes just the two bytes of
    // "ab".
    EXPECT_GE(filePuts2("ab", nullptr, f), 0);
    // The file is still open here, so the length has to include bytes that stdio may not have
    // handed to the system yet.
    EXPECT_EQ(fileLength(f), 2);
    closeFile(f);
    // Converting to and from network order is the same operation on a given host, a byte swap or
    // nothing, so both functions must agree.
    EXPECT_EQ(hostToNetLong(0x01020304u), netToHostLong(0x01020304u));
    uint32_t net = hostToNetLong(0x01020304u);
    unsigned char bytes[4];
    // Looks at the bytes as they lie in memory. Network order puts the most significant first, so
    // 0x01020304 is stored as 1, 2, 3, 4 whatever the host's own order.
    std::memcpy(bytes, &net, 4);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
    EXPECT_EQ(netToHostShort(hostToNetShort(0xbeef)), 0xbeef);
}

TEST(FileUtil, ReplacingWriteLeavesNoTemporaryAndKeepsOldFileOnFailure) {
    TempDir dir(true);
    dir.write("a.qrf", "old");
    ASSERT_TRUE(writeFileReplacing("a.qrf", "new"));
    EXPECT_EQ(dir.read("a.qrf"), "new");
    std::string error;
    // The parent folder does not exist and the write does not create it, so the call fails and
    // fills the error text. The pointer is optional, as the call above shows.
    EXPECT_FALSE(writeFileReplacing("missing-folder/a.qrf", "x", &error));
    EXPECT_FALSE(error.empty());
}

// Opening a FIFO for reading waits for a writer: a reader that opens before it looks would
// hang here. A writer opened after the deadline releases such a reader, so that a failure
// ends the test instead of blocking it.
TEST(FileUtil, ReadersOpenRegularFilesOnlyAndNeverWait) {
    TempDir dir(true);
    dir.write("file.txt", "bytes");
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    // Creating a device node usually needs privileges, so a failure is remembered instead of
    // asserted, and the device case is added below only where the node exists.
    const bool device = ::mknod(dir.file("device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    ASSERT_EQ(::symlink("file.txt", dir.file("link").c_str()), 0);
    struct Case {
        std::string name;
        std::string problem;  // empty: read
        bool missing;
    };
    // The link leads to a regular file and is read like one. The text for the missing file is
    // taken from strerror because it comes from the system, while the other texts are the
    // function's own.
    std::vector<Case> cases = {
        {"file.txt", "", false},
        {"link", "", false},
        {"fifo", "is not a regular file", false},
        {"folder", "is a folder", false},
        {"/dev/null", "is not a regular file", false},
        {"none.txt", std::strerror(ENOENT), true},
    };
    if (device) cases.push_back({"device", "is not a regular file", false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* mode : {"r", "rb", "r+"}) {
            // The open runs on its own thread so that the test can give up waiting for it. The
            // lambda borrows c and mode by reference, which is sound because a future from
            // std::async waits for its task before it goes away. For the same reason a stuck open
            // must be released, or the test would never leave this block.
            auto opened = std::async(std::launch::async, [&] {
                std::string problem;
                bool missing = false;
                FILE* file = openFileLogged(c.name.c_str(), mode, false, false, &problem, &missing);
                std::string line;
                if (file) readWholeLine(line, file);
                const bool wasOpen = file != nullptr;
                // Reached with a null file whenever the open was refused, so closeFile has to
                // accept null.
                closeFile(file);
                return std::make_tuple(wasOpen, line, problem, missing);
            });
            // The releasing open uses O_NONBLOCK, with which opening a FIFO for writing succeeds
            // if a reader is waiting and fails at once otherwise. It therefore cannot block the
            // test thread itself.
            if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                ADD_FAILURE() << "open waited on " << c.name;
                ::close(::open(dir.file(c.name).c_str(), O_WRONLY | O_NONBLOCK));
            }
            const auto [wasOpen, line, problem, missing] = opened.get();
            EXPECT_EQ(wasOpen, c.problem.empty());
            EXPECT_EQ(line, c.problem.empty() ? "bytes" : "");
            EXPECT_EQ(problem, c.problem);
            EXPECT_EQ(missing, c.missing);
        }
        std::string bytes;
        std::string problem;
        // The result separates three outcomes: 0 for a file that was read, 1 for a missing one and
        // 2 for one that was refused. So "file.txt" gives 0, "none.txt" 1 and "folder" 2.
        EXPECT_EQ(readWholeFile(c.name, bytes, &problem), c.problem.empty() ? 0 : c.missing ? 1 : 2);
        EXPECT_EQ(problem, c.problem);
    }
    EXPECT_EQ(nodeTypeOf(dir.file("fifo")), mode_t(S_IFIFO));
}

// Opening for writing takes a regular file or makes a new one, without waiting: a FIFO would
// hold the writer until a reader comes, a device or a folder is nothing to write into. "w"
// empties only a regular file; the node at a refused name stays as it was.
TEST(FileUtil, WritersOpenRegularOrNewFilesOnlyAndNeverWait) {
    std::signal(SIGPIPE, SIG_IGN);  // a writer that did open a FIFO fails instead of ending the test
    TempDir dir(true);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    const bool device = ::mknod(dir.file("device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    struct Case {
        std::string name;
        std::string problem;  // empty: opened
    };
    // Unlike reading, a missing file is no problem here, so "new.txt" must open. A missing folder
    // still is one, because opening for writing creates the file but not the folders above it.
    std::vector<Case> cases = {
        {"file.txt", ""},
        {"new.txt", ""},
        {"fifo", "is not a regular file"},
        {"folder", "is a folder"},
        {"/dev/null", "is not a regular file"},
        {"nofolder/x.txt", std::strerror(ENOENT)},
    };
    if (device) cases.push_back({"device", "is not a regular file"});
    for (const Case& c : cases) {
        for (const char* mode : {"w", "a", "w+", "a+", "wb", "ab"}) {
            SCOPED_TRACE(c.name + " " + mode);
            // Both files are put back for every mode, since the previous round changed them:
            // "file.txt" must hold the old line for the append check, and "new.txt" must be absent
            // so that the mode has to create it.
            dir.write("file.txt", "old\n");
            ::unlink(dir.file("new.txt").c_str());
            auto opened = std::async(std::launch::async, [&] {
                std::string problem;
                FILE* file = openFileLogged(c.name.c_str(), mode, false, false, &problem);
                if (file) std::fputs("new\n", file);
                const bool wasOpen = file != nullptr;
                closeFile(file);
                return std::make_pair(wasOpen, problem);
            });
            // Here the stuck side would be a writer, so a reader releases it. A non-blocking open
            // of a FIFO for reading returns at once, with or without a writer.
            if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                ADD_FAILURE() << "open waited on " << c.name;
                ::close(::open(dir.file(c.name).c_str(), O_RDONLY | O_NONBLOCK));
            }
            const auto [wasOpen, problem] = opened.get();
            EXPECT_EQ(wasOpen, c.problem.empty());
            EXPECT_EQ(problem, c.problem);
            if (c.name == "file.txt") {
                // The first letter of the mode decides: "w", "w+" and "wb" empty the file and
                // leave "new\n", while "a", "a+" and "ab" keep the old line and give "old\nnew\n".
                EXPECT_EQ(dir.read("file.txt"), mode[0] == 'w' ? "new\n" : "old\nnew\n");
            } else if (c.name == "new.txt") {
                EXPECT_EQ(dir.read("new.txt"), "new\n");
            }
        }
    }
    EXPECT_EQ(nodeTypeOf(dir.file("fifo")), mode_t(S_IFIFO));
    EXPECT_EQ(nodeTypeOf(dir.file("folder")), mode_t(S_IFDIR));
}

// A file over its reader's bound is refused before a byte is read, naming the bound: a
// gigabyte named by mistake neither fills the memory nor holds the reader.
TEST(FileUtil, AFileOverTheBoundIsRefusedBeforeItIsRead) {
    TempDir dir(true);
    dir.write("small.txt", "line\n");
    dir.write("big.txt", "");
    std::filesystem::resize_file(dir.file("big.txt"), uint64_t(1) << 30);  // sparse: no disk used
    const std::string tooLarge = "larger than " + std::to_string(kMaxTextFileBytes) + " bytes";
    std::string problem;
    std::string bytes;
    // The time spans both refusals below. Together with the empty output it is the sign that the
    // size was checked before any reading.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readWholeFile("big.txt", bytes, &problem), 2);
    EXPECT_EQ(problem, tooLarge);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(openFileLogged("big.txt", "r", false, false, &problem), nullptr);
    EXPECT_EQ(problem, tooLarge);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), busymachine::kSlackSeconds);
    // A bound of its own, and the text bound for a file within it.
    EXPECT_EQ(readWholeFile("small.txt", bytes, &problem, 4), 2);
    // The file holds five bytes, "line" and its line end, so it is one byte over the bound of 4
    // passed in. Without that argument the next call succeeds.
    EXPECT_EQ(problem, "larger than 4 bytes");
    EXPECT_EQ(readWholeFile("small.txt", bytes, &problem), 0);
    EXPECT_EQ(bytes, "line\n");
    // Writing is not bounded: a large file is appended to.
    FILE* appended = openFileLogged("big.txt", "a", false, false, &problem);
    EXPECT_NE(appended, nullptr) << problem;
    closeFile(appended);
}

// A save replaces the file a name stands for, in that file's folder: a link stays a link, a
// node that is no regular file is refused untouched, and the replaced file's permissions
// stay.
TEST(FileUtil, ReplacingWriteFollowsLinksAndRefusesOtherNodes) {
    TempDir dir(true);
    ASSERT_EQ(::mkdir(dir.file("other").c_str(), 0700), 0);
    dir.write("other/target.qrf", "old");
    ASSERT_EQ(::symlink("other/target.qrf", dir.file("link.qrf").c_str()), 0);
    // The target does not exist yet. Saving through this link must create "other/new.qrf" and not
    // put a regular file in place of the link.
    ASSERT_EQ(::symlink("other/new.qrf", dir.file("dangling.qrf").c_str()), 0);
    dir.write("private.qrf", "old");
    ASSERT_EQ(::chmod(dir.file("private.qrf").c_str(), 0600), 0);
    dir.write("shared.qrf", "old");
    // The mode is set explicitly because the umask may remove bits when a file is created: with a
    // umask of 022 a requested 0664 would become 0644.
    ASSERT_EQ(::chmod(dir.file("shared.qrf").c_str(), 0664), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.qrf").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("folder.qrf").c_str(), 0700), 0);
    const bool device = ::mknod(dir.file("device.qrf").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    struct Case {
        std::string name;
        std::string error;    // empty: written
        std::string written;  // the file that holds the new bytes
        mode_t type;          // of the name afterwards
        mode_t permissions;   // of the written file (0: not checked)
    };
    std::vector<Case> cases = {
        {"link.qrf", "", "other/target.qrf", S_IFLNK, 0},
        {"dangling.qrf", "", "other/new.qrf", S_IFLNK, 0},
        {"private.qrf", "", "private.qrf", S_IFREG, 0600},
        {"shared.qrf", "", "shared.qrf", S_IFREG, 0664},
        {"fifo.qrf", "is not a regular file", "", S_IFIFO, 0},
        {"folder.qrf", "is a folder", "", S_IFDIR, 0},
    };
    if (device) cases.push_back({"device.qrf", "is not a regular file", "", S_IFCHR, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        bool notCreated = false;
        EXPECT_EQ(writeFileReplacing(c.name, "new", &error, &notCreated), c.error.empty());
        EXPECT_EQ(error, c.error);
        // notCreated must be set for a refused name and stay false after a successful save, so it
        // goes with the error text in every row.
        EXPECT_EQ(notCreated, !c.error.empty());
        EXPECT_EQ(nodeTypeOf(dir.file(c.name)), c.type);
        if (!c.written.empty()) {
            EXPECT_EQ(dir.read(c.written), "new");
        }
        struct stat status {};
        if (c.permissions != 0) {
            ASSERT_EQ(::stat(dir.file(c.written).c_str(), &status), 0);
            // The mask drops the file type from st_mode and keeps the permission, set-id and
            // sticky bits, so 0100600 is compared as 0600.
            EXPECT_EQ(status.st_mode & 07777, c.permissions);
        }
    }
    // Nothing is left beside any of them.
    for (const char* folder : {".", "other"}) {
        // Both folders are searched because a save through a link does its work beside the target,
        // in "other". Just the file name is tested, since the path above it could contain ".tmp"
        // by itself.
        for (const auto& entry : std::filesystem::directory_iterator(dir.file(folder)))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

// The extension starts after the last dot, provided no separator of either kind follows it. In
// "a.b/run" the dot belongs to the folder, so the result is empty, while "x.tar.Gz" gives "gz"
// without "tar".
TEST(FileUtil, LowerCaseExtensionOfTheFileNameOnly) {
    EXPECT_EQ(lowerCaseExtension("Scripts\\Run.QVX"), "qvx");
    EXPECT_EQ(lowerCaseExtension("a.b/run"), "");
    EXPECT_EQ(lowerCaseExtension("dir.d\\file"), "");
    EXPECT_EQ(lowerCaseExtension("noext"), "");
    EXPECT_EQ(lowerCaseExtension("x.tar.Gz"), "gz");
}

TEST(Path, AcceptsBackslashesAndRetriesIgnoringCase) {
    TempDir dir(true);
    dir.write("Images/Led_Red.bmp", "x");
    EXPECT_EQ(platform::resolvePath("Images\\Led_Red.bmp"), "Images/Led_Red.bmp");
    // On a case-sensitive file system this name does not exist as written, so the result must
    // carry the spelling found on disk, for the folder as well as for the file.
    EXPECT_EQ(platform::resolvePath("images\\LED_RED.BMP"), "Images/Led_Red.bmp");
    EXPECT_EQ(platform::resolvePath(dir.path() + "/IMAGES/led_red.bmp"), dir.path() + "/Images/Led_Red.bmp");
    EXPECT_EQ(platform::resolvePath("images\\new.bmp"), "images/new.bmp");  // to be created: as asked
}

TEST(Stopwatch, MeasuresElapsedTimeAndRestarts) {
    Stopwatch watch;
    ASSERT_TRUE(watch.isValid());
    sleepMs(5);
    const auto restarted = std::chrono::steady_clock::now();
    // Passing true returns the time so far and starts counting anew. The limit lies 1 ms below the
    // sleep to leave room for clock granularity.
    double first = watch.elapsed(true);
    EXPECT_GE(first, 0.004);
    // Counted from the restart: no longer than the time since just before it.
    EXPECT_LE(watch.elapsed(false), std::chrono::duration<double>(std::chrono::steady_clock::now() - restarted).count());
    EXPECT_GT(secondsSinceStart(), 0.0);
}

TEST(TimeStamp, EmptyUntilSet) {
    TimeStamp stamp;
    EXPECT_EQ(stamp.dateText(), "");
    stamp.setNow();
    // The content depends on the clock, so the test is limited to the fixed widths of ten and
    // eight characters.
    EXPECT_EQ(stamp.dateText().size(), 10u);
    EXPECT_EQ(stamp.timeText().size(), 8u);
}

TEST(StringPrintf, UsesTheCNumericConventionsUnlessALocaleIsNamed) {
    EXPECT_EQ(stringPrintf("%.2f", 1.5), "1.50");
    // The German locale is generated by ./scripts/deps.
    EXPECT_EQ(stringPrintf("!LOCALE=de_DE!%.2f", 1.5), "1,50");
    // A locale the system does not know formats with the current conventions.
    EXPECT_EQ(stringPrintf("!LOCALE=xx_NOWHERE!%.2f", 1.5), "1.50");
    // An empty locale name is valid: the prefix is still removed from the output and the rest is
    // formatted as usual.
    EXPECT_EQ(stringPrintf("!LOCALE=!%d", 3), "3");
    // Long output is cut, not refused: of 3000 characters 2047 remain.
    EXPECT_EQ(stringPrintf("%s", std::string(3000, 'z').c_str()).size(), 2047u);
}

struct DoubleCase {
    const char* text;
    double value;
    ptrdiff_t endOffset;  // -1: no number
};

TEST(NumberText, ScanDoubleAcceptsPointOrComma) {
    // The end offset counts from the start of the text, blanks included: in "  -2,25x" two blanks
    // and five characters of number make 7, and the 'x' is left unread.
    const DoubleCase cases[] = {
        {"1.5", 1.5, 3}, {"1,5", 1.5, 3}, {"  -2,25x", -2.25, 7}, {"7", 7, 1}, {"1e3", 1000, 3},
        {"abc", 0, -1},  {"", 0, -1},
    };
    for (const auto& c : cases) {
        const char* end = nullptr;
        // A failed scan also returns 0, so the value alone cannot tell "abc" from a real zero. The
        // end pointer can, as it is null when no number was found.
        EXPECT_DOUBLE_EQ(scanDouble(c.text, &end), c.value) << c.text;
        if (c.endOffset < 0)
            EXPECT_EQ(end, nullptr) << c.text;
        else
            EXPECT_EQ(end - c.text, c.endOffset) << c.text;
    }
}

TEST(NumberText, ScanNumberReachesTheUnsignedRange) {
    EXPECT_EQ(scanNumber("42"), 42);
    EXPECT_EQ(scanNumber("-7"), -7);
    EXPECT_EQ(scanNumber("2147483647"), 2147483647);
    // The cast compares the 32-bit pattern, so the check holds whether the function returns the
    // large value itself or the negative number with the same bits: 4294967295 and -1 are both
    // 0xffffffff.
    EXPECT_EQ(uint32_t(scanNumber("4294967295")), 4294967295u);
    EXPECT_EQ(uint32_t(scanNumber("3000000000")), 3000000000u);
    EXPECT_EQ(scanNumber("2.7"), 2);
}

TEST(NumberText, FormatDoubleTrimsZeros) {
    // The largest double has 309 digits before the point in fixed notation, so 400 bytes hold such
    // a number with its sign, point and twenty decimals.
    char buffer[400];
    formatDouble(buffer, 2.0, false, 0);
    EXPECT_STREQ(buffer, "2.0");
    formatDouble(buffer, 2.0, true, 0);
    // The third argument decides about a whole number: false keeps one zero after the point, true
    // drops the point as well. A separator of 0 in the fourth stands for the point.
    EXPECT_STREQ(buffer, "2");
    formatDouble(buffer, 2.5, false, ',');
    EXPECT_STREQ(buffer, "2,5");
    formatDouble(buffer, 0.1, false, 0);
    // 0.1 has no exact binary form. Twenty decimals show the stored value, and as the last digit
    // is a 5 there are no zeros to trim.
    EXPECT_STREQ(buffer, "0.10000000000000000555");
    formatDouble(buffer, 3000000000.0, false, '.');
    EXPECT_STREQ(buffer, "3000000000.0");
}

TEST(NumberText, HexAndNumberEnds) {
    uint32_t v = 0;
    EXPECT_TRUE(scanHexNumber("0xFFFFFFFF", &v));
    EXPECT_EQ(v, 0xffffffffu);
    EXPECT_FALSE(scanHexNumber("0x", &v));
    // A leading blank is refused here, although scanDouble above skips blanks.
    EXPECT_FALSE(scanHexNumber(" 0x1", &v));
    // An exponent without digits makes the whole text invalid, so the result is null and not the
    // end of the "1". A sign by itself is refused likewise.
    EXPECT_EQ(scanNumberEnd("1e", '.'), nullptr);
    EXPECT_EQ(scanNumberEnd("-", '.'), nullptr);
    const char* t = "12.5e+3z";
    // "12.5" takes four characters and "e+3" three, so the end lies at index 7, on the 'z'.
    EXPECT_EQ(scanNumberEnd(t, '.') - t, 7);
}

}  // namespace
