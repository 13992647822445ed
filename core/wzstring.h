#pragma once
// One value of the expression language, and the named variables that hold such values.
// Every value is a text that is classified on demand as an int, a double or plain text;
// arithmetic reads it as a number. Numbers that the evaluator computes are kept as numbers
// and printed only when someone asks for their text, and the classification and numeric
// readings of a text are kept until the text changes, so repeated evaluations do not
// convert texts again. Used by the evaluator (wzparser), Expression and ExpressionResult.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A byte that counts as "at or below the blank" in the expression language: control
// characters and the blank.
inline bool isAtOrBelowBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// What reading the printed text of a double result gives back: the double itself when its
// text holds at least 17 significant digits (magnitudes from 0.001 on, and 0), else the
// number read from the text (tiny values lose digits; "nan" and "inf" read as 0).
inline bool doubleTextReadsBackExactly(double value) {
    double magnitude = std::fabs(value);
    // NaN fails both comparisons; 0 is rare enough to be tested last.
    if (magnitude >= 1e-3 && magnitude <= 1.7976931348623157e308) [[likely]]
        return true;
    return value == 0;
}
double doubleTextReadBackSlow(double value);
inline double doubleTextReadBack(double value) {
    return doubleTextReadsBackExactly(value) ? value : doubleTextReadBackSlow(value);
}
// What scanNumber reads from the printed text of a double.
int32_t numberTextReadBack(double value);

// A double converted to a 32-bit int: truncated toward zero, NaN gives 0, and values
// beyond the range wrap around to their low 32 bits (never undefined behaviour).
int32_t wrapToInt32(double value);

// A number in the form the evaluator's numeric steps read it: a value's own cached reading
// (kept inside wzstring, so steps read variables in place) or a number a step computed.
struct wznumber {
    enum Tag : uint8_t {
        kInt,             // d and i: a computed int, or a value that classifies as an int
        kDouble,          // d: a computed double
        kDoubleReadBack,  // d: a computed double read back from the text of `raw`
        kTextDouble,      // d and i: a value that classifies as a double
        kNoNumber,        // plain text, or a value not read as a number yet
    };
    double d = 0;
    double raw = 0;
    int32_t i = 0;
    Tag tag = kNoNumber;
};

class wzstring {
public:
    wzstring() = default;
    wzstring(const wzstring& other) { *this = other; }
    wzstring& operator=(const wzstring& other) {
        if (this != &other) copyFrom(other);
        return *this;
    }

    // A text, classified when first asked.
    void setValue(std::string_view text);
    // The text `first` followed by `second` (neither may be this value's own text).
    void setConcatenation(std::string_view first, std::string_view second);
    // An int result (text "%ld").
    void setNumber(int32_t value) {
        backing_ = Backing::Int;
        kind_ = Kind::Int;
        int_ = numeric_.i = value;
        numeric_.d = value;
        numeric_.tag = wznumber::kInt;
        doubleReady_ = numberReady_ = true;
        textReady_ = false;
    }
    // A double result: integral values within the int range are stored as setNumber, the
    // rest as the "%.20f" text with trailing zeros cut and a final ".0" kept, classified
    // as a double.
    void setDouble(double value) {
        if (value >= -2147483648.0 && value <= 2147483647.0) {
            int32_t whole = int32_t(value);  // in range, so the conversion is defined
            if (whole == value) {
                setNumber(whole);
                return;
            }
        }
        storeDouble(value, Kind::Double);
    }
    // A double as a variable holds it (Expression::setDouble): always the "%.20f" text
    // with a final ".0" kept, classified by that text.
    void setDoubleText(double value);
    // Takes over the other value's text as a new text of this value, classified afresh
    // (a value never set gives the empty text).
    void assignText(const wzstring& other);

