/*
 * Tests how a file specification such as "registers=a.qrf oscillo=b.qof" is read and how
 * placeholders in a file name template are filled in. set() stores the pairs together with the
 * time of the call; expand() later builds names from that time and from variables kept outside the
 * object. Clock and variables are shared between objects, so the fixture sets both before a test
 * and gives back the clock after it. The last two tests need neither clock nor log and do without
 * the fixture.
 */
#include "settings/FileStringInfo.h"

#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// 2024-03-05 14:05:09 local time.
std::time_t fixedClock() {
    std::tm parts{};
    parts.tm_year = 2024 - 1900;
    parts.tm_mon = 2;
    parts.tm_mday = 5;
    parts.tm_hour = 14;
    parts.tm_min = 5;
    parts.tm_sec = 9;
    // A negative tm_isdst lets mktime work out whether summer time applies, so the hour stays 14
    // in whatever zone the test runs.
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

std::time_t laterClock() { return fixedClock() + 3600; }

class FileStringInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileStringInfo::setClock(fixedClock);
        // The variables outlive a test, so values left by an earlier one are emptied here.
        setFileStringVariable("registers", "");
        setFileStringVariable("oscillo", "");
    }
    void TearDown() override { FileStringInfo::setClock(nullptr); }
    LogLines log;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST_F(FileStringInfoTest, ReadsItemsInOrder) {
    FileStringInfo info;
    EXPECT_FALSE(info.time().isValid());
    EXPECT_TRUE(info.set("registers=a.qrf oscillo=b.qof"));
    EXPECT_EQ(info.entries(), (Pairs{{"registers", "a.qrf"}, {"oscillo", "b.qof"}}));
    EXPECT_FALSE(info.overwrite());
    EXPECT_TRUE(info.time().isValid());

    FileStringInfo quoted;
    // Outer blanks are skipped, a tab separates items like a blank does, and the quotes keep "my
    // file.qof" together without becoming part of the value.
    EXPECT_TRUE(quoted.set("  oscillo=\"my file.qof\"\toverwrite=1  "));
    EXPECT_EQ(quoted.entries(), (Pairs{{"oscillo", "my file.qof"}}));
    EXPECT_TRUE(quoted.overwrite());
    EXPECT_TRUE(log.take().empty());
}

TEST_F(FileStringInfoTest, UnrecognisedItemIsLoggedAndKeepsEarlierPairs) {
    struct Case {
        const char* specification;
        const char* logged;
        size_t pairs;
    } cases[] = {
        {"registers=a.qrf bogus", "ERROR FileStringInfo::set(registers=a.qrf bogus) did not recognise (bogus)", 1},
        {"registers=a.qrf   bogus x", "ERROR FileStringInfo::set(registers=a.qrf   bogus x) did not recognise (bogus x)",
         1},
        {"overwrite=yes registers=a.qrf",
         "ERROR FileStringInfo::set(overwrite=yes registers=a.qrf) did not recognise (overwrite=yes registers=a.qrf)",
         0},
        {"xregisters=a.qrf", "ERROR FileStringInfo::set(xregisters=a.qrf) did not recognise (xregisters=a.qrf)", 0},
    };
    // Reading stops at the first item that is not recognised and the message quotes the whole
    // rest, not one word: "bogus x". Pairs read before it stay, so a faulty first item leaves 0.
    for (const Case& c : cases) {
        FileStringInfo info;
        EXPECT_FALSE(info.set(c.specification)) << c.specification;
        EXPECT_EQ(info.entries().size(), c.pairs) << c.specification;
        EXPECT_EQ(log.take(), std::vector<std::string>{c.logged}) << c.specification;
    }
}

TEST_F(FileStringInfoTest, AtMostNinetyEightItemsAreRead) {
    std::string items;
    // Each item ends in a blank, so the text appended below becomes item 99.
    for (int i = 0; i < 98; ++i) items += "registers=f" + std::to_string(i) + " ";
    FileStringInfo full;
    EXPECT_TRUE(full.set(items));
    EXPECT_EQ(full.entries().size(), 98u);

    FileStringInfo tooMany;
    EXPECT_FALSE(tooMany.set(items + "oscillo=last"));
    // The pair numbered 99 is entered although set() returns false, and unlike an unrecognised
    // item it logs nothing.
    EXPECT_EQ(tooMany.entries().size(), 99u);
    EXPECT_TRUE(log.take().empty());
}

