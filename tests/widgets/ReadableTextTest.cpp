/*
 * Checks the choice of a text colour that stays legible on a background, and the averaging of a
 * picture's pixels into one colour. A wanted colour is kept if its contrast suffices; otherwise
 * black or white replaces it.
 */
#include "widgets/ReadableText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ReadableText, KeepsAReadableColourAndOtherwiseTakesBlackOrWhite) {
    const Colour white = Colour::rgb(255, 255, 255), black = Colour::rgb(0, 0, 0);
    struct Case {
        Colour text, background, shown;
    };
    const std::vector<Case> cases = {
        {white, Colour::rgb(129, 156, 214), white},             // the pane's own blue: kept
        {white, Colour::rgb(230, 235, 245), black},             // a light page picture
        {Colour::rgb(0, 0, 120), Colour::rgb(230, 235, 245), Colour::rgb(0, 0, 120)},  // a dark blue caption
        {black, Colour::rgb(20, 30, 60), white},                // black on a dark picture
        {Colour::rgb(200, 200, 200), white, black},             // light grey on white
    };
    for (const Case& c : cases) {
        const Colour shown = readableTextColour(c.text, c.background);
        EXPECT_EQ(shown, c.shown) << int(c.background.red) << "," << int(c.background.green) << ","
                                  << int(c.background.blue);
        // Holds for kept and replaced colours alike.
        EXPECT_GE(contrastRatio(shown, c.background), 2.5);
    }
    // Black on white gives (1 + 0.05) / (0 + 0.05) = 21, the largest ratio; equal colours give 1.
    EXPECT_NEAR(contrastRatio(black, white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(white, white), 1.0, 1e-9);
}

TEST(ReadableText, TheMeanColourOfAPicturesPixels) {
    const uint8_t pixels[] = {255, 0, 0, 0, 0, 255, 255, 255, 255, 0, 255, 1};
    // The count is in pixels of three bytes. Red sums to 510, and 510 / 4 = 127.5 rounds up to
    // 128. No pixels give black.
    EXPECT_EQ(meanColour(pixels, 4), Colour::rgb(128, 128, 128));
    EXPECT_EQ(meanColour(pixels, 1), Colour::rgb(255, 0, 0));
    EXPECT_EQ(meanColour(nullptr, 0), Colour::rgb(0, 0, 0));
}

}  // namespace
