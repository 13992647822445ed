/*
 * Checks the conversion between raw register speeds and the speed units shown to the user, in both
 * directions. A ScaledSpeed gets its scale first; it then turns raw values into text, and typed
 * text or wheel steps into a raw value with a status. The raw range passed along decides whether a
 * result fits the register. Refused entries are finally turned into the message that names their
 * reason.
 */
#include "pages/ScaledSpeed.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
// The first argument chooses 32 bits over 16, the second signed over unsigned. The limits are held
// wider than 32 bits, since the unsigned 32-bit maximum 4294967295 has to fit.
const RawRange kSigned16 = registerRawRange(false, true);
const RawRange kSigned32 = registerRawRange(true, true);

ScaledSpeed withScale(int32_t scale) {
    ScaledSpeed speed;
    speed.setScale(scale);
    return speed;
}

TEST(ScaledSpeed, RegisterRanges) {
    EXPECT_EQ(kSigned16.min, -32768);
    EXPECT_EQ(kSigned16.max, 32767);
    EXPECT_EQ(registerRawRange(false, false).max, 65535);
    EXPECT_EQ(kSigned32.min, kMin);
    EXPECT_EQ(registerRawRange(true, false).max, 4294967295LL);
}

TEST(ScaledSpeed, Shown) {
    struct Case {
        int32_t scale, value, shown;
    } cases[] = {
        {16384, 100, 50},  {16384, 120, 60},    {3000, 16384, 1500}, {3000, -16384, -1500},  // half away from 0
        {32767, 7, 7},     {0, 12345, 0},       // a scale not read yet shows 0
        {kMax, kMax, kMax}, {kMax, kMin, kMin},  // 64-bit product, saturated
        {70000, 32767, 70000},                   // beyond 32 bits before the division
    };
    // The shown value is scale * value / 32767, rounded to the nearest whole number: 3000 * 16384
    // / 32767 = 1500.05 shows 1500. With scale 70000 the product for 32767 is 2293690000, too
    // large for a signed 32-bit intermediate.
    for (const auto& c : cases) {
        EXPECT_EQ(withScale(c.scale).shownValue(c.value), c.shown) << c.scale << " x " << c.value;
        EXPECT_EQ(withScale(c.scale).shownText(c.value), std::to_string(c.shown));
    }
}

TEST(ScaledSpeed, Entry) {
    struct Case {
        int32_t scale;
        const char* text;
        RawRange range;
        ScaledEntryStatus status;
        int32_t raw;
    } cases[] = {
        {3000, "1500", kSigned16, ScaledEntryStatus::Ok, 16384},  // 16383.5 rounds away from 0
        {3000, "-1500", kSigned16, ScaledEntryStatus::Ok, -16384},
        {16384, "60", kSigned16, ScaledEntryStatus::Ok, 120},
        {16384, "+60", kSigned16, ScaledEntryStatus::Ok, 120},
        {16384, "", kSigned16, ScaledEntryStatus::Ok, 0},  // an emptied field writes 0
        {16384, "-", kSigned16, ScaledEntryStatus::Ok, 0},
        {16384, "6o", kSigned16, ScaledEntryStatus::NotANumber, 0},
        {16384, " 60", kSigned16, ScaledEntryStatus::NotANumber, 0},
        {16384, "1.5", kSigned16, ScaledEntryStatus::NotANumber, 0},
        {16384, "0x10", kSigned16, ScaledEntryStatus::NotANumber, 0},
        {0, "60", kSigned16, ScaledEntryStatus::NoScale, 0},  // would divide by 0
        {0, "", kSigned16, ScaledEntryStatus::NoScale, 0},
        {3000, "3001", kSigned16, ScaledEntryStatus::OutOfRange, 0},  // raw 32778
        {3000, "3000", kSigned16, ScaledEntryStatus::Ok, 32767},
        {3000, "3001", kSigned32, ScaledEntryStatus::Ok, 32778},
        {3000, "-3001", kSigned16, ScaledEntryStatus::OutOfRange, 0},
        {1, "70000", kSigned32, ScaledEntryStatus::OutOfRange, 0},
        {1, "99999999999999999999999", kSigned32, ScaledEntryStatus::OutOfRange, 0},
        {32767, "-1", registerRawRange(false, false), ScaledEntryStatus::OutOfRange, 0},
        {1, "65535", registerRawRange(true, false), ScaledEntryStatus::Ok, int32_t(0x7ffe8001)},
        {16384, "40000", registerRawRange(true, false), ScaledEntryStatus::Ok, 79998},
    };
    // The raw value is entry * 32767 / scale, rounded, and only then compared with the range. At
    // scale 3000 the entry 3001 gives 32777.9, rounded to 32778: too large for signed 16 bits,
    // fine for 32.
    for (const auto& c : cases) {
        const ScaledEntry entry = withScale(c.scale).rawOfEntry(c.text, c.range);
        EXPECT_EQ(entry.status, c.status) << c.scale << " '" << c.text << "'";
        if (c.status == ScaledEntryStatus::Ok) {
            EXPECT_EQ(entry.raw, c.raw) << c.scale << " '" << c.text << "'";
        }
    }
}

