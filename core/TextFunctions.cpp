/*
 * Formats, splits, decodes, trims and escapes byte strings. Formatting runs through a fixed-size
 * buffer, with the calling thread's locale switched for the call and put back afterwards. Letter
 * case is compared by ASCII rules, so bytes from 0x80 up match only themselves. Before escaping, a
 * text is classified as a whole as UTF-8 or Windows-1252, and its bytes are then read by that
 * choice. The cached "C" locale is the one object created at run time and shared between calls.
 */
#include "core/TextFunctions.h"

#include "core/FileUtil.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <locale.h>

namespace {

// Includes the terminating zero, which leaves 2047 characters of text.
constexpr size_t kPrintfBuffer = 2048;

// Never freed, so the handle stays usable for every scope and formatter call that has it
// installed. The static is initialised once even when several threads arrive together.
locale_t cLocale() {
    // Created once for the process: the formatter runs for every log line.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

// A null locale leaves the thread's current one in force.
std::string formatWith(locale_t locale, const char* format, va_list args) {
    char buffer[kPrintfBuffer];
    // uselocale affects the calling thread alone. The previous locale has to go back before the
    // return, or later number formatting on this thread would change.
    locale_t previous = locale ? uselocale(locale) : nullptr;
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (locale) uselocale(previous);
    if (n < 0) return {};
    // vsnprintf returns the length the full text would have had, not what it stored: for 3000
    // characters the buffer holds 2047, and the minimum picks that.
    return std::string(buffer, std::min(size_t(n), kPrintfBuffer - 1));
}

// The system's name of a locale a setting asks for: "de_DE" or "German" style names are
// tried as given, then with ".UTF-8".
locale_t openNamedLocale(const std::string& name) {
    // Only the numeric category is taken from the named locale; with a null base the others are
    // those of "C". The caller owns the handle and must free it.
    if (locale_t l = newlocale(LC_NUMERIC_MASK, name.c_str(), nullptr)) return l;
    if (locale_t l = newlocale(LC_NUMERIC_MASK, (name + ".UTF-8").c_str(), nullptr)) return l;
    if (locale_t l = newlocale(LC_NUMERIC_MASK, (name + ".utf8").c_str(), nullptr)) return l;
    return nullptr;
}

}  // namespace

std::string stringPrintfV(const char* format, va_list args) {
    if (!format) return {};
    static constexpr char kLocalePrefix[] = "!LOCALE=";
    constexpr size_t prefixLength = sizeof kLocalePrefix - 1;
    // strncmp stops at the zero of a format shorter than the prefix, so nothing behind it is read.
    if (std::strncmp(format, kLocalePrefix, prefixLength) != 0) return formatWith(cLocale(), format, args);

    const char* name = format + prefixLength;
    const char* bang = std::strchr(name, '!');
    // Without a closing "!" all that follows the prefix is the format: "!LOCALE=%d" prints as "%d"
    // under the thread's current locale.
    if (!bang) return formatWith(nullptr, name, args);
    const char* rest = bang + 1;
    // An empty name, as in "!LOCALE=!%f", selects the thread's current locale instead of "C".
    if (bang == name) return formatWith(nullptr, rest, args);
    locale_t named = openNamedLocale(std::string(name, bang));
    // A locale the system does not know formats with the current conventions.
    std::string text = formatWith(named, rest, args);
    // Must follow formatWith, which has by then reinstalled the previous locale; a locale may not
    // be freed while a thread uses it.
    if (named) freelocale(named);
    return text;
}

// Scopes may nest when they end in reverse order, since each one restores what it found.
CNumericScope::CNumericScope() : previous_(uselocale(cLocale())) {}

// Has to run on the thread that ran the constructor, because the locale it puts back is a
// per-thread setting.
CNumericScope::~CNumericScope() { uselocale(static_cast<locale_t>(previous_)); }

std::string stringPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = stringPrintfV(format, args);
    va_end(args);
    return text;
}

// ---- splitting, separators, entities ----

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
char toUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
int hexDigitValue(char c) {
    if (isDigit(c)) return c - '0';
    char upper = toUpperAscii(c);
    return (upper >= 'A' && upper <= 'F') ? upper - 'A' + 10 : -1;
}

}  // namespace

