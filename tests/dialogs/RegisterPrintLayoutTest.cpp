// How a register printout's pages are laid out: lines per page, page counts, and the texts
// with their places.

#include "dialogs/RegisterPrintLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> numbered(size_t count) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

TEST(RegisterPrintLayout, LinesPerPageFromTheSettingBoundedByThePage) {
    struct Case {
        int32_t setting, pageHeight, top, pitch, expected;
    };
    const Case cases[] = {
        {70, 842, 0, 9, 70},   // A4 at 9 points a line: 93 - 4 header lines fit
        {10, 842, 0, 9, 20},   // never fewer than 20 asked
        {200, 842, 0, 9, 89},  // what fits
        {70, 842, 40, 9, 70},
        {70, 400, 100, 10, 26},
        {70, 30, 0, 10, 1},  // a page too small still takes one line
        {70, 842, 0, 0, 70},
    };
    for (const Case& c : cases)
        EXPECT_EQ(registerLinesPerPage(c.setting, c.pageHeight, c.top, c.pitch), c.expected) << c.setting << " " << c.pageHeight;
}

TEST(RegisterPrintLayout, PageCountsRoundUp) {
    EXPECT_EQ(registerPageCount(300, 70), 5);
    EXPECT_EQ(registerPageCount(280, 70), 4);
    EXPECT_EQ(registerPageCount(1, 70), 1);
    EXPECT_EQ(registerPageCount(0, 70), 0);
}

TEST(RegisterPrintLayout, PageHoldsHeaderAndItsShareOfTheLines) {
    const std::vector<std::string> lines = numbered(300);
    RegisterPageHeader header{true, "2026-12-15", "03:04:05", ""};
    std::vector<PrintedText> page = layoutRegisterPage(lines, 5, 5, 70, 10, 20, 9, header);
    ASSERT_EQ(page.size(), 3U + 20U);  // no register file line; the last page has 20 lines
    EXPECT_EQ(page[0], (PrintedText{10, 20, "Morvex: all registers (2026-12-15 03:04:05, page 5 of 5)"}));
    EXPECT_EQ(page[1].y, 38);
    EXPECT_EQ(page[1].text.substr(0, 9), "RegNr Typ");
    EXPECT_EQ(page[2], (PrintedText{10, 47, std::string(98, '-')}));
    EXPECT_EQ(page[3], (PrintedText{10, 56, "line 280"}));
    EXPECT_EQ(page.back(), (PrintedText{10, 56 + 19 * 9, "line 299"}));

    header.allRegisters = false;
    header.registerFile = "drive.qrf";
    page = layoutRegisterPage(lines, 1, 5, 70, 0, 0, 9, header);
    ASSERT_EQ(page.size(), 4U + 70U);
    EXPECT_EQ(page[0].text, "Morvex: selection of registers (2026-12-15 03:04:05, page 1 of 5)");
    EXPECT_EQ(page[1], (PrintedText{0, 9, "Morvex: register file (drive.qrf)"}));
    EXPECT_EQ(page[4].text, "line 0");
    EXPECT_EQ(page.back().text, "line 69");
}

}  // namespace
