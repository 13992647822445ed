/*
 * Checks the arithmetic that turns samples, trigger settings and colours into positions and
 * colours on the scope picture, without any window. The picture is 8000 by 2400 pixels, with value
 * zero at row 1200 and rows counted downwards, so larger values have smaller row numbers. One UDiv
 * is 100 pixels at zoom 1. Most tests feed a table of cases to one function; the helpers build a
 * view with one visible channel and a block of interleaved samples. Expected rows are written as
 * 1200 minus an offset to keep the calculation readable.
 */
#include "scope/TraceGeometry.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

const ScopeCanvasSize kFull;  // 8000 x 2400, zero at row 1200

// Gives channel 0 a source and the first column of the block; a test that needs a second channel
// copies this one and changes its column.
ScopeView oneChannel(int udiv, int pos) {
    ScopeView view;
    view.channels[0].hasSource = true;
    view.channels[0].column = 0;
    view.channels[0].udiv = udiv;
    view.channels[0].pos = pos;
    return view;
}

// The values are interleaved by channel: with 2 channels, {10, -1, 20, 65535} is 10, 20 for column
// 0 and -1, 65535 for column 1. The count is that of all values, not of instants.
SampleBlock blockOf(std::initializer_list<int32_t> values, uint32_t channels) {
    SampleBlock block(static_cast<uint32_t>(values.size()));
    block.values.assign(values);
    block.count = static_cast<uint32_t>(values.size());
    block.channels = channels;
    return block;
}

}  // namespace

TEST(TraceGeometry, ValueRowsCountUpFromTheMiddleAndAreClampedFarOutside) {
    struct Case {
        double value;
        int udiv, pos, zoomY;
        int row;
    } cases[] = {
        {400, 200, -100, 1, 1200 - 100},  // 400 / 200 x 100 - 100
        {400, 200, -100, 3, 1200 - 300},
        {0, 100, 0, 1, 1200},
        {-250, 100, 0, 1, 1200 + 250},
        {1000, 0, 40, 1, 1200 - 40},      // UDiv 0 draws just the position
        {1, 8, 0, 1, 1200 - 13},          // 12.5 pixels round away from zero
        {-1, 8, 0, 1, 1200 + 13},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valueRow(c.value, c.udiv, c.pos, c.zoomY, kFull), c.row) << c.value << "/" << c.udiv;
    }
    // Extreme values stay finite and far outside the picture rather than wrapping around.
    const int high = valueRow(2147483647.0, 1, 0, 4, kFull);
    const int low = valueRow(-2147483648.0, 1, 0, 4, kFull);
    EXPECT_LT(high, -kFull.height);
    EXPECT_GT(high, INT_MIN / 2);
    EXPECT_GT(low, 2 * kFull.height);
    EXPECT_LT(low, INT_MAX / 2);
}