// One pass from the left, where the order of the tests is their precedence: quote, separator, end
// character, blank. A quoted stretch joins the piece around it, so a"b,c"d,e split at "," gives
// ab,cd and e.
std::vector<std::string> splitQuoted(const std::string& text, const std::string& separator, char endCharacter,
                                     bool splitAtBlanks) {
    std::vector<std::string> pieces;
    if (separator.empty() && !splitAtBlanks) return pieces;
    std::string piece;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"') {
            size_t close = text.find('"', i + 1);
            // An unclosed quote takes the rest of the text; i then lands beyond the end and the
            // loop stops.
            if (close == std::string::npos) close = text.size();
            piece.append(text, i + 1, close - i - 1);
            i = close + 1;
        } else if (!separator.empty() && text.compare(i, separator.size(), separator) == 0) {
            pieces.push_back(std::move(piece));
            // A moved-from string has unspecified content, so it is cleared before the next piece
            // is collected. Empty pieces between separators are kept: "a,,b" gives three.
            piece.clear();
            i += separator.size();
        } else if (endCharacter && (c == endCharacter || (endCharacter == ' ' && c == '\t'))) {
            break;
        } else if (splitAtBlanks && isBlank(c)) {
            // A run of blanks ends a piece once and adds no empty ones.
            if (!piece.empty()) {
                pieces.push_back(std::move(piece));
                piece.clear();
            }
            ++i;
        } else {
            piece += c;
            ++i;
        }
    }
    if (!piece.empty() || pieces.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

// counts runs parallel to candidates. For "a;b;c,d" the comma counts 1 and the semicolon 2, so the
// semicolon wins.
char guessCsvSeparator(const std::string& text, const std::string& candidates) {
    std::vector<size_t> counts(candidates.size(), 0);
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            // A doubled quote inside a quoted field toggles twice and leaves the state as it was.
            quoted = !quoted;
        } else if (!quoted) {
            size_t k = candidates.find(c);
            if (k != std::string::npos) ++counts[k];
        }
    }
    char best = 0;
    size_t bestCount = 0;
    for (size_t k = 0; k < candidates.size(); ++k) {
        // The strict comparison keeps the earlier candidate on a tie, and leaves 0 when every
        // count is zero.
        if (counts[k] > bestCount) {
            bestCount = counts[k];
            best = candidates[k];
        }
    }
    return best;
}

// On failure neither position nor character is touched, which lets decodeHtmlEntities copy the "&"
// as an ordinary character.
bool decodeHtmlEntity(std::string_view text, size_t& position, char& character) {
    if (position >= text.size() || text[position] != '&') return false;
    // Only the ten characters behind the "&" are examined.
    std::string_view window = text.substr(position + 1, 10);
    static constexpr struct {
        std::string_view name;
        char character;
    } kNamed[] = {{"quot;", '"'}, {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"nbsp;", ' '}};
    for (const auto& named : kNamed) {
        if (window.starts_with(named.name)) {
            character = named.character;
            position += 1 + named.name.size();
            return true;
        }
    }
    if (window.empty() || window[0] != '#') return false;
    size_t i = 1;
    bool hex = window.size() > 1 && (window[1] == 'x' || window[1] == 'X');
    if (hex) ++i;
    size_t digitsStart = i;
    uint32_t code = 0;
    for (; i < window.size(); ++i) {
        int digit = hex ? hexDigitValue(window[i]) : (isDigit(window[i]) ? window[i] - '0' : -1);
        if (digit < 0) break;
        // The window has room for at most nine decimal or eight hexadecimal digits, so the 32-bit
        // code cannot overflow.
        code = code * (hex ? 16U : 10U) + uint32_t(digit);
    }
    // Refuses an entity without digits, and one whose ";" is absent or lies beyond the window.
    if (i == digitsStart || i >= window.size() || window[i] != ';') return false;
    character = char(code & 0xffU);
    // Counts the "&", the i characters up to the ";", and the ";" itself: for "&#65;" i is 3 and
    // position moves by 5.
    position += 1 + i + 1;
    return true;
}

// Decoded characters are not examined again, so "&amp;lt;" becomes "&lt;" and not "<".
bool decodeHtmlEntities(std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    bool replaced = false;
    size_t i = 0;
    while (i < text.size()) {
        char character;
        if (decodeHtmlEntity(text, i, character)) {
            decoded += character;
            replaced = true;
        } else {
            decoded += text[i++];
        }
    }
    if (replaced) text = std::move(decoded);
    return replaced;
}

// ---- system ----

std::string systemErrorText(int code) {
    // strerrordesc_np tells whether the system has a message at all; strerror_r gives it in
    // the user's language.
    if (!strerrordesc_np(code)) return {};
    char buffer[512];
    // This form of strerror_r returns the message's address, which need not be buffer, so the text
    // is built from the return value.
    std::string text = strerror_r(code, buffer, sizeof buffer);
    if (text.size() > 256) text.resize(256);
    return text;
}

// Call it before anything else that may set errno.
std::string lastErrorText() { return systemErrorText(errno); }

