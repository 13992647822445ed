/*
 * Checks how raw speed and current values become the texts and gauge positions of the drive status
 * display. Each table row feeds one raw value and its scale to speedDisplay or currentDisplay and
 * compares the raw text, the converted text and the gauge. The extreme rows use the 32-bit limits
 * to pin where results saturate or clamp instead of wrapping.
 */
#include "pages/DriveStatusValues.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(DriveStatusValues, Speed) {
    struct Case {
        int32_t scale, value;
        const char* raw;
        const char* speed;
        int32_t gauge;
    } cases[] = {
        {3000, 16384, " 0xa8\n 16384", " 1500", 50},
        {3000, -1638, " 0xa8\n -1638", "-149", 4},  // no blank before a sign; |value| to the gauge
        {3000, 0, " 0xa8\n 0", " 0", 0},
        {3000, 32767, " 0xa8\n 32767", " 3000", 100},
        {3000, kMax, " 0xa8\n 2147483647", " 196614000", 100},  // gauge clamps
        {kMax, kMax, " 0xa8\n 2147483647", " 2147483647", 100},  // rpm saturates
        {kMax, kMin, " 0xa8\n -2147483648", "-2147483648", 100},
        {kMin, kMin, " 0xa8\n -2147483648", "2147483647", 100},
        {0, 5000, " 0xa8\n 5000", " 0", 15},
    };
    // The expected rpm is scale * value / 32767 with the fraction cut off: 3000 * -1638 / 32767 =
    // -149.97 shows -149. The gauge is |value| * 100 / 32767, also cut off, so 1638 gives 4 and
    // not 5.
    for (const auto& c : cases) {
        const SpeedDisplay d = speedDisplay(0xA8, c.scale, c.value);
        EXPECT_EQ(d.rawText, c.raw) << c.value;
        EXPECT_EQ(d.speedText, c.speed) << c.scale << " x " << c.value;
        EXPECT_EQ(d.gauge, c.gauge) << c.value;
    }
}

TEST(DriveStatusValues, Current) {
    struct Case {
        int32_t device, at200, value;
        const char* current;
        int32_t gauge;
    } cases[] = {
        {100, 1000, 500, " 10.00", 100},   // 100 * 500 * 2 / 1000 / 10
        {100, 1000, -250, " -5.00", 50},
        {100, 1000, 1000, " 20.00", 200},
        {100, 1000, 3000, " 60.00", 200},  // gauge clamped to its range
        {100, 0, 500, " -", 0},            // 0xD9 of 0: no division
        {100, 1000, kMin, " -42949672.96", 200},
        {kMax, 1, kMax, " 2147483647.00", 200},  // amps saturate to 32 bits
        {100, -1000, 500, " -10.00", 0},
    };
    // The gauge follows |value| * 200 / at200 within 0 to 200: 250 * 200 / 1000 = 50. A negative
    // at200 turns it negative, so it stops at 0. Unlike the rpm text, the amps text keeps its
    // leading blank before a minus sign.
    for (const auto& c : cases) {
        const CurrentDisplay d = currentDisplay(0x5F, c.device, c.at200, c.value);
        EXPECT_EQ(d.rawText, " 0x5f\n " + std::to_string(c.value));
        EXPECT_EQ(d.currentText, c.current) << c.at200 << " " << c.value;
        EXPECT_EQ(d.gauge, c.gauge) << c.at200 << " " << c.value;
    }
}

TEST(DriveStatusValues, SpeedMarker) {
    EXPECT_EQ(speedMarkerOfRaw(16384), 50);
    EXPECT_EQ(speedMarkerOfRaw(32767), 100);
    EXPECT_EQ(speedMarkerOfRaw(kMax), 100);
    // The marker keeps the sign, whereas the gauge of speedDisplay takes the magnitude.
    EXPECT_EQ(speedMarkerOfRaw(-16384), 0);  // negative clamps to 0
    EXPECT_EQ(speedMarkerOfRaw(kMin), 0);
}

}  // namespace
