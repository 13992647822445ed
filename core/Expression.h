#pragma once
// One expression text, parsed once and evaluated many times, with its own named variables,
// an optional link to the variables of another Expression, the last result and the first
// error message. The expression item lists hold one per item and one shared Expression
// whose variables are their namespace; the script dialogs read variables by index.
// Not safe for concurrent use: the owner serialises access (ExpressionItemList locks).

#include "core/ZolmarMutex.h"
#include "core/wzparser.h"
#include "core/wzstring.h"

#include <cstdint>
#include <string>
#include <string_view>

class Expression : private ZolmarClassNonCopyOrAssign {
public:
    // Parses the text with every blank and tab outside double quotes left out. Messages: a
    // missing text "Expression::set !s", a failed parse the name of the parser's error.
    bool set(const char* text);
    bool set(const std::string& text) { return set(text.c_str()); }

    // Makes the other Expression's variables this one's linked variables: in evaluation they
    // override own variables of the same name.
    void linkVariables(Expression& other) { linked_ = &other.variables_; }

    // Evaluate into the result; on failure the message names the error (when none was set
    // yet) and the last good result is returned (0 before the first one). Inline: callers
    // evaluate in loops, and the usual run is only a few steps.
    double evaluateDouble() {
        if (!parser_.run(variables_, linked_)) takeErrorMessage("Expression::evaluateDouble", true);
        return parser_.resultDouble();
    }
    int32_t evaluateNumber() {
        if (!parser_.run(variables_, linked_)) takeErrorMessage("Expression::evaluateNumber", true);
        return parser_.resultNumber();
    }

    // When the parser's last operation failed: sets the message to the error's name (or to
    // the fallback for a code without a name) and returns true.
    bool takeErrorMessage(const char* fallback);
    // The first error since the last set; none when there was none.
    const char* message() const { return message_; }
    const std::string& resultText() const { return parser_.result().text(); }
    const wzstring& result() const { return parser_.result(); }

    int32_t variableCount() const { return int32_t(variables_.size()); }
    bool getVariableAt(int32_t index, std::string& name, std::string& value);
    // The own variable of that name (surrounding blanks of the asked name ignored).
    wzvariable* findVariable(std::string_view name) { return variables_.find(name); }

    // Readers: with a cached variable the name is not looked up. They write the value to
    // `out` and return the variable; none (and `out` untouched) when there is no such own
    // variable. bool and double read the text with scanDouble, int with atoi.
    wzvariable* getBool(std::string_view name, bool& out, wzvariable* cached = nullptr);
    wzvariable* getDouble(std::string_view name, double& out, wzvariable* cached = nullptr);
    wzvariable* getNumber(std::string_view name, int32_t& out, wzvariable* cached = nullptr);
    wzvariable* getString(std::string_view name, std::string& out, wzvariable* cached = nullptr);

    // Writers: with a cached variable that one is written, else the own variable of that
    // name, created when missing. None for an empty name.
    wzvariable* setString(std::string_view name, std::string_view text, wzvariable* cached = nullptr);
    // The text "%ld" of the value.
    wzvariable* setNumber(std::string_view name, int32_t value, wzvariable* cached = nullptr);
    // The trimmed "%.20f" text with a final ".0" (2 gives "2.0"): always reads as a double.
    wzvariable* setDouble(std::string_view name, double value, wzvariable* cached = nullptr);
    // The text of another value (a value never set gives the empty text).
    wzvariable* setText(std::string_view name, const wzstring& value, wzvariable* cached = nullptr);

private:
    wzvariable* variableFor(std::string_view name, wzvariable* cached);
    wzvariable* existing(std::string_view name, wzvariable* cached) {
        return cached ? cached : variables_.find(name);
    }
    bool takeErrorMessage(const char* fallback, bool keepFirst);

    wzparser parser_;
    wzvariablelist variables_;
    wzvariablelist* linked_ = nullptr;
    const char* message_ = nullptr;
};
