/*
 * Exercises the list of register definitions from text line to lookup: lines are added in order,
 * and a definition is then searched by regid and firmware version. Most checks compare positions,
 * because the earliest matching definition has to win, or compare captured log text word for word.
 * Lookups run with the cache on, with it off, and with versions of 0 and below, and a filled drive
 * table takes the place of the definitions. Taking the log empties it, so a test drops the output
 * of its setup before the call it checks.
 */
#include "drive/MorvexSettingsRegList.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared empty map, since none of the lines here uses a units list name.
const UnitsNameMap kNoUnitsLists;

class MorvexSettingsRegListTest : public ::testing::Test {
protected:
    // Ignores the returned positions; tests count on the lines landing in the order given, from 0
    // in an empty list.
    void addAll(MorvexSettingsRegList& list, const std::vector<std::string>& lines) {
        for (const std::string& line : lines) list.addFromLine(line, kNoUnitsLists);
    }
    // Position of the definition found, -1 for none.
    int32_t found(MorvexSettingsRegList& list, const Regid& regid, int32_t version) {
        const MorvexSettingsReg* definition = list.findDefinition(regid, version);
        if (!definition) return -1;
        // Pointer subtraction needs the vector the result points into, so this follows the lookup:
        // the drive table once it holds an entry, otherwise the definitions.
        const auto& source = list.driveTable().empty() ? list.definitions() : list.driveTable();
        return static_cast<int32_t>(definition - source.data());
    }

    LogCapture log;
    MorvexSettingsRegList list;
};

// The ranges share versions 50 to 100. Version 60 lies in both and gives position 0, 150 lies only
// in the second, and 201 is past both.
TEST_F(MorvexSettingsRegListTest, AddLogsEachDefinitionAndWarnsAboutOverlaps) {
    EXPECT_EQ(list.addFromLine("regid=0x20 firmware=1-100", kNoUnitsLists), 0);
    EXPECT_EQ(list.addFromLine("regid=0x20 firmware=50-200", kNoUnitsLists), 1);
    std::string first = list.definitions()[0].dumpText();
    // The warning comes before the INFO line of the new definition. It quotes the new line as it
    // was written, but the earlier definition as its dump.
    EXPECT_EQ(log.take(), "INFO  MorvexSettingsRegList::add 0: " + first + "\n"
                          "WARN  MorvexSettingsRegList::add(regid=0x20 firmware=50-200) overlaps this: " + first + "\n"
                          "INFO  MorvexSettingsRegList::add 1: " + list.definitions()[1].dumpText() + "\n");
    // Lookups find the earlier definition first.
    EXPECT_EQ(found(list, Regid(0x20), 60), 0);
    EXPECT_EQ(found(list, Regid(0x20), 150), 1);
    EXPECT_EQ(found(list, Regid(0x20), 201), -1);
}

// Ranges include both ends, so 1-10 meets the single version 10. An array covers its index and the
// following ones: 0x805[0] with array=2 takes indices 0 and 1, so it misses [2], which starts at
// 2, but shares index 1 with [1].
TEST_F(MorvexSettingsRegListTest, OverlapNeedsSharedVersionsAndSharedIndices) {
    struct OverlapCase {
        const char* earlier;
        const char* later;
        bool warns;
    } cases[] = {
        {"regid=0x20 firmware=1-10", "regid=0x20 firmware=11-20", false},
        {"regid=0x20 firmware=1-10", "regid=0x20 firmware=30;10", true},
        {"regid=0x20 firmware=1-10", "regid=0x21 firmware=1-10", false},
        {"regid=0x20", "regid=0x20", false},  // no ranges, nothing shared
        {"regid=0x805[0] array=2 firmware=1-10", "regid=0x805[2] array=2 firmware=1-10", false},
        {"regid=0x805[0] array=2 firmware=1-10", "regid=0x805[1] array=2 firmware=1-10", true},
        {"regid=\"0x05 L\" firmware=1-10", "regid=0x05 firmware=1-10", false},  // half flags count
    };
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(c.later);
        // A new list per case keeps definitions of earlier cases from causing warnings.
        MorvexSettingsRegList fresh;
        fresh.addFromLine(c.earlier, kNoUnitsLists);
        // Drops the output of the first add, so the search below sees only what the second one
        // logged.
        log.take();
        fresh.addFromLine(c.later, kNoUnitsLists);
        EXPECT_EQ(log.take().find("overlaps this") != std::string::npos, c.warns);
        // An overlap is only a warning; the later definition is stored all the same.
        EXPECT_EQ(fresh.definitions().size(), 2u);
    }
}

