#pragma once
// The terms of one script, in the order they were made, owned by the list and deleted with
// the script. Statements resolve their operand texts here while the script is compiled:
// names are looked up linearly, ignoring case, the first match wins; the name "log" (any
// case) always means the application log as a file term, created and opened for appending
// on first use; a quoted operand is always a literal and never finds or creates a name.
// Also the small operand rules that statements share (readOperand, assignResult, first
// errors, array accesses written name[index]).

#include "scripting/StateMachineTerm.h"

#include <memory>
#include <vector>

class StateMachineTermImmediate;
class StateMachineTermIndexedVariable;
class StateMachineTermShadowed;

class StateMachineTermList {
public:
    StateMachineTermList() = default;
    StateMachineTermList(const StateMachineTermList&) = delete;
    StateMachineTermList& operator=(const StateMachineTermList&) = delete;

    // Appends and returns the term.
    template <class Term>
    Term* append(std::unique_ptr<Term> term) {
        Term* raw = term.get();
        if (raw) terms_.push_back(std::move(term));
        return raw;
    }
    // Appends the term and creates the script variable of its name as the number 0 (files,
    // value maps) or the empty text (register sets, windows), bound to the term.
    template <class Term>
    Term* addWithNumberVariable(std::unique_ptr<Term> term, ExpressionItemList& variables) {
        Term* raw = append(std::move(term));
        if (raw) raw->bindNumberVariable(variables, variables.setSharedDouble(raw->name(), 0.0, false));
        return raw;
    }
    template <class Term>
    Term* addWithTextVariable(std::unique_ptr<Term> term, ExpressionItemList& variables) {
        Term* raw = append(std::move(term));
        if (raw) raw->bindTextVariable(variables, variables.setSharedString(raw->name(), "", false));
        return raw;
    }

    size_t size() const { return terms_.size(); }
    StateMachineTerm* at(size_t index) const { return index < terms_.size() ? terms_[index].get() : nullptr; }

    // The first term whose name equals `name` ignoring case.
    StateMachineTerm* findByName(const std::string& name) const;
    // Empty or quoted: none. "log" first makes sure of the log file term; then findByName.
    StateMachineTerm* find(const QuotedString& name, ExpressionItemList& variables);
    // find, else a new StateMachineTermVariable of that name; empty or quoted: none.
    StateMachineTerm* findOrCreateVariable(const QuotedString& name, ExpressionItemList& variables);
    // When `name` is "log" (any case): creates the log file term when there is none (named
    // like the operand, with its number variable) and opens it for appending when not open.
    void ensureLogFile(const QuotedString& name, ExpressionItemList& variables);

    // A constant for the operand (StateMachineTermImmediate rules), appended; or none.
    StateMachineTermImmediate* makeImmediate(const QuotedString& text);
    // An operand written name[index] as an array access (makeIndexedTerm); otherwise none.
    StateMachineTermIndexedVariable* makeIndexedVariable(const QuotedString& text, ExpressionItemList& variables);
    // The access to `name` at `indexText`: the array's value map (found, or made with its
    // number variable), the index term (a constant, a known term, or a new expression over the
    // text with its global_/intern_ names linked) and a new "_idxV_<n>" term over both.
    StateMachineTermIndexedVariable* makeIndexedTerm(const std::string& name, const std::string& indexText,
                                                     ExpressionItemList& variables);
    // For an access inside an expression: the indexed variable, a script variable of the same
    // name (appended) and the shadow that connects them, which the statement owns. None (and
    // `error` set to "bad indexed variable: var=... index=...") when the access cannot be made.
    std::unique_ptr<StateMachineTermShadowed> makeShadowed(const std::string& name, const std::string& indexText,
                                                           ExpressionItemList& variables, std::string& error);

    // The script closes every term when it stops or fails.
    void closeAll();

private:
    std::vector<std::unique_ptr<StateMachineTerm>> terms_;
};

// name[index]: unquoted, a '[' after at least one character, ']' as the last character closing
// that '['. The name is the text before the first '[', the index the text between.
bool splitIndexedName(const QuotedString& text, std::string& name, std::string& index);
// Links every "global_NAME" and "intern_NAME" in `text` (case-sensitive, anywhere) to NAME of
// the program-wide list, unless the script's list already links it.
void linkGlobalNames(const std::string& text, ExpressionItemList& variables);

// A value map or an indexed variable.
bool isArrayTerm(const StateMachineTerm* term);
// An unquoted text containing '['.
bool hasBracket(const QuotedString& text);
// The whole text is "0x"/"0X" and hexadecimal digits.
bool isHexNumberText(const std::string& text);

// The statement's first error: set only when empty and `text` is not; returns x.
double setFirstError(std::string& firstError, const std::string& text, double x = 0.0);
// Reads an operand: without a term x; else its getNumber, after which `statementText` becomes
// the term's text (what = 1).
double readOperand(StateMachineTerm* term, const StateMachineParameters* params, ExpressionItemList* variables,
                   double x, std::string& statementText);
// Stores a statement's result: without a left-hand term x. Without a right-hand term the
// left-hand term's setNumber; with one its assignFrom of the right-hand value, and that
// value's number.
double assignResult(StateMachineTerm* leftHand, const StateMachineParameters* params, ExpressionItemList* variables,
                    double x, StateMachineTerm* rightHand, const std::string& statementText);
