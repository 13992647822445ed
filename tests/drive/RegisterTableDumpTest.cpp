/*
 * Tests how the register table is dumped to a file, as CSV and as key=value text. A register's
 * line comes from the definition that matches the firmware version, else from the built-in table,
 * else there is none. The built-in table is a program-wide setting that the fixture makes before a
 * test and clears after it, so a test that wants definitions alone sets it to null before dumping.
 * The dumps are read back from a temporary folder and compared as text, so separators and the
 * order of lines count.
 */
#include "drive/RegisterTableDump.h"

#include "drive/MorvexSettingsRegList.h"
#include "drive/ParaTab.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Empty, since the definition lines used here name no units.
const UnitsNameMap kNoUnitsLists;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) result.push_back(line);
    return result;
}

// Returns fewer lines when the text is shorter than count. Each line gets its newline back, so a
// missing newline at the end of the file would not show here.
std::string firstLines(const std::string& text, size_t count) {
    std::vector<std::string> all = lines(text);
    std::string result;
    for (size_t i = 0; i < count && i < all.size(); ++i) result += all[i] + "\n";
    return result;
}

class RegisterTableDumpTest : public ::testing::Test {
protected:
    // As start-up with "useRegidTable=1": the built-in table is the lookup fallback.
    void SetUp() override { setParaTab(&builtInParaTab()); }
    // Without this reset the table would stay set for tests that run later in the same program.
    void TearDown() override { setParaTab(nullptr); }
    std::string dump(MorvexSettingsRegList* definitions, int32_t version, bool csv) {
        // Each call uses the same file name, and the comparisons hold only because a new dump
        // replaces the one before it.
        EXPECT_TRUE(dumpRegidTable(dir.file("dump"), definitions, version, csv));
        return dir.read("dump");
    }

    LogCapture log;
    TempDir dir;
};

// The built-in table has 236 registers between 0x01 and 0xFC; 0x00, 0x11 and 0xFD..0xFF
// have no entry and so no line.
TEST_F(RegisterTableDumpTest, BuiltInTableAsCsvAndText) {
    std::string csv = dump(nullptr, 0, true);
    EXPECT_EQ(firstLines(csv, 6),
              "regid;is32Bit;isSigned;isHighLow;type\n"
              "0x01;0;0;-1;RW;??\n"
              "0x02;0;0;-1;RW;??\n"
              "0x03;0;0;-1;RW;??\n"
              "0x04;0;0;-1;SP;??\n"
              "0x05;0;0;-1;RW;??\n");
    std::vector<std::string> rows = lines(csv);
    ASSERT_EQ(rows.size(), 1u + 236u);
    EXPECT_EQ(rows.back(), "0xfc;0;1;-1;RO;??");
    // Row 0 is the header and ids 0x01 to 0x10 each have a line, so the row number equals the id
    // up to 16.
    EXPECT_EQ(rows[16], "0x10;0;1;-1;SP;??");
    EXPECT_EQ(rows[17], "0x12;0;1;-1;SP;??");  // 0x11 skipped

    std::string text = dump(nullptr, 0, false);
    EXPECT_EQ(firstLines(text, 3),
              "regid=0x01 name=? is32Bit=0 isSigned=0 isHighLow=-1 type=RW promoteHighLow=??\n"
              "regid=0x02 name=? is32Bit=0 isSigned=0 isHighLow=-1 type=RW promoteHighLow=??\n"
              "regid=0x03 name=? is32Bit=0 isSigned=0 isHighLow=-1 type=RW promoteHighLow=??\n");
    EXPECT_EQ(lines(text).size(), 236u);
    // The text form has no header, so index 6 is the seventh register, 0x07.
    EXPECT_EQ(lines(text)[6], "regid=0x07 name=? is32Bit=1 isSigned=1 isHighLow=-1 type=RW promoteHighLow=??");
}

