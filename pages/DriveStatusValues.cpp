/*
 * Scales raw register values into display texts and gauge positions. The calculations run in
 * double, so products of two 32-bit registers cannot overflow, and each gauge value passes through
 * clampGauge last.
 */
#include "pages/DriveStatusValues.h"

#include "core/NumberText.h"
#include "core/TextFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

int32_t clampGauge(double percent, int32_t range) { return std::clamp(doubleToInt32(percent), 0, range); }

}  // namespace

SpeedDisplay speedDisplay(int32_t speedRegister, int32_t speedScale, int32_t value) {
    SpeedDisplay display;
    display.rawText = stringPrintf(" 0x%x\n %d", uint32_t(speedRegister), value);
    // With a scale of 3000, a raw value of 16384 gives 1500 rpm.
    const int32_t rpm = doubleToInt32(double(speedScale) * double(value) / 32767.0);
    display.speedText = stringPrintf(value >= 0 ? " %d" : "%d", rpm);
    display.gauge = clampGauge(std::fabs(double(value)) / 32767.0 * 100.0, kSpeedGaugeRange);
    return display;
}

CurrentDisplay currentDisplay(int32_t currentRegister, int32_t deviceCurrent, int32_t currentAt200, int32_t value) {
    CurrentDisplay display;
    display.rawText = stringPrintf(" 0x%x\n %d", uint32_t(currentRegister), value);
    // Returns before both divisions by this register; the gauge keeps its default 0.
    if (currentAt200 == 0) {
        display.currentText = " -";
        return display;
    }
    // For example, device current 100, value 500 and 1000 at 200 % give 10.00 A and a gauge of
    // 100.
    double amps = double(deviceCurrent) * double(value) * 2.0 / double(currentAt200) / 10.0;
    amps = std::clamp(amps, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
    display.currentText = stringPrintf(" %02.02f", amps);
    display.gauge = clampGauge(std::fabs(double(value)) / double(currentAt200) * 200.0, kCurrentGaugeRange);
    return display;
}

// No magnitude is taken here, unlike the speed gauge, so negative values give 0.
int32_t speedMarkerOfRaw(int32_t value) { return clampGauge(double(value) / 32767.0 * 100.0, 100); }

