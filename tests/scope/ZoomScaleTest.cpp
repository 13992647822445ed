/*
 * Checks the horizontal zoom scale and the control that combines it with a vertical zoom of 1 to
 * 4. Level 1 is the unzoomed picture and levels 2 to 4 are whole factors. Level 0 and below pick
 * zoom-out entries from the end of the list, so with "0.25;0.5" level 0 is 0.5 and level -1 is
 * 0.25. The scale reads the sample spacing through a pointer, and update() turns entries and
 * spacing into usable factors; it has to run after either changes.
 */
#include "scope/ZoomScale.h"

#include <gtest/gtest.h>

namespace {

// The returned scale keeps the pointer, so the caller's step variable must live as long as the
// scale.
ZoomScale scaleWith(const std::string& entries, float* step) {
    ZoomScale scale;
    scale.step = step;
    scale.addEntries(entries);
    scale.update();
    return scale;
}

}  // namespace

TEST(ZoomScale, NextLevelWalksInLevelsAndEntriesAndSkipsDisabledOnes) {
    float xstep = 2.0f;
    // "0.6" does not zoom out further than the entry after it, so it is disabled.
    const ZoomScale scale = scaleWith("0.1;0.6;0.25;0.5", &xstep);
    ASSERT_EQ(scale.entries.size(), 4u);
    EXPECT_EQ(scale.entries[1].effective, 0.0f);
    struct Case {
        int from;
        bool up;
        bool found;
        int to;
    } cases[] = {
        {1, true, true, 2},   {3, true, true, 4},   {4, true, false, 4},  {1, false, true, 0},
        {0, false, true, -1}, {-1, false, true, -3}, {-3, false, false, -3}, {-3, true, true, -1},
        {0, true, true, 1},
    };
    for (const Case& c : cases) {
        int level = c.from;
        EXPECT_EQ(scale.nextLevel(level, c.up), c.found) << c.from << (c.up ? " up" : " down");
        EXPECT_EQ(level, c.to) << c.from << (c.up ? " up" : " down");
    }
}

TEST(ZoomScale, EntriesFromTheSettingTextSkipWhatIsNoPositiveNumber) {
    ZoomScale scale;
    // Quotes keep a semicolon inside an entry, so "0.3;x" is a single entry and no number. A
    // decimal comma is accepted: 0,2 becomes 0.2. A px prefix alone has no number and is dropped.
    scale.addEntries("0.5;abc;0;-2;px;px0.25;\"0.3;x\";0,2");
    ASSERT_EQ(scale.entries.size(), 3u);
    EXPECT_FLOAT_EQ(scale.entries[0].value, 0.5f);
    EXPECT_FALSE(scale.entries[0].perPixelStep);
    EXPECT_FLOAT_EQ(scale.entries[1].value, 0.25f);
    EXPECT_TRUE(scale.entries[1].perPixelStep);
    EXPECT_FLOAT_EQ(scale.entries[2].value, 0.2f);
    EXPECT_TRUE(scale.dirty);
}

TEST(ZoomScale, PerPixelEntriesFollowTheSampleSpacing) {
    float xstep = 2.0f;
    ZoomScale scale = scaleWith("px0.5", &xstep);
    scale.level = 0;
    // Forced because the level was set directly. A px entry is divided by the spacing: 0.5 / 2 =
    // 0.25.
    scale.update(true);
    EXPECT_FLOAT_EQ(scale.factor, 0.25f);

    // A new time scale changes xstep: the next update recomputes without being forced.
    xstep = 3.0f;
    scale.update();
    // The factor may be rounded up a little but not down: the spacing on screen must not fall
    // below the 0.5 pixels asked for.
    EXPECT_GE(scale.factor * xstep, 0.5f);
    EXPECT_NEAR(scale.factor, 0.5f / 3.0f, 0.00002f);
    float f = 0.0f;
    ASSERT_TRUE(scale.factorOfLevel(0, f));
    EXPECT_FLOAT_EQ(f, scale.factor);

    // Without a spacing a per-pixel entry means nothing: back to level 1.
    xstep = 0.0f;
    scale.update();
    EXPECT_EQ(scale.level, 1);
    EXPECT_FLOAT_EQ(scale.factor, 1.0f);
    EXPECT_FALSE(scale.factorOfLevel(0, f));
}

