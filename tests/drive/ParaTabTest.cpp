/*
 * Compares the built-in register table, entry by entry, with the rows written out below, then runs
 * a sequence of lookups through whichever table is installed. The installed table and the memory
 * of registers already reported are shared state that setParaTab resets, so the lookup cases
 * depend on their order: an earlier case decides whether a later one logs. LogCapture collects the
 * log lines, and taking them empties it for the next step.
 */
#include "drive/MorvexSettingsReg.h"
#include "drive/ParaTab.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

namespace {

// The table as the drive documentation prints it, kept as text so that it is checked
// against a second transcription.
struct Row {
    int32_t type;
    // Either 16 or 32; the test compares it as bits == 32 with the is32Bit flag of an entry.
    int bits;
    bool isSigned;
    // Stated separately from the list, so that a number lost or added in the text shows up.
    size_t count;
    // Two-digit hex numbers parted by blanks. A list split over two literals needs the blank at
    // the end of the first one: without it 8D and B2 would join to the single number 8DB2.
    const char* registers;
} const kRows[] = {
    {kRegisterTypeReadWrite, 16, true, 43,
     "0F 19 1C 1D 1E 25 2B 2C 2D 2E 34 3B 3C 3E 3F 44 4C 58 5B 5E 60 68 69 6A 6B 6C 71 73 76 77 79 80 8B 8C 8D "
     "B2 B5 C7 C9 CA CB CD CF"},
    {kRegisterTypeReadWrite, 16, false, 45,
     "01 02 03 05 06 0E 1B 36 46 4D 4E 4F 50 53 59 64 75 A2 A3 A4 A6 A7 B1 B3 B4 B6 BB BC BD BE BF C0 C1 C2 C3 "
     "C4 C5 C6 C8 DA DB DC EE F0 F1"},
    {kRegisterTypeReadWrite, 32, true, 22, "07 08 09 0A 0B 0C 0D 2F 35 72 7C 7D 7E 7F 88 89 D1 D2 D3 D4 D7 ED"},
    {kRegisterTypeReadWrite, 32, false, 6, "5A 62 65 67 A5 F8"},
    {kRegisterTypeReadOnly, 16, true, 45,
     "1A 1F 20 22 23 26 27 28 29 2A 30 32 33 38 39 3A 41 42 43 48 54 55 56 57 5D 5F 61 8A 92 93 94 95 96 97 9A "
     "A1 A8 A9 AA AC AD AE CC FB FC"},
    {kRegisterTypeReadOnly, 16, false, 37,
     "24 37 49 4A 4B 5C 63 74 99 9B AB AF CE D8 D9 DE DF E0 E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC EF F2 F3 F4 F5 "
     "F6 F7"},
    {kRegisterTypeReadOnly, 32, true, 8, "45 6D 6F 70 7B 91 D5 D6"},
    {kRegisterTypeReadOnly, 32, false, 2, "40 8F"},
    {kRegisterTypeSpecial, 16, true, 14, "10 12 13 14 15 16 17 18 21 31 90 B7 B9 D0"},
    {kRegisterTypeSpecial, 16, false, 1, "04"},
    {kRegisterTypeSpecial, 32, true, 2, "6E 7A"},
    {kRegisterTypeFunction, 16, true, 8, "78 83 84 85 8E B0 F9 FA"},
    {kRegisterTypeFunction, 16, false, 1, "3D"},
    {kRegisterTypeWriteOnly, 16, false, 1, "51"},
    {kRegisterTypeWriteOnly, 32, false, 1, "52"},
};

TEST(ParaTab, HoldsEveryRegisterOfTheDocumentedTable) {
    std::map<int32_t, std::tuple<int32_t, bool, bool>> expected;
    for (const Row& row : kRows) {
        std::istringstream numbers(row.registers);
        size_t count = 0;
        for (std::string hex; numbers >> hex; ++count) {
            int32_t number = std::stoi(hex, nullptr, 16);
            // The map is keyed by number alone, so a register listed in two different rows is
            // caught as well as one repeated within a row.
            EXPECT_TRUE(expected.emplace(number, std::make_tuple(row.type, row.bits == 32, row.isSigned)).second)
                << hex << " twice";
        }
        EXPECT_EQ(count, row.count) << row.registers;
    }
    ASSERT_EQ(expected.size(), 236u);

    const auto& table = builtInParaTab();
    ASSERT_EQ(table.size(), 236u);
    for (const ParaTabEntry& entry : table) {
        SCOPED_TRACE(entry.number);
        // This has to stop the test: expected[...] would otherwise insert an empty tuple for an
        // unknown number and compare against that.
        ASSERT_EQ(expected.count(entry.number), 1u);
        EXPECT_EQ(std::make_tuple(entry.type, entry.is32Bit, entry.isSigned), expected[entry.number]);
    }
    EXPECT_EQ(table.front().number, 0x01);
    EXPECT_EQ(table.back().number, 0xFC);
}

// A lookup that forbids the default neither logs nor uses up the report: 0x11 first gives nullptr
// silently, and the error still appears at the first later case that sets report. A lookup with
// report off does not use it up either.
TEST(ParaTab, LookupReportsOncePerRegisterAndOnlyWhenAsked) {
    LogCapture log;
    setParaTab(&builtInParaTab());
    struct LookupCase {
        int32_t regidValue;
        bool noDefault, report;
        int32_t number;  // number of the entry returned; -1 for none, 0 for the default entry
        const char* logged;
    } cases[] = {
        {0x07, false, false, 0x07, ""},
        {0x07, false, true, 0x07, "WARN  using para_tab for definiton of regid 0x07\n"},
        {0x07, false, true, 0x07, ""},
        // A half finds its register, but only a code below 256 is reported.
        {0x1008, false, true, 0x08, ""},
        {0x11, true, true, -1, ""},
        {0x11, false, false, 0, ""},
        {0x11, false, true, 0, "ERROR missing definiton for regid 0x11\n"},
        {0x11, false, true, 0, ""},
        {0x1fe, false, true, 0, "ERROR missing definiton for regid 0x1fe\n"},
        {0x200, false, true, 0, ""},  // beyond the reported numbers
        {static_cast<int32_t>(0x80010805u), false, true, 0, ""},
        {0x00, false, true, 0, "ERROR missing definiton for regid 0x00\n"},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.regidValue);
        const ParaTabEntry* entry = paraTabLookup(Regid(c.regidValue), c.noDefault, c.report);
        if (c.number < 0) {
            EXPECT_EQ(entry, nullptr);
        } else {
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->number, c.number);
        }
        EXPECT_EQ(log.take(), c.logged);
    }
    const ParaTabEntry& fallback = paraTabDefaultEntry();
    EXPECT_EQ(fallback.type, kRegisterTypeUnknown);
    EXPECT_FALSE(fallback.is32Bit);
    EXPECT_TRUE(fallback.isSigned);

    // Installing the table again reports afresh; without it every register is missing.
    setParaTab(nullptr);
    // The lookup without default stays silent, so the single error taken below comes from the
    // second call.
    EXPECT_EQ(paraTabLookup(Regid(0x07), true, true), nullptr);
    EXPECT_EQ(paraTabLookup(Regid(0x07), false, true), &paraTabDefaultEntry());
    EXPECT_EQ(log.take(), "ERROR missing definiton for regid 0x07\n");
    setParaTab(&builtInParaTab());
    paraTabLookup(Regid(0x07), false, true);
    EXPECT_EQ(log.take(), "WARN  using para_tab for definiton of regid 0x07\n");
}

}  // namespace
