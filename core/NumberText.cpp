/*
 * Converts numbers to text and back, whatever decimal point the user's locale sets. The scan
 * functions read a number at the front of a text and leave what follows to the caller, while the
 * parse functions want the number to fill the text and store a result only on success. scanDouble
 * works with two helpers: findDecimalSeparator finds the mark that may need swapping, and
 * scanNumberEnd tells where the number stops. The doubleTo functions cut to 32 bits and clamp
 * values that do not fit.
 */
#include "core/NumberText.h"

#include "core/LogFile.h"
#include "core/TextFunctions.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The decimal point the C library's conversions use (what "%.1f" prints between 1 and 2).
char libraryDecimalPoint() { return std::localeconv()->decimal_point[0]; }

// The library's decimal conversion limited to decimal texts: glibc's atof also reads "inf",
// "nan" and hexadecimal numbers, which would turn a plain word such as "nano" into NaN and
// make "0x10" read 16 here while every other reader of decimal texts sees 0.
double decimalAtof(const char* text) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    // Accepts "7", "-7" and "-.5"; "nano" and a lone sign read as 0.
    bool decimal = std::isdigit(static_cast<unsigned char>(digits[0])) ||
                   (digits[0] == '.' && std::isdigit(static_cast<unsigned char>(digits[1])));
    if (!decimal) return 0;
    // strtod would take the "0x" as the start of a hexadecimal number.
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) return 0;
    return std::strtod(p, nullptr);
}

// Counts the swap messages for the whole process, so that a file full of decimal commas does not
// fill the log.
std::atomic<int> decimalPointSwapsLogged{0};

}  // namespace

// Finds the mark right after the leading digits, point or comma: in " -12,5" it is the comma. A
// whole number gives null, and so does "12 000,5", because the search stops at the blank.
const char* findDecimalSeparator(const char* text) {
    if (!text) return nullptr;
    const char* p = text;
    while (isBlank(*p)) ++p;
    if (*p == '+' || *p == '-') ++p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    return (*p == '.' || *p == ',') ? p : nullptr;
}

// Walks over blanks, sign, digits, mark and exponent without converting anything. A point is
// accepted as the mark in addition to `separator`; 0 for `separator` leaves the point alone.
const char* scanNumberEnd(const char* text, char separator) {
    if (!text) return nullptr;
    const char* p = text;
    while (isBlank(*p)) ++p;
    if (*p == '+' || *p == '-') ++p;
    const char* afterSign = p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    if (*p == '.' || (separator && *p == separator)) {
        ++p;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    }
    if (p == afterSign) return nullptr;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        // An "e" without digits makes the whole number invalid: "2e" gives null and not the place
        // behind the 2.
        if (!std::isdigit(static_cast<unsigned char>(*p))) return nullptr;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    }
    return p;
}

double scanDouble(const char* text, const char** end) {
    if (end) *end = nullptr;
    if (!text || !*text) return 0;
    const char* separator = findDecimalSeparator(text);
    const char point = libraryDecimalPoint();
    // The text uses the other mark than the library expects, so a copy with the mark swapped is
    // converted. A comma after the first digits counts as a decimal mark: "1,2,3" reads as 1.2 and
    // ends at ",3", so comma lists have to be split beforehand.
    if (separator && *separator != point) {
        char work[256];
        std::strncpy(work, text, sizeof work - 1);
        // strncpy writes no ending zero when the text fills the space.
        work[sizeof work - 1] = 0;
        size_t offset = size_t(separator - text);
        if (offset < sizeof work - 1) work[offset] = point;
        double value = decimalAtof(work);
        const char* workEnd = scanNumberEnd(work, point);
        // The swap replaces one byte by one byte, so places match in both texts: "3,75 mm" ends at
        // offset 4 in the copy and therefore at " mm" in the text.
        const char* textEnd = workEnd ? text + (workEnd - work) : nullptr;
        if (end) *end = textEnd;
        if (decimalPointSwapsLogged.load() < 5) {
            ++decimalPointSwapsLogged;
            const char* past = !end ? "!past" : (textEnd ? textEnd : "NULL");
            logWrite(stringPrintf("DEBUG scanDouble changed decimalPoint: s=\"%s\" temp=\"%s\", d=%lf, past=\"%s\"",
                                  text, work, value, past),
                     true);
        }
        return value;
    }
    if (end) *end = scanNumberEnd(text, point);
    return decimalAtof(text);
}

