#include "core/FormatCheck.h"

#include <cstring>

namespace {

// The kind of argument a conversion letter takes; 0 for letters no outside format may use.
char argumentKind(char letter) {
    if (letter != 0 && std::strchr("diouxXc", letter)) return 'i';
    if (letter != 0 && std::strchr("fFeEgGaA", letter)) return 'f';
    if (letter == 's' || letter == 'p') return letter;
    return 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> formatConversions(const std::string& format) {
    std::string letters;
    size_t i = 0;
    const size_t n = format.size();
    while (i < n) {
        if (format[i++] != '%') continue;
        if (i < n && format[i] == '%') {
            ++i;
            continue;
        }
        while (i < n && std::strchr("-+ #0", format[i])) ++i;
        while (i < n && isDigit(format[i])) ++i;
        if (i < n && format[i] == '.') {
            ++i;
            while (i < n && isDigit(format[i])) ++i;
        }
        // "%1$d" and "%*d" fall through to here with "$" or "*" as the letter and are
        // refused below, as is a length modifier other than "l" before a floating letter.
        bool longModifier = i < n && format[i] == 'l';
        if (longModifier) ++i;
        if (i >= n) return std::nullopt;
        char letter = format[i++];
        char kind = argumentKind(letter);
        if (kind == 0 || (longModifier && kind != 'f')) return std::nullopt;
        letters += letter;
    }
    return letters;
}

bool formatHasConversions(const std::string& format, const std::string& conversions) {
    std::optional<std::string> letters = formatConversions(format);
    if (!letters || letters->size() != conversions.size()) return false;
    for (size_t i = 0; i < conversions.size(); ++i) {
        char expected = argumentKind(conversions[i]);
        if (expected == 0 || argumentKind((*letters)[i]) != expected) return false;
    }
    return true;
}

const std::string& checkedFormat(const std::string& candidate, const std::string& builtIn) {
    std::optional<std::string> expected = formatConversions(builtIn);
    if (expected && formatHasConversions(candidate, *expected)) return candidate;
    return builtIn;
}
