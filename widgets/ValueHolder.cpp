/*
 * Turns a setting's text into a value that is either a fixed number, a named global variable or an
 * expression. init() tries these in that order and records which one applies: a variable pointer,
 * an expression index, or neither for a plain number. get() then refreshes value_ from that source
 * on each call, and set() writes through to the variable when there is one. Variables and
 * expressions live in the global expression list, so what other code assigns there shows up at the
 * next get().
 */
#include "widgets/ValueHolder.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"

#include <cctype>
#include <cstdlib>

namespace {

std::string trimmed(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// Letters, digits and underscores, not starting with a digit. Text such as "a+1" fails here and is
// therefore taken as an expression.
bool isIdentifier(const std::string& text) {
    // The casts matter because the character functions are undefined for negative char values.
    if (text.empty() || !(std::isalpha(uint8_t(text[0])) || text[0] == '_')) return false;
    for (char c : text)
        if (!(std::isalnum(uint8_t(c)) || c == '_')) return false;
    return true;
}

// An immediate number: "true"/"false", "0x" hexadecimal or a decimal number, the whole
// text. Integers must fit 32 bits so that no setting is silently cut.
bool immediateInt(const std::string& text, int32_t& value) {
    if (equalsNoCase(text, "true") || equalsNoCase(text, "false")) {
        value = equalsNoCase(text, "true") ? 1 : 0;
        return true;
    }
    // A hexadecimal number up to 0xffffffff gives its 32-bit pattern, a decimal one must fit
    // the signed 32-bit range.
    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    int64_t number = 0;
    // The upper limit depends on the notation: "0xffffffff" is accepted, while the same number
    // written as 4294967295 is refused.
    if (!parseWholeNumber(text, NumberForm::DecimalOrHexadecimal, INT32_MIN, hex ? int64_t(UINT32_MAX) : INT32_MAX,
                          number))
        return false;
    // Going through the unsigned type keeps the bit pattern, so 0xffffffff becomes -1.
    value = int32_t(uint32_t(uint64_t(number)));
    return true;
}

bool immediateDouble(const std::string& text, double& value) {
    bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
    int32_t integer = 0;
    if (hex || equalsNoCase(text, "true") || equalsNoCase(text, "false")) {
        if (!immediateInt(text, integer)) return false;
        // Hexadecimal is read back as unsigned: "0xffffffff" gives 4294967295.0 here, where the
        // integer form gives -1.
        value = hex ? double(uint32_t(integer)) : integer;
        return true;
    }
    const char* end = nullptr;
    double number = scanDouble(text.c_str(), &end);
    // The scan must reach the end of the text; "1.5x" is no number.
    if (end == nullptr || *end != 0) return false;
    value = number;
    return true;
}

// Declared without a general body, so just the two specialisations below can be used.
template <typename T>
bool immediate(const std::string& text, T& value);
template <>
bool immediate<int32_t>(const std::string& text, int32_t& value) { return immediateInt(text, value); }
template <>
bool immediate<double>(const std::string& text, double& value) { return immediateDouble(text, value); }

template <typename T>
constexpr const char* kSource = "ImmmediateVariableOrExpressionT<int>::init";
template <>
constexpr const char* kSource<double> = "ImmmediateVariableOrExpressionT<double>::init";

// Overloads on the value's type let the template below call one name for integers and doubles.
wzvariable* readVariable(ExpressionItemList& list, const std::string& name, int32_t& value, wzvariable* cached) {
    return list.getNumber(name, value, cached);
}
wzvariable* readVariable(ExpressionItemList& list, const std::string& name, double& value, wzvariable* cached) {
    return list.getDouble(name, value, cached);
}
wzvariable* writeVariable(ExpressionItemList& list, const std::string& name, int32_t value, wzvariable* cached) {
    return list.setNumber(name, value, cached);
}
wzvariable* writeVariable(ExpressionItemList& list, const std::string& name, double value, wzvariable* cached) {
    return list.setDouble(name, value, cached);
}
// The unnamed last parameter only selects the overload, since the return type cannot; get() passes
// T{} for it.
int32_t evaluate(ExpressionItemList& list, int32_t index, int32_t) { return list.evaluateNumber(index, 0, true); }
double evaluate(ExpressionItemList& list, int32_t index, double) { return list.evaluateDouble(index, 0.0, true); }

}  // namespace

template <typename T>
bool ImmmediateVariableOrExpressionT<T>::init(const std::string& text) {
    const std::string value = trimmed(text);
    if (value.empty()) return false;
    // Must come before the identifier test, because "true" and "false" would pass as variable
    // names too.
    if (immediate<T>(value, value_)) return true;
    ExpressionItemList& list = getGlobalExpressionItemList();
    if (isIdentifier(value)) {
        variableName_ = value;
        variable_ = readVariable(list, value, value_, nullptr);
        // A variable that does not exist yet is created with the current value_, so that later
        // calls have one to read and write.
        if (variable_ == nullptr) variable_ = writeVariable(list, value, value_, nullptr);
        return variable_ != nullptr;
    }
    // -1 marks a statement that was not accepted, and get() reads the same value as "no
    // expression".
    expressionIndex_ = list.addStatementWithSource(text, kSource<T>);
    return expressionIndex_ != -1;
}

template <typename T>
void ImmmediateVariableOrExpressionT<T>::set(T value) {
    value_ = value;
    // Without a variable only value_ changes; for an expression the next get() evaluates again and
    // overwrites it.
    if (variable_ != nullptr) variable_ = writeVariable(getGlobalExpressionItemList(), variableName_, value, variable_);
}

template <typename T>
T ImmmediateVariableOrExpressionT<T>::get() {
    ExpressionItemList& list = getGlobalExpressionItemList();
    // Evaluated anew on each call, so the result follows the variables that the expression uses.
    if (expressionIndex_ != -1) {
        value_ = evaluate(list, expressionIndex_, T{});
    } else if (variable_ != nullptr) {
        readVariable(list, variableName_, value_, variable_);
    }
    return value_;
}

// The member bodies are in this source file, so other files can link only against the types
// instantiated here.
template class ImmmediateVariableOrExpressionT<int32_t>;
template class ImmmediateVariableOrExpressionT<double>;
