#include "widgets/ScrollPosition.h"

#include <algorithm>

namespace {

// Rounded up to whole lines; pixels and heights are small, so no overflow.
int32_t wholeLines(int32_t pixels, int32_t lineHeight) {
    if (pixels <= 0) return 0;
    return (pixels + lineHeight - 1) / lineHeight;
}

int32_t requestedPosition(const ScrollRequest& request, int32_t lineHeight, int32_t current, int32_t viewHeight,
                          bool keepScrollPosition) {
    if (request.pixel) return *request.pixel;
    if (request.line) return *request.line * lineHeight;
    if (request.firstLine) {
        const int32_t top = *request.firstLine * lineHeight;
        const int32_t bottom = (*request.firstLine + (request.lineCount > 0 ? request.lineCount : 1)) * lineHeight;
        // The smallest move that shows them: up to their first line, or down until their last
        // line is the view's last; lines already in view leave the view where it is.
        if (top < current) return top;
        if (bottom > current + viewHeight) return bottom - viewHeight;
        return current;
    }
    return keepScrollPosition ? current : 0;
}

}  // namespace

int32_t scrollTarget(const ScrollRequest& request, int32_t lineHeight, int32_t current, int32_t viewHeight,
                     bool keepScrollPosition) {
    return std::max(requestedPosition(request, lineHeight, current, viewHeight, keepScrollPosition), 0);
}

int32_t linesToScroll(int32_t target, int32_t current, int32_t lineHeight) {
    if (target < 1 || lineHeight < 1) return 0;
    return wholeLines(target, lineHeight) - wholeLines(current, lineHeight);
}
