#include "scope/ScopeReadouts.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Channel 1 shows plain numbers, channel 2 volts with two decimals, channel 3 a hexadecimal
// register, channel 4 a named state for odd values.
std::string testValueText(int channel, int32_t raw, bool, bool suffix) {
    char text[64];
    switch (channel) {
        case 1: std::snprintf(text, sizeof text, "%.2f%s", raw / 100.0, suffix ? " V" : ""); return text;
        case 2: std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(raw)); return text;
        case 3: return raw % 2 != 0 ? "Fault" : std::to_string(raw);
        default: return std::to_string(raw);
    }
}

class ReadoutsTest : public ::testing::Test {
protected:
    ReadoutsTest() : block(40) {
        for (int c = 0; c < 4; ++c) {
            view.channels[static_cast<size_t>(c)].hasSource = true;
            view.channels[static_cast<size_t>(c)].column = c;
            view.channels[static_cast<size_t>(c)].udiv = 100;
        }
        view.channels[5].hasSource = true;  // a source the capture did not record
        view.channels[5].column = 7;
        view.xstep = 10.0f;
        block.channels = 4;
        block.count = 40;  // ten instants
        for (int n = 0; n < 10; ++n) {
            block.values[static_cast<size_t>(n * 4 + 0)] = n * 10;
            block.values[static_cast<size_t>(n * 4 + 1)] = 1000 + n * 50;  // 10.00 V, 10.50 V, ...
            block.values[static_cast<size_t>(n * 4 + 2)] = 0x10 + n * 0x1F;
            block.values[static_cast<size_t>(n * 4 + 3)] = n;
        }
        inputs.block = &block;
        inputs.view = &view;
        inputs.microsPerDivision = 1000.0;  // 10 ms over the 10 instants of 100 pixels
        inputs.triggerX = 20;
        inputs.valueText = testValueText;
    }

    ReadoutTexts at(int x) { return computeReadouts({x, 5}, inputs, markers, crosshair); }

    SampleBlock block;
    ScopeView view;
    ReadoutInputs inputs;
    ScopeMarkers markers;
    CrosshairReadout crosshair;
};

}  // namespace

TEST_F(ReadoutsTest, TimeAndValuesAtTheCrosshair) {
    ReadoutTexts texts = at(70);  // instant 7, 50 pixels after the trigger: 0.5 division
    EXPECT_EQ(texts.time, " 0.50ms");
    EXPECT_EQ(texts.values[0], " 70");
    EXPECT_EQ(texts.values[1], " 13.50 V");
    EXPECT_EQ(texts.values[2], " 0x00E9");
    EXPECT_EQ(texts.values[4], kEmptyReadout);  // no source
    EXPECT_EQ(texts.values[5], kEmptyReadout);  // a column the block lacks
    EXPECT_EQ(texts.deltaTime, kEmptyReadout);  // no reference yet
    EXPECT_EQ(texts.deltas[0], kEmptyReadout);
    EXPECT_EQ(crosshair.values[0], 70);
    EXPECT_EQ(crosshair.x, 70);

    EXPECT_EQ(at(0).time, "-0.20ms");
    view.zoomX = 2.0f;  // the same instant now lies at twice the column
    texts = at(140);
    EXPECT_EQ(texts.values[0], " 70");
    EXPECT_EQ(texts.time, " 0.60ms");  // (140 - 20) / 2 pixels

    // Beyond the captured instants nothing is shown.
    view.zoomX = 1.0f;
    EXPECT_EQ(at(400).values[0], kEmptyReadout);
    inputs.timeScaleSelected = false;
    texts = at(70);
    EXPECT_EQ(texts.time, kEmptyReadout);
    EXPECT_EQ(texts.values[0], kEmptyReadout);
    EXPECT_EQ(texts.deltas[3], kEmptyReadout);
}

TEST_F(ReadoutsTest, DeltasAgainstTheLeftMarkerKeepTheValuesNotation) {
    at(20);
    markers.setLeft({20, 5}, 1.0f, crosshair);  // instant 2: 20, 10.00+1.00 V, 0x4E
    inputs.absDelta = true;
    ReadoutTexts texts = at(50);
    EXPECT_EQ(texts.deltaTime, " 0.30ms");
    EXPECT_EQ(texts.deltas[0], " 30");
    EXPECT_EQ(texts.deltas[1], " 1.50 V");
    EXPECT_EQ(texts.deltas[2], " 0x005d");  // 0xAB - 0x4E
    // A named state is no number: the raw difference through the value text (5 - 2 = 3,
    // an odd value, so the state's text again).
    EXPECT_EQ(texts.deltas[3], " Fault");

    // Without AbsDelta the delta readouts show the current value in the delta's notation.
    inputs.absDelta = false;
    texts = at(50);
    EXPECT_EQ(texts.deltas[1], " 12.50 V");
    EXPECT_EQ(texts.deltaTime, " 0.30ms");
}

TEST_F(ReadoutsTest, HoldCountsWriteOnceMoreAndThenFreeze) {
    at(20);
    markers.setLeft({20, 5}, 1.0f, crosshair);
    markers.toggleHold();  // both counts 2
    ReadoutTexts texts = at(50);
    EXPECT_TRUE(texts.time.has_value());
    EXPECT_TRUE(texts.values[0].has_value());
    EXPECT_TRUE(texts.deltas[0].has_value());
    EXPECT_EQ(markers.channelValuesHoldCount, 1);
    texts = at(60);
    EXPECT_FALSE(texts.time.has_value());
    EXPECT_FALSE(texts.values[0].has_value());
    EXPECT_FALSE(texts.deltas[0].has_value());
    EXPECT_FALSE(texts.deltaTime.has_value());
    // Channels without a source still say so.
    EXPECT_EQ(texts.values[4], kEmptyReadout);
}
