/*
 * Resolves operand texts to terms while a script is compiled, and makes the terms that do not
 * exist yet. Lookups funnel through find, which gives the log name its file term before searching,
 * and new terms go through append, so the list owns them and callers hold plain pointers. Array
 * accesses are split into name and index, then built from a shared value map and an index term.
 * The free functions at the end serve running statements: they read operands and store results in
 * a fixed order.
 */
#include "scripting/StateMachineTermList.h"

#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "scripting/ScriptVocabulary.h"
#include "scripting/StateMachineTermExpression.h"
#include "scripting/StateMachineTermFile.h"
#include "scripting/StateMachineTermImmediate.h"
#include "scripting/StateMachineTermIndexedVariable.h"
#include "scripting/StateMachineTermShadowed.h"
#include "scripting/StateMachineTermValueMap.h"
#include "scripting/StateMachineTermVariable.h"

#include <cctype>

namespace {
bool isLogName(const QuotedString& name) {
    return !name.isQuoted() && equalsNoCase(name.text, ScriptVocabulary::kLogName);
}
}  // namespace

StateMachineTerm* StateMachineTermList::findByName(const std::string& name) const {
    for (const auto& term : terms_)
        if (equalsNoCase(term->name(), name)) return term.get();
    return nullptr;
}

// Called on each lookup by find, so a log that closeAll closed is opened again the next time its
// name is resolved.
void StateMachineTermList::ensureLogFile(const QuotedString& name, ExpressionItemList& variables) {
    if (!isLogName(name)) return;
    StateMachineTerm* term = findByName(name.text);
    if (!term) term = addWithNumberVariable(std::make_unique<StateMachineTermFile>(name.text), variables);
    if (!term->isOpen()) term->open(name.text, ScriptVocabulary::kForAppend);
}

StateMachineTerm* StateMachineTermList::find(const QuotedString& name, ExpressionItemList& variables) {
    if (name.text.empty() || name.isQuoted()) return nullptr;
    ensureLogFile(name, variables);
    return findByName(name.text);
}

// The new variable takes the spelling of this first use; later spellings that differ only in case
// find the same term.
StateMachineTerm* StateMachineTermList::findOrCreateVariable(const QuotedString& name, ExpressionItemList& variables) {
    if (name.text.empty() || name.isQuoted()) return nullptr;
    if (StateMachineTerm* term = find(name, variables)) return term;
    return append(std::make_unique<StateMachineTermVariable>(name.text, variables));
}

StateMachineTermImmediate* StateMachineTermList::makeImmediate(const QuotedString& text) {
    return append(makeImmediateTerm(text));
}

StateMachineTermIndexedVariable* StateMachineTermList::makeIndexedVariable(const QuotedString& text,
                                                                           ExpressionItemList& variables) {
    std::string name, index;
    if (!splitIndexedName(text, name, index)) return nullptr;
    return makeIndexedTerm(name, index, variables);
}

StateMachineTermIndexedVariable* StateMachineTermList::makeIndexedTerm(const std::string& name,
                                                                       const std::string& indexText,
                                                                       ExpressionItemList& variables) {
    if (name.empty()) return nullptr;
    // Accesses to one array share one map: a second a[i] finds the map that the first one
    // appended.
    auto* map = dynamic_cast<StateMachineTermValueMap*>(find(QuotedString(name), variables));
    if (!map) map = addWithNumberVariable(std::make_unique<StateMachineTermValueMap>(name), variables);

    QuotedString indexWord(indexText);
    // The order decides the kind of index: a constant such as 3 first, then a term already known
    // by that name, and only then an expression such as i+1. A name not known yet is not created
    // as a variable here; it becomes an expression.
    StateMachineTerm* index = makeImmediate(indexWord);
    if (!index) index = find(indexWord, variables);
    if (!index) {
        // Program-wide names are linked into the list before the expression is built over that
        // same list.
        linkGlobalNames(indexText, variables);
        index = append(std::make_unique<StateMachineTermExpression>("", variables, indexText));
    }
    return append(std::make_unique<StateMachineTermIndexedVariable>(StateMachineStatics::makeTermName("", "_idxV"),
                                                                     map, index));
}

std::unique_ptr<StateMachineTermShadowed> StateMachineTermList::makeShadowed(const std::string& name,
                                                                             const std::string& indexText,
                                                                             ExpressionItemList& variables,
                                                                             std::string& error) {
    // Null comes back only for an empty name, since the map and the index term are made when they
    // are not found.
    StateMachineTermIndexedVariable* access = makeIndexedTerm(name, indexText, variables);
    if (!access) {
        error = "bad indexed variable: var=" + name + " index=" + indexText;
        return nullptr;
    }
    // The variable shares the access's name but is appended after it, so findByName on that name
    // still returns the access. The list owns both, and the returned shadow only points at them,
    // so it must not be used after the list is gone.
    auto* shadow = append(std::make_unique<StateMachineTermVariable>(access->name(), variables));
    return std::make_unique<StateMachineTermShadowed>(access, shadow);
}

