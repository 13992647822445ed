#include "drive/DriveValueFile.h"
#include "drive/RegisterMinMax.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"

#include "core/FileUtil.h"
#include "tests/support/BusyMachine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A drive value file: the version word and `count` values, little-endian; value i is
// 0x10000 * i + i + 1 so that both halves show.
std::string driveValueFile(uint32_t version, int count) {
    auto little = [](uint32_t value) {
        std::string bytes;
        for (int i = 0; i < 4; ++i) bytes += char((value >> (8 * i)) & 0xff);
        return bytes;
    };
    std::string bytes = little(version);
    for (int i = 0; i < count; ++i) bytes += little(0x10000u * uint32_t(i) + uint32_t(i) + 1);
    return bytes;
}

class DriveValueFileTest : public ::testing::Test {
protected:
    int read(const std::string& bytes) {
        dir.write("old.qvd", bytes);
        return readDriveValueFile(dir.file("old.qvd"), maps);
    }

    // The built-in table: 0x01 RW 16 bits unsigned, 0x07 RW 32 bits, 0x1a RO, 0x51 WO.
    TestDefinitions definitions{{}, true};
    TempDir dir;
    RegisterMaps maps;
};

TEST_F(DriveValueFileTest, KeepsTheReadWriteRegistersByTheirWidth) {
    ASSERT_EQ(read(driveValueFile(1, 256)), 0);
    EXPECT_EQ(maps.values16.at(Regid(0x01)), 0x0002);  // low 16 bits of 0x00010002
    EXPECT_EQ(maps.values32.at(Regid(0x07)), 0x00070008u);
    EXPECT_EQ(maps.values16.count(Regid(0x1a)), 0u);  // RO
    EXPECT_EQ(maps.values16.count(Regid(0x51)), 0u);  // WO
    EXPECT_EQ(maps.values16.count(Regid(0x00)), 0u);  // no entry: UK
    EXPECT_EQ(maps.values16.size() + maps.values32.size(), 43u + 45u + 22u + 6u);
}

TEST_F(DriveValueFileTest, BadFilesGiveTheirCodes) {
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    };
    const Case cases[] = {
        {"empty", "", 2},
        {"cut version word", std::string("\x01\x00\x00", 3), 2},
        {"version 0", driveValueFile(0, 256), 3},
        {"255 values", driveValueFile(1, 255), 4},
        {"version 1 alone", driveValueFile(1, 0), 4},
        // A version this reader does not know imports nothing and says so.
        {"version 2", driveValueFile(2, 256), 5},
        {"version 0xffffffff", driveValueFile(0xffffffffu, 256), 5},
        {"more than 256 values", driveValueFile(1, 300), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        maps.values16[Regid(0x99)] = 1;
        EXPECT_EQ(read(c.bytes), c.code);
        if (c.code != 0) {
            EXPECT_TRUE(maps.empty());
        }
    }
    EXPECT_EQ(readDriveValueFile(dir.file("missing.qvd"), maps), 1);
}

TEST(RegisterListFile, ReadsOneRegidALine) {
    TempDir dir;
    dir.write("Reglist.txt",
              "# registers to print\r\n"
              "0x1b\r\n"
              "\n"
              "0x805[3]\n"
              "0x90 L\n");
    std::vector<Regid> regids{Regid(5)};
    ASSERT_EQ(readRegisterListFile(dir.file("Reglist.txt"), regids), 0);
    ASSERT_EQ(regids.size(), 3u);
    EXPECT_EQ(regids[0].toString(), "0x1b");
    EXPECT_EQ(regids[1].toString(), "0x805[3]");
    EXPECT_EQ(regids[2].toString(), "0x90 L");

    EXPECT_EQ(readRegisterListFile(dir.file("missing.txt"), regids), 0);
    EXPECT_TRUE(regids.empty());
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    EXPECT_EQ(readRegisterListFile(dir.file("folder"), regids), 1);
}

