#include "core/KeyValueExtractor.h"

#include <algorithm>
#include <cstring>

#include "core/LogFile.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "core/TextScanner.h"

#include <string_view>
#include <vector>

namespace {

// A key search tries at most this many occurrences of the key.
constexpr int kMaxKeyOccurrences = 999;

bool endsValue(char c, char separator) {
    return separator != 0 && (c == separator || (separator == ' ' && c == '\t'));
}

}  // namespace

bool KeyValueExtractor::findKey(std::string_view text, std::string_view key, const Options& options,
                                size_t& valueStart) const {
    size_t start = sequential_ ? position_ : 0;
    if (start > text.size()) return false;
    auto bareKeyEnds = [&](size_t end) {
        return !options.bareKey || end >= text.size() || TextScanner::isBlank(text[end]);
    };

    if (sequential_ || options.anchored) {
        size_t at = start;
        while (at < text.size() && TextScanner::isBlank(text[at])) ++at;
        if (text.substr(at, key.size()) != key || !bareKeyEnds(at + key.size())) return false;
        valueStart = at + key.size();
        return true;
    }

    // A key counts only where it starts a word: "on=" is not found in "xon=2".
    size_t from = start;
    for (int tries = 0; tries < kMaxKeyOccurrences; ++tries) {
        size_t at = text.find(key, from);
        if (at == std::string_view::npos) return false;
        if ((at == 0 || TextScanner::isBlank(text[at - 1])) && bareKeyEnds(at + key.size())) {
            valueStart = at + key.size();
            return true;
        }
        from = at + 1;
    }
    return false;
}

bool KeyValueExtractor::extractString(const std::string& fullText, std::string_view key, std::string& value,
                                      const Options& options) {
    size_t at = 0;
    // A key missing from the whole string is missing from its part before a zero byte too,
    // so most misses are answered without measuring the text (a bare key may end at the zero).
    if (!options.bareKey && !findKey(fullText, key, options, at)) return false;
    std::string_view text(fullText.c_str());  // the text ends at its first zero byte
    if (!findKey(text, key, options, at)) return false;

    if (options.skipBlanks) {
        while (at < text.size() && TextScanner::isBlank(text[at])) ++at;
    }
    if (options.takeRest) {
        value = text.substr(at);
        position_ = text.size();
        return true;
    }

    std::string result;
    bool quoted = at < text.size() && text[at] == '"';
    if (quoted) ++at;
    bool inPair = false;  // a "..." pair inside the value, kept with its quotes
    while (at < text.size()) {
        // Characters that need no look of their own are taken in one run (the text ends at
        // its zero byte, so strcspn stops there at the latest).
        char stops[5] = {'"', '&', 0, 0, 0};
        if (!quoted && !inPair && options.separator != 0) {
            stops[2] = options.separator;
            if (options.separator == ' ') stops[3] = '\t';
        }
        if (const size_t run = std::strcspn(text.data() + at, stops); run > 0) {
            result.append(text.data() + at, run);
            at += run;
            continue;
        }
        char c = text[at];
        if (!quoted && !inPair && endsValue(c, options.separator)) break;
        if (c == '"') {
            if (inPair || (quotePairs_ && at + 1 < text.size())) {
                result += c;
                inPair = !inPair;
                ++at;
                continue;
            }
            if (quoted) {
                ++at;  // the closing quote is consumed
                char after = at < text.size() ? text[at] : 0;
                if (warnings_ && !endsValue(after, options.separator)) {
                    logPrintf("WARN  char {%c} remains after extraction of {%s} from {%s}\n", after ? after : '!',
                              result.c_str(), fullText.c_str());
                }
            } else if (warnings_) {
                logPrintf("WARN  mid word quote ends extraction of {%s} from {%s}\n", result.c_str(),
                          fullText.c_str());
            }
            break;
        }
        char decoded;
        if (c == '&' && decodeHtmlEntity(text, at, decoded)) {
            result += decoded;
            continue;
        }
        result += c;
        ++at;
    }
    value = std::move(result);
    position_ = at;
    return true;
}

bool KeyValueExtractor::extractString(const std::string& text, std::string_view key, std::string& value) {
    return extractString(text, key, value, Options{.separator = separator_});
}

// ---- single numbers ----

bool KeyValueExtractor::extractSingleNumber(const std::string& text, std::string_view key, double& value) {
    std::string valueText;
    if (!extractString(text, key, valueText, Options{.separator = 0})) return false;
    TextScanner scanner(valueText);
    return scanner.scanNumber(value);
}

bool KeyValueExtractor::extractDouble(const std::string& text, std::string_view key, double& value) {
    return extractSingleNumber(text, key, value);
}

bool KeyValueExtractor::extractFloat(const std::string& text, std::string_view key, float& value) {
    double number = 0;
    if (!extractSingleNumber(text, key, number)) return false;
    value = float(number);
    return true;
}

bool KeyValueExtractor::extractChar(const std::string& text, std::string_view key, char& value) {
    double number = 0;
    if (!extractSingleNumber(text, key, number)) return false;
    value = char(doubleToInt32(number));
    return true;
}

bool KeyValueExtractor::extractShort(const std::string& text, std::string_view key, int16_t& value) {
    double number = 0;
    if (!extractSingleNumber(text, key, number)) return false;
    value = int16_t(doubleToInt32(number));
    return true;
}

