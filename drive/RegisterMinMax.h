#pragma once
// Lower and upper limits per register, from the limits file ("MinMax.txt" unless
// "minMaxFile=" names another). The shell reads it and hands it to every page, which keeps
// entered values inside the limits.
//
// A line holds a decimal register number, a ":" (blanks around it allowed) and two signed
// decimal limits; lines are trimmed, empty lines and lines beginning with "#" skipped.

#include <cstdint>
#include <map>
#include <string>

class RegisterMinMax {
public:
    // 0, or 1 when the file exists but cannot be read; a missing file leaves both maps empty.
    int read(const std::string& fileName);
    void readText(const std::string& text);

    // The first line of a register wins.
    std::map<uint16_t, int32_t> minimum;
    std::map<uint16_t, int32_t> maximum;
};
