// The track window's logic: the preference text, the value texts, a track cycle's reads
// against the simulated drive, the label fonts and the claimed look elements.

#include "dialogs/TrackRegisters.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Requests = std::vector<std::string>;
using Posted = std::vector<std::pair<size_t, std::string>>;

// A list that is off and one that was never set read the same in the text, 0x00. Codes below 0x10
// are padded to two digits, and an indexed register carries its index in brackets, which must
// survive the way back into the same 32-bit code.
TEST(TrackRegisters, PreferenceTextNamesSixRegistersWithOffAsZero) {
    TrackSelections selections;
    EXPECT_EQ(trackListText(selections), "0x00;0x00;0x00;0x00;0x00;0x00");
    selections.set(0, 0x30);
    selections.set(1, 0);
    Regid indexed(0x805);
    indexed.setIndexed(true);
    indexed.setIndex(3);
    selections.set(5, indexed.code32());
    EXPECT_EQ(trackListText(selections), "0x30;0x00;0x00;0x00;0x00;0x805[3]");
    EXPECT_EQ(trackListCodes("0x30;0x00;0x00;0x00;0x00;0x805[3]"),
              (std::array<uint32_t, kTrackCount>{0x30, 0, 0, 0, 0, indexed.code32()}));
    // Missing parts turn the lists to "--Off--".
    EXPECT_EQ(trackListCodes(""), (std::array<uint32_t, kTrackCount>{}));
    // Numbers without "0x" are decimal, so 48 gives 0x30. The four parts that are missing become
    // 0.
    EXPECT_EQ(trackListCodes("0x31;48"), (std::array<uint32_t, kTrackCount>{0x31, 0x30, 0, 0, 0, 0}));
}

class TrackCycle : public ::testing::Test {
protected:
    // The drive must be defined before the port is opened. Taking the one request that opening
    // sends keeps it out of the lists the tests compare later.
    void SetUp() override {
        sim.drive.define(Regid(0x1b), 16, 100);
        sim.drive.define(Regid(0x20), 16, 0xffff);
        sim.drive.define(Regid(0x21), 16, 0xffff);
        sim.drive.define(Regid(0x22), 32, 0xfffffffe);
        sim.drive.define(Regid(0x23), 32, 0x80000000);
        sim.drive.define(Regid(0x24), 16, 7);
        sim.drive.define(Regid(0x25), 16, 0x1234);
        sim.drive.define(Regid(0x30), 16, 0);  // two bytes where four are asked: reads fail
        ASSERT_TRUE(sim.open());
        sim.sent(1);
    }
    TrackPost recorder() {
        return [this](size_t i, const std::string& text) { posted.emplace_back(i, text); };
    }

    // 0x20 and 0x21 hold the same bits, 0xffff, and differ only in isSigned, so the definition
    // alone decides between -1 and 65535. 0x22 and 0x23 do the same job for 32 bits with values
    // that have the top bit set.
    TestDefinitions definitions{{"regid=0x20 type=RW is32Bit=0 isSigned=1 firmware=0-4095",
                                 "regid=0x21 type=RW is32Bit=0 isSigned=0 firmware=0-4095",
                                 "regid=0x22 type=RW is32Bit=1 isSigned=1 firmware=0-4095",
                                 "regid=0x23 type=RW is32Bit=1 isSigned=0 firmware=0-4095",
                                 "regid=0x24 type=RW is32Bit=0 isSigned=1 firmware=0-4095",
                                 "regid=0x25 type=RW is32Bit=0 isSigned=0 firmware=0-4095",
                                 "regid=0x30 type=RW is32Bit=1 firmware=0-4095"},
                                false};
    SimulatedPort sim;
    TrackSelections selections;
    Posted posted;
};

// The lists are filled backwards, list 0 with 0x25 down to list 5 with 0x20, so reading in
// register order instead of list order would be noticed. 0xfffffffe is shown as -2 because its
// register is signed, while 0x80000000 stays positive in an unsigned one.
TEST_F(TrackCycle, SixRegistersAreReadInListOrderOncePerCycle) {
    for (size_t i = 0; i < kTrackCount; ++i) selections.set(i, uint32_t(0x25 - i));
    ASSERT_TRUE(updateTrackedValues(sim.port, selections, recorder()));
    EXPECT_EQ(sim.sent(6), (Requests{"3d0025X", "3d0024X", "3d0023X", "3d0022X", "3d0021X", "3d0020X"}));
    EXPECT_EQ(posted, (Posted{{0, " 4660 (0x1234)"},
                              {1, " 7 (0x7)"},
                              {2, " 2147483648 (0x80000000)"},
                              {3, " -2 (0xfffffffe)"},
                              {4, " 65535 (0xffff)"},
                              {5, " -1 (0xffff)"}}));  // a 16-bit register: its low 16 bits
}

// Setting a list to 0 is not the same as leaving it alone: list 0 gets a dash without a request to
// the drive, and list 1, never set, gets no post.
TEST_F(TrackCycle, OffPostsADashAndNoSelectionPostsNothing) {
    selections.set(0, 0);
    selections.set(2, 0x24);
    ASSERT_TRUE(updateTrackedValues(sim.port, selections, recorder()));
    EXPECT_EQ(sim.sent(1), (Requests{"3d0024X"}));
    EXPECT_EQ(posted, (Posted{{0, " -"}, {2, " 7 (0x7)"}}));
}

// 0x25 in list 2 would be readable but is neither requested nor posted after the failure in list
// 1. The value posted before stays, and the false result is the sole sign of the failure.
TEST_F(TrackCycle, AFailedReadEndsThePassSilently) {
    selections.set(0, 0x24);
    selections.set(1, 0x30);
    selections.set(2, 0x25);
    EXPECT_FALSE(updateTrackedValues(sim.port, selections, recorder()));
    EXPECT_EQ(sim.sent(2), (Requests{"3d0024X", "3d0030X"}));
    EXPECT_EQ(posted, (Posted{{0, " 7 (0x7)"}}));
}

// The limit is 20 characters. A 16-bit value such as " 4660 (0x1234)" has 14 and stays large; "
// 2147483648 (0x80000000)" has 24 and takes the small font.
TEST(TrackRegisters, LongTextsTakeTheSmallFont) {
    EXPECT_EQ(trackFontFor(std::string(20, 'x')), TrackFont::Large);
    EXPECT_EQ(trackFontFor(std::string(21, 'x')), TrackFont::Small);
    EXPECT_EQ(trackFontFor(" -"), TrackFont::Large);
}

TEST(TrackRegisters, ScaledFontHeights) {
    EXPECT_EQ(scaledTrackFontHeight(12, 1.0, true), 12);  // unchanged: no reduction
    // 12 * 1.5 is 18, and the flag takes one off. At a scale of 1.0 the same flag changes nothing.
    EXPECT_EQ(scaledTrackFontHeight(12, 1.5, true), 17);
    EXPECT_EQ(scaledTrackFontHeight(12, 1.5, false), 18);
    // 12 * 0.55 is 6.6; rounding would give 7.
    EXPECT_EQ(scaledTrackFontHeight(12, 0.55, false), 6);  // truncated
}

}  // namespace