TEST(ZoomScale, FactorOfLevel) {
    float xstep = 2.0f;
    const ZoomScale scale = scaleWith("0.25;0.5", &xstep);
    float f = 0.0f;
    EXPECT_TRUE(scale.factorOfLevel(3, f));
    EXPECT_FLOAT_EQ(f, 3.0f);
    // Whole factors end at level 4, and two entries reach down only to level -1, so 5 and -2 are
    // both refused.
    EXPECT_FALSE(scale.factorOfLevel(5, f));
    EXPECT_TRUE(scale.factorOfLevel(-1, f));
    EXPECT_FLOAT_EQ(f, 0.25f);
    EXPECT_FALSE(scale.factorOfLevel(-2, f));
}

TEST(ZoomControl, WithoutZoomOutEntriesXModeCannotZoomOutAndXyOnlyLowersTheVerticalLevel) {
    ZoomControl zoom;
    zoom.mode = ZoomMode::X;
    EXPECT_FALSE(zoom.buttons(true).zoomOutEnabled);

    zoom.mode = ZoomMode::XY;
    zoom.zoomY = 2;
    ZoomButtonsState state = zoom.buttons(true);
    EXPECT_TRUE(state.zoomOutEnabled);
    EXPECT_EQ(state.zoomOutLabel, "1");
    // The result tells whether the vertical level changed, not whether anything did; compare the
    // false results when zooming from level 1 to an entry.
    EXPECT_TRUE(zoom.zoomOut());
    EXPECT_EQ(zoom.scale.level, 1);
    EXPECT_EQ(zoom.zoomY, 1);
}

TEST(ZoomControl, XyModeStepsBothDirectionsAndLabelsTheNextFactor) {
    ZoomControl zoom;
    zoom.mode = ZoomMode::XY;
    EXPECT_TRUE(zoom.zoomIn());
    EXPECT_EQ(zoom.scale.level, 2);
    EXPECT_FLOAT_EQ(zoom.scale.factor, 2.0f);
    EXPECT_EQ(zoom.zoomY, 2);
    const ZoomButtonsState state = zoom.buttons(true);
    EXPECT_EQ(state.zoomInLabel, "3.000000");
    EXPECT_EQ(state.zoomOutLabel, "1.000000");
    EXPECT_TRUE(state.resetEnabled);
    EXPECT_TRUE(zoom.zoomOut());
    EXPECT_EQ(zoom.scale.level, 1);
    EXPECT_EQ(zoom.zoomY, 1);
}

TEST(ZoomControl, FromAZoomedOutPictureXyZoomInMovesOnlyTheHorizontalLevel) {
    float xstep = 2.0f;
    ZoomControl zoom;
    zoom.scale.step = &xstep;
    zoom.scale.addEntries("0.25;0.5");
    zoom.mode = ZoomMode::XY;
    EXPECT_FALSE(zoom.zoomOut());  // to 0.5: the vertical level stays
    EXPECT_FALSE(zoom.zoomOut());  // to 0.25
    EXPECT_EQ(zoom.scale.level, -1);
    EXPECT_FLOAT_EQ(zoom.scale.factor, 0.25f);
    EXPECT_FALSE(zoom.buttons(true).zoomOutEnabled);
    // Going back from 0.25 to 0.5 and then to 1 leaves the vertical level at 1; only the third
    // step, above level 1, raises both.
    EXPECT_FALSE(zoom.zoomIn());
    EXPECT_FALSE(zoom.zoomIn());
    EXPECT_EQ(zoom.scale.level, 1);
    EXPECT_EQ(zoom.zoomY, 1);
    EXPECT_TRUE(zoom.zoomIn());
    EXPECT_EQ(zoom.zoomY, 2);
}

TEST(ZoomControl, YModeStopsAtFourAndResetIsOffOnlyAtHomeAndUnzoomed) {
    ZoomControl zoom;
    zoom.mode = ZoomMode::Y;
    for (int i = 0; i < 5; ++i) zoom.zoomIn();
    EXPECT_EQ(zoom.zoomY, 4);
    EXPECT_EQ(zoom.scale.level, 1);
    EXPECT_FALSE(zoom.buttons(true).zoomInEnabled);
    EXPECT_TRUE(zoom.reset());
    EXPECT_EQ(zoom.zoomY, 1);
    EXPECT_FALSE(zoom.buttons(true).resetEnabled);
    // The argument says whether the view is at its home position: a scrolled view keeps the reset
    // available even without any zoom.
    EXPECT_TRUE(zoom.buttons(false).resetEnabled);
}