// Compares text only: "..", links and doubled separators are not resolved. A path equal to the
// folder itself ends up empty, apart from a marker.
bool makeRelativePath(std::string& path) {
    std::error_code error;
    std::string folder = std::filesystem::current_path(error).string();
    if (error || folder.empty()) return false;

    bool optional = false;
    std::string rest = stripOptionalMarker(path, &optional);
    auto same = [](char a, char b) {
        if (a == '\\') a = '/';
        if (b == '\\') b = '/';
        return toUpperAscii(a) == toUpperAscii(b);
    };
    if (rest.size() < folder.size()) return false;
    for (size_t i = 0; i < folder.size(); ++i) {
        if (!same(rest[i], folder[i])) return false;
    }
    size_t cut = folder.size();
    // True for the root folder "/", where the prefix already includes the separator: "/etc" is cut
    // to "etc" with no further separator required.
    bool folderEndsInSeparator = folder.back() == '/';
    if (cut < rest.size() && (rest[cut] == '/' || rest[cut] == '\\')) {
        ++cut;
    } else if (cut < rest.size() && !folderEndsInSeparator) {
        return false;  // "/home/ab" does not lie inside "/home/a"
    }
    // The comparison ran without the marker, so it is put back here when the path had one.
    path = (optional ? std::string(kOptionalMarker) : std::string()) + rest.substr(cut);
    return true;
}

// ---- small tests ----

bool hasExtension(const std::string& fileName, const std::string& extension) {
    // The last dot counts, so "a.tar.gz" has the extension "gz"; callers pass the extension
    // without a dot.
    size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return false;
    std::string_view actual = std::string_view(fileName).substr(dot + 1);
    if (actual.size() != extension.size()) return false;
    for (size_t i = 0; i < actual.size(); ++i) {
        if (toUpperAscii(actual[i]) != toUpperAscii(extension[i])) return false;
    }
    return true;
}

// Tests the form alone and converts nothing; like the empty text, a lone "-" or "." passes when
// that character is allowed.
bool isNumberText(const std::string& text, bool allowPoint, bool allowMinus, bool allowExponent) {
    size_t i = 0;
    if (allowMinus && charAt(text, 0) == '-') ++i;
    bool point = false;
    bool exponent = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (isDigit(c)) continue;
        if (c == '.' && allowPoint && !point && !exponent) {
            point = true;
        } else if ((c == 'e' || c == 'E') && allowExponent && !exponent && i > 0) {
            exponent = true;
            char sign = charAt(text, i + 1);
            // The exponent's sign is consumed together with its letter, because a sign reached by
            // the loop itself is rejected.
            if (sign == '+' || sign == '-') ++i;
        } else {
            return false;
        }
    }
    return true;
}

bool isNumberTextSimple(const std::string& text, bool allowPointAndExponent, bool allowSign) {
    return isNumberText(text, allowPointAndExponent, allowSign, allowPointAndExponent);
}

char findAnyChar(const std::string& text, const std::string& characters) {
    for (char c : characters) {
        if (text.find(c) != std::string::npos) return c;
    }
    return 0;
}

std::optional<std::string> startsWith(const std::string& text, const std::string& prefix) {
    if (text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return text.substr(prefix.size());
}

std::optional<std::string> startsWithNoCase(const std::string& text, const std::string& prefix) {
    // Needed before the loop, which indexes text by positions of prefix.
    if (text.size() < prefix.size()) return std::nullopt;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (toUpperAscii(text[i]) != toUpperAscii(prefix[i])) return std::nullopt;
    }
    return text.substr(prefix.size());
}

// charAt gives 0 beyond the end, which is no blank, so the scan stops there without a bounds test.
size_t skipBlanksAt(const std::string& text, size_t& position) {
    size_t start = position;
    while (isBlank(charAt(text, position))) ++position;
    return position - start;
}

size_t countTrailingBlanks(const std::string& text, size_t end) {
    // The minimum also turns the default npos into the real end of the text.
    size_t stop = std::min(end, textEnd(text));
    size_t count = 0;
    while (count < stop && isBlank(text[stop - count - 1])) ++count;
    return count;
}

// Everything from `end` on is dropped along with the blanks: "ab  ;x" with end 4 becomes "ab" and
// returns 2.
size_t trimTrailingBlanks(std::string& text, size_t end) {
    size_t stop = std::min(end, textEnd(text));
    size_t newEnd = stop - countTrailingBlanks(text, stop);
    text.resize(newEnd);
    return newEnd;
}

size_t textEnd(const std::string& text) { return std::strlen(text.c_str()); }

std::string numberText(int32_t value) { return stringPrintf("%d", value); }

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // An empty string is found at every position, so the loop below would never finish.
    if (from.empty()) return;
    // Searching resumes behind the inserted text, so replacing "a" by "aa" ends.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    std::optional<std::string> rest = startsWithNoCase(a, b);
    return rest && rest->empty();
}

