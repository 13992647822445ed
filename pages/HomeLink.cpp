/*
 * Tests clicks against the link area and spaces out openings; a caller asks mayOpen first and
 * calls opened afterwards, which starts the waiting time.
 */
#include "pages/HomeLink.h"

#include <chrono>

bool isInHomeLinkArea(const std::string& url, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x,
                      int32_t y) {
    return !url.empty() && left < x && x < right && top < y && y < bottom;
}

int64_t HomeLinkGuard::now() const {
    if (clock_) return clock_();
    using namespace std::chrono;
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

// After an opening at second 10, clicks are refused through second 12 and accepted from 13.
bool HomeLinkGuard::mayOpen() const { return !lastOpened_ || now() > *lastOpened_ + kGuardSeconds; }

void HomeLinkGuard::opened() { lastOpened_ = now(); }

HomeLinkGuard& homeLinkGuard() {
    static HomeLinkGuard guard;
    return guard;
}
