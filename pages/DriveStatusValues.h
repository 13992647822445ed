#pragma once
// The drive status bar's arithmetic: the SPEED and CURRENT boxes' texts and gauge values and
// the speed gauge's marker from register 0x34. Computed in double and saturated to 32 bits,
// so extreme register values (INT_MIN, a 0xD9 of 0) never divide by zero or overflow; gauge
// values stay within their gauge's range.

#include <cstdint>
#include <optional>
#include <string>

inline constexpr int32_t kSpeedGaugeRange = 100;
inline constexpr int32_t kCurrentGaugeRange = 200;

struct SpeedDisplay {
    std::string rawText;    // " 0x<register>\n <value>"
    std::string speedText;  // rpm: " %d" for value >= 0, "%d" below
    int32_t gauge = 0;      // |value| in percent of 32767, 0..100
};
// `speedScale` is register 0xCE (rpm at raw 32767), `value` the actual speed register.
SpeedDisplay speedDisplay(int32_t speedRegister, int32_t speedScale, int32_t value);

struct CurrentDisplay {
    std::string rawText;      // " 0x<register>\n <value>"
    std::string currentText;  // amps " %02.02f"; " -" while 0xD9 is 0
    int32_t gauge = 0;        // |value| in percent of 0xD9 (200 %), 0..200; 0 while 0xD9 is 0
};
// `deviceCurrent` is register 0xC6, `currentAt200` register 0xD9 (the raw value meaning 200 %).
CurrentDisplay currentDisplay(int32_t currentRegister, int32_t deviceCurrent, int32_t currentAt200, int32_t value);

// The speed gauge's marker from a raw 0x34 value (value / 32767 in percent), 0..100.
int32_t speedMarkerOfRaw(int32_t value);
