/*
 * Reads booleans, numbers, quoted words and identifiers out of a zero-terminated text by moving
 * one index, position_, over it. scanUnsigned, scanInt and scanNumber are layered: each tries
 * scanBool, then scanHex, then its decimal reading, and the first match sets the value and moves
 * the index. A failed attempt moves the index over blanks at most, so the next attempt starts at
 * the same character. The script readers use the same index, while the free functions at the end
 * work on plain text without a scanner.
 */
#include "core/TextScanner.h"

#include "core/NumberText.h"
#include "core/QuotedString.h"
#include "core/TextFunctions.h"

#include <algorithm>
#include <cstring>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// `word` (lower case) at `text`, ignoring case, followed by the end, a blank or a tab.
bool matchWord(const char* text, const char* word) {
    size_t length = std::strlen(word);
    for (size_t i = 0; i < length; ++i) {
        if (toLowerAscii(text[i]) != word[i]) return false;  // also stops at the terminating zero
    }
    // All `length` characters matched and none was zero, so this index is at most the terminating
    // zero. The check refuses "trueish", and also "true,", because a comma is not a blank.
    char after = text[length];
    return after == 0 || TextScanner::isBlank(after);
}

}  // namespace

// A null text becomes the empty literal, so text_ is never null and the other methods can read it
// without a check.
TextScanner::TextScanner(const char* text, size_t position) : text_(text ? text : "") { setPosition(position); }

void TextScanner::setPosition(size_t position) {
    size_t length = std::strlen(text_);
    // Keeps position_ at or before the terminating zero, which current() and cursor() rely on
    // because they check no bounds.
    position_ = position < length ? position : length;
}

char TextScanner::peek(size_t ahead) const {
    // The length is not stored, so the characters are walked one by one; jumping straight to the
    // target could read beyond the terminating zero.
    for (size_t i = 0; i < ahead; ++i) {
        if (text_[position_ + i] == 0) return 0;
    }
    return text_[position_ + ahead];
}

void TextScanner::advance(size_t count) {
    while (count-- > 0 && !atEnd()) ++position_;
}

size_t TextScanner::skipBlanks() {
    size_t start = position_;
    while (isBlank(current())) ++position_;
    return position_ - start;
}

bool TextScanner::expectChar(char ch) {
    skipBlanks();
    // A zero `ch` is refused because it would equal current() at the end of the text and move the
    // cursor past the terminating zero.
    if (ch == 0 || current() != ch) return false;
    ++position_;
    return true;
}

bool TextScanner::scanBool(int32_t& value) {
    skipBlanks();
    if (matchWord(cursor(), "true")) {
        position_ += 4;
        value = 1;
        return true;
    }
    if (matchWord(cursor(), "false")) {
        position_ += 5;
        value = 0;
        return true;
    }
    return false;
}

bool TextScanner::scanHex(uint32_t& value) {
    skipBlanks();
    const char* end = nullptr;
    if (!scanHexNumber(cursor(), &value, &end)) return false;
    // cursor() still gives the start of the number here, so the difference is the length of prefix
    // and digits together.
    position_ += size_t(end - cursor());
    return true;
}

bool TextScanner::scanDecimalUnsigned(uint32_t& value) {
    if (!isDigit(current())) return false;
    uint64_t result = 0;
    // Digits after saturation are still consumed, so the cursor ends behind the whole number:
    // "42949672960" gives 4294967295 and leaves no digit over.
    while (isDigit(current())) {
        result = result * 10 + uint64_t(current() - '0');
        if (result > 0xffffffffULL) result = 0x100000000ULL;  // saturated, and no overflow of result
        ++position_;
    }
    value = result > 0xffffffffULL ? 0xffffffffU : uint32_t(result);
    return true;
}

bool TextScanner::scanUnsigned(uint32_t& value) {
    int32_t flag = 0;
    if (scanBool(flag)) {
        value = uint32_t(flag);
        return true;
    }
    // Hexadecimal must come before decimal, which would read the "0" of "0x1F" and stop at the
    // "x". The attempts before it have also skipped the blanks, which scanDecimalUnsigned does not
    // do.
    if (scanHex(value)) return true;
    return scanDecimalUnsigned(value);
}

bool TextScanner::scanInt(int32_t& value) {
    int32_t flag = 0;
    if (scanBool(flag)) {
        value = flag;
        return true;
    }
    uint32_t pattern = 0;
    if (scanHex(pattern)) {
        value = int32_t(pattern);
        return true;
    }
    size_t start = position_;
    bool negative = current() == '-';
    if (negative || current() == '+') ++position_;
    uint32_t magnitude = 0;
    if (!scanDecimalUnsigned(magnitude)) {
        // A sign without a digit after it is no number, so the cursor goes back in front of the
        // sign.
        position_ = start;
        return false;
    }
    if (negative) {
        // "-2147483648" has the magnitude 0x80000000, which no int32_t can hold, so the minimum is
        // given directly instead of by negation.
        value = magnitude >= 0x80000000U ? INT32_MIN : -int32_t(magnitude);
    } else {
        value = magnitude > 0x7fffffffU ? INT32_MAX : int32_t(magnitude);
    }
    return true;
}

