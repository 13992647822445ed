// The Home page's link area and its two-second guard.

#include "pages/HomeLink.h"

#include <gtest/gtest.h>

namespace {

// The default area 70 60 250 170: strictly inside only; an empty link switches it off.
TEST(HomeLink, TheAreaIsStrictlyInsideItsRectangleAndNeedsALink) {
    struct Case {
        int32_t x, y;
        bool inside;
    } cases[] = {{71, 61, true}, {70, 100, false}, {250, 100, false}, {249, 169, true},
                 {100, 60, false}, {100, 170, false}, {0, 0, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(isInHomeLinkArea("https://x.example", 70, 60, 250, 170, c.x, c.y), c.inside) << c.x << "," << c.y;
    }
    EXPECT_FALSE(isInHomeLinkArea("", 70, 60, 250, 170, 100, 100));
}

// Whole seconds: a click two seconds after an opening is still refused, three seconds later
// it opens again. The first click of the run always opens, however young the clock is.
TEST(HomeLink, TheGuardOpensAtMostOnceInTwoWholeSeconds) {
    int64_t now = 1;
    HomeLinkGuard guard;
    guard.setClock([&] { return now; });
    EXPECT_TRUE(guard.mayOpen());
    guard.opened();
    EXPECT_FALSE(guard.mayOpen());
    now = 3;
    EXPECT_FALSE(guard.mayOpen());
    now = 4;
    EXPECT_TRUE(guard.mayOpen());
    guard.opened();
    now = 5;
    EXPECT_FALSE(guard.mayOpen());
}

}  // namespace