// Definitions for the firmware take the place of the built-in entry; a register defined
// only for other firmware, or not at all, keeps its built-in line.
TEST_F(RegisterTableDumpTest, DefinitionsOverrideTheBuiltInTable) {
    MorvexSettingsRegList definitions;
    for (const char* line : {"regid=0x01 is32Bit=1 isSigned=0 isHighLow=1 type=RO promoteHighLow=signx firmware=1-100",
                             "regid=0x02 is32Bit=0 type=FN firmware=200-300",
                             "regid=0x11 is32Bit=0 isSigned=1 type=RE firmware=1-100"})
        definitions.addFromLine(line, kNoUnitsLists);

    std::string csv = dump(&definitions, 50, true);
    EXPECT_EQ(firstLines(csv, 5),
              "regid;is32Bit;isSigned;isHighLow;type\n"
              "0x01;1;0;1;RO;signx\n"
              "0x02;0;0;-1;RW;??\n"
              "0x03;0;0;-1;RW;??\n"
              "0x04;0;0;-1;SP;??\n");
    std::vector<std::string> rows = lines(csv);
    // One row more than the built-in table gives: 0x11 has no built-in entry and appears through
    // its definition. It takes row 17, where 0x12 stood before.
    ASSERT_EQ(rows.size(), 1u + 237u);
    // Without "promoteHighLow=" a definition widens by "mask".
    EXPECT_EQ(rows[17], "0x11;0;1;0;RE;mask");

    std::string text = dump(&definitions, 50, false);
    EXPECT_EQ(firstLines(text, 2),
              "regid=0x01 name=? is32Bit=1 isSigned=0 isHighLow=1 type=RO promoteHighLow=signx\n"
              "regid=0x02 name=? is32Bit=0 isSigned=0 isHighLow=-1 type=RW promoteHighLow=??\n");

    // At firmware 250 the second definition holds and the others do not.
    EXPECT_EQ(firstLines(dump(&definitions, 250, true), 3),
              "regid;is32Bit;isSigned;isHighLow;type\n"
              "0x01;0;0;-1;RW;??\n"
              "0x02;0;1;0;FN;mask\n");
}

TEST_F(RegisterTableDumpTest, UnknownPromotionAndTypeCodes) {
    MorvexSettingsRegList definitions;
    MorvexSettingsReg odd;
    odd.regid = Regid(0x05);
    odd.firmware = {{0, 4095}};
    odd.type = 6;
    odd.promoteHighLow = 9;
    definitions.appendToDriveTable(odd);
    std::vector<std::string> rows = lines(dump(&definitions, 10, true));
    ASSERT_GT(rows.size(), 5u);
    EXPECT_EQ(rows[5], "0x05;1;1;0;??;???");
}

// With "useRegidTable=0" nothing falls back to the built-in table, so the dumps hold the
// definitions alone: the whole files, byte for byte. A definition for other firmware and
// one above 0xFF give no line.
TEST_F(RegisterTableDumpTest, WithoutTheBuiltInTableOnlyDefinitionsAreDumped) {
    // Undoes what SetUp did; otherwise the built-in entries would fill the dump.
    setParaTab(nullptr);
    MorvexSettingsRegList definitions;
    for (const char* line : {"regid=0x20 is32Bit=0 type=RW firmware=0-4095",
                             "regid=0x03 is32Bit=1 isSigned=0 isHighLow=1 type=RO promoteHighLow=signx firmware=0-4095",
                             "regid=0x11 is32Bit=0 isSigned=0 type=WO firmware=200-300",
                             "regid=0x120 is32Bit=0 type=RW firmware=0-4095"})
        definitions.addFromLine(line, kNoUnitsLists);

    // 0x20 is added first but dumped second: lines follow the register id, not the order of
    // definition. Its line leaves out the sign, which then counts as signed.
    EXPECT_EQ(dump(&definitions, 10, true),
              "regid;is32Bit;isSigned;isHighLow;type\n"
              "0x03;1;0;1;RO;signx\n"
              "0x20;0;1;0;RW;mask\n");
    EXPECT_EQ(dump(&definitions, 10, false),
              "regid=0x03 name=? is32Bit=1 isSigned=0 isHighLow=1 type=RO promoteHighLow=signx\n"
              "regid=0x20 name=? is32Bit=0 isSigned=1 isHighLow=0 type=RW promoteHighLow=mask\n");
    EXPECT_EQ(dump(nullptr, 10, true), "regid;is32Bit;isSigned;isHighLow;type\n");
    EXPECT_EQ(dump(nullptr, 10, false), "");
}

TEST_F(RegisterTableDumpTest, OptionalFileInAMissingFolderIsSkippedSilently) {
    // Empties the log so that the next comparison sees only what the dump itself reports.
    log.take();
    EXPECT_FALSE(dumpRegidTable("<optional>" + dir.file("temp/regidTable.csv"), nullptr, 0, true));
    EXPECT_EQ(log.take(), "");
    // The same path without the prefix fails too, now with an error in the log: the prefix
    // silences the message but does not change the result, and neither call creates the folder.
    EXPECT_FALSE(dumpRegidTable(dir.file("temp/regidTable.csv"), nullptr, 0, true));
    EXPECT_EQ(log.take(), "ERROR file open(" + dir.file("temp/regidTable.csv") + ",w) failed: No such file or directory\n");
}

}  // namespace
