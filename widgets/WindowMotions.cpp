#include "widgets/WindowMotions.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<WindowMotion*>& motions() {
    static std::vector<WindowMotion*> list;
    return list;
}

}  // namespace

WindowMotionRegistration::WindowMotionRegistration(WindowMotion& motion) : motion_(motion) {
    motions().push_back(&motion_);
}

WindowMotionRegistration::~WindowMotionRegistration() {
    auto& list = motions();
    list.erase(std::remove(list.begin(), list.end(), &motion_), list.end());
}

void stopWindowMotions() {
    // A copy: a stop may end a window and with it its registration.
    const std::vector<WindowMotion*> now = motions();
    for (WindowMotion* motion : now) {
        const auto& list = motions();
        if (std::find(list.begin(), list.end(), motion) != list.end()) motion->stopMotion();
    }
}