    // False until one of the setters ran: such a value is neither int nor double.
    bool isSet() const { return backing_ != Backing::None; }
    bool isNumber() const { return kind() == Kind::Int; }
    bool isDouble() const { return kind() == Kind::Double; }
    // An int or a double: `out` becomes toDouble. Plain text: false.
    bool numericValue(double& out) const {
        if (doubleReady_ && (kind_ == Kind::Int || kind_ == Kind::Double)) {
            out = numeric_.d;
            return true;
        }
        Kind k = kind();
        if (k != Kind::Int && k != Kind::Double) return false;
        out = toDouble();
        return true;
    }
    // The cached number for the evaluator's numeric steps, which read it in place: valid
    // (tag kInt or kTextDouble) once toDouble has run and while the value is an int or a
    // double; `i` is valid once toNumber has run.
    const wznumber& number() const { return numeric_; }
    // Makes number() valid where possible: false for plain text.
    bool prepareNumber(bool withInt) const {
        if (numeric_.tag == wznumber::kNoNumber) {
            double ignored;
            if (!numericValue(ignored)) return false;
        }
        if (withInt && !numberReady_) readNumber();
        return true;
    }
    // The value as a number: hexadecimal texts give their 32-bit pattern, others scanDouble
    // or scanNumber; kept until the value changes.
    double toDouble() const { return doubleReady_ ? numeric_.d : readDouble(); }
    int32_t toNumber() const { return numberReady_ ? numeric_.i : readNumber(); }
    // scanDouble of the text (no hexadecimal), as the variable getters read it.
    double scanDoubleValue() const;
    // The run-time library's atoi of the text (no hexadecimal, no fraction).
    int32_t atoiValue() const;
    // The value text (empty for a value never set); numbers are printed on first use.
    const std::string& text() const;
    // The text with one pair of enclosing double quotes removed.
    std::string_view unquotedText() const;
    // The text begins and ends with a double quote (and has at least two characters).
    bool isQuoted() const;
    // The text begins, after blanks and tabs, with a digit, "+", "-" or ".".
    bool beginsLikeNumber() const;
    // Set from a finite number (setNumber, setDouble, setDoubleText) rather than from a text;
    // `computedNumber` is then that number exactly, whatever its printed text looks like.
    bool holdsComputedNumber() const {
        return backing_ == Backing::Int || (backing_ == Backing::Double && std::isfinite(raw_));
    }
    double computedNumber() const { return backing_ == Backing::Int ? double(int_) : raw_; }

private:
    enum class Backing : uint8_t { None, Text, Int, Double };
    enum class Kind : uint8_t { Unknown, Int, Double, Text };

    Kind kind() const {
        if (kind_ == Kind::Unknown) {
            kind_ = scanKind();
            updateTag();
        }
        return kind_;
    }
    void updateTag() const {
        numeric_.tag = !doubleReady_              ? wznumber::kNoNumber
                       : kind_ == Kind::Int    ? wznumber::kInt
                       : kind_ == Kind::Double ? wznumber::kTextDouble
                                               : wznumber::kNoNumber;
    }
    void storeDouble(double value, Kind kind) {
        backing_ = Backing::Double;
        kind_ = kind;
        raw_ = value;
        textReady_ = numberReady_ = false;
        numeric_.d = doubleTextReadBack(value);
        doubleReady_ = true;
        updateTag();
    }
    Kind scanKind() const;
    double readDouble() const;
    int32_t readNumber() const;
    void copyFrom(const wzstring& other) {
        backing_ = other.backing_;
        kind_ = other.kind_;
        textReady_ = other.textReady_;
        doubleReady_ = other.doubleReady_;
        numberReady_ = other.numberReady_;
        int_ = other.int_;
        raw_ = other.raw_;
        numeric_ = other.numeric_;
        // Numbers not yet printed stay unprinted: only a text that exists is copied.
        if (textReady_) text_.assign(other.text_);
    }

    Backing backing_ = Backing::None;
    mutable Kind kind_ = Kind::Text;
    mutable bool textReady_ = false;
    mutable bool doubleReady_ = false;
    mutable bool numberReady_ = false;
    int32_t int_ = 0;
    double raw_ = 0;  // the double of a Double backing
    mutable wznumber numeric_;  // toDouble in d, toNumber in i, once ready
    mutable std::string text_;
};

// A named value. Its address stays valid for the life of its list, so callers keep
// pointers to variables they touch on every evaluation.
struct wzvariable {
    std::string name;
    wzstring value;
};

// The variables of one Expression, in creation order; never shrinks.
class wzvariablelist {
public:
    // Kept apart from the vector: evaluations compare it on every run.
    size_t size() const { return size_; }
    wzvariable& at(size_t index) { return *variables_[index]; }
    // The variable whose name equals `name` without its leading and trailing characters at
    // or below the blank; none for an empty name.
    wzvariable* find(std::string_view name);
    // Appends a variable (the name trimmed as for find); none for an empty name.
    wzvariable* create(std::string_view name);

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::vector<std::unique_ptr<wzvariable>> variables_;  // never moved: callers keep pointers
    size_t size_ = 0;
    std::unordered_map<std::string, wzvariable*, Hash, std::equal_to<>> byName_;
};

// `name` without leading and trailing characters at or below the blank.
std::string_view trimVariableName(std::string_view name);
