#pragma once
// One call of a built-in system function of a script ("system.action", "system.command",
// ...): found by name when the statement is compiled, called at every read. The argument
// is the statement's parameter words joined by blanks; the term's value is 1 when the
// function succeeded, else 0, and a refused action becomes the term's error.

#include "scripting/StateMachineTerm.h"

#include <map>
#include <string>
#include <vector>

class StateMachineTermList;
class TextScanner;

// What a system function is called with: the argument as the words joined by blanks, and the
// words themselves, both raw (the function expands the script's placeholders and translates),
// the script's variables, a text for output and the error text.
struct SystemCall {
    std::string argument;
    std::vector<std::string> words;
    ExpressionItemList* variables = nullptr;
    std::string* result = nullptr;
    std::string error;
};
using SystemFunction = bool (*)(SystemCall& call);

// Name (case-sensitive) -> function.
const std::map<std::string, SystemFunction>& systemFunctionTable();

// Placeholders expanded with the script's variables, then translated.
std::string expandSystemArgument(const std::string& text, ExpressionItemList* variables);
// The words of a text (blanks separate; quotes group and are removed).
std::vector<std::string> splitSystemWords(const std::string& text);

class StateMachineTermFunction : public StateMachineTerm {
public:
    StateMachineTermFunction(const std::string& name, SystemFunction function)
        : StateMachineTerm(name), function_(function) {}

    // The function name at the cursor (after "system."): a known name gives a new function
    // term appended to `terms`; an unknown one sets `error` to "unknown system name " + name,
    // puts the cursor back and gives none.
    static StateMachineTermFunction* parseSystemName(TextScanner& cursor, StateMachineTermList& terms,
                                                     std::string& error);

    // Calls the function with `argument`, or the parameter words when it is empty.
    void refresh(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                 const std::string& argument) override;
    double getNumber(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                     const std::string& text) override;
    std::string getText(const StateMachineParameters* params, ExpressionItemList* variables, int32_t what) override;

private:
    SystemFunction function_;
    std::string result_;
};
