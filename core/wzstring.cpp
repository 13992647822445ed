/*
 * Holds a value in the form it was given (int, double or text) and derives the other forms on
 * request. The backing names the source form; setValue resets the cached readings, and const
 * readers such as text, readDouble and readNumber fill them again, so even reading changes the
 * object's cached state. Conversions from a double follow what its printed text would read back
 * as, not a plain cast. The variable list at the end looks up and creates named variables,
 * trimming names the same way in both.
 */
#include "core/wzstring.h"

#include "core/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The run-time library's atoi, saturating on overflow as it does on the platforms the
// settings files come from.
int32_t clampedAtoi(const char* text) {
    // strtoll itself saturates at the 64-bit limits, so even longer digit strings still reach the
    // clamps below. Text without leading digits gives 0.
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

}  // namespace

double doubleTextReadBackSlow(double value) {
    // Finite doubles print without an exponent, so the largest need 309 digits before the point.
    char text[400];
    formatDouble(text, value, false, '.');
    return scanDouble(text);
}

// The truncated value, the int range saturated like atoi except that positive values up
// to 4294967295 give their 32-bit pattern (and larger ones 0xffffffff); "nan" and "inf"
// read as 0.
int32_t numberTextReadBack(double value) {
    if (!std::isfinite(value)) return 0;
    double whole = std::trunc(value);
    // 3000000000 gives -1294967296 and 4294967296 gives -1. The cast goes through uint32_t because
    // the value doesn't fit an int32_t.
    if (whole > 2147483647.0) return whole > 4294967295.0 ? -1 : int32_t(uint32_t(whole));
    if (whole < -2147483648.0) return INT32_MIN;
    return int32_t(whole);
}

int32_t wrapToInt32(double value) {
    if (std::isnan(value)) return 0;
    // The constant rounds to 2^63 as a double, the first value an int64 can't hold, so the cast
    // below stays defined.
    if (value >= 9223372036854775807.0) return -1;  // low 32 bits of the saturated int64
    if (value <= -9223372036854775808.0) return 0;
    // Keeps the low 32 bits of the truncated value: 4294967297 becomes 1.
    return int32_t(uint32_t(uint64_t(int64_t(value))));
}

void wzstring::setValue(std::string_view text) {
    backing_ = Backing::Text;
    kind_ = Kind::Unknown;
    text_.assign(text);
    textReady_ = true;
    doubleReady_ = numberReady_ = false;
    numeric_.tag = wznumber::kNoNumber;
}

void wzstring::setConcatenation(std::string_view first, std::string_view second) {
    // The first part overwrites the text before the second is read, so the second must not view
    // this object's own text.
    setValue(first);
    text_.append(second);
}

void wzstring::setDoubleText(double value) {
    if (value == 0) value = 0;  // "0.0", never "-0.0"
    // The printed text of a finite double holds only digits, "-" and ".", which classify
    // as a double; "nan" and "inf" are plain text.
    storeDouble(value, std::isfinite(value) ? Kind::Double : Kind::Text);
}

void wzstring::assignText(const wzstring& other) {
    if (!other.isSet()) {
        // An unset source leaves this value set, to empty text.
        setValue({});
        return;
    }
    *this = other;
    if (backing_ == Backing::Double && !std::isfinite(raw_)) {
        kind_ = Kind::Text;
        updateTag();
    }
}

wzstring::Kind wzstring::scanKind() const {
    // Up to the end or the first zero byte. Int: digits, blanks, "+", "-", and hexadecimal
    // letters after a leading "0x". Double: digits, blanks, "+", ",", "-", ".". The int test
    // comes first, so "12" is an int and "1,5" a double.
    const char* p = text_.c_str();
    // Only the characters are tested, not their order: "1-2" is an int, and so is empty text,
    // which never enters the loop. "0x1.5" fails here on the point and below on the "x", so it is
    // text.
    bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    bool isInt = true;
    for (const char* c = hex ? p + 2 : p; *c; ++c) {
        if (!(isDigit(*c) || *c == ' ' || *c == '+' || *c == '-' || (hex && isHexLetter(*c)))) {
            isInt = false;
            break;
        }
    }
    if (isInt) return Kind::Int;
    for (const char* c = p; *c; ++c) {
        if (!(isDigit(*c) || *c == ' ' || *c == '+' || *c == ',' || *c == '-' || *c == '.')) return Kind::Text;
    }
    return Kind::Double;
}

