#include "core/Stopwatch.h"

#include <chrono>
#include <ratio>

namespace {
int64_t counterNow() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}
constexpr int64_t counterFrequency() {
    using period = std::chrono::steady_clock::period;
    return period::den / period::num;
}
}  // namespace

Stopwatch::Stopwatch() {
    frequency_ = counterFrequency();
    valid_ = frequency_ != 0;
    restart();
}

void Stopwatch::sample() { last_ = counterNow(); }

void Stopwatch::restart() {
    sample();
    start_ = last_;
}

double Stopwatch::elapsed(bool restartAfter) {
    if (!valid_) return -1.0;
    sample();
    double seconds = double(last_ - start_) / double(frequency_);
    if (restartAfter) start_ = last_;
    return seconds;
}

namespace {
// Function-local so that it is started before any other static initialiser asks for it.
Stopwatch& programClock() {
    static Stopwatch clock;
    return clock;
}
// Start the program clock during static initialisation, not at its first use.
[[maybe_unused]] const bool programClockStarted = (programClock(), true);
}  // namespace

// Reads the global clock without sampling into it, so any thread may call it at once.
double secondsSinceStart() {
    const Stopwatch& clock = programClock();
    if (!clock.isValid()) return -1.0;
    return double(counterNow() - clock.startCount()) / double(counterFrequency());
}
double externElapsedSeconds() { return secondsSinceStart(); }