int32_t scanNumber(const char* text) {
    if (!text) return 0;
    // strtol instead of atoi: atoi's overflow is undefined; the int range is clamped the
    // same way atoi does on the platforms the program came from.
    long long value = std::strtoll(text, nullptr, 10);
    if (value > 2147483647LL) value = 2147483647LL;
    if (value < -2147483647LL - 1) value = -2147483647LL - 1;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // Positive numbers above the int range keep their unsigned 32-bit pattern: "3000000000" was
    // clamped above, is read again here and returns -1294967296, and "4294967295" returns -1.
    // Negative texts stay clamped at -2147483648.
    if (value == 2147483647LL && *p != '-' && std::strncmp(p, "2147483647", 10) != 0) {
        unsigned long long wide = std::strtoull(text, nullptr, 10);
        if (wide > 0xffffffffULL) wide = 0xffffffffULL;
        return int32_t(uint32_t(wide));
    }
    return int32_t(value);
}

// The size of `buffer` is not known here, so the caller must provide room for the longest result.
// The largest doubles have 309 digits before the point.
void formatDouble(char* buffer, double value, bool dropSeparator, char separator) {
    char work[400];
    {
        CNumericScope cNumbers;  // the separator is chosen below, never by the locale
        // Twenty decimals show the binary value and not a rounded one: 0.1 becomes
        // "0.10000000000000000555". Even the largest double needs fewer than the 400 bytes.
        std::snprintf(work, sizeof work, "%.20f", value);
    }
    if (separator) {
        // findDecimalSeparator wants a text; the position is the same in work.
        if (const char* s = findDecimalSeparator(work)) work[s - work] = separator;
    }
    size_t length = std::strlen(work);
    // Drops zeros from the end but stops at the one right behind the mark: 2.5 ends as "2.5", and
    // 3 ends as "3.0", or as "3" with dropSeparator.
    while (length > 1 && work[length - 1] == '0') {
        char before = work[length - 2];
        if (before == '.' || before == ',') {
            if (dropSeparator) length -= 2;
            break;
        }
        --length;
    }
    work[length] = 0;
    std::memcpy(buffer, work, length + 1);
}

