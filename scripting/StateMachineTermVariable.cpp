/*
 * Reads and writes a script variable in the list that owns it, either the script's own or a
 * program-wide one. Each access picks the list with listFor, passes the cached handle if it
 * belongs to that list, and keeps the handle that comes back. A read that gets no handle writes
 * the term's own value into the list and reads again. The writing methods refuse internal
 * variables, so such a read creates nothing there.
 */
#include "scripting/StateMachineTermVariable.h"

#include "scripting/ScriptVocabulary.h"

namespace {
// The name without `prefix` when it begins with it (case-sensitive).
bool stripPrefix(const std::string& name, const char* prefix, std::string& rest) {
    std::string p(prefix);
    if (name.compare(0, p.size(), p) != 0) return false;
    rest = name.substr(p.size());
    return true;
}
}  // namespace

StateMachineTermVariable::StateMachineTermVariable(const std::string& name, ExpressionItemList& scriptVariables)
    : StateMachineTerm(name) {
    StateMachineExtern& services = stateMachineExtern();
    std::string rest;
    ExpressionItemList* programList = nullptr;
    if (stripPrefix(name, ScriptVocabulary::kGlobalPrefix, rest))
        programList = &services.globalVariables();
    else if (stripPrefix(name, ScriptVocabulary::kInternPrefix, rest))
        programList = &services.internVariables();
    // Without a prefix linkedList_ stays null, and each access uses the list its caller passes in.
    if (!programList) return;
    linkedName_ = rest;
    linkedList_ = programList;
    // The link to the program-wide list is already set at this point, so this term works without
    // making a second mirror; it picks up its handle on first access.
    if (scriptVariables.findLinkedVariable(name)) return;  // an earlier term made the mirror
    double ignored = 0;
    // The read serves only to obtain a handle; the number is dropped.
    keepHandle(programList, programList->getDouble(rest, ignored));
    scriptVariables.linkVariable(name, *programList, rest);
}

bool StateMachineTermVariable::isInternal() const {
    return linkedList_ && linkedList_ == &stateMachineExtern().internVariables();
}

ExpressionItemList* StateMachineTermVariable::listFor(ExpressionItemList* variables) const {
    return linkedList_ ? linkedList_ : variables;
}

const std::string& StateMachineTermVariable::nameInList() const { return linkedList_ ? linkedName_ : name(); }

wzvariable* StateMachineTermVariable::handleFor(ExpressionItemList* list) const {
    // A handle means something only in the list it came from, and callers may pass different
    // lists, so any other list gets null.
    return list == handleList_ ? handle_ : nullptr;
}

void StateMachineTermVariable::keepHandle(ExpressionItemList* list, wzvariable* handle) {
    // A null handle also clears the list, so a missing variable leaves no stale pairing behind.
    handleList_ = handle ? list : nullptr;
    handle_ = handle;
}

std::string StateMachineTermVariable::describe() {
    const char* type = "?";
    switch (value().type) {
        case ExpressionResult::kInt: type = "I"; break;
        case ExpressionResult::kDouble: type = "D"; break;
        case ExpressionResult::kText: type = "S"; break;
        default: break;
    }
    return name() + "/var:" + type + ":" + value().text();
}

void StateMachineTermVariable::refresh(const StateMachineParameters* params, ExpressionItemList* variables, double,
                                       const std::string&) {
    ExpressionItemList* list = listFor(variables);
    if (!list) return;
    wzvariable* handle = list->getValue(nameInList(), value(), handleFor(list));
    if (!handle) {
        // assignFrom takes its argument by reference and may write to value(), so it gets a copy
        // rather than the record itself.
        ExpressionResult own = value();
        assignFrom(params, variables, own);
        handle = list->getValue(nameInList(), value(), handleFor(list));
    }
    keepHandle(list, handle);
}

double StateMachineTermVariable::getNumber(const StateMachineParameters* params, ExpressionItemList* variables,
                                           double, const std::string& text) {
    ExpressionItemList* list = listFor(variables);
    if (!list) return 0.0;
    double number = 0;
    wzvariable* handle = list->getDouble(nameInList(), number, handleFor(list));
    // The variable is re-created as text only if it is marked and its value is still text;
    // otherwise it becomes a number. The second read then fetches the new variable and its handle.
    if (!handle) {
        if (textMarked())
            setText(params, variables, value().text());
        else
            setNumber(params, variables, value().number(), text);
        handle = list->getDouble(nameInList(), number, handleFor(list));
    }
    keepHandle(list, handle);
    mirror(list, handle);
    return number;
}

std::string StateMachineTermVariable::getText(const StateMachineParameters* params, ExpressionItemList* variables,
                                              int32_t) {
    ExpressionItemList* list = listFor(variables);
    if (!list) return {};
    std::string text;
    wzvariable* handle = list->getString(nameInList(), text, handleFor(list));
    if (!handle) {
        // Unlike getNumber, this creates a missing variable as text whatever the mark says.
        setText(params, variables, value().text());
        handle = list->getString(nameInList(), text, handleFor(list));
    }
    keepHandle(list, handle);
    // Without a held value to mirror, the text just read goes into the record, so the return below
    // serves both cases.
    if (!mirror(list, handle)) value().setText(text);
    return value().text();
}

bool StateMachineTermVariable::mirror(ExpressionItemList* list, wzvariable* handle) {
    // The value record is what a copy (`b = a`, a call argument) takes over, so it must hold
    // the variable's kind and number as well as its text; a whole number prints as the whole
    // number ("1", never "1.0"), so that it names the same array element, register and text
    // as the constant.
    return handle && list->getHeldValue(nameInList(), value(), handle);
}

void StateMachineTermVariable::assignFrom(const StateMachineParameters*, ExpressionItemList* variables,
                                          const ExpressionResult& incoming) {
    ExpressionItemList* list = listFor(variables);
    if (!list || isInternal()) return;
    // A marked variable keeps its latest text in the term as well, since that is the value it is
    // re-created from.
    if (textMarked()) value().setText(incoming.text());
    ExpressionResult typed = incoming;
    // The flag is set from the type on a copy, whatever the incoming record said.
    typed.numeric = incoming.type != ExpressionResult::kText;
    keepHandle(list, list->setValue(nameInList(), typed, handleFor(list)));
}

double StateMachineTermVariable::setNumber(const StateMachineParameters*, ExpressionItemList* variables, double x,
                                           const std::string&) {
    ExpressionItemList* list = listFor(variables);
    // A refused write to an internal variable answers 0.0, whereas a missing list hands x back.
    if (isInternal()) return 0.0;
    if (!list) return x;
    keepHandle(list, list->setDouble(nameInList(), x, handleFor(list)));
    return x;
}

void StateMachineTermVariable::setText(const StateMachineParameters*, ExpressionItemList* variables,
                                       const std::string& text) {
    ExpressionItemList* list = listFor(variables);
    if (!list || isInternal()) return;
    // An unmarked variable's record is left alone here; the next read brings it up to date from
    // the list.
    if (textMarked()) value().setText(text);
    keepHandle(list, list->setString(nameInList(), text, handleFor(list)));
}