TEST(TraceGeometry, SampleColumnsAndTheInstantUnderAColumn) {
    EXPECT_EQ(sampleColumn(3, 2.0f, 1.0f, kFull), 6);
    EXPECT_EQ(sampleColumn(10, 0.1f, 1.0f, kFull), 1);  // 0.99999... still lands on 1
    EXPECT_EQ(sampleColumn(3, 2.0f, 0.5f, kFull), 3);
    // A spacing this large must be limited before it becomes an int; the limit tested is 17
    // picture widths, 136000.
    EXPECT_LE(sampleColumn(4000, 1e30f, 4.0f, kFull), 17 * kFull.width);

    struct Case {
        int column;
        float xstep, zoomX;
        uint32_t instant;
    } cases[] = {
        {5, 2.0f, 1.0f, 2}, {6, 2.0f, 1.0f, 3}, {4, 2.5f, 1.0f, 1}, {5, 2.5f, 1.0f, 2},
        {7, 2.5f, 1.0f, 3}, {10, 2.0f, 2.0f, 2}, {-20, 2.0f, 1.0f, 0}, {9, 1.0f, 0.0f, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(instantAtColumn(c.column, c.xstep, c.zoomX), c.instant) << c.column << " " << c.xstep;
    }
}

TEST(TraceGeometry, GridLinesFollowTheZoomAndNeverCrowdBelowTwoPixels) {
    // A vertical zoom of 3 spaces the rows 300 apart, 2400 / 300 = 8, while the columns stay 100
    // apart, 8000 / 100 = 80.
    GridLines grid = gridLines(1.0f, 3, kFull);
    ASSERT_EQ(grid.rows.size(), 8u);  // 0, 300, ..., 2100 from the bottom edge
    EXPECT_EQ(grid.rows[0], 2400);
    EXPECT_EQ(grid.rows[1], 2100);
    EXPECT_EQ(grid.columns.size(), 80u);

    grid = gridLines(0.5f, 1, kFull);
    ASSERT_GE(grid.columns.size(), 3u);
    EXPECT_EQ(grid.columns[1], 50);
    EXPECT_EQ(grid.columns[2], 100);
    EXPECT_EQ(grid.rows.size(), 24u);

    // At these zooms 100 pixels shrink to 1 pixel or less. The gap is held at 2 or more, which
    // also bounds the number of lines to 8000 / 2 + 1 and keeps the tiniest zoom from producing an
    // endless list.
    for (float zoom : {0.01f, 0.0013f, 1e-9f}) {
        grid = gridLines(zoom, 1, kFull);
        ASSERT_FALSE(grid.columns.empty());
        EXPECT_LE(grid.columns.size(), static_cast<size_t>(kFull.width / 2 + 1)) << zoom;
        for (size_t i = 1; i < grid.columns.size(); ++i) ASSERT_GE(grid.columns[i] - grid.columns[i - 1], 2) << zoom;
    }
}

TEST(TraceGeometry, PenWidthAndDotSizeOfTheModes) {
    struct Case {
        bool join;
        int lineMode, pointMode;
        int width, dot;
    } cases[] = {
        {true, 0, 2, 1, 1}, {true, 1, 0, 3, 1}, {true, 2, 2, 5, 1},
        {false, 2, 0, 1, 1}, {false, 0, 1, 3, 2}, {false, 0, 2, 5, 3},
    };
    for (const Case& c : cases) {
        ScopeView view;
        view.join = c.join;
        view.lineMode = c.lineMode;
        view.pointMode = c.pointMode;
        const TracePen pen = tracePen(view);
        EXPECT_EQ(pen.width, c.width) << c.join << c.lineMode << c.pointMode;
        EXPECT_EQ(pen.dot, c.dot) << c.join << c.lineMode << c.pointMode;
    }
}

TEST(TraceGeometry, TracePointsOfAChannelStopAtTheRightEdge) {
    ScopeView view = oneChannel(100, 0);
    view.channels[1] = view.channels[0];
    view.channels[1].column = 1;
    view.channels[1].isUnsigned = true;
    view.channels[1].udiv = 1000;
    // Puts the four instants at columns 0, 3000, 6000 and 9000.
    view.xstep = 3000.0f;
    const SampleBlock block = blockOf({10, -1, 20, 65535, 30, 70000, 40, 0}, 2);
    std::vector<ScopePoint> points;
    ASSERT_TRUE(tracePoints(block, view, 0, kFull, points));
    ASSERT_EQ(points.size(), 3u);  // the instant at 9000 lies beyond 8000
    EXPECT_EQ(points[0], (ScopePoint{0, 1190}));
    EXPECT_EQ(points[2], (ScopePoint{6000, 1170}));

    // Unsigned channels use the low 16 bits of each value.
    ASSERT_TRUE(tracePoints(block, view, 1, kFull, points));
    EXPECT_EQ(points[0].y, 1200 - 6554);  // 65535 / 1000 x 100
    EXPECT_EQ(points[2].y, 1200 - 446);   // 70000 & 0xffff = 4464

    // A conversion to units applies before the scaling.
    view.channels[0].toUnits = [](double raw) { return raw * 10.0; };
    ASSERT_TRUE(tracePoints(block, view, 0, kFull, points));
    EXPECT_EQ(points[1].y, 1200 - 200);

    // Hidden, without source, UDiv 0 or a column the block lacks: not drawn.
    for (auto change : std::initializer_list<void (*)(ScopeChannelView&)>{
             [](ScopeChannelView& c) { c.shown = false; }, [](ScopeChannelView& c) { c.hasSource = false; },
             [](ScopeChannelView& c) { c.udiv = 0; }, [](ScopeChannelView& c) { c.column = 2; }}) {
        ScopeView hidden = oneChannel(100, 0);
        change(hidden.channels[0]);
        EXPECT_FALSE(tracePoints(block, hidden, 0, kFull, points));
        // The vector still holds the points of the call before, so this also proves that a refused
        // channel clears it.
        EXPECT_TRUE(points.empty());
    }
}

TEST(TraceGeometry, TriggerLinesFromPretriggerBufferAndLevel) {
    ScopeView view = oneChannel(100, 20);
    view.channels[1] = view.channels[0];
    view.channels[1].column = 1;
    view.channels[1].sourceRegister = 0x42;
    TriggerSettings settings;
    settings.timeScaleData = 5;
    settings.pretriggerData = 768;
    settings.bufferData = 1000;
    settings.triggerIndex = 0;
    settings.levelText = "50";

    TriggerGeometry g = triggerGeometry(settings, view, kFull);
    // 768 of 1024 is 75 %, and 75 % of the 1000 in the buffer is the 750 used for x below.
    EXPECT_EQ(g.pretriggerPercent, 75);
    EXPECT_TRUE(g.hasX);
    EXPECT_EQ(g.x, 750);  // 2 x 750 / 2 channels
    EXPECT_TRUE(g.hasY);
    // The level is placed like a sample of the trigger channel: 50 / 100 x 100 + 20 = 70 above
    // zero.
    EXPECT_EQ(g.y, 1200 - 70);

    view.zoomY = 2;
    view.zoomX = 2.0f;
    g = triggerGeometry(settings, view, kFull);
    EXPECT_EQ(g.y, 1200 - 140);
    EXPECT_EQ(g.x, 1500);

    // A register source finds the channel showing that register; one no channel shows
    // leaves only the vertical line.
    settings.triggerIndex = 9;
    settings.triggerRegister = 0x42;
    g = triggerGeometry(settings, view, kFull);
    EXPECT_EQ(g.channel, 1);
    EXPECT_TRUE(g.hasY);
    settings.triggerRegister = 0x43;
    g = triggerGeometry(settings, view, kFull);
    // 8 is the result for no matching channel; the geometry remains valid because the vertical
    // line needs none.
    EXPECT_EQ(g.channel, 8);
    EXPECT_FALSE(g.hasY);
    EXPECT_TRUE(g.valid());

    settings.triggerIndex = 0;
    // The whole text must be a number: a trailing blank, a lone sign or an exponent takes the
    // horizontal line away.
    for (const char* level : {"abc", "5 ", "+", "1e3"}) {
        settings.levelText = level;
        EXPECT_FALSE(triggerGeometry(settings, view, kFull).hasY) << level;
    }
    settings.levelText = "";
    EXPECT_TRUE(triggerGeometry(settings, view, kFull).hasY);

    settings.pretriggerData = -1;  // no selection: 0 %, and no box
    EXPECT_EQ(triggerGeometry(settings, view, kFull).x, 0);

    settings.timeScaleData = 0;
    EXPECT_FALSE(triggerGeometry(settings, view, kFull).valid());
    // Put back so that the missing sources alone make the next geometry invalid.
    settings.timeScaleData = 5;
    for (ScopeChannelView& c : view.channels) c.hasSource = false;
    EXPECT_FALSE(triggerGeometry(settings, view, kFull).valid());
}

TEST(TraceGeometry, SchemeColours) {
    // Each colour part becomes 255 minus itself, while the fourth part, 7, is kept.
    EXPECT_EQ(invertColour(Colour::rgb(255, 0, 10, 7)), Colour::rgb(0, 255, 245, 7));
    EXPECT_EQ(shiftColour(Colour::rgb(200, 50, 0), 100), Colour::rgb(255, 150, 100));
    // The parts are held within 0 to 255 one by one: 50 - 100 stops at 0 instead of wrapping.
    EXPECT_EQ(shiftColour(Colour::rgb(200, 50, 0), -100), Colour::rgb(100, 0, 0));
    ScopeView view;
    view.channels[0].colour = Colour::rgb(10, 20, 30);
    EXPECT_EQ(traceColour(view, 0), Colour::rgb(10, 20, 30));
    view.inverted = true;
    view.background = Colour::rgb(255, 255, 255);  // light: traces 100 brighter
    // In the inverted scheme a trace is shifted, not inverted: 10 + 100 = 110. The background's
    // parts add up to 765, above the limit of 270.
    EXPECT_EQ(traceColour(view, 0), Colour::rgb(110, 120, 130));
    view.background = Colour::rgb(90, 90, 90);      // 270 is not above 270: darker
    EXPECT_EQ(traceColourShift(view), -100);
    EXPECT_EQ(schemeColour(true, Colour::rgb(0, 0, 0)), Colour::rgb(255, 255, 255));
}

TEST(TraceGeometry, MarkerColumns) {
    // 301 / 2 = 150.5 is cut to 150, so the marker is drawn again at 300, one pixel left of the
    // click. A zoom of 0 counts as 1.
    EXPECT_EQ(markerPosition(301, 2.0f), 150u);
    EXPECT_EQ(markerColumn(150, 2.0f), 300);
    EXPECT_EQ(markerPosition(300, 0.0f), 300u);
}

TEST(TraceGeometry, TriggerIndicatorsFollowTheViewAndStayAtTheCanvasEdge) {
    TriggerGeometry g;
    g.hasX = g.hasY = true;
    const IndicatorRect canvas{20, 30, 400, 300};
    // The level indicator is 10 by 8 and the position ones 6 by 9. Each is centred on its line by
    // half its size, 150 - 4 = 146 and 100 - 3 = 97, and stands one pixel outside the canvas.
    TriggerIndicators placed = triggerIndicators(g, {100, 150}, canvas, 10, 8, 6, 9);
    EXPECT_TRUE(placed.showLevel);
    EXPECT_EQ(placed.level, (ScopePoint{20 - 10 - 1, 30 + 146}));
    EXPECT_TRUE(placed.showPosition);
    EXPECT_EQ(placed.top, (ScopePoint{20 + 97, 30 - 9 - 1}));
    EXPECT_EQ(placed.bottom, (ScopePoint{20 + 97, 30 + 300 + 1}));

    // Far outside the view: held just beyond the edges.
    placed = triggerIndicators(g, {-5000, 90000}, canvas, 10, 8, 6, 9);
    // The rows stop at the canvas height, 300, and the columns at minus the indicator's width, 6,
    // so an indicator never wanders away from the canvas.
    EXPECT_EQ(placed.level.y, 30 + 300);
    EXPECT_EQ(placed.top.x, 20 - 6);

    g.hasY = false;
    placed = triggerIndicators(g, {100, 150}, canvas, 10, 8, 6, 9);
    EXPECT_FALSE(placed.showLevel);
    EXPECT_TRUE(placed.showPosition);
}

TEST(TraceGeometry, ChannelLabelsAtOnePositionStandOneBelowTheOther) {
    struct Case {
        const char* what;
        std::vector<int> wanted;
        std::vector<int> rows;
    };
    const std::vector<Case> cases = {
        {"apart: each at its own row", {100, 200, 300}, {100, 200, 300}},
        {"two at one Pos: the second a line below", {100, 100}, {100, 114}},
        {"three at one Pos: stacked", {50, 50, 50}, {50, 64, 78}},
        {"closer than a line: moved below", {100, 105}, {100, 114}},
        {"moved onto a third one's row: below that one too", {100, 100, 114}, {100, 114, 128}},
        {"a later one above within a line: below the earlier one", {100, 90}, {100, 114}},
        {"exactly a line apart: untouched", {100, 114, 86}, {100, 114, 86}},
    };
    // Labels are placed in list order with a line height of 14, and an earlier one is not moved
    // for a later one. For {100, 100, 114} the second goes to 114, which pushes the third to 128.
    for (const Case& c : cases) EXPECT_EQ(stackedLabelRows(c.wanted, 14), c.rows) << c.what;
}
