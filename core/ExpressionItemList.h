#pragma once
// A locked list of named statements ("name = expression", "name += expression", ... or a
// bare expression) over one namespace of shared variables. Widgets, pages, units, settings
// and scripts add their expressions as items, keep the index, and evaluate by index on
// every refresh; an evaluation feeds the item an input x, stores the result in the item
// and, when asked, assigns it to the item's shared variable. Lists can mirror single
// variables of other lists (links). The two process-wide lists and the scripts' own lists
// are instances. Every public operation holds the list's recursive lock throughout.

#include "core/Expression.h"
#include "core/ZolmarMutex.h"
#include "core/wzstring.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A typed value: item inputs and results, and what callers read from shared variables.
class ExpressionResult {
public:
    enum Type : int32_t { kText = 0, kInt = 1, kDouble = 2 };

    int32_t type = kInt;
    int32_t intValue = 0;  // for a text: its length
    double doubleValue = 0;
    // When set, ExpressionItemList::setValue stores the number (by type) instead of the text.
    bool numeric = false;

    const std::string& text() const { return text_.text(); }
    void setText(std::string_view text) { text_.setValue(text); }
    // The text of an expression value (numbers are printed only when the text is read).
    void setTextOf(const wzstring& value) { text_.assignText(value); }

    // Type 1 and the int; with text also "%ld".
    void setNumber(int32_t value, bool withText);
    // Type 2 and the double; with text also its trimmed "%.20f" text, integral values
    // without separator.
    void setDouble(double value, bool withText);
    // setDouble for a value with a fractional part (or beyond the int range), else setNumber.
    void setValue(double value, bool withText);
    // The double for type 2, else the int (for a text its length).
    double number() const { return type == kDouble ? doubleValue : intValue; }

private:
    wzstring text_;
};

// Assignment kinds of an item.
enum ExpressionAssignment : int32_t {
    kAssignNone = 0,
    kAssign = 1,        // =
    kAssignAdd = 2,     // +=
    kAssignSub = 3,     // -=
    kAssignMul = 4,     // *=
    kAssignDiv = 5,     // /=
    kAssignMod = 6,     // %=
    kAssignAnd = 7,     // &=
    kAssignOr = 8,      // |=
    kAssignXor = 9,     // ^=
    kAssignLogAnd = 10, // &&=
    kAssignLogOr = 11,  // ||=
};

// Splits a statement into target name and expression; returns the assignment kind (0 and
// an empty name when the text is no assignment).
int32_t parseAssignment(const std::string& statement, std::string& name, std::string& expression);

// One statement of a list.
struct ExpressionItem {
    std::string source;          // who added it ("settings variable=", "units rpm, fromRaw", ...)
    std::string name;            // target shared variable; empty for a bare expression
    std::string expressionText;
    Expression expression;       // linked to the list's shared variables
    int32_t kind = kAssignNone;
    bool identity = false;       // text empty or "x": the result is the input
    bool usesX = false;
    bool constant = false;       // no names: evaluated once
    int32_t calls = 0;           // both counters stop at 2147483647
    int32_t evaluations = 0;
    wzvariable* inputVariable = nullptr;   // the item expression's own "x"
    wzvariable* targetVariable = nullptr;  // the shared variable `name`
    ExpressionResult input;
    ExpressionResult result;

    // Takes the expression's result text into the result; true when it reads as a number.
    bool storeResultText(const wzstring& value);
};

// What the item views show of one item.
struct ExpressionItemInfo {
    std::vector<std::string> texts;
    std::string extra;
};

class ExpressionItemList : public ZolmarMutex {
public:
    ExpressionItemList();
    virtual ~ExpressionItemList();

    // Renders one variable for the script dialog's variable view; the base renders nothing.
    virtual bool dumpVariable(const std::string& name, std::vector<std::string>& texts);

    // Adding statements: the new item's index, or -1 when the text does not parse.
    int32_t addExpression(const std::string& name, const std::string& expressionText, int32_t kind);
    int32_t addStatement(const std::string& statement);
    int32_t addStatementWithSource(const std::string& statement, const std::string& source);

