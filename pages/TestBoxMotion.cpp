/*
 * Lists each register whose last reported value was nonzero once, however often it is written.
 */
#include "pages/TestBoxMotion.h"

#include <algorithm>

void TestBoxMotion::written(const Regid& regid, int32_t value) {
    auto found = std::find(moving_.begin(), moving_.end(), regid);
    if (value == 0) {
        if (found != moving_.end()) moving_.erase(found);
    } else if (found == moving_.end()) {
        moving_.push_back(regid);
    }
}

std::vector<Regid> TestBoxMotion::takeMoving() {
    std::vector<Regid> taken;
    // Swapping empties the member, so a repeated call returns nothing.
    taken.swap(moving_);
    return taken;
}
