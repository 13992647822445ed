/*
 * Keeps the words of a statement and, in a second vector, the term through which each word is
 * read. Both vectors share one index, so methods that add or remove a word must change both
 * together. A new word starts at the shared placeholder, bindTerm swaps that for a real term, and
 * detach sets it to null. Text reads go through a bound term and fall back to the raw word when
 * there is none or the term cannot be evaluated.
 */
#include "scripting/StateMachineParameterList.h"

#include "scripting/StateMachineTermExpression.h"
#include "scripting/StateMachineTermImmediate.h"
#include "scripting/StateMachineTermIndexedVariable.h"
#include "scripting/StateMachineTermList.h"

#include <algorithm>
#include <cctype>
#include <optional>

StateMachineParameterList::StateMachineParameterList(StateMachineTermList& terms)
    : terms_(terms), placeholder_(StateMachineTermImmediate::makeNumber("", 0.0)) {}

StateMachineParameterList::~StateMachineParameterList() = default;

size_t StateMachineParameterList::addWord(const QuotedString& word) {
    words_.push_back(word);
    // The placeholder's address is the mark for "unbound": isUnbound and isBound compare pointers
    // and do not look at its value.
    slots_.push_back(placeholder_.get());
    return words_.size() - 1;
}

const QuotedString& StateMachineParameterList::wordAt(size_t index) const {
    static const QuotedString empty;
    return index < words_.size() ? words_[index] : empty;
}

StateMachineTerm* StateMachineParameterList::termAt(size_t index) const {
    return index < slots_.size() ? slots_[index] : nullptr;
}

bool StateMachineParameterList::isUnbound(size_t index) const {
    return index < slots_.size() && slots_[index] == placeholder_.get();
}

bool StateMachineParameterList::isBound(size_t index) const {
    return index < slots_.size() && slots_[index] && slots_[index] != placeholder_.get();
}

bool StateMachineParameterList::bindTerm(size_t index, ExpressionItemList& variables) {
    if (!isUnbound(index)) return false;
    const QuotedString& word = words_[index];
    StateMachineTerm* term = terms_.makeIndexedVariable(word, variables);
    if (!term) term = terms_.makeImmediate(word);
    // Empty and quoted words skip the name lookup, so a quoted word is not taken for the variable
    // of that name.
    if (!term && !word.text.empty() && !word.isQuoted()) {
        terms_.ensureLogFile(word, variables);
        term = terms_.findByName(word.text);
    }
    if (!term) {
        linkGlobalNames(word.text, variables);
        term = terms_.append(std::make_unique<StateMachineTermExpression>("", variables, word.text));
    }
    slots_[index] = term;
    return true;
}

size_t StateMachineParameterList::bindAll(ExpressionItemList& variables) {
    size_t bound = 0;
    for (size_t i = 0; i < slots_.size(); ++i)
        if (bindTerm(i, variables)) ++bound;
    return bound;
}

std::string StateMachineParameterList::textAt(size_t index, ExpressionItemList* variables) const {
    if (index >= words_.size()) return std::string();
    if (!isBound(index)) return words_[index].text;
    StateMachineTerm* term = slots_[index];
    // A word the expression language cannot read stays the text it is ("*.txt", "%d").
    auto* expression = dynamic_cast<StateMachineTermExpression*>(term);
    if (expression && expression->itemIndex() < 0) return words_[index].text;
    // The temporary list is built just when the caller passes none; it lives until the return,
    // because both the refresh and getText use it.
    std::optional<ExpressionItemList> empty;
    ExpressionItemList* list = variables ? variables : &empty.emplace();
    term->refresh(this, list, 0.0, std::string());
    // The refresh may have failed to evaluate the expression, so the error is tested after it and
    // before the value is read.
    if (expression && !expression->error().empty()) return words_[index].text;
    return term->getText(this, list, 1);
}

bool StateMachineParameterList::isExpressionWord(size_t index) const {
    if (index >= words_.size() || words_[index].isQuoted() || !isBound(index)) return false;
    auto* expression = dynamic_cast<StateMachineTermExpression*>(slots_[index]);
    if (expression == nullptr) return false;
    // A plain dotted name ("data.txt") is a name, whatever the expression language makes of it.
    const std::string& word = words_[index].text;
    // One other character makes the word an expression: "a+b" gives true because of the plus sign,
    // "data.txt" gives false.
    return !std::all_of(word.begin(), word.end(),
                        [](unsigned char c) { return std::isalnum(c) != 0 || c == '_' || c == '.'; });
}

bool StateMachineParameterList::detach(size_t index) {
    if (index >= slots_.size() || !slots_[index]) return false;
    slots_[index] = nullptr;
    return true;
}

size_t StateMachineParameterList::detachAll() {
    size_t detached = 0;
    for (size_t i = 0; i < slots_.size(); ++i)
        if (detach(i)) ++detached;
    return detached;
}

bool StateMachineParameterList::removeWord(size_t index) {
    if (index >= words_.size()) return false;
    // Later words move down by one, so indexes kept by a caller beyond this one are stale. The
    // term itself is not touched.
    words_.erase(words_.begin() + static_cast<std::ptrdiff_t>(index));
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

std::string StateMachineParameterList::describeWord(size_t index) const {
    if (isBound(index)) return "T:" + slots_[index]->describe();
    return "S:" + wordAt(index).text;
}
