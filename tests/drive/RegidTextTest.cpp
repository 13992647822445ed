/*
 * Splits comma-separated regid texts into a RegidList and pulls single regids and lists out of
 * key=value lines, with the log checked for unwanted warnings.
 */
#include "drive/RegidText.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RegidTextTest, ParseRegidListGivesOneRegidPerPiece) {
    LogCapture log;
    RegidList list = parseRegidList("0x10,0x805[2], 0x05 L,\"0x11\"");
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.at(0).toString(), "0x10");
    EXPECT_EQ(list.at(1).toString(), "0x805[2]");
    EXPECT_EQ(list.at(2).toString(), "0x05 L");
    EXPECT_EQ(list.at(3).toString(), "0x11");
    EXPECT_EQ(log.take(), "");

    // An empty text still counts as one piece, hence the warning and the default regid.
    RegidList empty = parseRegidList("");
    EXPECT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty.at(0).id(), 0);
    EXPECT_EQ(log.take(), "WARN  bad regid  - id expected at start\n");

    // A comma at the end adds no empty member.
    EXPECT_EQ(parseRegidList("0x10,").size(), 1u);
}

TEST(RegidTextTest, ExtractorReadsRegidsFromKeyValueTexts) {
    LogCapture log;
    const std::string line = "regid=0x805[3] regids=\"0x10, 0x05 H\" text=x";
    KeyValueExtractor extractor;
    Regid regid(0x22);
    ASSERT_TRUE(extractRegid(extractor, line, "regid=", regid));
    EXPECT_EQ(regid.toString(), "0x805[3]");
    // A missing key must leave the regid untouched, so the value from the call before survives.
    EXPECT_FALSE(extractRegid(extractor, line, "missing=", regid));
    EXPECT_EQ(regid.toString(), "0x805[3]");

    RegidList list;
    ASSERT_TRUE(extractRegidList(extractor, line, "regids=", list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.at(1).id(), 0x2005);
    EXPECT_FALSE(extractRegidList(extractor, line, "nothing=", list));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(log.take(), "");
}

}  // namespace
