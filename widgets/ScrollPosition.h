#pragma once
// Where a scrolling text (log and script output) scrolls to after its content was replaced:
// a pixel position, a line number, or a range of lines to bring into view; else, when the
// text keeps its scroll position, where it stood, and the top when it does not. Scrolling
// goes by whole lines, so a target is rounded up to the next line. Headless: the text
// control only applies the result.

#include <cstdint>
#include <optional>

struct ScrollRequest {
    std::optional<int32_t> pixel;      // a vertical pixel position
    std::optional<int32_t> line;       // a line number (from 0)
    std::optional<int32_t> firstLine;  // with lineCount: lines that must be in view
    int32_t lineCount = 1;
};

// The target pixel position, 0 the top (a negative position or line counts as the top).
// `current` is the scroll position before the text was replaced, `viewHeight` the visible
// height in pixels.
int32_t scrollTarget(const ScrollRequest& request, int32_t lineHeight, int32_t current, int32_t viewHeight,
                     bool keepScrollPosition);

// Whole lines to scroll from `current` to `target` (both rounded up to whole lines); 0 for
// a target below 1 (the top is set as a position, not stepped to) or a line height below 1.
int32_t linesToScroll(int32_t target, int32_t current, int32_t lineHeight);
