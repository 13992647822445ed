#include "scope/CaptureComboDecisions.h"
#include "scope/CaptureConfiguration.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// The actions as a compact text: W write trigger, R rerun, S stop capture, L leave roll,
// P place and redraw, U units buttons, B+/B- capture buttons, K skip, E error.
std::string code(const ComboChangeActions& a) {
    std::string s;
    if (!a.error.empty()) s += "E";
    if (a.writeTriggerSource) s += "W";
    if (a.requestRerun) s += "R";
    if (a.stopCapture) s += "S";
    if (a.stopRoll) s += "L";
    if (a.placeAndRedraw) s += "P";
    if (a.updateUnitsButtons) s += "U";
    if (a.setCaptureButtons) s += a.captureButtonsEnabled ? "B+" : "B-";
    if (a.skipEvent) s += "K";
    return s;
}
}  // namespace

TEST(CaptureComboDecisionsTest, WhatEachListChangeDoesToTheCapture) {
    struct Case {
        CaptureList list;
        ComboChangeState state;
        std::string actions;
    };
    ComboChangeState online;
    online.portOpen = true;
    online.channelsWithSource = 2;
    online.capturing = true;
    online.runMode = kRunNormal;
    ComboChangeState rolling = online;
    rolling.rollActive = true;
    ComboChangeState offline = online;
    offline.portOpen = false;
    ComboChangeState noSources = online;
    noSources.channelsWithSource = 0;
    ComboChangeState idleRoll = online;
    idleRoll.capturing = false;
    idleRoll.runMode = kRunRoll;
    ComboChangeState noRun = online;
    noRun.runSelected = false;
    const std::vector<Case> cases = {
        {CaptureList::TriggerSource, online, "WRP"},
        {CaptureList::TriggerSource, offline, "RP"},
        {CaptureList::TriggerSource, rolling, "P"},
        {CaptureList::RunMode, online, "R"},  // Normal: nothing to place
        {CaptureList::RunMode, idleRoll, "RLP"},
        {CaptureList::RunMode, noRun, "E"},
        {CaptureList::TimeScale, rolling, "RP"},
        {CaptureList::Pretrigger, online, "RP"},
        {CaptureList::Buffer, rolling, "P"},  // a buffer change in roll mode does not restart
        {CaptureList::Edge, online, "RP"},
        {CaptureList::ChannelSource, online, "RPUB+K"},
        {CaptureList::ChannelSource, offline, "RPUB-K"},
        {CaptureList::ChannelSource, noSources, "SLPUB-K"},  // the last source removed stops
        {CaptureList::Other, online, "PUB+K"},
    };
    for (const Case& c : cases) {
        const ComboChangeActions a = decideComboChange(c.list, c.state);
        EXPECT_EQ(code(a), c.actions) << int(c.list);
        if (!a.error.empty()) {
            EXPECT_EQ(a.error, "Nothing selected in Trigger Run!");
        }
    }
}
