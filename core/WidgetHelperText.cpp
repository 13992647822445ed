/*
 * Holds independent helpers for splitting, joining and trimming texts, reading integers, listing
 * folders and scaling wheel movement. splitString is the most involved: it goes through the text
 * once, testing for quotes, the separator, the stop character and blanks in that order, and copies
 * runs of plain characters in one piece. parseIntegerText can report a failure to the user, while
 * the folder functions show one only by an empty result.
 */
#include "core/WidgetHelperText.h"

#include "core/MessageFunction.h"
#include "core/NumberText.h"
#include "core/TranslateString.h"
#include "platform/Path.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <limits>

namespace {

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> splitString(const std::string& text, const std::string& separator, char stopChar,
                                     bool splitAtBlanks, bool doubledQuotes, size_t maxItems) {
    std::vector<std::string> items;
    if ((separator.empty() && !splitAtBlanks) || maxItems == 0) return items;
    const auto separatorAt = [&](size_t i) {
        return !separator.empty() && text[i] == separator[0] && text.compare(i, separator.size(), separator) == 0;
    };
    const auto stopsAt = [&](char c) { return stopChar != 0 && (c == stopChar || (stopChar == ' ' && c == '\t')); };
    // Confirms a place found by nextRunEnd. With the separator "::" and the text "a:b::c", the
    // colon at 1 is only a candidate, so the run goes on to 3 and the item is "a:b".
    const auto endsRun = [&](size_t i) {
        const char c = text[i];
        return c == '"' || separatorAt(i) || stopsAt(c) || (splitAtBlanks && isBlankOrTab(c));
    };
    // The characters that may end a run of plain ones (the first character of a longer
    // separator may also stand alone), each with its next place in the text: a run ends at
    // the nearest one, and each place is searched for once however many runs there are.
    struct RunEnd {
        char c;
        size_t next = 0;  // searched from the first run on
    };
    // Five places are enough for the quote, the separator's first character, the stop character,
    // blank and tab. A character entered twice does no harm, as only the nearest place counts.
    std::array<RunEnd, 5> runEnds{};
    size_t runEndCount = 0;
    runEnds[runEndCount++].c = '"';
    if (!separator.empty()) runEnds[runEndCount++].c = separator[0];
    if (stopChar != 0) runEnds[runEndCount++].c = stopChar;
    if (stopChar == ' ' || splitAtBlanks) {
        runEnds[runEndCount++].c = ' ';
        runEnds[runEndCount++].c = '\t';
    }
    const auto nextRunEnd = [&](size_t from) {
        size_t nearest = text.size();
        for (size_t k = 0; k < runEndCount; ++k) {
            RunEnd& end = runEnds[k];
            // Searches again only when the known place lies behind `from`, which must never
            // decrease between calls. A character that no longer occurs keeps npos and is not
            // searched for again.
            if (end.next < from) end.next = text.find(end.c, from);
            nearest = std::min(nearest, end.next);
        }
        return nearest;
    };
    std::string current;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // The quoted stretch is copied whole up to its closing quote.
            const size_t quote = text.find('"', i);
            if (quote == std::string::npos) {
                // Without a closing quote the rest of the text belongs to the item, separators and
                // stop character included.
                current.append(text, i, std::string::npos);
                break;
            }
            current.append(text, i, quote - i);
            i = quote;
            // With doubledQuotes, "a""b" gives a"b. Without it the second quote closes the stretch
            // and the third opens another, which gives ab.
            if (doubledQuotes && i + 1 < text.size() && text[i + 1] == '"') {
                current += '"';
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            continue;
        }
        if (separatorAt(i)) {
            items.push_back(std::move(current));
            // The rest of the text is dropped, not added to the last item: "a;b;c" with maxItems 2
            // gives a and b.
            if (items.size() == maxItems) return items;
            // A moved-from string has an unspecified content, so it is emptied before the next
            // item.
            current.clear();
            // One less than the separator's length, because the loop adds the last step.
            i += separator.size() - 1;
            continue;
        }
        if (stopsAt(c)) break;
        if (splitAtBlanks && isBlankOrTab(c)) {
            if (!current.empty()) {
                items.push_back(std::move(current));
                if (items.size() == maxItems) return items;
                current.clear();
            }
            continue;
        }
        // A run of characters that mean nothing here is copied whole.
        size_t end = nextRunEnd(i + 1);
        while (end < text.size() && !endsRun(end)) end = nextRunEnd(end + 1);
        current.append(text, i, end - i);
        // The loop's increment then lands on `end`, where the character that ended the run is
        // handled.
        i = end - 1;
    }
    // The last item is added even when empty, so an empty text gives one empty item and "a;" gives
    // a and "".
    items.push_back(std::move(current));
    return items;
}