bool TextScanner::scanNumber(double& value) {
    int32_t flag = 0;
    if (scanBool(flag)) {
        value = flag;
        return true;
    }
    uint32_t pattern = 0;
    if (scanHex(pattern)) {
        // The pattern stays unsigned: "0xFFFFFFFF" gives 4294967295 here but -1 in scanInt.
        value = pattern;
        return true;
    }
    const char* end = nullptr;
    double number = scanDouble(cursor(), &end);
    // scanDouble takes a lone "." for 0; a number needs a digit.
    if (!end || std::find_if(cursor(), end, isDigit) == end) return false;
    value = number;
    position_ += size_t(end - cursor());
    return true;
}

size_t TextScanner::skipDigits() {
    skipBlanks();
    size_t start = position_;
    while (isDigit(current())) ++position_;
    return position_ - start;
}

bool TextScanner::skipUnsignedNumber(uint32_t& value) { return scanDecimalUnsigned(value); }

// ---- the script readers' words ----

char QuotedString::stripQuotes() {
    if (text.size() < 2) return kNoQuote;
    char first = text[0];
    if (first != '\'' && first != '"') return kNoQuote;
    // The next quote of the same kind must be the last character. In 'a' 'b' it stands at index 2,
    // not 6, so the text stays as it is.
    if (text.find(first, 1) != text.size() - 1) return kNoQuote;
    text = text.substr(1, text.size() - 2);
    quote = first;
    return first;
}

bool TextScanner::scanWord(QuotedString& out, bool keepQuotes, bool severalParts) {
    out.quote = QuotedString::kNoQuote;
    skipBlanks();
    if (atEnd()) return false;
    // With severalParts the quotes are collected even if the caller does not want them, because
    // stripQuotes can only judge the finished word with them in place.
    bool keep = keepQuotes || severalParts;
    char open = 0;  // the quote of the stretch we are in, 0 outside quotes
    while (!atEnd()) {
        char c = current();
        if (open == 0) {
            if (isBlank(c)) break;
            advance();
            if (c != '\'' && c != '"') {
                out.text += c;
                continue;
            }
            open = c;
            if (keep) {
                out.text += c;
            } else if (out.quote == QuotedString::kNoQuote) {
                out.quote = c;
            }
            continue;
        }
        advance();
        if (c != open) {
            out.text += c;
            continue;
        }
        open = 0;
        if (keep) out.text += c;
        // For x'a b'y the word ends here as "xa b" with the cursor at y; with severalParts it goes
        // on and becomes x'a b'y. A quote that is never closed runs to the end of the text.
        if (!severalParts) break;
    }
    if (severalParts && !keepQuotes && out.quote == QuotedString::kNoQuote) out.stripQuotes();
    return true;
}

namespace {
bool isIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
// The test for a zero `extra` keeps the terminating zero from counting as an identifier character;
// scanIdentifier would otherwise loop forever at the end, where advance() no longer moves.
bool isIdentifierChar(char c, char extra) { return isIdentifierStart(c) || isDigit(c) || (extra != 0 && c == extra); }
char toUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
}  // namespace

bool TextScanner::scanIdentifier(std::string& out, char extra) {
    skipBlanks();
    if (!isIdentifierStart(current())) return false;
    size_t start = position_;
    while (isIdentifierChar(current(), extra)) advance();
    out.assign(text_ + start, position_ - start);
    return true;
}

bool TextScanner::splitDotted(std::vector<std::string>& parts) {
    size_t start = position_;
    std::string identifier;
    if (!scanIdentifier(identifier, '.')) {
        position_ = start;
        return false;
    }
    // `parts` is replaced even when a single name makes the result false.
    parts = splitQuoted(identifier, ".");
    return parts.size() > 1;
}

bool TextScanner::matchKeyword(const char* keyword) {
    skipBlanks();
    size_t length = std::strlen(keyword);
    for (size_t i = 0; i < length; ++i) {
        char c = peek(i);
        if (c == 0 || toLowerAscii(c) != toLowerAscii(keyword[i])) return false;
    }
    char after = peek(length);
    if (after != 0 && !isBlank(after)) return false;
    advance(length);
    return true;
}

const char* skipSpacesOrEmpty(const char* text) {
    if (text == nullptr) return "";
    while (TextScanner::isBlank(*text)) ++text;
    return text;
}

namespace {
int compareBounded(const char* a, const char* b, size_t count, bool ignoreCase) {
    if (a == nullptr || b == nullptr) return 0;
    for (size_t i = 0; i < count; ++i) {
        // Compared as unsigned, so bytes from 0x80 up rank above ASCII whatever the sign of char.
        // Upper case decides the order around "_": "b" against "_" gives 66 - 95 = -29, where
        // lower case would give 3.
        unsigned char ca = static_cast<unsigned char>(ignoreCase ? toUpperAscii(a[i]) : a[i]);
        unsigned char cb = static_cast<unsigned char>(ignoreCase ? toUpperAscii(b[i]) : b[i]);
        if (ca != cb || ca == 0) return int(ca) - int(cb);
    }
    return 0;
}
}  // namespace

int safeStrncmp(const char* a, const char* b, size_t count) { return compareBounded(a, b, count, false); }
int safeStrnicmp(const char* a, const char* b, size_t count) { return compareBounded(a, b, count, true); }

size_t trimTrailingBlanksCount(std::string& text) {
    size_t before = text.size();
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return before - text.size();
}