TEST_F(FileStringInfoTest, DateAndTimeAreThoseOfSet) {
    FileStringInfo info;
    ASSERT_TRUE(info.set("oscillo=log_%date%_%time%.qof"));
    // Moving the clock after set() would give 15_05_09 if expand() asked for the time again.
    FileStringInfo::setClock(laterClock);
    EXPECT_EQ(info.expand(info.entries()[0].second, "oscillo"), "log_2024-03-05_14_05_09.qof");
    EXPECT_EQ(info.expand("%date%%date%-%time%", "oscillo"), "2024-03-052024-03-05-14_05_09");
}

TEST_F(FileStringInfoTest, FilePartPlaceholders) {
    setFileStringVariable("registers", "C:\\data\\set1.qrf");
    setFileStringVariable("oscillo", "/home/eng/scope/run.2.qof");
    FileStringInfo info;
    ASSERT_TRUE(info.set("registers=x"));
    struct Case {
        const char* fileTemplate;
        const char* kind;
        const char* expected;
    } cases[] = {
        {"%registers.path\\%%registers.name%_copy.%registers.ext%", "registers", "C:\\data\\set1_copy.qrf"},
        {"%registers%", "oscillo", "C:\\data\\set1.qrf"},
        {"%registers.path%", "oscillo", "C:\\data"},
        {"%registers.nameext%", "oscillo", "set1.qrf"},
        {"%registers.path\\name%.bak", "oscillo", "C:\\data\\set1.bak"},
        {"%filename%", "oscillo", "/home/eng/scope/run.2.qof"},
        {"%filename.path\\name%_%date%.csv", "oscillo", "/home/eng/scope/run.2_2024-03-05.csv"},
        {"%filename.name%", "registers", "set1"},
        {"%oscillo.ext% %oscillo.path%", "registers", "qof /home/eng/scope"},
        {"%oscillo.unknown% 100%", "registers", "%oscillo.unknown% 100%"},
        {"dialog", "registers", "dialog"},
    };
    // "%filename%" stands for the variable named by the second argument. The extension starts at
    // the last dot, so "run.2.qof" splits into "run.2" and "qof". Unknown placeholders and a lone
    // percent sign stay as they are.
    for (const Case& c : cases) {
        EXPECT_EQ(info.expand(c.fileTemplate, c.kind), c.expected) << c.fileTemplate;
    }
}

TEST(ExpandFileStringPartsTest, NamesWithoutFolderOrExtension) {
    struct Case {
        const char* fileName;
        const char* expected;  // path|path\|name|ext|nameext|path\name
    } cases[] = {
        {"set1.qrf", "||set1|qrf|set1.qrf|set1"},
        {"README", "||README||README|README"},
        {"/x.qrf", "/|/|x|qrf|x.qrf|/x"},
        {"dir/.profile", "dir|dir/|.profile||.profile|dir/.profile"},
        {"", "||||"
             "|"},
    };
    // The "path\" form ends in the separator the file name itself uses, "dir/" for "dir/.profile",
    // and does not double the root "/". A dot at the start of a name begins no extension.
    for (const Case& c : cases) {
        std::string text = "%v.path%|%v.path\\%|%v.name%|%v.ext%|%v.nameext%|%v.path\\name%";
        expandFileStringParts(text, "v", c.fileName);
        EXPECT_EQ(text, c.expected) << c.fileName;
    }
}

TEST(FileStringVariablesTest, MissingNameReadsEmpty) {
    // Needs a name that nothing has set earlier in the same process.
    EXPECT_EQ(getFileStringVariable("neverSet"), "");
    setFileStringVariable("neverSet", "a");
    EXPECT_EQ(getFileStringVariable("neverSet"), "a");
    EXPECT_EQ(replacePercentAndColon("10:20%x", "_"), "10_20_x");
}

}  // namespace