// A line that does not read whole as one register refuses the list: a register printed or
// saved in place of another one, or none at all, would pass unnoticed.
TEST(RegisterListFile, ALineThatIsNoWholeRegisterRefusesTheList) {
    struct Case {
        const char* line;
        const char* problem;
    };
    const Case cases[] = {
        {"0x19x", ", line 2: \"0x19x\": scanned beyond"},
        {"12abc", ", line 2: \"12abc\": scanned beyond"},
        {"zork", ", line 2: \"zork\": id expected at start"},
        {"  # indented", ", line 2: \"  # indented\": "},
        {"0", ", line 2: \"0\": register 0 is no register"},
    };
    LogCapture log;
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        dir.write("Reglist.txt", std::string("0x1b\n") + c.line + "\n0x30\n");
        std::vector<Regid> regids{Regid(5)};
        std::string problem;
        EXPECT_EQ(readRegisterListFile(dir.file("Reglist.txt"), regids, &problem), 1);
        EXPECT_TRUE(regids.empty());
        EXPECT_EQ(problem.rfind(dir.file("Reglist.txt") + c.problem, 0), 0U) << problem;
        EXPECT_NE(log.text().find("ERROR " + problem), std::string::npos) << log.text();
    }
}

TEST(RegisterMinMaxFile, ReadsKeyColonAndTwoLimits) {
    TempDir dir;
    dir.write("MinMax.txt",
              "# limits\n"
              "27 : -100 100\n"
              "27:1 2\n"                   // a second line for 27 changes nothing
              "\t 28:0 65535  \r\n"
              "29 ; 1 2\n"                 // not a colon
              "0x1b : 1 2\n"               // hexadecimal keys read as 0 then "x"
              "65536 : 1 2\n"              // not a 16-bit number
              "30 : 1\n"                   // one limit only
              "31 : -2147483648 2147483647\n"
              "32 : 1 2147483648\n"        // beyond 32 bits
              "\n");
    RegisterMinMax limits;
    ASSERT_EQ(limits.read(dir.file("MinMax.txt")), 0);
    EXPECT_EQ(limits.minimum, (std::map<uint16_t, int32_t>{{27, -100}, {28, 0}, {31, INT32_MIN}}));
    EXPECT_EQ(limits.maximum, (std::map<uint16_t, int32_t>{{27, 100}, {28, 65535}, {31, INT32_MAX}}));

    EXPECT_EQ(limits.read(dir.file("missing.txt")), 0);
    EXPECT_TRUE(limits.minimum.empty());
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    EXPECT_EQ(limits.read(dir.file("folder")), 1);
}

// A list or limits file of a gigabyte named by mistake (sparse here) is refused before a byte
// is read, naming the file and the bound.
TEST(ListAndLimitsFiles, AFileOverTheBoundIsRefusedAtOnce) {
    LogCapture log;
    TempDir dir;
    dir.write("big.txt", "0x1b\n27 : 1 2\n");
    std::filesystem::resize_file(dir.file("big.txt"), uint64_t(1) << 30);
    const std::string bound = "larger than " + std::to_string(kMaxTextFileBytes) + " bytes";
    const auto start = std::chrono::steady_clock::now();
    std::vector<Regid> regids{Regid(5)};
    std::string problem;
    EXPECT_EQ(readRegisterListFile(dir.file("big.txt"), regids, &problem), 1);
    EXPECT_TRUE(regids.empty());
    EXPECT_EQ(problem, dir.file("big.txt") + ", " + bound);
    RegisterMinMax limits;
    EXPECT_EQ(limits.read(dir.file("big.txt")), 1);
    EXPECT_TRUE(limits.minimum.empty());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), busymachine::kSlackSeconds);
    EXPECT_NE(log.text().find("ERROR file open(" + dir.file("big.txt") + ",rb) failed: " + bound), std::string::npos)
        << log.text();
}

}  // namespace
