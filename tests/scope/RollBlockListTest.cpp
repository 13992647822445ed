/*
 * Checks how the blocks of a rolling capture are found by time, resampled to a fixed step and
 * dropped when old, and how ScopePageState reads values and channel columns. fill() builds each
 * value from its instant and channel, so an expected number tells which sample was hit. It writes
 * the block alone; tests that look up by time set the list's firstStartTime and lastEndTime
 * themselves. A block covers its start time but not its end time.
 */
#include "scope/RollBlockList.h"
#include "scope/ScopePageState.h"

#include <gtest/gtest.h>

namespace {
// A block of `instants` instants of `channels` values from `start`, 1 s apart; value =
// 100 * instant + channel + `base`.
void fill(SampleBlock& block, double start, uint32_t instants, uint32_t channels, int32_t base) {
    block.channels = channels;
    block.count = instants * channels;
    block.sampleInterval = 1.0;
    block.startTime = start;
    block.endTime = start + instants;
    // Values lie instant by instant, and the block must already have room for them all. With two
    // channels and base 1000, i = 3 is instant 1, channel 1: 1000 + 100 + 1 = 1101.
    for (uint32_t i = 0; i < block.count; ++i) block.values[i] = base + int32_t(100 * (i / channels) + i % channels);
}

// Blocks [10, 14) and [20, 24) of two channels.
struct TwoBlocks {
    TwoBlocks() {
        fill(list.blockToFill(8), 10, 4, 2, 0);
        fill(list.blockToFill(8), 20, 4, 2, 1000);
        list.firstStartTime = 10;
        list.lastEndTime = 24;
    }
    RollBlockList list;
};
}  // namespace

TEST(RollBlockListTest, LocateHitsHalfOpenIntervals) {
    TwoBlocks t;
    struct Case {
        double x;
        bool hit;
        int32_t index;
        int32_t first;  // first value of the instant hit
    };
    // Times between instants round down: 13.5 is 3.5 s into the first block, so instant 3 and
    // value 300. The last row goes back from the second block to the first, which a lookup that
    // only moved forward would miss. On a miss, index and first are not compared.
    for (const Case& c : std::vector<Case>{{9.99, false, 0, 0},
                                           {10, true, 0, 0},
                                           {13.5, true, 0, 300},
                                           {14, false, 0, 0},  // the first block's end: a gap
                                           {20, true, 1, 1000},
                                           {23.99, true, 1, 1300},
                                           {24, false, 0, 0},
                                           {11, true, 0, 100}}) {
        RollPosition p;
        EXPECT_EQ(t.list.locate(c.x, p), c.hit) << c.x;
        if (!c.hit) continue;
        EXPECT_EQ(p.cachedIndex, c.index) << c.x;
        EXPECT_EQ(p.cachedValues[0], c.first) << c.x;
        EXPECT_EQ(p.cachedValues[1], c.first + 1) << c.x;
    }
}

TEST(RollBlockListTest, ResamplingRepeatsTheLastInstantOverAGap) {
    RollBlockList list;
    fill(list.blockToFill(4), 0, 2, 2, 0);  // [0, 2)
    fill(list.blockToFill(4), 5, 2, 2, 1000);  // [5, 7): steps 2, 3 and 4 fall in the gap
    list.firstStartTime = 0;
    list.lastEndTime = 7;
    SampleBlock target(100);
    // 0 to 6.5 at a step of 1 gives seven instants of two values, 14 in all.
    ASSERT_TRUE(list.resampleInto(target, 0, 6.5, 1.0));
    EXPECT_EQ(target.channels, 2u);
    std::vector<int32_t> got(target.values.begin(), target.values.begin() + target.count);
    EXPECT_EQ(got, (std::vector<int32_t>{0, 1, 100, 101, 100, 101, 100, 101, 100, 101, 1000, 1001, 1100, 1101}));

    // Values beyond the target's capacity are dropped; a bad step fails.
    SampleBlock small(5);
    // Five values are two instants and half a third. The call still succeeds, so the cut shows
    // only in count.
    ASSERT_TRUE(list.resampleInto(small, 0, 6.5, 1.0));
    EXPECT_EQ(small.count, 5u);
    EXPECT_FALSE(list.resampleInto(target, 0, 6.5, 0.0));
}