    // Evaluating items with input x; `assign` stores the result in the item's variable.
    double evaluateDouble(int32_t index, double x, bool assign, ExpressionResult* out = nullptr);
    // evaluateDouble that also gives the item's error message as getErrorMsg tells it, under
    // the same lock.
    double evaluateDouble(int32_t index, double x, bool assign, ExpressionResult* out, const char*& message);
    int32_t evaluateNumber(int32_t index, int32_t x, bool assign, ExpressionResult* out = nullptr);
    bool evaluateBool(int32_t index, double x, bool assign, ExpressionResult* out = nullptr);
    // evaluateBool that tells a failed evaluation (no item, or an expression error) from false.
    bool tryEvaluateBool(int32_t index, double x, bool assign, bool& value);
    bool isItemUsable(int32_t index, bool acceptX);
    bool getResult(int32_t index, ExpressionResult& out);
    bool isResultTrue(int32_t index);
    std::string resultText(int32_t index);
    std::string getErrorMsg(int32_t index);
    int32_t itemCount();

    // Shared variables: readers return none (output untouched) for a missing variable;
    // writers create it and copy the new value to the lists that link it.
    wzvariable* getBool(std::string_view name, bool& out, wzvariable* cached = nullptr);
    wzvariable* getDouble(std::string_view name, double& out, wzvariable* cached = nullptr);
    wzvariable* getNumber(std::string_view name, int32_t& out, wzvariable* cached = nullptr);
    wzvariable* getString(std::string_view name, std::string& out, wzvariable* cached = nullptr);
    wzvariable* getValue(std::string_view name, ExpressionResult& out, wzvariable* cached = nullptr);
    // The variable as it is held: one set from a number gives that number (a whole floating
    // value as the whole number, printed without fraction); one set from a text gives the text
    // unchanged (kind text, its length as the whole number). None when it does not exist.
    wzvariable* getHeldValue(std::string_view name, ExpressionResult& out, wzvariable* cached = nullptr);
    // Reads the text and empties the variable.
    wzvariable* takeString(std::string_view name, std::string& out, wzvariable* cached = nullptr);
    wzvariable* setBool(std::string_view name, bool value, wzvariable* cached = nullptr);
    wzvariable* setDouble(std::string_view name, double value, wzvariable* cached = nullptr);
    wzvariable* setNumber(std::string_view name, int32_t value, wzvariable* cached = nullptr);
    wzvariable* setString(std::string_view name, std::string_view text, wzvariable* cached = nullptr);
    wzvariable* setValue(std::string_view name, const ExpressionResult& value, wzvariable* cached = nullptr);
    // Start-up setters: log "add" or "set" lines when logging is on and asked; no links.
    wzvariable* setSharedDouble(std::string_view name, double value, bool log);
    wzvariable* setSharedNumber(std::string_view name, int32_t value, bool log);
    wzvariable* setSharedString(std::string_view name, std::string_view text, bool log);
    int32_t variableCount();
    bool getVariableAt(int32_t index, std::string& name, std::string& value);

    // Makes the own variable `ownName` mirror `sourceName` of the source list: evaluations
    // copy the source's value in first, writes copy the own value out. None when the source
    // list has no such variable.
    wzvariable* linkVariable(std::string_view ownName, ExpressionItemList& source, std::string_view sourceName);
    wzvariable* findLinkedVariable(std::string_view name);

    // Texts for dumps and the debug views.
    std::string statementText(int32_t index);
    std::string itemText(int32_t index);
    ExpressionItemInfo getItemInfo(int32_t index);
    // A value as the variable views show it; `valueText` is added when it is no plain number.
    static std::string describeVariable(const ExpressionResult& value, const std::string* valueText);

    void setLogging(bool on);

private:
    struct Link {
        ExpressionItemList* sourceList;
        wzvariable* sourceVariable;
        std::string name;
        wzvariable* ownVariable;
    };
    enum class Input { Double, Number };

    ExpressionItem* item(int32_t index);
    double evaluate(int32_t index, double x, Input input, bool assign, ExpressionResult* out,
                    const char** message = nullptr);
    double evaluateItem(int32_t index, double x, Input input, bool assign, ExpressionResult* out);
    // The item's error message ("" when none); the lock must be held.
    const char* errorMessage(int32_t index);
    void assignResult(ExpressionItem& item, double value, Input input, ExpressionResult& combined,
                      bool& didCombine);
    void copyFromLinkSources();
    void copyToLinkSources(const wzvariable* variable);
    // Writes a number as the item lists store them: double text when fractional, else int.
    wzvariable* storeNumber(std::string_view name, double value, wzvariable* cached);

    std::vector<std::unique_ptr<ExpressionItem>> items_;
    Expression shared_;
    std::vector<Link> links_;
    bool logging_ = true;
};