TEST(ScaledSpeed, EntryReadBackShowsTheSameText) {
    // While one raw unit is at most one shown unit, what the drive keeps of a written
    // entry reads back as the typed text: no warning.
    for (int32_t scale : {3000, 16384, 32767}) {
        const ScaledSpeed speed = withScale(scale);
        for (const char* text : {"1500", "-1500", "60", "1", "0"}) {
            // At scale 3000 the entry 1 becomes raw 10.92, rounded to 11, and 11 * 3000 / 32767 =
            // 1.007 shows 1 again.
            const ScaledEntry entry = speed.rawOfEntry(text, kSigned32);
            ASSERT_EQ(entry.status, ScaledEntryStatus::Ok);
            EXPECT_EQ(speed.shownText(entry.raw), entry.shown) << scale << " " << text;
            EXPECT_EQ(entry.shown, std::to_string(std::stoi(text)));
        }
    }
}

TEST(ScaledSpeed, StepMovesTheShownValue) {
    const ScaledSpeed speed = withScale(3000);
    // One notch on "1500" shows 1501: raw 16394, not raw 16385 (which still shows 1500).
    ScaledEntry up = speed.rawOfStep("1500", 1, kSigned16);
    // The step is added to the shown number and the sum is converted afresh: 1501 * 32767 / 3000 =
    // 16394.4, so raw 16394.
    ASSERT_EQ(up.status, ScaledEntryStatus::Ok);
    EXPECT_EQ(up.raw, 16394);
    EXPECT_EQ(up.shown, "1501");
    EXPECT_EQ(speed.shownText(up.raw), "1501");
    ScaledEntry down = speed.rawOfStep("1500", -10, kSigned16);
    ASSERT_EQ(down.status, ScaledEntryStatus::Ok);
    EXPECT_EQ(down.shown, "1490");
    EXPECT_EQ(speed.shownText(down.raw), "1490");
    // A step goes through the same checks as a typed entry: 3001 does not fit 16 bits, an empty
    // field counts as 0, and text that is no number is refused.
    EXPECT_EQ(speed.rawOfStep("3000", 1, kSigned16).status, ScaledEntryStatus::OutOfRange);
    EXPECT_EQ(speed.rawOfStep("", 1, kSigned16).shown, "1");
    EXPECT_EQ(speed.rawOfStep("abc", 1, kSigned16).status, ScaledEntryStatus::NotANumber);
    EXPECT_EQ(withScale(0).rawOfStep("10", 1, kSigned16).status, ScaledEntryStatus::NoScale);
}

// A refusal names its reason: a number beyond the register is told the nearest number the
// register can hold in speed units, not that it is no number.
TEST(ScaledSpeed, RefusalNamesTheReason) {
    struct Case {
        int32_t scale;
        const char* text;
        RawRange range;
        const char* refusal;
    } cases[] = {
        {3000, "99999", kSigned16, "Zahl zu gross, max. 3000!"},
        {3000, "-99999", kSigned16, "Zahl zu klein, min. -3000!"},
        {3000, "99999999999999999999999", kSigned16, "Zahl zu gross, max. 3000!"},
        {-3000, "99999", kSigned16, "Zahl zu gross, max. 3000!"},  // raw -32768 shows 3000
        {32767, "-1", registerRawRange(false, false), "Zahl zu klein, min. 0!"},
        {0, "100", kSigned16, "Speed scale (register 0xCE) is 0, the value cannot be converted!"},
        {3000, "15x", kSigned16, "Falsche Eingabe (keine Nummer)!"},
    };
    for (const auto& c : cases) {
        const ScaledSpeed speed = withScale(c.scale);
        const ScaledEntry entry = speed.rawOfEntry(c.text, c.range);
        // refusalText is checked for refused entries, so a row that is accepted by mistake stops
        // the test here.
        ASSERT_NE(entry.status, ScaledEntryStatus::Ok) << c.scale << " '" << c.text << "'";
        EXPECT_EQ(speed.refusalText(entry, c.text, c.range), c.refusal) << c.scale << " '" << c.text << "'";
    }
}

}  // namespace
