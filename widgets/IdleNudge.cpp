/*
 * Nudges a pointer that has rested too long and takes the offset back on the next tick, before
 * reading the position, since the nudge would otherwise read as movement.
 */
#include "widgets/IdleNudge.h"

void EnergySavingPreventer::tick(bool enabled, double now) {
    if (nudged_) {
        pointer_.moveBy(-dx_, -dy_);
        nudged_ = false;
    }
    int x = 0, y = 0;
    pointer_.position(x, y);
    if (x != lastX_ || y != lastY_) {
        lastX_ = x;
        lastY_ = y;
        lastMove_ = now;
        return;
    }
    if (lastMove_ == 0) {
        lastMove_ = now;
        return;
    }
    if (enabled && now - lastMove_ > idleLimit_) {
        pointer_.moveBy(dx_, dy_);
        nudged_ = true;
        lastMove_ = now;
    }
}