std::string joinStrings(const std::vector<std::string>& items, const std::string& separator) {
    std::string result;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) result += separator;
        result += items[i];
    }
    return result;
}

void trimBlanks(std::string& text) {
    size_t begin = 0;
    while (begin < text.size() && isBlankOrTab(text[begin])) ++begin;
    size_t end = text.size();
    while (end > begin && isBlankOrTab(text[end - 1])) --end;
    text = text.substr(begin, end - begin);
}

std::string leftOfText(const std::string& text, int32_t count) {
    // Checked before the conversion to size_t, where a negative count would turn huge and return
    // the whole text.
    if (count <= 0) return {};
    return text.substr(0, std::min(text.size(), size_t(count)));
}

const char* decimalsFormat(int32_t decimals) {
    static const char* const formats[] = {"%.0lf", "%.1lf", "%.2lf", "%.3lf", "%.4lf", "%.5lf",
                                          "%.6lf", "%.7lf", "%.8lf", "%.9lf", "%.10lf"};
    if (decimals <= 0 || decimals > 10) return formats[0];
    return formats[decimals];
}

std::string formatOneDecimal(double value) { return stringPrintf("%.1f", value); }

bool parseIntegerText(const std::string& text, int32_t& value, const std::string& errorMessage) {
    uint64_t pattern = 0;
    int64_t number = 0;
    bool ok = false;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        ok = parseWholeUnsigned(text, NumberForm::Hexadecimal, 0xffffffffULL, pattern);
        number = int32_t(uint32_t(pattern));  // up to 0xFFFFFFFF: its 32-bit pattern
    } else {
        ok = parseWholeSigned(text, INT32_MIN, INT32_MAX, number);
    }
    if (!ok) {
        if (!errorMessage.empty()) messageFunction(errorMessage, TranslateString("Error"), kMessageErrorStyle);
        return false;
    }
    // Both branches leave `number` within the int32_t range, so the conversion loses nothing.
    value = int32_t(number);
    return true;
}

std::vector<std::string> listFilesOfFolder(const std::string& folder, const std::string& pattern, bool files,
                                           bool folders) {
    std::vector<std::string> names;
    std::string path = platform::resolvePath(folder.empty() ? std::string(".") : folder);
    DIR* dir = opendir(path.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // The leading dot also excludes the entries "." and "..".
        if (name.empty() || name[0] == '.') continue;
        if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        struct stat info {};
        // stat follows symbolic links: a link to a folder counts as a folder, and a link without a
        // target fails here and is left out.
        if (stat((path + "/" + name).c_str(), &info) != 0) continue;
        bool isFolder = S_ISDIR(info.st_mode);
        // Whatever is not a folder counts as a file, devices and sockets included.
        if ((isFolder && folders) || (!isFolder && files)) names.push_back(name);
    }
    closedir(dir);
    return names;
}

std::string currentDirectory() {
    std::string buffer(4096, '\0');
    // Fails when the path and its terminating zero do not fit into the 4096 bytes; the result is
    // then empty.
    if (!getcwd(buffer.data(), buffer.size())) return {};
    buffer.resize(textEnd(buffer));
    return buffer;
}

bool wheelRotationToSteps(int32_t rotation, int32_t delta, int32_t& steps) {
    steps = 0;
    if (delta == 0 || rotation == 0) return false;
    // 64-bit so that INT_MIN / -1 and the square of a huge notch count stay defined.
    int64_t notches = int64_t(rotation) / int64_t(delta);
    // Taken from the signs of the operands because the division loses the direction below one
    // notch: -30 / 120 is 0, but the signs differ, so the step is -1.
    bool downward = (rotation < 0) != (delta < 0);
    if (notches == 0) {
        // Less than one notch: one step the way the wheel turned.
        steps = downward ? -1 : 1;
        return true;
    }
    int64_t m = std::max<int64_t>((notches < 0 ? -notches : notches) - 1, 0);
    // The limit takes effect from 46342 notches on, where m is 46341 and m * m + 1 is 2147488282,
    // more than an int32_t holds.
    int64_t magnitude = std::min<int64_t>(m * m + 1, std::numeric_limits<int32_t>::max());
    steps = int32_t(notches < 0 ? -magnitude : magnitude);
    return true;
}
