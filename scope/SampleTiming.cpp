/*
 * Turns a drive cycle and a time scale into a sample divider and the spacing on screen. compute()
 * tries one or two target densities and takes the first whose divider is large enough;
 * sampleTimingTable() runs it over fixed cycle codes and the given scales to build log lines.
 */
#include "scope/SampleTiming.h"

#include "core/TextFunctions.h"

double SampleTiming::cycleMicros(int32_t cycleCode) {
    switch (cycleCode) {
    case '*': return 41.6666;
    case '>': return 62.5;
    case 'S': return 83.3333;
    default: return double(cycleCode);
    }
}

bool SampleTiming::compute(int32_t code, uint32_t micros, bool highResolution) {
    cycleCode = code;
    microsPerDivision = micros;
    const double cycle = cycleMicros(code);
    if (cycle <= 0 || micros == 0) {
        divider = 0;
        xstep = 2.0f;
        return false;
    }
    // The width of one drive cycle in hundredths of a division; xstep is this times the cycles per
    // sample.
    const double g = cycle * 100.0 / double(micros);
    const int32_t densities[2] = {1, 2};
    const int32_t* first = highResolution ? densities : densities + 1;
    const int32_t* end = densities + 2;
    const int32_t minimum = highResolution ? 0 : 1;
    // Signed on purpose: a drive whose cycle exceeds the wanted sample spacing gives a
    // divider of -1, which must not wrap into a huge unsigned one that "reaches" the minimum.
    bool reached = false;
    for (const int32_t* d = first; d != end; ++d) {
        // With a 50 µs cycle, 10000 µs per division and high resolution off, steps is 2500, the
        // divider 3, g 0.5 and xstep 2.0.
        const int64_t steps = int64_t((100 / *d) * cycle);
        if (steps <= 0) continue;
        divider = int32_t(int64_t(micros) / steps - 1);
        if (divider >= minimum) {
            reached = true;
            break;
        }
    }
    // With a 50 µs cycle and high resolution off, 3000 µs gives g 1.67, below 2, so divider 1;
    // 2000 µs gives g 2.5, so divider 0.
    if (!reached) divider = double(*first) > g ? 1 : 0;
    xstep = float((divider + 1) * g);
    return true;
}

std::vector<std::string> sampleTimingTable(const std::vector<uint32_t>& timeScales) {
    std::vector<std::string> lines{"INFO timerdelta  timescale hires -> skip xstep\n"};
    for (const int32_t delta : {125, 42, 50, 62, 83}) {
        for (const uint32_t micros : timeScales) {
            for (const int highResolution : {0, 1}) {
                SampleTiming timing;
                timing.compute(delta, micros, highResolution != 0);
                lines.push_back(stringPrintf("INFO %10u %10u %5d -> %4d %f\n", unsigned(delta), unsigned(micros),
                                             highResolution, int(timing.divider), double(timing.xstep)));
            }
        }
    }
    return lines;
}
