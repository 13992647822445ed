#pragma once
// Elapsed time from the steady high-resolution clock. One global instance, started during
// static initialisation, is the program clock (secondsSinceStart).

#include <cstdint>

class Stopwatch {
public:
    Stopwatch();

    void sample();
    void restart();
    void setStart(int64_t count) { start_ = count; }
    // Seconds since the start; -1.0 when the clock is not usable.
    double elapsed(bool restartAfter = false);

    int64_t startCount() const { return start_; }
    int64_t lastCount() const { return last_; }
    bool isValid() const { return valid_; }

private:
    int64_t frequency_ = 0;
    int64_t start_ = 0;
    int64_t last_ = 0;
    bool valid_ = false;
};

double secondsSinceStart();
// The same clock, for the script host.
double externElapsedSeconds();