// The terms stay in the list after closing, so pointers to them remain valid.
void StateMachineTermList::closeAll() {
    for (const auto& term : terms_) term->close();
}

// ---- operand rules ----

bool splitIndexedName(const QuotedString& text, std::string& name, std::string& index) {
    const std::string& t = text.text;
    // Three characters is the shortest form, as in "a[]", which passes with an empty index. On
    // false, name and index are left unchanged.
    if (text.isQuoted() || t.size() < 3 || t.back() != ']') return false;
    size_t open = t.find('[');
    if (open == std::string::npos || open == 0 || open + 1 >= t.size()) return false;
    // The '[' must be closed by the last character: "m[0] + m[1]" is an expression over two
    // accesses, not m at the index "0] + m[1"; "a[b[1]]" is one access.
    int32_t depth = 0;
    // The scan stops before the last character, so a depth of 0 inside it means the first '[' was
    // closed too early. For "a[b[1]]" the depth goes 1, 2, 1 and never reaches 0, giving name "a"
    // and index "b[1]".
    for (size_t i = open; i + 1 < t.size(); ++i) {
        if (t[i] == '[') ++depth;
        if (t[i] == ']' && --depth == 0) return false;
    }
    name = t.substr(0, open);
    index = t.substr(open + 1, t.size() - open - 2);
    return true;
}

void linkGlobalNames(const std::string& text, ExpressionItemList& variables) {
    StateMachineExtern& services = stateMachineExtern();
    for (const char* prefix : {ScriptVocabulary::kGlobalPrefix, ScriptVocabulary::kInternPrefix}) {
        const std::string p(prefix);
        ExpressionItemList& programList =
            p == ScriptVocabulary::kGlobalPrefix ? services.globalVariables() : services.internVariables();
        for (size_t at = text.find(p); at != std::string::npos; at = text.find(p, at + 1)) {
            size_t end = at + p.size();
            // The cast keeps bytes above 127 from reaching isalnum as negative values, for which
            // its behaviour is undefined.
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                ++end;
            std::string fullName = text.substr(at, end - at);
            // A bare prefix without a name is skipped, as is a name already linked, so repeated
            // names in one text are linked once. With the prefix "global_", the text
            // "global_speed+1" links "global_speed" to "speed".
            if (fullName.size() == p.size() || variables.findLinkedVariable(fullName)) continue;
            variables.linkVariable(fullName, programList, fullName.substr(p.size()));
        }
    }
}

// A null term gives false, because dynamic_cast of null is null.
bool isArrayTerm(const StateMachineTerm* term) {
    return dynamic_cast<const StateMachineTermValueMap*>(term) ||
           dynamic_cast<const StateMachineTermIndexedVariable*>(term);
}

bool hasBracket(const QuotedString& text) { return !text.isQuoted() && text.text.find('[') != std::string::npos; }

bool isHexNumberText(const std::string& text) {
    uint32_t value = 0;
    const char* end = nullptr;
    // The scan must end exactly at the end of the text, so trailing characters as in "0x1Fz" make
    // it fail.
    return scanHexNumber(text.c_str(), &value, &end) && end == text.c_str() + text.size();
}

double setFirstError(std::string& firstError, const std::string& text, double x) {
    if (firstError.empty() && !text.empty()) firstError = text;
    return x;
}

double readOperand(StateMachineTerm* term, const StateMachineParameters* params, ExpressionItemList* variables,
                   double x, std::string& statementText) {
    if (!term) return x;
    // The incoming statement text is handed to getNumber before it is overwritten, and the text is
    // taken after the number so that it reflects the same evaluation. Without a term it stays
    // unchanged.
    double value = term->getNumber(params, variables, x, statementText);
    statementText = term->getText(params, variables, 1);
    return value;
}

double assignResult(StateMachineTerm* leftHand, const StateMachineParameters* params, ExpressionItemList* variables,
                    double x, StateMachineTerm* rightHand, const std::string& statementText) {
    if (!leftHand) return x;
    if (!rightHand) return leftHand->setNumber(params, variables, x, statementText);
    // Takes the right-hand term's stored value without evaluating it again, so that term must have
    // been read before. The result is then its number, and x is unused.
    leftHand->assignFrom(params, variables, rightHand->value());
    return rightHand->value().number();
}