TEST_F(MorvexSettingsRegListTest, AnOverlapNamesEveryEarlierDefinitionOfTheIdInListOrder) {
    addAll(list, {"regid=0x20 firmware=1-10", "regid=0x21 firmware=1-10", "regid=0x20 firmware=8-20",
                  "regid=0x22 firmware=1-10"});
    // Needed because the setup logs an overlap itself: 8-20 meets 1-10 of the same id.
    log.take();
    list.addFromLine("regid=0x20 firmware=9", kNoUnitsLists);
    // Taken after the last add, as a growing vector would leave earlier element references
    // dangling.
    const auto& all = list.definitions();
    EXPECT_EQ(log.take(), "WARN  MorvexSettingsRegList::add(regid=0x20 firmware=9) overlaps this: " + all[0].dumpText() +
                              "\n"
                              "WARN  MorvexSettingsRegList::add(regid=0x20 firmware=9) overlaps this: " +
                              all[2].dumpText() + "\n" + "INFO  MorvexSettingsRegList::add 4: " + all[4].dumpText() +
                              "\n");
}

TEST_F(MorvexSettingsRegListTest, LookupsFollowTheFirmwareVersion) {
    addAll(list, {
                     "regid=0x10 firmware=1-9",         // 0
                     "regid=0x10 firmware=10-19;30",    // 1
                     "regid=0x11",                      // 2: no ranges, never found
                     "regid=0x7C firmware=1-99",        // 3
                     "regid=0x1ff firmware=1-99",       // 4
                     "regid=0x805[3] firmware=5-15",    // 5
                     "regid=0x300 firmware=1-99",       // 6
                     "regid=\"0x06 H\" firmware=1-99",  // 7: a definition of a half
                     "regid=0x805[0] firmware=12-99",   // 8
                 });
    // With the cache on, a half such as 0x107C or 0x207C finds the whole definition of 0x7C, while
    // the definition of a half at position 7 answers neither 0x2006 nor 0x06. In the 32-bit codes
    // the index sits above the id: 0x80070805 is index 7 of 0x805. At version 13 positions 5 and 8
    // both match and 5 wins; at 16 only 8 is left.
    struct LookupCase {
        int32_t regidValue;  // a plain id with flags, or a 32-bit code of an indexed id
        int32_t version;
        int32_t position;
    } cases[] = {
        {0x10, 5, 0},       {0x10, 10, 1},       {0x10, 30, 1},       {0x10, 20, -1},
        {0x10, 0, -1},      {0x10, -4, -1},      {0x11, 5, -1},       {0x11, 0, -1},
        {0x107C, 5, 3},     {0x207C, 5, 3},      {0x7C, 100, -1},     {0x1ff, 50, 4},
        {0x300, 50, 6},     {0x1300, 50, -1},    {0x2006, 50, -1},    {0x06, 50, -1},
        // Indexed ids are matched by id only, whatever their index.
        {static_cast<int32_t>(0x80030805u), 10, 5}, {static_cast<int32_t>(0x80070805u), 13, 5},
        {static_cast<int32_t>(0x80000805u), 16, 8}, {static_cast<int32_t>(0x80000805u), 1, -1},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.regidValue << " at " << std::dec << c.version);
        EXPECT_EQ(found(list, Regid(c.regidValue), c.version), c.position);
        // The cache can be prepared only for a version above 0.
        EXPECT_EQ(list.prepareCache(c.version), c.version > 0);
    }
}

TEST_F(MorvexSettingsRegListTest, CachedLookupsAnswerAsASearchFromTheStart) {
    std::vector<std::string> lines;
    // Ids step by 11 modulo 288, so they repeat after 288 lines and twelve ids get two
    // definitions. Id 11, for example, has 37-38 from i=1 and 93-106 from i=289.
    for (int i = 0; i < 300; ++i) {
        int32_t from = (i * 37) % 200;
        lines.push_back("regid=" + std::to_string((i * 11) % 0x120) + " firmware=" + std::to_string(from) + "-" +
                        std::to_string(from + i % 23));
    }
    lines.push_back("regid=0x805[2] firmware=1-50");
    lines.push_back("regid=0x1033 firmware=1-50");
    addAll(list, lines);
    // 0 and below: no drive version yet; those lookups go through a table of their own.
    for (int32_t version : {1, 17, 0, 17, 150, -3, 3, 199, 0, 17}) {
        // Version 17 returns after 0 and after other versions, so answers kept from a previous
        // version would show up here. 0x1ff and 0x200 have no definition and must miss.
        for (int32_t id : {0, 1, 0x33, 0x1033, 0x2033, 0xff, 0x100, 0x11f, 0x1ff, 0x200, 0x805}) {
            Regid regid(id);
            // Flagged ids are expected to answer as their low byte: 0x1033 is looked up as 0x33,
            // so the half definition added last must not be found.
            int32_t lookupId = id < 0x1000 ? id : id & 0xff;
            int32_t expected = MorvexSettingsRegList::findIndex(Regid(lookupId), list.definitions(), version, true, 0);
            ASSERT_EQ(found(list, regid, version), expected) << id << " at " << version;
        }
    }
}

