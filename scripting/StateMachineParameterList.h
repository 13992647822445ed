#pragma once
// The words after a statement keyword, each with a slot for its operand term. A slot is
// unbound (it holds the list's placeholder, the constant 0), bound (a term of the script)
// or detached (none, never bound again): words the statement uses as plain text are
// detached, the others are bound once when the script is compiled and read through their
// term at run time. The slots own nothing; the script's term list owns the terms.

#include "scripting/StateMachineTerm.h"

#include <memory>
#include <vector>

class StateMachineTermImmediate;
class StateMachineTermList;

class StateMachineParameterList : public StateMachineParameters {
public:
    explicit StateMachineParameterList(StateMachineTermList& terms);
    ~StateMachineParameterList() override;
    StateMachineParameterList(const StateMachineParameterList&) = delete;
    StateMachineParameterList& operator=(const StateMachineParameterList&) = delete;

    // Appends the word with an unbound slot; its index.
    size_t addWord(const QuotedString& word);
    size_t count() const override { return words_.size(); }
    const QuotedString& wordAt(size_t index) const;
    // The slot's term: none when detached or out of range, the placeholder when unbound.
    StateMachineTerm* termAt(size_t index) const;
    bool isUnbound(size_t index) const;
    bool isBound(size_t index) const;

    // Binds an unbound slot: an array access, a constant, a known name, else an expression
    // over the word. False for a slot that is bound or detached.
    bool bindTerm(size_t index, ExpressionItemList& variables);
    size_t bindAll(ExpressionItemList& variables);
    // A bound slot: its term's current value (refreshed first); otherwise the word itself.
    std::string textAt(size_t index, ExpressionItemList* variables) const override;
    bool isExpressionWord(size_t index) const override;
    std::string wordText(size_t index) const override { return wordAt(index).text; }
    bool detach(size_t index);
    size_t detachAll();
    bool removeWord(size_t index);
    // "T:" + the bound term's describe text, else "S:" + the word.
    std::string describeWord(size_t index) const;

private:
    std::vector<QuotedString> words_;
    std::vector<StateMachineTerm*> slots_;
    StateMachineTermList& terms_;
    std::unique_ptr<StateMachineTermImmediate> placeholder_;
};
