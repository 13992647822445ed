// Tinting pictures: key colours with and without tolerance, the key taken from a pixel,
// blending by alpha; and the dialogs' size arithmetic.

#include "widgets/DialogLayout.h"
#include "widgets/ImageRecolour.h"

#include <gtest/gtest.h>

namespace {

const Colour kRed = Colour::rgb(255, 0, 0);

// One row of pixels: white, near white, grey.
const std::vector<uint8_t> kRow = {255, 255, 255, 250, 250, 250, 128, 128, 128};

std::vector<uint8_t> recolour(int tolerance, int keyX, const Colour& key, const uint8_t* alpha = nullptr) {
    return recolourPixels({3, 1, kRow.data(), alpha}, kRed, tolerance, keyX, 0, key);
}

TEST(ImageRecolourTest, KeyColourWithTolerance) {
    const Colour white = Colour::rgb(255, 255, 255);
    EXPECT_EQ(recolour(0, -1, white), (std::vector<uint8_t>{255, 0, 0, 250, 250, 250, 128, 128, 128}));
    EXPECT_EQ(recolour(30, -1, white), (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 128, 128, 128}));
    EXPECT_EQ(recolour(-1, -1, white), kRow);
    // The key from the pixel at (2, 0); without key and position nothing changes.
    EXPECT_EQ(recolour(0, 2, Colour()), (std::vector<uint8_t>{255, 255, 255, 250, 250, 250, 255, 0, 0}));
    EXPECT_EQ(recolour(1000, -1, Colour()), kRow);
    EXPECT_TRUE(recolourPixels({0, 1, kRow.data(), nullptr}, kRed, 0, 0, 0, Colour()).empty());
    EXPECT_TRUE(recolourPixels({3, 1, nullptr, nullptr}, kRed, 0, 0, 0, Colour()).empty());
}

TEST(ImageRecolourTest, AlphaBlendsTowardsTheNewColourAndIgnoresTheKey) {
    const uint8_t alpha[] = {0, 255, 51};
    // (204 * 255 + 128 * 51) / 255 = 229, (128 * 51) / 255 = 25
    EXPECT_EQ(recolour(0, -1, Colour::rgb(128, 128, 128), alpha),
              (std::vector<uint8_t>{255, 0, 0, 250, 250, 250, 229, 25, 25}));
}

TEST(DialogLayoutTest, RowHeightsWidthsAndGaugeDefaults) {
    EXPECT_EQ(gridRowHeightForFont(-13, -1000), 17);  // 1 + 16.25
    EXPECT_EQ(gridRowHeightForFont(12, -1000), 16);
    EXPECT_EQ(gridRowHeightForFont(0, -1000), 0);
    EXPECT_EQ(gridRowHeightForFont(-1000, -1000), 0);
    EXPECT_EQ(scaledColumnWidth(80, 450, 300), 120);
    EXPECT_EQ(scaledColumnWidth(81, 301, 300), 81);  // truncated
    EXPECT_EQ(scaledColumnWidth(80, 450, 0), 80);
    EXPECT_EQ(progressGaugeWidth(0), 300);
    EXPECT_EQ(progressGaugeHeight(0), 75);
    EXPECT_EQ(progressGaugeWidth(120), 120);
    EXPECT_EQ(progressTextHeight(0, 30), 19);
    EXPECT_EQ(progressTextHeight(13, 30), 17);
}
}  // namespace
