#pragma once
// A constant written in a script: a text constant (written in quotes) or a number constant
// ("12", "0x1F", "true"). Its value is fixed when it is made; writing to it changes nothing
// and answers the constant.

#include "scripting/StateMachineTerm.h"

class StateMachineTermImmediate : public StateMachineTerm {
public:
    // A text constant: the text without its quotes, its length as whole number.
    static std::unique_ptr<StateMachineTermImmediate> makeText(const std::string& name, const std::string& text,
                                                               char quote);
    // A number constant: the floating number and its text (integral numbers without separator).
    static std::unique_ptr<StateMachineTermImmediate> makeNumber(const std::string& name, double number);

    // The quote character a text constant was written with (none for numbers).
    char quote() const { return quote_; }

    std::string describe() override;
    std::string getText(const StateMachineParameters* params, ExpressionItemList* variables, int32_t what) override;
    double getNumber(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                     const std::string& text) override;
    double setNumber(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                     const std::string& text) override;

private:
    explicit StateMachineTermImmediate(const std::string& name) : StateMachineTerm(name) {}
    char quote_ = QuotedString::kNoQuote;
};

// What `text` makes as a constant: a quoted text (or one that stripQuotes can unquote) is a
// text constant named "_immS_<n>"; a number with nothing but blanks after it a number
// constant named "_immD_<n>"; anything else none.
std::unique_ptr<StateMachineTermImmediate> makeImmediateTerm(const QuotedString& text);
