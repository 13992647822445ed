#pragma once
// A named script variable. It lives in the script's own ExpressionItemList, or, when its
// name begins with "global_" or "intern_" (case-sensitive), in the program-wide global or
// internal list under the name without the prefix; internal variables are read-only for
// scripts. The list is the truth: the term's value only mirrors the last read. A variable
// that does not exist yet is created on first use from the term's own value (the number 0).

#include "scripting/StateMachineTerm.h"

class StateMachineTermVariable : public StateMachineTerm {
public:
    // Binds a prefixed name to the program-wide variable and mirrors it in `scriptVariables`
    // so that the script's own expressions see the program-wide value.
    StateMachineTermVariable(const std::string& name, ExpressionItemList& scriptVariables);

    // Set when a "#define" line gave the variable its value; register operands over such a
    // variable fix their register once.
    bool isDefined() const { return defined_; }
    void setDefined(bool defined) { defined_ = defined; }
    // The text mark: set by the parser when a text constant is first assigned, so that the
    // variable is re-created as text when it goes missing.
    bool hasTextMark() const { return textMark_; }
    void setTextMark(bool mark) { textMark_ = mark; }
    bool isInternal() const;

    std::string describe() override;
    void refresh(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                 const std::string& argument) override;
    double getNumber(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                     const std::string& text) override;
    std::string getText(const StateMachineParameters* params, ExpressionItemList* variables, int32_t what) override;
    void assignFrom(const StateMachineParameters* params, ExpressionItemList* variables,
                    const ExpressionResult& value) override;
    double setNumber(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                     const std::string& text) override;
    void setText(const StateMachineParameters* params, ExpressionItemList* variables,
                 const std::string& text) override;

private:
    // The list and name every access uses: the linked ones, else the script's.
    ExpressionItemList* listFor(ExpressionItemList* variables) const;
    const std::string& nameInList() const;
    // The cached handle when it came from `list`.
    wzvariable* handleFor(ExpressionItemList* list) const;
    void keepHandle(ExpressionItemList* list, wzvariable* handle);
    // Copies the variable behind the handle into the term's value; false without a handle.
    bool mirror(ExpressionItemList* list, wzvariable* handle);
    bool textMarked() const { return textMark_ && value().type == ExpressionResult::kText; }

    wzvariable* handle_ = nullptr;
    ExpressionItemList* handleList_ = nullptr;
    bool defined_ = false;
    bool textMark_ = false;
};
