#pragma once
// How far apart the drive records two sample instants, and how that looks on the screen: the
// drive's cycle (register 175), the chosen time per division and the sample divider written
// to register 22. Kept by the page and stored in the data file as `xstep`.

#include <cstdint>
#include <string>
#include <vector>

struct SampleTiming {
    float xstep = 2.0f;              // spacing of two instants in hundredths of a division
    int32_t divider = 0;             // drive cycles per sample minus one (register 22)
    int32_t cycleCode = 0;           // raw value of register 175
    uint32_t microsPerDivision = 0;  // the time scale's item data

    // The drive's cycle in µs for a cycle code: '*' 41.67, '>' 62.5, 'S' 83.33, else the code.
    static double cycleMicros(int32_t cycleCode);
    // Stores the code and the time scale and works out divider and xstep. False (divider 0,
    // xstep 2.0) for a cycle of 0 µs or less or a time scale of 0. The divider may come out
    // negative on a drive too slow for the scale; register 22 then gets 0.
    bool compute(int32_t cycleCode, uint32_t microsPerDivision, bool highResolution);
    // The value register 22 receives: the divider, 0 when below 1.
    int32_t dividerWord() const { return divider < 1 ? 0 : divider; }
};

// The table of sample periods the page logs when the windows' names are logged: a header,
// then for the timer deltas 125, 42, 50, 62 and 83 (read as cycle codes, so 42, 62 and 83 are
// the drive's 41.67, 62.5 and 83.33 µs), each of the time scales and high resolution off then
// on, the divider and xstep that `compute` gives. Each line ends in a line feed.
std::vector<std::string> sampleTimingTable(const std::vector<uint32_t>& timeScales);
