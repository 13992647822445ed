#pragma once
// The drive derives its speed scale (0xCE) from registers 0x59 and 0xC8: after a notice of
// either, the pages that show speeds (Settings, Position, the drive status bar) need 0xCE
// again. It is read once on the drive worker for every page that asks before that read runs,
// and each page gets the value on the user-interface thread through its own hand-off (dropped
// when the page has gone), once the line proved it; the view of 0xCE follows it
// (widgets/RegisterViews.h). A failed read gives nothing; `then` may be none.

#include "pages/ScaledSpeed.h"

#include <cstdint>
#include <functional>

class UiHandOff;
class ZolmarPort;

void readSpeedScaleOnDriveWorker(ZolmarPort& port, const UiHandOff& receiver, std::function<void(int32_t)> then);

// The drive's speed scale as register 0xCE's view holds it (widgets/RegisterViews.h): a
// scale of 0 while it has no proven value. User-interface thread.
ScaledSpeed provenSpeedScale();
