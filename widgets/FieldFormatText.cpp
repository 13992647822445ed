/*
 * Splits a format text into pieces, each a literal followed by one checked integer conversion, and
 * then prints and scans piece by piece. read is the gate: it returns a format once every
 * conversion has passed, which lets print hand each one to stringPrintf with a single 32-bit
 * argument. scan walks the same pieces over an input text and uses scanInteger in place of scanf,
 * stopping at the first mismatch. Piece i and letter i belong together, and the last piece has no
 * conversion.
 */
#include "widgets/FieldFormatText.h"

#include "core/LogFile.h"
#include "core/TextFunctions.h"

#include <cctype>
#include <cstring>

namespace {

// The cast matters: isspace is undefined for negative values, which a plain char above 127 can
// have.
bool isBlank(char c) { return std::isspace(uint8_t(c)) != 0; }

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Larger than any base used here, so a character that is no digit ends the number.
    return 99;
}

// One integer as scanf's conversion `letter` reads it, at most `width` characters (0: no
// limit), within the 32-bit ranges. Advances `at` past it.
bool scanInteger(const std::string& text, size_t& at, char letter, int32_t width, int32_t& value) {
    while (at < text.size() && isBlank(text[at])) ++at;
    // The width counts from the first character after the blanks and includes a sign and a "0x"
    // prefix, as in scanf.
    size_t end = width > 0 ? std::min(text.size(), at + size_t(width)) : text.size();
    size_t i = at;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = letter == 'o' ? 8 : (letter == 'x' || letter == 'X') ? 16 : 10;
    // The prefix counts when a hexadecimal digit follows within the width. Otherwise "0xg" read
    // with "x" gives 0 and stops at the "x".
    bool hexPrefix = i + 2 < end && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                     digitValue(text[i + 2]) < 16;
    if (letter == 'i') {
        if (hexPrefix) base = 16;
        else if (i < end && text[i] == '0') base = 8;
    }
    if (base == 16 && hexPrefix) i += 2;
    uint64_t magnitude = 0;
    size_t digits = 0;
    while (i < end && digitValue(text[i]) < base) {
        magnitude = magnitude * uint64_t(base) + uint64_t(digitValue(text[i++]));
        // Checked after each digit, so the 64-bit magnitude itself cannot overflow however long
        // the digit run is.
        if (magnitude > 0xffffffffULL) return false;
        ++digits;
    }
    if (digits == 0) return false;
    if (negative && magnitude > 0x80000000ULL) return false;
    // Negated in 64 bits so that -2147483648 works. A positive number above the signed range keeps
    // its bit pattern: 4294967295 is returned as -1.
    value = negative ? int32_t(-int64_t(magnitude)) : int32_t(uint32_t(magnitude));
    at = i;
    return true;
}

}  // namespace

std::optional<FieldFormatText> FieldFormatText::read(const std::string& text, const std::string& where) {
    FieldFormatText format;
    format.text_ = text;
    auto refuse = [&](const char* reason) {
        logPrintf("WARN  refused field format (%s) %s: %s\n", where.c_str(), text.c_str(), reason);
        return std::nullopt;
    };
    Piece piece;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        char c = text[i++];
        if (c != '%') {
            piece.literal += c;
            continue;
        }
        if (i < n && text[i] == '%') {
            piece.literal += '%';
            ++i;
            continue;
        }
        size_t start = i - 1;
        while (i < n && std::strchr("-+ #0", text[i])) ++i;
        int32_t width = 0;
        while (i < n && std::isdigit(uint8_t(text[i]))) {
            // The cap keeps a long run of digits from overflowing the 32-bit width.
            width = std::min(width * 10 + (text[i++] - '0'), 9999);
        }
        if (i < n && text[i] == '.') {
            ++i;
            while (i < n && std::isdigit(uint8_t(text[i]))) ++i;
        }
        if (i >= n) return refuse("a \"%\" without conversion");
        char letter = text[i++];
        if (letter == 'n') return refuse("\"%n\" is not allowed");
        if (letter == 's') return refuse("\"%s\" is not allowed");
        if (letter == '*') return refuse("\"*\" is not allowed");
        if (!std::strchr("diouxX", letter)) return refuse("only integer conversions are allowed");
        // Tested before the conversion is added, so an accepted format has at most six and print's
        // index stays inside its arrays.
        if (format.letters_.size() == kMaxConversions) return refuse("more than six conversions");
        piece.conversion = text.substr(start, i - start);
        piece.width = width;
        format.letters_ += letter;
        format.pieces_.push_back(piece);
        piece = Piece();
    }
    // The text after the last conversion, possibly empty, becomes the closing piece; its empty
    // conversion is what print and scan recognise.
    format.pieces_.push_back(piece);
    return format;
}

std::string FieldFormatText::print(const Values& values, const Raws& raws) const {
    std::string out;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        out += pieces_[i].literal;
        if (pieces_[i].conversion.empty()) continue;
        // Each conversion was checked to be one integer conversion taking one int.
        const char* conversion = pieces_[i].conversion.c_str();
        out += letters_[i] == 'u' ? stringPrintf(conversion, raws[i]) : stringPrintf(conversion, values[i]);
    }
    return out;
}

std::vector<int32_t> FieldFormatText::scan(const std::string& text) const {
    std::vector<int32_t> numbers;
    size_t at = 0;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        for (char c : pieces_[i].literal) {
            // A blank in the format matches any number of blanks, also none: "%d / %u" reads 12
            // and 34 from "12/34" as well as from "12 / 34", but from "12 - 34" just 12.
            if (isBlank(c)) {
                while (at < text.size() && isBlank(text[at])) ++at;
            } else if (at < text.size() && text[at] == c) {
                ++at;
            } else {
                return numbers;
            }
        }
        if (pieces_[i].conversion.empty()) break;
        int32_t value = 0;
        if (!scanInteger(text, at, letters_[i], pieces_[i].width, value)) return numbers;
        numbers.push_back(value);
    }
    return numbers;
}