TEST(RollBlockListTest, ALiveViewKeepsEveryInstantInPlaceAndFlagsTheGaps) {
    RollBlockList list;
    fill(list.blockToFill(4), 2, 2, 2, 0);     // [2, 4)
    fill(list.blockToFill(4), 6, 2, 2, 1000);  // [6, 8)
    list.firstStartTime = 2;
    list.lastEndTime = 8;
    SampleBlock target(100);
    std::vector<uint8_t> gaps;
    // This form also fills one flag an instant, 1 where no block covers it. Before the first block
    // there is nothing to repeat, so zeros hold the place and value i still belongs to instant i /
    // 2.
    ASSERT_TRUE(list.resampleInto(target, 0, 7.5, 1.0, 2, gaps));
    std::vector<int32_t> got(target.values.begin(), target.values.begin() + target.count);
    // Steps 0 and 1 lie before the first block, 4 and 5 between the blocks.
    EXPECT_EQ(got, (std::vector<int32_t>{0, 0, 0, 0, 0, 1, 100, 101, 100, 101, 100, 101, 1000, 1001, 1100, 1101}));
    EXPECT_EQ(gaps, (std::vector<uint8_t>{1, 1, 0, 0, 1, 1, 0, 0}));

    // A target that fills up mid-way flags only the instants it holds in full.
    SampleBlock small(7);
    ASSERT_TRUE(list.resampleInto(small, 0, 7.5, 1.0, 2, gaps));
    EXPECT_EQ(small.count, 7u);
    EXPECT_EQ(gaps, (std::vector<uint8_t>{1, 1, 0}));
    // The view's channel count must be the blocks'.
    EXPECT_FALSE(list.resampleInto(target, 0, 7.5, 1.0, 3, gaps));
}

TEST(RollBlockListTest, ResamplingFailsOnBlocksOfDifferentChannelCounts) {
    RollBlockList list;
    fill(list.blockToFill(4), 0, 2, 2, 0);
    fill(list.blockToFill(6), 2, 2, 3, 0);
    list.firstStartTime = 0;
    list.lastEndTime = 4;
    SampleBlock target(100);
    EXPECT_FALSE(list.resampleInto(target, 0, 3.5, 1.0));
}

TEST(RollBlockListTest, ExpiredBlocksAreAllDroppedAndTheLookupFollows) {
    RollBlockList list;
    for (int32_t i = 0; i < 150; ++i) fill(list.blockToFill(2), i, 1, 1, i);
    list.firstStartTime = 0;
    list.lastEndTime = 150;
    RollPosition p;
    ASSERT_TRUE(list.locate(140.5, p));
    // Block i covers [i, i + 1): block 119 ends at 120 and goes, block 120 ends at 121 and stays.
    // The remembered lookup index has to move along, from 140 to 140 - 120 = 20, or it would lie
    // past the 30 blocks left.
    EXPECT_EQ(list.dropExpired(120.5), 120);  // more than one redraw's 99: nothing expired stays
    EXPECT_EQ(list.size(), 30u);
    EXPECT_EQ(list.firstStartTime, 120);
    EXPECT_EQ(list.position.cachedIndex, 20);
    ASSERT_TRUE(list.locate(140.5, p));
    EXPECT_EQ(p.cachedValues[0], 140);
    // The empty block being filled stops the dropping.
    list.blockToFill(2);
    EXPECT_EQ(list.dropExpired(1e9), 30);
    EXPECT_EQ(list.size(), 1u);
}

TEST(RollBlockListTest, TheListIsCappedOnTheCaptureSide) {
    RollBlockList list;
    const uint32_t blockValues = 100000;
    const size_t most = RollBlockList::kMaxValues / blockValues;
    // Each block holds one value but counts with its full room of 100000, so the cap bounds the
    // room reserved. With 10 blocks too many, 0 to 9 are dropped and firstStartTime follows
    // without the test setting it.
    for (size_t i = 0; i < most + 10; ++i) fill(list.blockToFill(blockValues), double(i), 1, 1, int32_t(i));
    EXPECT_EQ(list.size(), most);
    EXPECT_EQ(list.at(0)->values[0], 10);
    EXPECT_EQ(list.firstStartTime, 10);
}

