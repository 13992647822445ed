/*
 * Keeps only the time itself; dateText and timeText format it again on each call through
 * formatLocal.
 */
#include "core/TimeStamp.h"

namespace {
std::string formatLocal(std::time_t when, const char* format) {
    std::tm parts{};
    // Fills this local struct instead of static storage that other threads could overwrite.
    localtime_r(&when, &parts);
    char text[64];
    size_t n = std::strftime(text, sizeof text, format, &parts);
    return std::string(text, n);
}
}  // namespace

void TimeStamp::setNow() { set(std::time(nullptr)); }

void TimeStamp::set(std::time_t when) {
    when_ = when;
    valid_ = true;
}

std::string TimeStamp::dateText() const { return valid_ ? formatLocal(when_, "%Y-%m-%d") : std::string(); }
std::string TimeStamp::timeText() const { return valid_ ? formatLocal(when_, "%H:%M:%S") : std::string(); }
