#include "widgets/ValueText.h"

#include "core/TextFunctions.h"
#include "core/TranslateString.h"

#include <cstring>

bool isFormatFlagChar(char c) { return c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 'l'; }

bool isFormatConversion(char c, bool stringKind) {
    if (stringKind) return c == 's';
    return c != 0 && std::strchr("cdixXufg", c) != nullptr;
}

bool isHexConversion(char c) { return c == 'X' || c == 'u' || c == 'x'; }

char formatSpecifierAt(const std::string& format, size_t& position) {
    size_t p = position + 1;
    while (p < format.size() && isFormatFlagChar(format[p])) ++p;
    if (p >= format.size()) {
        position = p;
        return 0;
    }
    const char c = format[p];
    position = p + 1;
    return isFormatConversion(c, true) || isFormatConversion(c, false) ? c : 0;
}

int countFormatConversions(const std::string& format, bool stringKind, bool& literalSeen) {
    literalSeen = false;
    int count = 0;
    for (size_t p = 0; p < format.size();) {
        if (format[p] != '%') {
            literalSeen = true;
            ++p;
            continue;
        }
        const size_t start = p;
        const char c = formatSpecifierAt(format, p);
        if (c == 0) {
            literalSeen = true;  // "%%" or an unknown conversion prints as text
            if (p == start + 1) ++p;
            continue;
        }
        if (isFormatConversion(c, stringKind)) ++count;
    }
    return count;
}

namespace {

// The format with length modifiers removed, so that the one conversion takes exactly the
// argument passed below, and every "%" that starts no known conversion doubled, so that it
// prints as text ("%n" and "%*d" never reach printf).
std::string checkedFormat(const std::string& format) {
    std::string out;
    for (size_t p = 0; p < format.size(); ++p) {
        if (format[p] != '%') {
            out += format[p];
            continue;
        }
        if (p + 1 < format.size() && format[p + 1] == '%') {
            out += "%%";
            ++p;
            continue;
        }
        size_t q = p + 1;
        std::string flags;
        while (q < format.size() && isFormatFlagChar(format[q])) {
            if (format[q] != 'l') flags += format[q];
            ++q;
        }
        const char c = q < format.size() ? format[q] : 0;
        const bool known = isFormatConversion(c, true) || isFormatConversion(c, false);
        out += known ? "%" : "%%";
        out += flags;
        if (c != 0) out += c;
        p = q;
    }
    return out;
}

}  // namespace

std::string formatValueText(const std::string& format, int32_t signedValue, uint32_t unsignedValue,
                            const std::string& text) {
    if (format.empty()) return text;
    const std::string fallback = TranslateString(format + std::to_string(signedValue));
    if (format.find('%') == std::string::npos) return fallback;
    bool literalInStrings = false, literalInNumbers = false;
    const int strings = countFormatConversions(format, true, literalInStrings);
    const int numbers = countFormatConversions(format, false, literalInNumbers);
    const std::string checked = checkedFormat(format);
    if (strings == 1 && numbers == 0) return TranslateString(stringPrintf(checked.c_str(), text.c_str()));
    if (numbers != 1 || strings != 0) return fallback;
    char conversion = 0;
    for (size_t p = 0; p < format.size() && conversion == 0;) {
        if (format[p] != '%') {
            ++p;
            continue;
        }
        const size_t start = p;
        conversion = formatSpecifierAt(format, p);
        if (conversion == 0 && p == start + 1) ++p;
    }
    std::string result;
    if (isHexConversion(conversion)) {
        result = stringPrintf(checked.c_str(), unsigned(unsignedValue));
    } else if (conversion == 'f' || conversion == 'g') {
        result = stringPrintf(checked.c_str(), double(signedValue));
    } else {
        result = stringPrintf(checked.c_str(), int(signedValue));
    }
    return literalInNumbers ? TranslateString(result) : result;
}