TEST(ScopePageStateTest, SampleValuesOfTheBlockInUseAndOfTheRollView) {
    ScopePageState page;
    fill(page.sampleBuffer2, 0, 3, 2, -2);
    page.publish(page.sampleBuffer2);
    int32_t status = 0;
    EXPECT_EQ(page.sampleValue(0, false, status), -2);
    EXPECT_EQ(status, 1);
    // With true the value comes back as its low 16 bits, unsigned: -2 becomes 0xfffe.
    EXPECT_EQ(page.sampleValue(0, true, status), 0xfffe);
    page.sampleValue(6, false, status);
    EXPECT_EQ(status, 2);

    // Roll: blocks [10, 14) and [20, 24), the view from 10 at 1 s an instant up to 22.
    page.rolling = true;
    fill(page.rollBlocks.blockToFill(8), 10, 4, 2, 0);
    fill(page.rollBlocks.blockToFill(8), 20, 4, 2, 1000);
    page.rollBlocks.firstStartTime = 10;
    page.rollBlocks.lastEndTime = 24;
    page.roll.channels = 2;
    page.roll.sampleInterval = 1.0;
    page.roll.leftEdge = 10;
    page.roll.rightEdge = 22;
    EXPECT_EQ(page.sampleValue(3, false, status), 101);
    EXPECT_EQ(status, 1);
    page.sampleValue(2 * 5, false, status);  // 15: between the blocks
    EXPECT_EQ(status, 0);
    EXPECT_EQ(page.sampleValue(2 * 11 + 1, false, status), 1101);
    // Time 22 lies inside the second block, so it is the right edge, itself excluded, that gives
    // 2.
    page.sampleValue(2 * 12, false, status);  // 22: past the right edge
    EXPECT_EQ(status, 2);
}

TEST(ScopePageStateTest, ARollBlockInUseThatIsFreedLeavesAnEmptyViewBehind) {
    ScopePageState page;
    SampleBlock& block = page.rollBlocks.blockToFill(4);
    fill(block, 1, 2, 2, 0);
    page.publish(block);
    // The page's blockInUse points into this list, so clearing must move it to the page's own
    // sampleBuffer. The local reference block must not be used after this line.
    page.rollBlocks.clear();
    EXPECT_EQ(page.blockInUse, &page.sampleBuffer);
    EXPECT_EQ(page.numberOfValuesCaptured, 0u);
}

TEST(ScopePageStateTest, LeavingTheRollViewResamplesIntoTheFreeFixedBlock) {
    ScopePageState page;
    page.rolling = true;
    fill(page.rollBlocks.blockToFill(4), 0, 2, 2, 0);
    fill(page.rollBlocks.blockToFill(4), 2, 2, 2, 1000);
    page.rollBlocks.firstStartTime = 0;
    page.rollBlocks.lastEndTime = 4;
    page.roll.sampleInterval = 1.0;
    page.roll.startTime = 0;
    page.roll.stopTime = 3.5;
    page.roll.leftSpan = 10;
    page.updateRollWindow(100);
    // 0 to 3.5 at a step of 1 makes four instants of two channels, so 8 values. Index 6 is instant
    // 3, channel 0: instant 1 of the second block, 1000 + 100.
    ASSERT_TRUE(page.resampleRollView());
    EXPECT_EQ(page.blockInUse, &page.sampleBuffer2);
    EXPECT_EQ(page.numberOfValuesCaptured, 8u);
    EXPECT_EQ(page.numberOfChannelsCaptured, 2u);
    EXPECT_EQ(page.sampleBuffer2.values[6], 1100);
}

TEST(ScopePageStateTest, ChannelColumnsFollowTheSourcesPackedToTheFront) {
    ScopePageState page;
    CaptureSelections selections;
    selections.channelSource[1] = Regid(0x31);
    selections.channelSource[4] = Regid(0x2025);
    selections.channelSource[6] = Regid(0x31);  // the same source: the first column
    // Collecting comes first, because the columns are positions in the collected list: 0x31 is
    // column 0 and 0x2025 column 1, while channels without a source get -1. updateChannelColumns
    // returns true only for a change, hence false on the repeat.
    page.collectCapturedSources(selections);
    EXPECT_TRUE(page.updateChannelColumns(selections));
    EXPECT_EQ(page.channelColumn, (std::array<int32_t, 8>{-1, 0, -1, -1, 1, -1, 0, -1}));
    EXPECT_EQ(page.capturedSources[1], Regid(0x2025).code32());
    EXPECT_FALSE(page.updateChannelColumns(selections));
}
