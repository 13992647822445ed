/*
 * Reads register limits from a text file into two maps with the same keys. read() loads the file
 * and passes its text to readText(), which takes each line apart with scanDecimal and skips a line
 * that does not fit the form instead of failing.
 */
#include "drive/RegisterMinMax.h"

#include "core/FileUtil.h"

#include <cctype>
#include <limits>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void skipBlanks(const std::string& text, size_t& at) {
    while (at < text.size() && std::isspace(uint8_t(text[at]))) ++at;
}

// Decimal digits with an optional sign (when allowed), within [low, high].
bool scanDecimal(const std::string& text, size_t& at, bool allowSign, int64_t low, int64_t high, int64_t& value) {
    skipBlanks(text, at);
    bool negative = false;
    if (allowSign && at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    if (at >= text.size() || !std::isdigit(uint8_t(text[at]))) return false;
    int64_t number = 0;
    while (at < text.size() && std::isdigit(uint8_t(text[at]))) {
        number = number * 10 + (text[at++] - '0');
        // The bound lies just above the largest magnitude still useful: for 32-bit limits it is
        // 4294967296, so the digits 2147483648 get through and the final check accepts them with a
        // minus sign only. For a key the bound is 65536, and "70000" stops at its last digit.
        if (number > high - low + 1) return false;  // far outside: stop before it grows
    }
    value = negative ? -number : number;
    return value >= low && value <= high;
}

}  // namespace

int RegisterMinMax::read(const std::string& fileName) {
    // Cleared before the file is touched, so limits from an earlier read do not survive a failed
    // one.
    minimum.clear();
    maximum.clear();
    std::string text;
    int result = readWholeFile(fileName, text);
    if (result == 2) return 1;
    dropByteOrderMark(text);
    // Any other result apart from 0 skips the parsing but still returns 0, with both maps empty.
    if (result == 0) readText(text);
    return 0;
}

void RegisterMinMax::readText(const std::string& text) {
    minimum.clear();
    maximum.clear();
    constexpr int64_t kIntMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();
    for (std::string line : splitLines(text)) {
        size_t begin = 0, end = line.size();
        while (begin < end && isBlank(line[begin])) ++begin;
        while (end > begin && isBlank(line[end - 1])) --end;
        line = line.substr(begin, end - begin);
        if (line.empty() || line[0] == '#') continue;
        size_t at = 0;
        int64_t key = 0, low = 0, high = 0;
        if (!scanDecimal(line, at, false, 0, 0xffff, key)) continue;
        skipBlanks(line, at);
        // A hexadecimal key such as 0x1b reads as 0 followed by "x": no limits line.
        if (at >= line.size() || line[at] != ':') continue;
        ++at;
        // `at` moves on from one number to the next, so "27: -100 250" gives key 27, low -100 and
        // high 250. Text after the second limit is not looked at.
        if (!scanDecimal(line, at, true, kIntMin, kIntMax, low) || !scanDecimal(line, at, true, kIntMin, kIntMax, high))
            continue;
        // Both limits are known by now, so a line enters both maps or neither; emplace leaves an
        // earlier entry of the same register in place.
        minimum.emplace(uint16_t(key), int32_t(low));
        maximum.emplace(uint16_t(key), int32_t(high));
    }
}
