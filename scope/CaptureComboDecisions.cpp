/*
 * Maps one changed drop-down list and a snapshot of the capture's state to a set of action flags,
 * and does nothing else itself. The flags start false and the matching case sets what it needs, so
 * a caller may test them one by one.
 */
#include "scope/CaptureComboDecisions.h"

#include "scope/CaptureConfiguration.h"

ComboChangeActions decideComboChange(CaptureList list, const ComboChangeState& state) {
    ComboChangeActions a;
    switch (list) {
    case CaptureList::TriggerSource:
        a.placeAndRedraw = true;
        // During a roll the new trigger source is just redrawn: no register write and no rerun.
        if (!state.rollActive) {
            a.writeTriggerSource = state.portOpen;
            a.requestRerun = true;
        }
        break;
    case CaptureList::RunMode:
        if (!state.runSelected) {
            a.error = "Nothing selected in Trigger Run!";
            break;
        }
        a.placeAndRedraw = state.runMode == kRunAuto || state.runMode == kRunRoll;
        a.stopRoll = !state.capturing;
        a.requestRerun = true;
        break;
    case CaptureList::TimeScale:
        a.placeAndRedraw = true;
        a.requestRerun = true;
        break;
    case CaptureList::Pretrigger:
    case CaptureList::Buffer:
    case CaptureList::Edge:
        a.placeAndRedraw = true;
        a.requestRerun = !state.rollActive;
        break;
    case CaptureList::ChannelSource:
    case CaptureList::Other:
        a.updateUnitsButtons = true;
        a.setCaptureButtons = true;
        // When the last source goes off, the capture stops and nothing reruns; with two left,
        // ChannelSource reruns and Other does not.
        if (state.channelsWithSource > 0) {
            a.captureButtonsEnabled = state.portOpen;
        } else {
            a.captureButtonsEnabled = false;
            a.stopCapture = true;
            a.stopRoll = true;
        }
        a.placeAndRedraw = true;
        a.requestRerun = state.channelsWithSource > 0 && list == CaptureList::ChannelSource;
        a.skipEvent = true;
        break;
    }
    return a;
}
