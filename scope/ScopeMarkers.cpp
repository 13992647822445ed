/*
 * Moves the markers on clicks and sets the reference state and hold counts that computeReadouts()
 * acts on. The right marker needs a left one, so setting or clearing the left drops the right.
 */
#include "scope/ScopeMarkers.h"

#include "scope/TraceGeometry.h"

bool ScopeMarkers::setLeft(ScopePoint point, float zoomX, const CrosshairReadout& crosshair) {
    if (holdFlag) return false;
    const unsigned oldX = leftMarkerX;
    leftMarkerX = markerPosition(point.x, zoomX);
    leftMarkerY = markerPosition(point.y, zoomX);
    // Only the column decides whether a click repeats the last one; the row is ignored.
    if (leftMarkerX == 0 || (channelDeltaRefsState != 0 && leftMarkerX == oldX)) {
        leftMarkerX = leftMarkerY = rightMarkerX = rightMarkerY = 0;
        channelDeltaRefsState = 0;
        channelDeltasHoldCount = 0;
        channelValuesHoldCount = 0;
        return true;
    }
    heldValues = crosshair.values;
    channelValuesTimeRefDouble = crosshair.timeMs;
    channelValuesXRef = crosshair.x < 0 ? 0u : static_cast<unsigned>(crosshair.x);
    channelDeltaRefsState = 2;
    rightMarkerX = rightMarkerY = 0;
    channelDeltasHoldCount = 0;
    channelValuesHoldCount = 0;
    return true;
}

bool ScopeMarkers::setRight(ScopePoint point, float zoomX) {
    if (holdFlag) return false;
    const unsigned oldX = rightMarkerX;
    rightMarkerX = markerPosition(point.x, zoomX);
    rightMarkerY = markerPosition(point.y, zoomX);
    if (channelDeltaRefsState == 0 || leftMarkerX == 0 || (channelDeltasHoldCount >= 1 && rightMarkerX == oldX)) {
        rightMarkerX = rightMarkerY = 0;
        channelDeltasHoldCount = 0;
    } else {
        // The next computeReadouts() pass writes the deltas and counts down to 1, which freezes
        // them.
        channelDeltasHoldCount = 2;
    }
    return true;
}

void ScopeMarkers::toggleHold() {
    const bool wasOff = !holdFlag;
    holdFlag = !holdFlag;
    // Turning hold on allows one last write before freezing; turning it off frees both, even
    // deltas the right marker had frozen.
    channelValuesHoldCount = wasOff ? 2 : 0;
    channelDeltasHoldCount = wasOff ? 2 : 0;
}