bool scanHexNumber(const char* text, uint32_t* value, const char** end) {
    // The prefix must stand at the very start; neither blanks nor a sign are skipped.
    if (!text || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    const char* p = text + 2;
    uint32_t result = 0;
    const char* digits = p;
    while (std::isxdigit(static_cast<unsigned char>(*p))) {
        char c = *p++;
        int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
        // The shift pushes older digits out, so the last eight remain: "0x123456789" gives
        // 0x23456789.
        result = (result << 4) | uint32_t(digit);
    }
    // A bare "0x" is no number, and neither output is touched.
    if (p == digits) return false;
    if (value) *value = result;
    if (end) *end = p;
    return true;
}

int32_t doubleToInt32(double value) {
    // Only NaN differs from itself. It and values outside the range are handled first, because
    // casting them to int is undefined in C++. The rest is cut toward zero: -3.9 gives -3.
    if (value != value) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return int32_t(value);
}

uint32_t doubleToUint32(double value) {
    if (value != value) return 0;
    if (value >= 4294967295.0) return 0xffffffffU;
    if (value <= -2147483648.0) return 0x80000000U;
    // The step through int64_t makes negative values wrap: -1 gives 4294967295, while a direct
    // cast of a negative double to unsigned is undefined.
    return uint32_t(int64_t(value));
}

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// At least one digit of `base` and nothing else, the value kept at most `maximum`.
bool wholeDigits(std::string_view digits, int base, uint64_t maximum, uint64_t& value) {
    if (digits.empty()) return false;
    uint64_t result = 0;
    for (char c : digits) {
        int digit = digitValue(c);
        // digitValue knows letters up to f, so the base has to refuse them in decimal texts.
        if (digit < 0 || digit >= base) return false;
        // result * base + digit > maximum, asked without overflowing
        if (result > (maximum - uint64_t(digit)) / uint64_t(base)) return false;
        result = result * uint64_t(base) + uint64_t(digit);
    }
    // Written only after the last digit has passed, so a failed call leaves the caller's value
    // alone.
    value = result;
    return true;
}

bool hasHexPrefix(std::string_view text) { return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

}  // namespace

bool parseWholeUnsigned(std::string_view text, NumberForm form, uint64_t maximum, uint64_t& value) {
    // "0x1F" gives 31 here. With the Decimal form it goes on to the last line and fails at the
    // "x".
    if (hasHexPrefix(text) && form != NumberForm::Decimal) return wholeDigits(text.substr(2), 16, maximum, value);
    if (form == NumberForm::Hexadecimal) return false;
    return wholeDigits(text, 10, maximum, value);
}

bool parseWholeSigned(std::string_view text, int64_t minimum, int64_t maximum, int64_t& value) {
    if (minimum > maximum) return false;
    bool negative = !text.empty() && text[0] == '-';
    // Takes off one sign only; in "+-5" the second one then fails as a digit.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
    // The largest magnitude allowed on this side of zero: a minimum of -128 gives 127 + 1 = 128.
    // Adding 1 before negating keeps the smallest int64_t from overflowing.
    uint64_t limit = negative ? (minimum < 0 ? uint64_t(-(minimum + 1)) + 1 : 0) : (maximum < 0 ? 0 : uint64_t(maximum));
    uint64_t magnitude = 0;
    if (!wholeDigits(text, 10, limit, magnitude)) return false;
    // The same detour backwards: 128 becomes -127 - 1 = -128, and "-0" gives 0.
    int64_t result = negative ? (magnitude == 0 ? 0 : -int64_t(magnitude - 1) - 1) : int64_t(magnitude);
    // The limit covers just one end of the range: for 10 to 20, "5" passes it and is refused here.
    if (result < minimum || result > maximum) return false;
    value = result;
    return true;
}

bool parseWholeNumber(std::string_view text, NumberForm form, int64_t minimum, int64_t maximum, int64_t& value) {
    if (minimum > maximum) return false;
    if (hasHexPrefix(text) && form != NumberForm::Decimal) {
        // Hexadecimal texts carry no sign, so none can lie in an all-negative range. "-0x10" does
        // not count as hexadecimal and fails as a decimal text.
        if (maximum < 0) return false;
        uint64_t magnitude = 0;
        if (!parseWholeUnsigned(text, NumberForm::Hexadecimal, uint64_t(maximum), magnitude)) return false;
        if (int64_t(magnitude) < minimum) return false;
        value = int64_t(magnitude);
        return true;
    }
    if (form == NumberForm::Hexadecimal) return false;
    return parseWholeSigned(text, minimum, maximum, value);
}

bool parseWholeDouble(std::string_view text, double& value) {
    // scanDouble would skip a leading blank, so it is refused here. The length limit keeps the
    // text within scanDouble's 256-byte work copy.
    if (text.empty() || text.size() > 200 || isBlank(text[0])) return false;
    // scanDouble needs an ending zero, which a string_view does not promise.
    const std::string copy(text);
    const char* end = nullptr;
    const double number = scanDouble(copy.c_str(), &end);
    // Refuses "12x" and "12 " because something follows the number, "2e" because it has no valid
    // end, and "1e999" because it becomes infinite.
    if (end == nullptr || *end != 0 || !std::isfinite(number)) return false;
    value = number;
    return true;
}