namespace {

// The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and pass
// as below 0x20.
bool isEscapedControl(char c) {
    unsigned char byte = (unsigned char)c;
    return (byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f;
}

// Writes the low eight bits as two digits; 0x1b gives "\x1b".
void appendEscaped(std::string& out, unsigned value) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[(value >> 4) & 0xf];
    out += kHex[value & 0xf];
}

// The length of the UTF-8 sequence at `at`, or 0 when none begins there (a stray or
// overlong byte, a surrogate, beyond U+10FFFF, cut short).
size_t utf8SequenceLength(std::string_view text, size_t at, char32_t& code) {
    const unsigned char first = (unsigned char)text[at];
    // The lead byte's high bits give the length; continuation bytes and 0xf8 upward give 0. `at`
    // must lie inside the text.
    size_t length = first < 0x80 ? 1 : (first & 0xe0) == 0xc0 ? 2 : (first & 0xf0) == 0xe0 ? 3 : (first & 0xf8) == 0xf0 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    // Keeps the lead byte's payload bits; each further byte adds six. For e2 82 ac the code grows
    // from 0x2 to 0x82 to 0x20ac.
    code = length == 1 ? first : length == 2 ? first & 0x1f : length == 3 ? first & 0x0f : first & 0x07;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = (unsigned char)text[at + i];
        if ((next & 0xc0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3f);
    }
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    // The smallest code per length exposes overlong forms: c0 af decodes to 0x2f, below the 0x80
    // that two bytes require.
    if (code < kSmallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return length;
}

// The empty text counts as UTF-8.
bool isUtf8(std::string_view text) {
    char32_t code = 0;
    for (size_t at = 0; at < text.size();) {
        if ((unsigned char)text[at] < 0x80) {
            ++at;
            continue;
        }
        const size_t length = utf8SequenceLength(text, at, code);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// Whether the text holds a UTF-8 C1 control (U+0080 to U+009F): a terminal may act on it
// as on its 8-bit byte.
bool hasUtf8C1Control(std::string_view text) {
    // Only meaningful on valid UTF-8, where 0xc2 is always a lead byte. Writing at + 1 avoids the
    // wrap that size() - 1 would give on an empty text.
    for (size_t at = 0; at + 1 < text.size(); ++at)
        if ((unsigned char)text[at] == 0xc2 && (unsigned char)text[at + 1] < 0xa0) return true;
    return false;
}

}  // namespace

// Only 0x80 to 0x9f need the table; every other byte equals its code point.
char32_t windows1252CodePoint(unsigned char byte) {
    static constexpr char16_t kHigh[32] = {
        0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
        0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};
    return byte >= 0x80 && byte < 0xa0 ? kHigh[byte - 0x80] : byte;
}

// Reverses utf8SequenceLength for one to three bytes: 0x20ac gives e2 82 ac.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | (code >> 6));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xe0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

bool hasControlCharacters(std::string_view text) {
    bool high = false;
    for (char c : text) {
        if (isEscapedControl(c)) return true;
        high = high || (unsigned char)c >= 0x80;
    }
    // The UTF-8 checks run only when a high byte was seen, so plain ASCII costs one pass.
    return high && (!isUtf8(text) || hasUtf8C1Control(text));
}

// Backslashes already present are copied unchanged, so the result cannot be turned back
// unambiguously.
std::string escapeControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Text that is not UTF-8 was written in Windows-1252 (as the window reads it).
    const bool utf8 = isUtf8(text);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const unsigned char byte = (unsigned char)c;
        if (byte >= 0x80) {
            if (utf8) {
                char32_t code = 0;
                const size_t length = utf8SequenceLength(text, i, code);
                // The whole text was found valid, so length is at least 1 and code is set.
                // Two-byte C1 controls shrink to one escape: c2 9b becomes "\x9b".
                if (code < 0xa0) appendEscaped(out, unsigned(code));
                else out.append(text.substr(i, length));
                // The loop's own ++i steps over the sequence's last byte.
                i += length - 1;
            } else if (const char32_t mapped = windows1252CodePoint(byte); mapped >= 0xa0) {
                appendUtf8(out, mapped);
            } else {
                appendEscaped(out, byte);  // a byte the code page leaves without a character
            }
            continue;
        }
        // A carriage return ending a line is the line's end, not a trick on the terminal.
        const bool lineEnd = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if (lineEnd || !isEscapedControl(c)) {
            out += c;
            continue;
        }
        appendEscaped(out, byte);
    }
    return out;
}

// Works on its own copy, and multi-byte UTF-8 characters pass through intact because their bytes
// lie outside A-Z.
std::string asciiLowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}
