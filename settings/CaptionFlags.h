#pragma once
// A caption with leading flag prefixes: "!pos!" and "!posnone!" turn automatic layout off,
// "!hide!" hides the item, "!untitled!" drops its title, "!posonly!" takes only the
// position. Group boxes, LED groups, element parents and the status bar's overrides read
// their captions through it.

#include <string>

struct CaptionFlags {
    static constexpr int kMaxPrefixes = 99;

    std::string caption;  // the text without the recognised prefixes
    bool autoLayout = true;
    bool hidden = false;
    bool titled = true;
    bool positionOnly = false;

    CaptionFlags() = default;
    explicit CaptionFlags(const std::string& text) { parse(text); }
    // Prefixes count only at the very start, in any order, repeated, at most 99.
    void parse(const std::string& text);
};