TEST_F(MorvexSettingsRegListTest, AnAddedLineIsSeenAtTheNextLookup) {
    addAll(list, {"regid=0x10 firmware=1-9"});
    // This miss comes first on purpose: if it stayed cached, the same lookup after the add would
    // still give -1.
    EXPECT_EQ(found(list, Regid(0x12), 5), -1);
    addAll(list, {"regid=0x12 firmware=1-9"});
    EXPECT_EQ(found(list, Regid(0x12), 5), 1);
    list.add("regid=0x14 firmware=1-9", kNoUnitsLists);
    EXPECT_EQ(found(list, Regid(0x14), 5), 2);
}

TEST_F(MorvexSettingsRegListTest, TheDriveTableReplacesTheDefinitionsForCachedLookups) {
    addAll(list, {"regid=0x10 firmware=1-9 type=RO"});
    // Has no firmware ranges, so a lookup that filters by version cannot find it.
    MorvexSettingsReg fromDrive;
    fromDrive.regid = Regid(0x10);
    fromDrive.type = kRegisterTypeSpecial;
    list.appendToDriveTable(fromDrive);

    // Cached: the drive table, without firmware filter.
    ASSERT_NE(list.findDefinition(Regid(0x10), 500), nullptr);
    EXPECT_EQ(list.findDefinition(Regid(0x10), 500)->type, kRegisterTypeSpecial);
    // Uncached (no version yet): the drive table is searched with the filter, and its
    // entries carry no ranges.
    EXPECT_EQ(list.findDefinition(Regid(0x10), 0), nullptr);

    list.clearDriveTable();
    // Same id and version as the hit above. The drive table's answer must be gone, and 500 is
    // outside 1-9.
    EXPECT_EQ(list.findDefinition(Regid(0x10), 500), nullptr);
    ASSERT_NE(list.findDefinition(Regid(0x10), 5), nullptr);
    EXPECT_EQ(list.findDefinition(Regid(0x10), 5)->type, kRegisterTypeReadOnly);
}

// Without the cache the regid is compared with its flags. 0x107C finds the definition of the low
// half, and 0x207C finds nothing instead of falling back to the whole register.
TEST_F(MorvexSettingsRegListTest, ADisabledCacheSearchesAndKeepsTheHalfFlags) {
    MorvexSettingsRegList extra(true);
    addAll(extra, {"regid=0x7C firmware=1-99", "regid=\"0x7C L\" firmware=1-99"});
    EXPECT_FALSE(extra.prepareCache(5));
    EXPECT_EQ(extra.findDefinition(Regid(0x7C), 5), &extra.definitions()[0]);
    EXPECT_EQ(extra.findDefinition(Regid(0x107C), 5), &extra.definitions()[1]);
    EXPECT_EQ(extra.findDefinition(Regid(0x207C), 5), nullptr);
    EXPECT_EQ(extra.findDefinition(Regid(0x7C), 100), nullptr);
}

TEST_F(MorvexSettingsRegListTest, AddLogWritesTheWholeList) {
    addAll(list, {"regid=0x10 firmware=1-9", "regid=0x11 name=x"});
    log.take();
    // Returns the number of definitions written. They share one log entry under a single INFO
    // heading, which an empty list writes too.
    EXPECT_EQ(list.addLog(), 2);
    EXPECT_EQ(log.take(), "INFO  MorvexSettingsRegList\n"
                          "0: " + list.definitions()[0].dumpText() + "\n"
                          "1: " + list.definitions()[1].dumpText() + "\n");
    MorvexSettingsRegList empty;
    EXPECT_EQ(empty.addLog(), 0);
    EXPECT_EQ(log.take(), "INFO  MorvexSettingsRegList\n");
}

}  // namespace
