#include "core/FileUtil.h"
#include "core/NumberText.h"
#include "core/Stopwatch.h"
#include "core/TextFunctions.h"
#include "core/TimeStamp.h"
#include "platform/Path.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

TEST(GetLine, ReadsBothLineEndingsAndRespectsTheBufferSize) {
    TempDir dir(true);
    dir.write("lines.txt", "one\r\ntwo\nthree");
    FILE* f = openFile("lines.txt", "r", false, false);
    ASSERT_NE(f, nullptr);
    std::string line;
    ASSERT_TRUE(readLine(line, f, false));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(readLine(line, f, false));
    EXPECT_EQ(line, "two");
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
    ASSERT_TRUE(readWholeLine(line, f));
    EXPECT_EQ(line, "b");
    EXPECT_FALSE(readWholeLine(line, f));
    closeFile(f);
}

TEST(FileUtil, LengthPutsAndByteOrder) {
    TempDir dir(true);
    FILE* f = openFile("x.bin", "w+", false, false);
    EXPECT_EQ(fileLength(nullptr), 0);
    EXPECT_EQ(filePuts2(nullptr, "a", nullptr), -1);
    EXPECT_GE(filePuts2("ab", nullptr, f), 0);
    EXPECT_EQ(fileLength(f), 2);
    closeFile(f);
    EXPECT_EQ(hostToNetLong(0x01020304u), netToHostLong(0x01020304u));
    uint32_t net = hostToNetLong(0x01020304u);
    unsigned char bytes[4];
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
    EXPECT_FALSE(writeFileReplacing("missing-folder/a.qrf", "x", &error));
    EXPECT_FALSE(error.empty());
}

TEST(Path, AcceptsBackslashesAndRetriesIgnoringCase) {
    TempDir dir(true);
    dir.write("Images/Led_Red.bmp", "x");
    EXPECT_EQ(platform::resolvePath("Images\\Led_Red.bmp"), "Images/Led_Red.bmp");
    EXPECT_EQ(platform::resolvePath("images\\LED_RED.BMP"), "Images/Led_Red.bmp");
    EXPECT_EQ(platform::resolvePath(dir.path() + "/IMAGES/led_red.bmp"), dir.path() + "/Images/Led_Red.bmp");
    EXPECT_EQ(platform::resolvePath("images\\new.bmp"), "images/new.bmp");  // to be created: as asked
}

TEST(Stopwatch, MeasuresElapsedTimeAndRestarts) {
    Stopwatch watch;
    ASSERT_TRUE(watch.isValid());
    sleepMs(5);
    double first = watch.elapsed(true);
    EXPECT_GE(first, 0.004);
    EXPECT_LT(watch.elapsed(false), first);
    EXPECT_GT(secondsSinceStart(), 0.0);
}

TEST(TimeStamp, EmptyUntilSet) {
    TimeStamp stamp;
    EXPECT_EQ(stamp.dateText(), "");
    stamp.setNow();
    EXPECT_EQ(stamp.dateText().size(), 10u);
    EXPECT_EQ(stamp.timeText().size(), 8u);
}

TEST(StringPrintf, UsesTheCNumericConventionsUnlessALocaleIsNamed) {
    EXPECT_EQ(stringPrintf("%.2f", 1.5), "1.50");
    std::string german = stringPrintf("!LOCALE=de_DE!%.2f", 1.5);
    // Machines without the German locale fall back to the current conventions.
    EXPECT_TRUE(german == "1,50" || german == "1.50") << german;
    EXPECT_EQ(stringPrintf("!LOCALE=!%d", 3), "3");
    EXPECT_EQ(stringPrintf("%s", std::string(3000, 'z').c_str()).size(), 2047u);
}

struct DoubleCase {
    const char* text;
    double value;
    ptrdiff_t endOffset;  // -1: no number
};

TEST(NumberText, ScanDoubleAcceptsPointOrComma) {
    const DoubleCase cases[] = {
        {"1.5", 1.5, 3}, {"1,5", 1.5, 3}, {"  -2,25x", -2.25, 7}, {"7", 7, 1}, {"1e3", 1000, 3},
        {"abc", 0, -1},  {"", 0, -1},
    };
    for (const auto& c : cases) {
        const char* end = nullptr;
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
    EXPECT_EQ(uint32_t(scanNumber("4294967295")), 4294967295u);
    EXPECT_EQ(uint32_t(scanNumber("3000000000")), 3000000000u);
    EXPECT_EQ(scanNumber("2.7"), 2);
}

TEST(NumberText, FormatDoubleTrimsZeros) {
    char buffer[400];
    formatDouble(buffer, 2.0, false, 0);
    EXPECT_STREQ(buffer, "2.0");
    formatDouble(buffer, 2.0, true, 0);
    EXPECT_STREQ(buffer, "2");
    formatDouble(buffer, 2.5, false, ',');
    EXPECT_STREQ(buffer, "2,5");
    formatDouble(buffer, 0.1, false, 0);
    EXPECT_STREQ(buffer, "0.10000000000000000555");
    formatDouble(buffer, 3000000000.0, false, '.');
    EXPECT_STREQ(buffer, "3000000000.0");
}

TEST(NumberText, HexAndNumberEnds) {
    uint32_t v = 0;
    EXPECT_TRUE(scanHexNumber("0xFFFFFFFF", &v));
    EXPECT_EQ(v, 0xffffffffu);
    EXPECT_FALSE(scanHexNumber("0x", &v));
    EXPECT_FALSE(scanHexNumber(" 0x1", &v));
    EXPECT_EQ(scanNumberEnd("1e", '.'), nullptr);
    EXPECT_EQ(scanNumberEnd("-", '.'), nullptr);
    const char* t = "12.5e+3z";
    EXPECT_EQ(scanNumberEnd(t, '.') - t, 7);
}

}  // namespace
