#include "core/wzstring.h"

#include "core/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The number that scanDouble reads back from the printed text of a double. With at least
// 17 significant digits printed (magnitudes of 0.001 and more), the text reads back exactly;
// smaller values and NaN or infinity go through their text.
double doubleReadBack(double value) {
    if (std::isfinite(value) && std::fabs(value) >= 1e-3) return value;
    char text[400];
    formatDouble(text, value, false, '.');
    return scanDouble(text);
}

// What scanNumber reads from the printed text of a double: the truncated value, the
// int range saturated like atoi except that positive values up to 4294967295 give their
// 32-bit pattern (and larger ones 0xffffffff); "nan" and "inf" read as 0.
int32_t numberReadBack(double value) {
    if (!std::isfinite(value)) return 0;
    double whole = std::trunc(value);
    if (whole > 2147483647.0) return whole > 4294967295.0 ? -1 : int32_t(uint32_t(whole));
    if (whole < -2147483648.0) return INT32_MIN;
    return int32_t(whole);
}

// The run-time library's atoi, saturating on overflow as it does on the platforms the
// settings files come from.
int32_t clampedAtoi(const char* text) {
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

}  // namespace

int32_t wrapToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return -1;  // low 32 bits of the saturated int64
    if (value <= -9223372036854775808.0) return 0;
    return int32_t(uint32_t(uint64_t(int64_t(value))));
}

wzstring& wzstring::operator=(const wzstring& other) {
    if (this == &other) return *this;
    backing_ = other.backing_;
    kind_ = other.kind_;
    textReady_ = other.textReady_;
    doubleReady_ = other.doubleReady_;
    numberReady_ = other.numberReady_;
    int_ = other.int_;
    raw_ = other.raw_;
    double_ = other.double_;
    number_ = other.number_;
    // Numbers not yet printed stay unprinted: only a text that exists is copied.
    if (textReady_) text_.assign(other.text_);
    return *this;
}

void wzstring::setValue(std::string_view text) {
    backing_ = Backing::Text;
    kind_ = Kind::Unknown;
    text_.assign(text);
    textReady_ = true;
    doubleReady_ = numberReady_ = false;
}

void wzstring::setConcatenation(std::string_view first, std::string_view second) {
    setValue(first);
    text_.append(second);
}

void wzstring::setNumber(int32_t value) {
    backing_ = Backing::Int;
    kind_ = Kind::Int;
    int_ = number_ = value;
    double_ = value;
    doubleReady_ = numberReady_ = true;
    textReady_ = false;
}

void wzstring::setDouble(double value) {
    if (value >= -2147483648.0 && value <= 2147483647.0 && value == std::trunc(value)) {
        setNumber(int32_t(value));
        return;
    }
    storeDouble(value, Kind::Double);
}

void wzstring::setDoubleText(double value) {
    if (value == 0) value = 0;  // "0.0", never "-0.0"
    // The printed text of a finite double holds only digits, "-" and ".", which classify
    // as a double; "nan" and "inf" are plain text.
    storeDouble(value, std::isfinite(value) ? Kind::Double : Kind::Text);
}

void wzstring::storeDouble(double value, Kind kind) {
    backing_ = Backing::Double;
    kind_ = kind;
    raw_ = value;
    textReady_ = doubleReady_ = numberReady_ = false;
}

void wzstring::assignText(const wzstring& other) {
    if (!other.isSet()) {
        setValue({});
        return;
    }
    *this = other;
    if (backing_ == Backing::Double && !std::isfinite(raw_)) kind_ = Kind::Text;
}

wzstring::Kind wzstring::kind() const {
    if (kind_ == Kind::Unknown) kind_ = scanKind();
    return kind_;
}

wzstring::Kind wzstring::scanKind() const {
    // Up to the end or the first zero byte. Int: digits, blanks, "+", "-", and hexadecimal
    // letters after a leading "0x". Double: digits, blanks, "+", ",", "-", ".". The int test
    // comes first, so "12" is an int and "1,5" a double.
    const char* p = text_.c_str();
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

double wzstring::toDouble() const {
    if (doubleReady_) return double_;
    switch (backing_) {
    case Backing::None: double_ = 0; break;
    case Backing::Int: double_ = int_; break;
    case Backing::Double: double_ = doubleReadBack(raw_); break;
    case Backing::Text: {
        uint32_t hex = 0;
        double_ = scanHexNumber(text_.c_str(), &hex) ? double(int32_t(hex)) : scanDouble(text_.c_str());
        break;
    }
    }
    doubleReady_ = true;
    return double_;
}

int32_t wzstring::toNumber() const {
    if (numberReady_) return number_;
    switch (backing_) {
    case Backing::None: number_ = 0; break;
    case Backing::Int: number_ = int_; break;
    case Backing::Double: number_ = numberReadBack(raw_); break;
    case Backing::Text: {
        uint32_t hex = 0;
        number_ = scanHexNumber(text_.c_str(), &hex) ? int32_t(hex) : scanNumber(text_.c_str());
        break;
    }
    }
    numberReady_ = true;
    return number_;
}

double wzstring::scanDoubleValue() const {
    switch (backing_) {
    case Backing::None: return 0;
    case Backing::Int: return int_;
    case Backing::Double: return doubleReadBack(raw_);
    case Backing::Text: break;
    }
    return scanDouble(text_.c_str());
}

int32_t wzstring::atoiValue() const {
    if (backing_ == Backing::Int) return int_;
    return clampedAtoi(text().c_str());
}

const std::string& wzstring::text() const {
    if (textReady_) return text_;
    if (backing_ == Backing::Int) {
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
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') return t.substr(1, t.size() - 2);
    return t;
}

bool wzstring::isQuoted() const {
    if (backing_ == Backing::Int || (backing_ == Backing::Double && std::isfinite(raw_))) return false;
    const std::string& t = text();
    return t.size() >= 2 && t.front() == '"' && t.back() == '"';
}

bool wzstring::beginsLikeNumber() const {
    if (backing_ == Backing::Int) return true;
    if (backing_ == Backing::Double && std::isfinite(raw_)) return true;
    const char* p = text().c_str();
    while (*p == ' ' || *p == '\t') ++p;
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
    wzvariable& variable = variables_.emplace_back();
    variable.name.assign(name);
    byName_.emplace(variable.name, &variable);
    return &variable;
}
