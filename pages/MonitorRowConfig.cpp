/*
 * Collects the monitor rows by probing numbered text keys through the given lookups, and computes
 * the bar values. Each key number passes a chain of checks, and the first failing one drops that
 * row without ending the loop, so gaps in the numbering are allowed. Numbers go through
 * parseMonitorInteger, which tells unreadable text from a number that is too large, since just the
 * latter is logged.
 */
#include "pages/MonitorRowConfig.h"

#include "core/LogFile.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

std::optional<int32_t> parseMonitorInteger(const std::string& text, bool* outOfRange) {
    if (outOfRange) *outOfRange = false;
    // strtoll would skip leading blanks and accept the number, so they are refused beforehand.
    if (text.empty() || text[0] == ' ' || text[0] == '\t') return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success; an old ERANGE would reject
    // a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    // Checked before the range, so trailing characters make the text unreadable, not out of range.
    if (end == text.c_str() || *end != '\0') return std::nullopt;
    if (errno == ERANGE || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        if (outOfRange) *outOfRange = true;
        return std::nullopt;
    }
    return int32_t(value);
}

std::vector<MonitorRowConfig> monitorRowConfigs(const MonitorTextLookup& text, const MonitorCaptionLookup& caption,
                                                const MonitorLog& log) {
    auto writeLog = [&](const std::string& line) {
        if (log) log(line);
        else logWrite(line, true);
    };
    // A percent or marker text: none when missing or unreadable; a number beyond 32 bits
    // is logged.
    auto number = [&](int32_t n, const char* part) -> std::optional<int32_t> {
        const std::string key = stringPrintf("MONITOR_%d_%s", n, part);
        const std::optional<std::string> value = text(key);
        if (!value) return std::nullopt;
        bool outOfRange = false;
        const std::optional<int32_t> parsed = parseMonitorInteger(*value, &outOfRange);
        if (outOfRange) writeLog(stringPrintf("WARN  %s=%s beyond 32 bits, row left out", key.c_str(), value->c_str()));
        return parsed;
    };

    std::vector<MonitorRowConfig> rows;
    for (int32_t n = 0; n < kMonitorRowKeys; ++n) {
        const std::optional<std::string> registerText = text(stringPrintf("MONITOR_%d_REGISTER", n));
        if (!registerText) continue;
        MonitorRowConfig row;
        row.index = n;
        row.regid = Regid::fromText(*registerText);
        if (row.regid == Regid(0)) continue;
        // Read before the caption, so a percent beyond 32 bits is logged even for a register
        // without a caption; the marker is read last, for rows that passed the other checks.
        const std::optional<int32_t> percent = number(n, "PERCENT100");
        if (!percent) continue;
        const std::optional<std::string> rowCaption = caption(row.regid);
        if (!rowCaption) continue;
        const std::optional<std::string> unit = text(stringPrintf("MONITOR_%d_UNIT", n));
        if (!unit) continue;
        const std::optional<int32_t> marker = number(n, "MARKER");
        if (!marker) continue;
        row.caption = *rowCaption;
        row.unit = *unit;
        row.percent100 = *percent;
        // A percent100 of 200 gives a range of 300, leaving half as much again above the 100 %
        // point.
        row.range = doubleToInt32(double(*percent) * 1.5);
        row.marker = *marker;
        rows.push_back(row);
    }
    return rows;
}

int32_t monitorBarValue(int32_t value) {
    // The magnitude of INT_MIN does not fit 32 bits, and std::abs on it is undefined.
    return value == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : std::abs(value);
}

int32_t monitorInitialBarValue(int32_t range, int32_t marker) {
    // Range 300 with marker 100 starts at 150.
    return doubleToInt32(double(range) * double(marker) / 200.0);
}
