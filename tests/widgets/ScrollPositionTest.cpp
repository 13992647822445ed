// Where a scrolling text scrolls after its content was replaced, by whole lines of 15 pixels
// in a view of 60 pixels (four lines) that stands at pixel 45 (line 3).

#include "widgets/ScrollPosition.h"

#include <gtest/gtest.h>

namespace {

TEST(ScrollPosition, TheTargetComesFromTheRequestElseFromWhereTheViewStood) {
    struct Case {
        const char* what;
        ScrollRequest request;
        bool keep;
        int32_t target;
    };
    const auto lines = [](int32_t first, int32_t count) {
        ScrollRequest request;
        request.firstLine = first;
        request.lineCount = count;
        return request;
    };
    const auto pixel = [](int32_t at) {
        ScrollRequest request;
        request.pixel = at;
        return request;
    };
    const auto line = [](int32_t at) {
        ScrollRequest request;
        request.line = at;
        return request;
    };
    const Case cases[] = {
        {"a pixel position wins", {.pixel = 100, .line = 2, .firstLine = {}}, true, 100},
        {"a line number", {.pixel = {}, .line = 7, .firstLine = {}}, true, 105},
        {"lines above the view: up to the first", lines(1, 2), true, 15},
        {"lines below the view: the last at the bottom", lines(8, 2), true, 150 - 60},
        {"lines in view: the view stays", lines(4, 2), true, 45},
        {"a count below 1 counts as one line", lines(7, 0), true, 120 - 60},
        {"nothing asked: the view stays", {}, true, 45},
        {"nothing asked, not keeping: the top", {}, false, 0},
        {"pixel 0 is the top", pixel(0), true, 0},
        {"line 0 is the top", line(0), true, 0},
        {"above the first line is the top", pixel(-30), true, 0},
        {"lines from before the first: the top", lines(-2, 1), true, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(scrollTarget(c.request, 15, 45, 60, c.keep), c.target) << c.what;
}

TEST(ScrollPosition, ScrollingGoesByWholeLinesRoundedUp) {
    struct Case {
        int32_t target, current, lineHeight, lines;
    };
    const Case cases[] = {
        {105, 45, 15, 4},   // line 7 from line 3
        {100, 45, 15, 4},   // 100 px is within line 7: rounded up
        {15, 45, 15, -2},   // back up
        {46, 45, 15, 1},    // a pixel into the next line
        {0, 45, 15, 0},     // a target below 1 does not scroll
        {105, 45, 0, 0},    // a control without a font height does not either
        {105, 0, 15, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linesToScroll(c.target, c.current, c.lineHeight), c.lines)
            << c.target << " from " << c.current << " by " << c.lineHeight;
    }
}

}  // namespace
