/*
 * Strips flag prefixes from the front of a caption one at a time, starting from default flags, so
 * "!hide!!pos!Motor" gives a hidden item without automatic layout, captioned "Motor".
 */
#include "settings/CaptionFlags.h"

#include <string_view>

void CaptionFlags::parse(const std::string& text) {
    *this = CaptionFlags();
    std::string_view rest = text;
    // The first text that is no prefix ends the scan; a hundredth prefix would stay in the
    // caption.
    for (int i = 0; i < kMaxPrefixes; ++i) {
        if (rest.starts_with("!pos!")) {
            autoLayout = false;
            rest.remove_prefix(5);
        } else if (rest.starts_with("!posnone!")) {
            autoLayout = false;
            rest.remove_prefix(9);
        } else if (rest.starts_with("!hide!")) {
            hidden = true;
            rest.remove_prefix(6);
        } else if (rest.starts_with("!untitled!")) {
            titled = false;
            rest.remove_prefix(10);
        } else if (rest.starts_with("!posonly!")) {
            positionOnly = true;
            rest.remove_prefix(9);
        } else {
            break;
        }
    }
    caption = std::string(rest);
}
