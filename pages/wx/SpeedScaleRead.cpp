#include "pages/wx/SpeedScaleRead.h"

#include "pages/SettingsPageFields.h"
#include "drive/ZolmarPort.h"
#include "widgets/DriveWorker.h"
#include "widgets/RegisterViews.h"
#include "widgets/UiHandOff.h"
#include "widgets/WidgetRegisterIO.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

using Answers = std::vector<std::pair<std::function<bool(UiWork)>, std::function<void(int32_t)>>>;

// The pages waiting for the read that is asked for and has not run yet.
struct Waiting {
    std::mutex mutex;
    Answers pages;

    Answers take() {
        std::lock_guard<std::mutex> hold(mutex);
        Answers taken;
        taken.swap(pages);
        return taken;
    }
};

Waiting& waiting() {
    static Waiting pages;
    return pages;
}

void readForWaiting(ZolmarPort& port, const UiHandOff& receiver) {
    runOnDriveWorker(receiver, [drive = &port] {
        Answers pages = waiting().take();
        // The scale reaches the view of 0xCE and the pages once the line proved it.
        ZolmarPort::ProvenReadings proof(*drive);
        const std::optional<ViewReading> scale = readForView(*drive, Regid(kSpeedScaleRegister));
        if (!scale) return;
        for (auto& [post, then] : pages)
            post([then = std::move(then), scale = *scale] {
                scale.prove();
                if (then) then(scale.number);
            });
    });
}

}  // namespace

void readSpeedScaleOnDriveWorker(ZolmarPort& port, const UiHandOff& receiver, std::function<void(int32_t)> then) {
    Waiting& queue = waiting();
    {
        std::lock_guard<std::mutex> hold(queue.mutex);
        queue.pages.emplace_back(receiver.poster(), std::move(then));
        if (queue.pages.size() > 1) return;  // the read asked for answers this page too
    }
    // Started once the window thread is through with the notice, so that every page it
    // reaches waits for the same read.
    if (!receiver.post([&port, &receiver] { readForWaiting(port, receiver); })) queue.take();
}

ScaledSpeed provenSpeedScale() {
    ScaledSpeed scale;
    scale.setScale(registerViews().number(Regid(kSpeedScaleRegister)).value_or(0));
    return scale;
}
