/*
 * Checks two pure functions behind the help dialogs: the size of the about box worked out from its
 * text, and the info text put together from its parts. Both get plain values, so no window is
 * needed.
 */
#include "dialogs/HelpTexts.h"

#include <gtest/gtest.h>

TEST(HelpTexts, TheAboutBoxIsAsHighAsItsLines) {
    const std::string elevenLines = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11";
    // Each line takes the font height plus 5: 11 * (13 + 5) = 198, and the dialog adds 10 to make
    // 208.
    AboutLayout layout = aboutLayout(elevenLines, 13, 0, 0, 0, 0);
    EXPECT_EQ(layout.textX, 8);
    EXPECT_EQ(layout.textWidth, 500);
    EXPECT_EQ(layout.textHeight, 198);
    EXPECT_EQ(layout.dialogWidth, 500);
    EXPECT_EQ(layout.dialogHeight, 208);

    // The 20 replaces the 13, giving 25 for each line. The icon moves the text from 8 to 8 + 48 +
    // 8 = 64.
    layout = aboutLayout(elevenLines, 13, 20, 0, 0, 48);  // the look's larger font; an icon
    EXPECT_EQ(layout.textX, 64);
    EXPECT_EQ(layout.textHeight, 25 * 11);
    layout = aboutLayout("one line", 13, 0, 640, 300, 0);  // the look's own size
    EXPECT_EQ(layout.textWidth, 640);
    EXPECT_EQ(layout.textHeight, 300);
    EXPECT_EQ(layout.dialogHeight, 310);
}

TEST(HelpTexts, TheInfoTextListsTheProgramTheDriveAndTheStartUpLines) {
    InfoTextParts parts;
    parts.firmwareText = "Firmware 6.12";
    parts.valueSource = "Drive";
    parts.rescale.generation = 2;
    parts.rescale.step = 0;
    parts.rescale.sizeEvents = 7;
    parts.rescale.initialWidth = 1200;
    parts.rescale.initialHeight = 750;
    parts.rescale.targetWidth = parts.rescale.resizedWidth = 1500;
    parts.rescale.targetHeight = parts.rescale.resizedHeight = 750;
    parts.rescale.scaleX = 1.25;
    parts.fontStatistics = "fonts=3";
    // The second line brings its own line break and the first does not, yet both end in exactly
    // one.
    parts.startupLines = {"INFO  port COM1", "WARN  x\n"};
    EXPECT_EQ(infoText(parts),
              "The contents of this window are NOT automatically updated!\n\n"
              "Firmware 6.12, Drive\n"
              "Resize: count=2 state=0 delay=7 0 0.0 0.0, initial=1200 750 target=1500 750 resized=1500 750 "
              "scale=1.250000 1.000000\n"
              "Widget: fonts=3\n"
              "\n"
              "INFO  port COM1\n"
              "WARN  x\n");
    // The debug part appears only with a text, as the full comparison above shows by its absence.
    parts.debugText = "rates";
    EXPECT_NE(infoText(parts).find("\n\n\n\n\nDebug:\nrates\n"), std::string::npos);
}
