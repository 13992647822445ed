#pragma once
// The Monitor page's rows as its translation texts configure them: for n = 0 to 98 the keys
// "MONITOR_<n>_REGISTER", "_PERCENT100", "_UNIT" and "_MARKER". A row with a missing or
// unreadable text, register 0 or no caption for its register is left out; a row whose
// percent or marker text is a number beyond 32 bits is left out with a log line rather than
// wrapping into a wrong bar.

#include "drive/Regid.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr int32_t kMonitorRowKeys = 99;

struct MonitorRowConfig {
    int32_t index = 0;  // n of its keys
    Regid regid;
    std::string caption;
    std::string unit;
    int32_t percent100 = 0;
    int32_t range = 0;   // the bar's range: percent100 * 1.5, saturated
    int32_t marker = 0;  // marker position in percent
};

// A translation text, none when the key has none.
using MonitorTextLookup = std::function<std::optional<std::string>(const std::string& key)>;
// The caption of a register, none when it has none.
using MonitorCaptionLookup = std::function<std::optional<std::string>(const Regid& regid)>;
using MonitorLog = std::function<void(const std::string& line)>;

// An integer in C notation (decimal, "0x" hexadecimal, a leading "0" octal) with an optional
// sign, the whole text; none when it is not one or leaves the int32_t range (`outOfRange`
// then set).
std::optional<int32_t> parseMonitorInteger(const std::string& text, bool* outOfRange = nullptr);

// The configured rows in key order. `log` (default: the program log) gets one line per row
// skipped for a number beyond 32 bits.
std::vector<MonitorRowConfig> monitorRowConfigs(const MonitorTextLookup& text, const MonitorCaptionLookup& caption,
                                                const MonitorLog& log = {});

// A row's bar value: the magnitude of the register value, saturated (INT_MIN gives INT_MAX).
int32_t monitorBarValue(int32_t value);
// The bar's value before the first reading: range * marker / 200, saturated.
int32_t monitorInitialBarValue(int32_t range, int32_t marker);
