#include "core/TextScanner.h"

#include "core/NumberText.h"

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
    char after = text[length];
    return after == 0 || TextScanner::isBlank(after);
}

}  // namespace

TextScanner::TextScanner(const char* text, size_t position) : text_(text ? text : "") { setPosition(position); }

void TextScanner::setPosition(size_t position) {
    size_t length = std::strlen(text_);
    position_ = position < length ? position : length;
}

char TextScanner::peek(size_t ahead) const {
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
    position_ += size_t(end - cursor());
    return true;
}

bool TextScanner::scanDecimalUnsigned(uint32_t& value) {
    if (!isDigit(current())) return false;
    uint64_t result = 0;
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
        position_ = start;
        return false;
    }
    if (negative) {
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
