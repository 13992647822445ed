#include "scope/CaptureConfiguration.h"

#include "settings/MorvexSettings.h"
#include "settings/StatusTextColours.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t kWhite = 0xFFFFFF, kRed = 0x0000FF, kGreen = 0x25742D, kBlue = 0xFF0000;

// The status line's text colours come from the settings; each one not given takes its own
// default, whichever others are given.
TEST(StatusColoursTest, GivenColoursAreKeptAndOnlyTheMissingOnesDefault) {
    struct Case {
        std::vector<std::string> lines;
        StatusColours expected;
    } cases[] = {
        {{}, {kWhite, kRed, kGreen, kBlue, kWhite}},
        {{"osciStatusColourWaiting=RGB(1,2,3)"}, {kWhite, 0x030201, kGreen, kBlue, kWhite}},
        {{"osciStatusColourIdle=RGB(0,0,0)", "osciStatusColourInfo=RGB(9,0,0)"}, {0, kRed, kGreen, kBlue, 9}},
        {{"osciStatusColourWaitingN=RGB(0,0,1)", "osciStatusColourReading=RGB(0,1,0)"},
         {kWhite, kRed, 0x010000, 0x000100, kWhite}},
        // "none" leaves a colour unset: it takes its default like a missing one.
        {{"osciStatusColourReading=none"}, {kWhite, kRed, kGreen, kBlue, kWhite}},
    };
    for (const Case& c : cases) {
        MorvexSettings settings;
        std::string shown;
        for (const std::string& line : c.lines) {
            ASSERT_TRUE(settings.readTypedSettings(line)) << line;
            shown += line + " ";
        }
        StatusColours colours;
        colours.waiting = 0x123456;  // a value left from an earlier configuration is not kept
        colours.fromSettings(settings);
        EXPECT_EQ(colours.idle, c.expected.idle) << shown;
        EXPECT_EQ(colours.waiting, c.expected.waiting) << shown;
        EXPECT_EQ(colours.waitingCount, c.expected.waitingCount) << shown;
        EXPECT_EQ(colours.reading, c.expected.reading) << shown;
        EXPECT_EQ(colours.info, c.expected.info) << shown;
    }
}

TEST(StatusColoursTest, SetDefaultsFillsOnlyUnsetColours) {
    StatusTextColours colours;
    colours.reading = Colour::rgb(7, 8, 9);
    colours.setDefaults();
    EXPECT_EQ(colours.idle, Colour::rgb(255, 255, 255));
    EXPECT_EQ(colours.waiting, Colour::rgb(255, 0, 0));
    EXPECT_EQ(colours.waitingCount, Colour::rgb(45, 116, 37));
    EXPECT_EQ(colours.reading, Colour::rgb(7, 8, 9));
    EXPECT_EQ(colours.info, Colour::rgb(255, 255, 255));
}

}  // namespace
