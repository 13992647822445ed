// Scaling arithmetic of pages and dialogs, and the address words of URL texts.
#include "widgets/UrlText.h"
#include "widgets/WindowScaling.h"

#include <gtest/gtest.h>

TEST(WindowScaling, PositionsRoundHalfAwayFromZero) {
    struct Case { int32_t designed; double factor; int32_t scaled; };
    for (const Case& c : {Case{-10, 1.5, -15}, Case{21, 1.5, 32}, Case{-21, 1.5, -32}, Case{3, 0.5, 2},
                          Case{-3, 0.5, -2}, Case{100, 1.0, 100}, Case{7, 0.0, 0}}) {
        EXPECT_EQ(scaleCoordinate(c.designed, c.factor), c.scaled) << c.designed << " x " << c.factor;
    }
}

// 13 x 1.5 is 19.5, cut to 19, and reducing takes one more off, giving 18. At factor 1.0 the
// height stays 13 even when reduced.
TEST(WindowScaling, FontHeightsTruncateAndReduce) {
    struct Case { double factor; bool reduce; int32_t height; };
    for (const Case& c : {Case{1.0, true, 13}, Case{1.5, true, 18}, Case{1.08, true, 13}, Case{1.0, false, 13},
                          Case{1.5, false, 19}, Case{1.08, false, 14}, Case{0.5, true, 5}}) {
        EXPECT_EQ(scaledFontHeight(13, c.factor, c.reduce), c.height) << c.factor << " reduce " << c.reduce;
    }
    // The way back rounds: 19 / 1.5 is 12.67 and must give 13 again, where cutting would lose a
    // unit. Factor 0 gives 0 instead of a division by zero.
    EXPECT_EQ(designedFontHeight(19, 1.5), 13);
    EXPECT_EQ(designedFontHeight(17, 1.0), 17);
    EXPECT_EQ(designedFontHeight(17, 0.0), 0);
}

TEST(UrlText, AddressesAndWords) {
    struct Case { const char* text; bool address; };
    for (const Case& c : {Case{"www.example.org", true}, Case{"https://example.org", true}, Case{"a:", false},
                          Case{":abc", false}, Case{"x", false}, Case{"manual.pdf", false},
                          Case{"C:\\docs\\manual.pdf", true}}) {
        EXPECT_EQ(isAddressText(c.text), c.address) << c.text;
    }
    const std::string line = "see <https://example.org/a?b=1> or the manual";
    // Position 10 is the colon inside the address. The word extends both ways from there and ends
    // at the angle brackets, which are left out.
    EXPECT_EQ(addressWordAt(line, 10), "https://example.org/a?b=1");
    EXPECT_EQ(addressWordAt(line, 3), "");   // a blank
    EXPECT_EQ(addressWordAt(line, 40), "manual");  // a word, but no address: the launcher refuses it
    EXPECT_FALSE(isAddressText(addressWordAt(line, 40)));
}