double wzstring::readDouble() const {
    switch (backing_) {
    case Backing::None: numeric_.d = 0; break;
    case Backing::Int: numeric_.d = int_; break;
    case Backing::Double: numeric_.d = doubleTextReadBack(raw_); break;
    case Backing::Text: {
        uint32_t hex = 0;
        // The hexadecimal pattern passes through int32_t to agree with readNumber: 0xffffffff
        // reads as -1, not 4294967295.
        numeric_.d = scanHexNumber(text_.c_str(), &hex) ? double(int32_t(hex)) : scanDouble(text_.c_str());
        break;
    }
    }
    doubleReady_ = true;
    updateTag();
    return numeric_.d;
}

int32_t wzstring::readNumber() const {
    switch (backing_) {
    case Backing::None: numeric_.i = 0; break;
    case Backing::Int: numeric_.i = int_; break;
    case Backing::Double: numeric_.i = numberTextReadBack(raw_); break;
    case Backing::Text: {
        uint32_t hex = 0;
        numeric_.i = scanHexNumber(text_.c_str(), &hex) ? int32_t(hex) : scanNumber(text_.c_str());
        break;
    }
    }
    numberReady_ = true;
    return numeric_.i;
}

// Unlike readDouble, this tries no hexadecimal reading of text and caches nothing.
double wzstring::scanDoubleValue() const {
    switch (backing_) {
    case Backing::None: return 0;
    case Backing::Int: return int_;
    case Backing::Double: return doubleTextReadBack(raw_);
    case Backing::Text: break;
    }
    return scanDouble(text_.c_str());
}

int32_t wzstring::atoiValue() const {
    if (backing_ == Backing::Int) return int_;
    // A double is read from its printed text, so 3000000000 saturates to 2147483647 here, while
    // readNumber gives its 32-bit pattern.
    return clampedAtoi(text().c_str());
}

const std::string& wzstring::text() const {
    if (textReady_) return text_;
    if (backing_ == Backing::Int) {
        // The longest int, "-2147483648", takes 11 characters, so the conversion can't run out of
        // room.
        char digits[16];
        auto end = std::to_chars(digits, digits + sizeof digits, int_).ptr;
        text_.assign(digits, end);
    } else if (backing_ == Backing::Double) {
        char printed[400];
        formatDouble(printed, raw_, false, '.');
        text_.assign(printed);
    } else {
        text_.clear();
    }
    textReady_ = true;
    return text_;
}

std::string_view wzstring::unquotedText() const {
    std::string_view t = text();
    // The size test keeps a lone quote from counting as both ends. The view points into the cached
    // text and lasts only until the value changes.
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') return t.substr(1, t.size() - 2);
    return t;
}

bool wzstring::isQuoted() const {
    // Finite numbers print without quotes, so the answer needs no printing.
    if (backing_ == Backing::Int || (backing_ == Backing::Double && std::isfinite(raw_))) return false;
    const std::string& t = text();
    return t.size() >= 2 && t.front() == '"' && t.back() == '"';
}

bool wzstring::beginsLikeNumber() const {
    if (backing_ == Backing::Int) return true;
    if (backing_ == Backing::Double && std::isfinite(raw_)) return true;
    const char* p = text().c_str();
    while (*p == ' ' || *p == '\t') ++p;
    // Only the first character after the blanks decides, so "-abc" passes; empty text does not.
    return isDigit(*p) || *p == '+' || *p == '-' || *p == '.';
}

std::string_view trimVariableName(std::string_view name) {
    while (!name.empty() && isAtOrBelowBlank(name.front())) name.remove_prefix(1);
    while (!name.empty() && isAtOrBelowBlank(name.back())) name.remove_suffix(1);
    return name;
}

wzvariable* wzvariablelist::find(std::string_view name) {
    name = trimVariableName(name);
    if (name.empty()) return nullptr;
    auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}

wzvariable* wzvariablelist::create(std::string_view name) {
    name = trimVariableName(name);
    if (name.empty()) return nullptr;
    if (wzvariable* existing = find(name)) return existing;
    // Each variable has its own allocation, so pointers handed out earlier stay valid when the
    // vector grows.
    wzvariable& variable = *variables_.emplace_back(std::make_unique<wzvariable>());
    size_ = variables_.size();
    variable.name.assign(name);
    byName_.emplace(variable.name, &variable);
    return &variable;
}
