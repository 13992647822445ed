/*
 * Checks how the monitor page's rows are built from translation texts and how their bar values are
 * computed. The Texts fixture holds the keys, captions and log lines in memory and hands them to
 * monitorRowConfigs as three callbacks. A test fills rows, calls rows() and looks at what was kept
 * and what was logged, which separates a row dropped silently from one dropped with a message.
 */
#include "pages/MonitorRowConfig.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// Translation texts of a description, and captions for the registers that have one.
struct Texts {
    std::map<std::string, std::string> texts;
    std::map<int32_t, std::string> captions{{0x5F, "Current"}, {0xA8, "Speed"}, {0x34, "Marker"}};
    // Collects the messages of rows(). It is not cleared between calls, so each test starts with a
    // fresh Texts.
    std::vector<std::string> log;

    void row(int n, const std::string& reg, const std::string& percent, const std::string& unit,
             const std::string& marker) {
        // The four keys of a row share this prefix, for example MONITOR_5_UNIT. A test can erase
        // one of them afterwards to make the row incomplete.
        const std::string p = "MONITOR_" + std::to_string(n) + "_";
        texts[p + "REGISTER"] = reg;
        texts[p + "PERCENT100"] = percent;
        texts[p + "UNIT"] = unit;
        texts[p + "MARKER"] = marker;
    }
    std::vector<MonitorRowConfig> rows() {
        return monitorRowConfigs(
            [this](const std::string& key) -> std::optional<std::string> {
                // A missing key must come back as nullopt and not as an empty text, so that the
                // two cases stay distinct.
                auto it = texts.find(key);
                if (it == texts.end()) return std::nullopt;
                return it->second;
            },
            [this](const Regid& regid) -> std::optional<std::string> {
                for (const auto& [id, caption] : captions)
                    if (regid == Regid(id)) return caption;
                return std::nullopt;
            },
            [this](const std::string& line) { log.push_back(line); });
    }
};

// outOfRange is set just for a well-formed number that does not fit 32 bits. Text that is no
// number also gives no value but leaves the flag false, and that difference decides whether a
// dropped row is logged.
TEST(MonitorRowConfig, Integers) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
        bool outOfRange;
    } cases[] = {
        {"1000", 1000, false}, {"0x10", 16, false},  {"010", 8, false},  // C notation: octal
        {"-5", -5, false},     {"2147483647", kMax, false}, {"-2147483648", kMin, false},
        {"2147483648", std::nullopt, true},  {"0x100000000", std::nullopt, true},
        {"99999999999999999999", std::nullopt, true},
        {"", std::nullopt, false}, {"12a", std::nullopt, false}, {" 12", std::nullopt, false},
        {"09", std::nullopt, false},  // not octal
    };
    for (const auto& c : cases) {
        bool outOfRange = false;
        EXPECT_EQ(parseMonitorInteger(c.text, &outOfRange), c.value) << c.text;
        EXPECT_EQ(outOfRange, c.outOfRange) << c.text;
    }
}

TEST(MonitorRowConfig, RowsInKeyOrder) {
    Texts t;
    t.row(5, "0xa8", "010", "rpm", "150");
    t.row(0, "0x5f", "1000", "A", "50");
    t.row(98, "0x34", "1", "%", "0");
    t.row(99, "0x34", "1", "%", "0");  // never looked up
    const auto rows = t.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].index, 0);
    EXPECT_EQ(rows[0].caption, "Current");
    EXPECT_EQ(rows[0].unit, "A");
    // The range is one and a half times the PERCENT100 value: 1000 gives 1500.
    EXPECT_EQ(rows[0].range, 1500);
    EXPECT_EQ(rows[0].marker, 50);
    EXPECT_EQ(rows[1].index, 5);
    EXPECT_TRUE(rows[1].regid == Regid(0xA8));
    EXPECT_EQ(rows[1].range, 12);  // octal 010 is 8
    EXPECT_EQ(rows[1].marker, 150);
    EXPECT_EQ(rows[2].index, 98);
    EXPECT_TRUE(t.log.empty());
}

TEST(MonitorRowConfig, IncompleteRowsLeftOut) {
    Texts t;
    t.row(0, "0x5f", "1000", "A", "50");
    // Rows 0 to 4 each lack one thing: the unit key, a numeric percent, a caption, a usable
    // register and a marker. Row 6 shows that a bad row does not end the search.
    t.texts.erase("MONITOR_0_UNIT");
    t.row(1, "0x5f", "ten", "A", "50");
    t.row(2, "0x77", "1000", "A", "50");  // no caption
    t.row(3, "0", "1000", "A", "50");     // register 0
    t.row(4, "0x5f", "1000", "A", "");
    t.row(6, "0x5f", "1000", "A", "50");
    const auto rows = t.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].index, 6);
    EXPECT_TRUE(t.log.empty());  // silently
    EXPECT_TRUE(Texts{}.rows().empty());
}

TEST(MonitorRowConfig, NumbersBeyond32BitsLoggedAndLeftOut) {
    Texts t;
    t.row(0, "0x5f", "4294967296", "A", "50");  // would wrap to 0
    t.row(1, "0x5f", "1000", "A", "0x1ffffffff");
    t.row(2, "0x5f", "2147483647", "A", "50");  // range saturates
    const auto rows = t.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].index, 2);
    // One and a half times 2147483647 is beyond 32 bits, so the range stops at the maximum and the
    // row is kept.
    EXPECT_EQ(rows[0].range, kMax);
    ASSERT_EQ(t.log.size(), 2u);
    EXPECT_NE(t.log[0].find("MONITOR_0_PERCENT100"), std::string::npos) << t.log[0];
    EXPECT_NE(t.log[1].find("MONITOR_1_MARKER"), std::string::npos) << t.log[1];
}

TEST(MonitorRowConfig, BarValues) {
    EXPECT_EQ(monitorBarValue(-1000), 1000);
    EXPECT_EQ(monitorBarValue(1000), 1000);
    // The magnitude of the minimum does not fit a signed 32-bit value, so it becomes the maximum.
    EXPECT_EQ(monitorBarValue(kMin), kMax);
    // The marker counts in two-hundredths of the range: 1500 * 50 / 200 = 375.
    EXPECT_EQ(monitorInitialBarValue(1500, 50), 375);
    EXPECT_EQ(monitorInitialBarValue(kMax, 1000), kMax);
    EXPECT_EQ(monitorInitialBarValue(kMax, -1000), kMin);
}

}  // namespace