bool KeyValueExtractor::extractUnsigned(const std::string& text, std::string_view key, uint32_t& value) {
    double number = 0;
    if (!extractSingleNumber(text, key, number)) return false;
    value = doubleToUint32(number);
    return true;
}

// ---- lists ----

// Elements are numbers followed by blanks, tabs and at most one ","; reading stops at the
// first element that is no number. A list of one int ends at the extractor's separator,
// longer lists at the end of the text.
int KeyValueExtractor::extractIntList(const std::string& text, std::string_view key, std::span<int32_t> values) {
    std::string valueText;
    char separator = values.size() == 1 ? separator_ : 0;
    if (!extractString(text, key, valueText, Options{.separator = separator})) return -1;
    TextScanner scanner(valueText);
    int count = 0;
    for (int32_t& value : values) {
        if (!scanner.scanInt(value)) break;
        ++count;
        scanner.expectChar(',');
    }
    return count;
}

// As extractIntList with decimal numbers; a list of one double ends at a blank.
int KeyValueExtractor::extractDoubleList(const std::string& text, std::string_view key, std::span<double> values) {
    std::string valueText;
    char separator = values.size() == 1 ? ' ' : 0;
    if (!extractString(text, key, valueText, Options{.separator = separator})) return -1;
    TextScanner scanner(valueText);
    int count = 0;
    for (double& value : values) {
        if (!scanner.scanNumber(value)) break;
        ++count;
        scanner.expectChar(',');
    }
    return count;
}

bool KeyValueExtractor::extractInt(const std::string& text, std::string_view key, int32_t& value) {
    int32_t number = 0;
    if (extractIntList(text, key, std::span(&number, 1)) != 1) return false;
    value = number;
    return true;
}

bool KeyValueExtractor::extractBool(const std::string& text, std::string_view key, bool& value) {
    int32_t number = 0;
    if (!extractInt(text, key, number)) return false;
    value = number != 0;
    return true;
}

bool KeyValueExtractor::extract2Ints(const std::string& text, std::string_view key, int32_t& a, int32_t& b) {
    int32_t numbers[2];
    if (extractIntList(text, key, numbers) != 2) return false;
    a = numbers[0];
    b = numbers[1];
    return true;
}

bool KeyValueExtractor::extract3Ints(const std::string& text, std::string_view key, int32_t& a, int32_t& b,
                                     int32_t& c) {
    int32_t numbers[3];
    if (extractIntList(text, key, numbers) != 3) return false;
    a = numbers[0];
    b = numbers[1];
    c = numbers[2];
    return true;
}

bool KeyValueExtractor::extract4Ints(const std::string& text, std::string_view key, int32_t& a, int32_t& b,
                                     int32_t& c, int32_t& d) {
    int32_t numbers[4];
    if (extractIntList(text, key, numbers) != 4) return false;
    a = numbers[0];
    b = numbers[1];
    c = numbers[2];
    d = numbers[3];
    return true;
}

int KeyValueExtractor::extractNumbers(const std::string& text, std::string_view key, std::span<int32_t> values) {
    return extractIntList(text, key, values);
}

int KeyValueExtractor::extractDoubles(const std::string& text, std::string_view key, std::span<double> values) {
    return extractDoubleList(text, key, values);
}

int KeyValueExtractor::extractInts(const std::string& text, std::string_view key, std::span<int32_t> values) {
    std::vector<double> numbers(values.size());
    int count = extractDoubleList(text, key, numbers);
    for (int i = 0; i < count; ++i) values[size_t(i)] = doubleToInt32(numbers[size_t(i)]);
    return count;
}

int KeyValueExtractor::extractBytes(const std::string& text, std::string_view key, std::span<uint8_t> values) {
    std::vector<double> numbers(values.size());
    int count = extractDoubleList(text, key, numbers);
    for (int i = 0; i < count; ++i) values[size_t(i)] = uint8_t(doubleToInt32(numbers[size_t(i)]));
    return count;
}

WordStartKeys::WordStartKeys(std::string_view text) {
    // A name with a blank in it is no key, so each word gives at most one name: the word up
    // to its first "=". The characters are found with find (memchr), each search going on
    // from where it last stopped, so the text is passed once however many words it has:
    // values can be long, and fuzzing builds trace every comparison made in our own loops.
    size_t space = text.find(' '), tab = text.find('\t'), equals = text.find('=');
    size_t at = 0;
    while (at < text.size() && equals != std::string_view::npos) {
        if (space < at) space = text.find(' ', at);
        if (tab < at) tab = text.find('\t', at);
        if (equals < at) equals = text.find('=', at);
        const size_t end = std::min(space, tab);
        if (equals < end) {
            add(text.substr(at, equals - at));
            // "name+=" appends to what "name=" sets: the texts that read it look for both.
            if (equals > at && text[equals - 1] == '+') add(text.substr(at, equals - 1 - at));
        }
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
}

void WordStartKeys::add(std::string_view name) {
    bits_ |= nameBit(name);
    if (count_ < names_.size()) names_[count_++] = name;
    else tooMany_ = true;
}

bool WordStartKeys::holdsName(std::string_view name) const {
    if (tooMany_) return true;
    for (size_t i = 0; i < count_; ++i) {
        if (names_[i] == name) return true;
    }
    return false;
}
