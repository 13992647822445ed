/*
 * Keeps a list of parsed statements such as "a+=b*2" and evaluates them by index for an input x.
 * parseAssignment splits a statement into target, kind and expression, and addExpression turns
 * these into an item. The evaluate calls end in evaluateItem, which runs the expression and lets
 * assignResult write the target in shared_, the variables that the items have in common. Links tie
 * a variable to one in another list: values are copied in before an evaluation and out after an
 * assignment. Methods call each other with the list already locked, so the mutex has to let the
 * same thread lock it again.
 */
#include "core/ExpressionItemList.h"

#include "core/LogFile.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"

#include <cctype>
#include <cmath>
#include <mutex>
#include <new>

namespace {

using Guard = std::lock_guard<ZolmarMutex>;

// The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Stops at the maximum, since signed overflow is undefined and a negative count would make an
// evaluated item look unevaluated.
void countUp(int32_t& counter) {
    if (counter < INT32_MAX) ++counter;
}

// NaN differs from itself, so it counts as having a fraction and stays a double.
bool hasFraction(double value) { return value != std::trunc(value); }
// Guards the casts to int32_t, which are undefined for values that do not fit. Infinity and NaN
// fail the test too.
bool fitsInt(double value) { return value >= -2147483648.0 && value <= 2147483647.0; }

// Length of a hexadecimal number ("0x" or "0X" and its digits) at p, 0 when none starts there.
size_t hexNumberLength(const std::string& text, size_t p) {
    // p has to lie inside the text. A bare "0x" counts with length 2, and "0x1F+1" gives 4 at its
    // start.
    if (text[p] != '0' || p + 1 >= text.size() || (text[p + 1] != 'x' && text[p + 1] != 'X')) return 0;
    size_t end = p + 2;
    while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
    return end - p;
}

// The text uses x as a whole word (hexadecimal numbers do not count).
bool usesInputX(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (size_t hex = hexNumberLength(text, i)) {
            // Goes to the number's last character, as the loop's own step adds one more: for
            // "0x1F" i moves by 3, then by 1.
            i += hex - 1;
            continue;
        }
        if (text[i] != 'x') continue;
        bool before = i > 0 && isWordCharacter(text[i - 1]);
        bool after = i + 1 < text.size() && isWordCharacter(text[i + 1]);
        // In "max+x" the first x has a letter before it and is passed over; the last one stands
        // alone and counts.
        if (!before && !after) return true;
    }
    return false;
}

// No letter and no "_" outside hexadecimal numbers: the text names no variable.
bool namesNothing(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (size_t hex = hexNumberLength(text, i)) {
            i += hex - 1;
            continue;
        }
        // The exponent in "1e5" counts as a letter too; such a text is then just evaluated anew
        // each time.
        if (std::isalpha(static_cast<unsigned char>(text[i])) || text[i] == '_') return false;
    }
    return true;
}

// The table is indexed by the kind, so its order has to follow the kAssign constants; a kind
// outside it gives the empty text.
const char* assignmentText(int32_t kind) {
    static const char* const texts[] = {"", "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "&&=", "||="};
    return kind >= 0 && kind <= kAssignLogOr ? texts[kind] : "";
}

// Optional sign, then digits and ".".
bool isPlainDecimal(const std::string& text) {
    size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    // An empty text or a lone sign is no number.
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])) && text[i] != '.') return false;
    }
    return true;
}

std::string formatted(double value, bool dropSeparator, char separator) {
    char text[400];
    formatDouble(text, value, dropSeparator, separator);
    return text;
}

// The target's value t combined with the result r.
double combine(int32_t kind, double t, double r) {
    switch (kind) {
    case kAssignAdd: return r + t;
    case kAssignSub: return t - r;
    case kAssignMul: return r * t;
    // Dividing by zero gives 0 instead of an infinity or NaN.
    case kAssignDiv: return r == 0 ? 0 : t / r;
    case kAssignMod: {
        int32_t a = wrapToInt32(t), b = wrapToInt32(r);
        // A zero divisor, for which % is undefined, leaves the target's 32-bit value. -1 is
        // handled apart because INT32_MIN % -1 overflows, and a remainder by -1 is 0 anyway. With
        // t = 17 and r = 5 the result is 2.
        if (b == 0) return a;
        return b == -1 ? 0 : a % b;
    }
    // Bitwise on the 32-bit patterns; the result is the signed int the evaluator's own
    // "&", "|" and "^" give.
    case kAssignAnd: return int32_t(uint32_t(wrapToInt32(t)) & uint32_t(wrapToInt32(r)));
    case kAssignOr: return int32_t(uint32_t(wrapToInt32(t)) | uint32_t(wrapToInt32(r)));
    case kAssignXor: return int32_t(uint32_t(wrapToInt32(t)) ^ uint32_t(wrapToInt32(r)));
    // evaluateItem has already returned for "&&=" with a false target and for "||=" with a true
    // one, so in both cases r decides here.
    case kAssignLogAnd: return (t != 0 && r != 0) ? 1 : 0;
    case kAssignLogOr: return (t != 0 || r != 0) ? 1 : 0;
    }
    return r;
}

}  // namespace

// Without withText the old text stays, which evaluateItem relies on: storeResultText has put the
// evaluator's text there before the number is set.
void ExpressionResult::setNumber(int32_t value, bool withText) {
    type = kInt;
    intValue = value;
    if (withText) text_.setNumber(value);
}

// An earlier intValue is left in place, so readers have to look at type first.
void ExpressionResult::setDouble(double value, bool withText) {
    type = kDouble;
    doubleValue = value;
    if (withText) text_.setValue(formatted(value, true, '.'));
}

// Prefers int where nothing is lost: 2.0 becomes int 2, while 2.5 and 3000000000 stay doubles.
// Both tests are needed for the cast to be exact.
void ExpressionResult::setValue(double value, bool withText) {
    if (hasFraction(value) || !fitsInt(value))
        setDouble(value, withText);
    else
        setNumber(int32_t(value), withText);
}

// Collects word characters as the target name, skipping blanks, until the first other character
// decides. "a += b*2" gives the name "a", the expression " b*2" and kAssignAdd. "a<=3" is no
// assignment: both strings end up empty and kAssignNone is returned.
int32_t parseAssignment(const std::string& statement, std::string& name, std::string& expression) {
    name.clear();
    expression.clear();
    const size_t n = statement.size();
    // Only characters with at least one character behind them are examined.
    for (size_t i = 0; i + 1 < n; ++i) {
        char c = statement[i];
        if (isWordCharacter(c)) {
            name += c;
            continue;
        }
        if (c == ' ' || c == '\t') continue;
        char d = statement[i + 1];
        char f = i + 2 < n ? statement[i + 2] : 0;
        auto from = [&](size_t p, int32_t kind) {
            expression = statement.substr(p);
            return kind;
        };
        // "==" is a comparison, so a "=" counts only when no second one follows.
        if (c == '=' && d != '=') return from(i + 1, kAssign);
        if (d == '=' && i + 2 < n) {
            switch (c) {
            case '+': return from(i + 2, kAssignAdd);
            case '-': return from(i + 2, kAssignSub);
            case '*': return from(i + 2, kAssignMul);
            case '/': return from(i + 2, kAssignDiv);
            case '%': return from(i + 2, kAssignMod);
            case '^': return from(i + 2, kAssignXor);
            case '&': return from(i + 2, kAssignAnd);
            }
        }
        if (c == '&' && d == '&' && f == '=') return from(i + 3, kAssignLogAnd);
        if (c == '|' && d == '=') return from(i + 2, kAssignOr);
        if (c == '|' && d == '|' && f == '=') return from(i + 3, kAssignLogOr);
        // Other characters end the search, so the later "=" in "a*b=3" is not taken for an
        // assignment.
        break;
    }
    name.clear();
    return kAssignNone;
}

// Takes over the evaluator's text and returns true only when the caller still has to store the
// number. A quoted "abc" is kept without its quotes as kText with intValue 3; a value that is not
// set leaves the result as it was.
bool ExpressionItem::storeResultText(const wzstring& value) {
    if (!value.isSet()) return false;
    if (value.isQuoted()) {
        std::string_view inner = value.unquotedText();
        result.setText(inner);
        result.type = ExpressionResult::kText;
        result.intValue = int32_t(inner.size());
        return false;
    }
    result.setTextOf(value);
    if (value.beginsLikeNumber()) return true;
    result.type = ExpressionResult::kText;
    result.intValue = int32_t(result.text().size());
    return false;
}

ExpressionItemList::ExpressionItemList() = default;
ExpressionItemList::~ExpressionItemList() = default;

bool ExpressionItemList::dumpVariable(const std::string&, std::vector<std::string>&) { return false; }

void ExpressionItemList::setLogging(bool on) {
    Guard guard(*this);
    logging_ = on;
}

// Takes no lock, so callers hold it while they use the pointer. The -1 of a failed add gives none
// here, which the methods taking an index test for.
ExpressionItem* ExpressionItemList::item(int32_t index) {
    if (index < 0 || size_t(index) >= items_.size()) return nullptr;
    return items_[size_t(index)].get();
}

// Returns the index of the new item, or -1 with no item added when memory runs out or the text
// does not parse. The item enters items_ only at the end, so until then its unique_ptr frees it on
// a failure.
int32_t ExpressionItemList::addExpression(const std::string& name, const std::string& expressionText, int32_t kind) {
    Guard guard(*this);
    if (logging_ && (!name.empty() || !expressionText.empty()))
        logWrite(stringPrintf("INFO  addExpression name(%s) expression(%s)", name.c_str(), expressionText.c_str()), true);
    std::unique_ptr<ExpressionItem> added(new (std::nothrow) ExpressionItem);
    if (!added) {
        logWrite("ERROR new instance failed", true);
        return -1;
    }
    ExpressionItem& it = *added;
    it.name = name;
    it.expressionText = expressionText;
    it.kind = kind;
    // An empty text or "x" passes the input through and is never parsed.
    it.identity = expressionText.empty() || expressionText == "x";
    // The expression reads the list's shared variables, while x is kept in the item's own, so
    // items do not overwrite each other's input.
    it.expression.linkVariables(shared_);
    it.usesX = it.identity || usesInputX(expressionText);
    // evaluateItem runs such an expression once and then reuses the stored result.
    it.constant = !it.identity && namesNothing(expressionText);
    if (!it.identity && !it.expression.set(expressionText)) {
        logWrite(stringPrintf("ERROR expression error(%s), var(%s) expression(%s)", it.expression.message(),
                              name.c_str(), expressionText.c_str()),
                 true);
        return -1;
    }
    if (!name.empty()) {
        // The lookup comes first to keep the value of an existing target. A new one starts with 0,
        // so other expressions can name it before the first assignment.
        it.targetVariable = shared_.findVariable(name);
        if (!it.targetVariable) it.targetVariable = shared_.setNumber(name, 0);
    }
    items_.push_back(std::move(added));
    return int32_t(items_.size() - 1);
}

// A statement without an assignment, such as "a==1", becomes an item with an empty name: it is
// evaluated but writes no variable.
int32_t ExpressionItemList::addStatement(const std::string& statement) {
    Guard guard(*this);
    std::string name, expression;
    int32_t kind = parseAssignment(statement, name, expression);
    if (kind != kAssignNone) return addExpression(name, expression, kind);
    return addExpression("", statement, kAssign);
}

// The outer lock keeps other threads from seeing the item before its source is set. After a failed
// add there is no item to note it in.
int32_t ExpressionItemList::addStatementWithSource(const std::string& statement, const std::string& source) {
    Guard guard(*this);
    int32_t index = addStatement(statement);
    if (ExpressionItem* it = item(index)) it->source = source;
    return index;
}

// Whole values in int range are written without a decimal part: 7.0 as "7", but 7.5 as "7.5" and
// 3000000000 as "3000000000.0".
wzvariable* ExpressionItemList::storeNumber(std::string_view name, double value, wzvariable* cached) {
    if (hasFraction(value) || !fitsInt(value)) return shared_.setDouble(name, value, cached);
    return shared_.setNumber(name, int32_t(value), cached);
}

// Called with this list locked; each source is locked just for its own copy. The links hold raw
// pointers, so a source list and its variable must outlive them.
void ExpressionItemList::copyFromLinkSources() {
    for (Link& link : links_) {
        Guard source(*link.sourceList);
        link.ownVariable->value.assignText(link.sourceVariable->value);
    }
}

// Several links can share one own variable, so the loop goes on after a match and updates each
// source.
void ExpressionItemList::copyToLinkSources(const wzvariable* variable) {
    if (!variable) return;
    for (Link& link : links_) {
        if (link.ownVariable != variable) continue;
        Guard source(*link.sourceList);
        link.sourceVariable->value.assignText(variable->value);
    }
}

// Evaluation and message are taken under one lock, so the message belongs to this call and not to
// another thread's.
double ExpressionItemList::evaluate(int32_t index, double x, Input input, bool assign, ExpressionResult* out,
                                    const char** message) {
    Guard guard(*this);
    const double value = evaluateItem(index, x, input, assign, out);
    if (message) *message = errorMessage(index);
    return value;
}

// Returns the expression's own value, even for a compound assignment: with a = 5, an assigning
// "a+=2" returns 2 while out and the target get 7.
double ExpressionItemList::evaluateItem(int32_t index, double x, Input input, bool assign, ExpressionResult* out) {
    ExpressionItem* found = item(index);
    // An item with an error message is disabled: it gives 0 and the call is not counted.
    if (!found || found->expression.message()) return 0;
    ExpressionItem& it = *found;
    countUp(it.calls);
    // The target alone can decide, as with || and && in C++. The expression is then not run, and
    // input, result and out keep their values.
    if ((it.kind == kAssignLogOr || it.kind == kAssignLogAnd) && it.targetVariable) {
        bool targetTrue = it.targetVariable->value.scanDoubleValue() != 0;
        if (it.kind == kAssignLogOr && targetTrue) return 1;
        if (it.kind == kAssignLogAnd && !targetTrue) return 0;
    }
    // evaluateNumber passes an int32_t widened to double, so for it the cast back is exact.
    if (input == Input::Double)
        it.input.setValue(x, false);
    else
        it.input.setNumber(int32_t(x), false);

    if (it.identity) {
        it.result = it.input;
        // Marks that input and result hold values, which getItemInfo tests.
        if (it.evaluations == 0) it.evaluations = 1;
    } else if (!(it.constant && it.evaluations > 0)) {
        // Sources may have changed since the last run, so their values come in before the
        // expression reads them.
        copyFromLinkSources();
        // A whole x is written without a decimal part: 2.0 as "2", but 2.5 as "2.5". Keeping the
        // returned variable spares later runs the name lookup.
        if (input == Input::Double && (hasFraction(x) || !fitsInt(x)))
            it.inputVariable = it.expression.setDouble("x", x, it.inputVariable);
        else
            it.inputVariable = it.expression.setNumber("x", int32_t(x), it.inputVariable);
        double d = 0;
        int32_t n = 0;
        if (input == Input::Double)
            d = it.expression.evaluateDouble();
        else
            n = it.expression.evaluateNumber();
        countUp(it.evaluations);
        if (it.expression.message()) {
            // A failed evaluation assigns nothing: the item is disabled from now on.
            logWrite(stringPrintf("ERROR expression error(%s), var(%s) expression(%s)", it.expression.message(),
                                  it.name.c_str(), it.expressionText.c_str()),
                     true);
            return 0;
        }
        // The number is stored without a text, as storeResultText has already kept the evaluator's
        // own.
        if (it.storeResultText(it.expression.result())) {
            if (input == Input::Double)
                it.result.setValue(d, false);
            else
                it.result.setNumber(n, false);
        }
    }

    double value = it.result.number();
    // Keeps the value in int range, so that evaluateNumber and assignResult can cast it.
    if (input == Input::Number) value = wrapToInt32(value);
    ExpressionResult combined;
    bool didCombine = false;
    if (assign && !it.name.empty() && it.targetVariable) assignResult(it, value, input, combined, didCombine);
    // After a compound assignment of a number out gets the combined value, else the item's result.
    if (out) *out = didCombine ? combined : it.result;
    return value;
}

// Writes straight into targetVariable: the shared_ setters get it as the cached variable, so the
// empty name is never looked up. The target must not be null, which evaluateItem checks.
void ExpressionItemList::assignResult(ExpressionItem& it, double value, Input input, ExpressionResult& combined,
                                      bool& didCombine) {
    wzvariable* target = it.targetVariable;
    if (it.result.type != ExpressionResult::kText) {
        if (it.kind >= kAssignAdd && it.kind <= kAssignLogOr) {
            // With "10" in the target and a result of 4, "-=" gives 6 and "%=" gives 2.
            double t = target->value.scanDoubleValue();
            double c = combine(it.kind, t, value);
            combined = it.result;
            didCombine = true;
            if (input == Input::Number) {
                combined.setNumber(wrapToInt32(c), false);
                shared_.setNumber("", combined.intValue, target);
            } else {
                combined.setDouble(c, false);
                storeNumber("", c, target);
            }
        } else if (input == Input::Number) {
            shared_.setNumber("", int32_t(value), target);
        } else {
            storeNumber("", value, target);
        }
    } else if (it.kind == kAssignAdd) {
        // Text "+=" appends until the target holds 10000 characters.
        std::string accumulated = target->value.text();
        // The size is tested before appending, so one last addition may pass the limit.
        if (accumulated.size() < 10000) {
            const std::string& added = it.result.text();
            accumulated += added;
            // A quote in the added text strips the quotes from the whole, the target's earlier
            // text included.
            if (added.find('"') != std::string::npos) std::erase(accumulated, '"');
            shared_.setString("", accumulated, target);
        }
    } else {
        // Text has no arithmetic, so with the other kinds, "-=" for instance, it replaces the
        // target.
        std::string text = it.result.text();
        std::erase(text, '"');
        shared_.setString("", text, target);
    }
    // Linked lists mirror the target's new value (for "+=" and the like the combined one).
    copyToLinkSources(target);
}

double ExpressionItemList::evaluateDouble(int32_t index, double x, bool assign, ExpressionResult* out) {
    return evaluate(index, x, Input::Double, assign, out);
}

double ExpressionItemList::evaluateDouble(int32_t index, double x, bool assign, ExpressionResult* out,
                                          const char*& message) {
    return evaluate(index, x, Input::Double, assign, out, &message);
}

// evaluateItem has wrapped the value for Number input, so this cast loses nothing.
int32_t ExpressionItemList::evaluateNumber(int32_t index, int32_t x, bool assign, ExpressionResult* out) {
    return int32_t(evaluate(index, x, Input::Number, assign, out));
}

// Tests the value as a double, so 0.5 is true. The item's result then becomes 1 or 0, while an
// assigned target keeps the 0.5. After an error it returns false and leaves out untouched.
bool ExpressionItemList::evaluateBool(int32_t index, double x, bool assign, ExpressionResult* out) {
    Guard guard(*this);
    double value = evaluateDouble(index, x, assign, nullptr);
    ExpressionItem* it = item(index);
    if (!it || it->expression.message()) return false;
    bool truth = value != 0;
    it->result.setNumber(truth ? 1 : 0, false);
    if (out) *out = it->result;
    return truth;
}

// Tells a false result from a failure: the return value says whether the item exists and has no
// error.
bool ExpressionItemList::tryEvaluateBool(int32_t index, double x, bool assign, bool& value) {
    Guard guard(*this);
    value = evaluateBool(index, x, assign);
    ExpressionItem* it = item(index);
    return it != nullptr && !it->expression.message();
}

// With acceptX false an item that reads x is refused, also one with an empty text, as that passes
// x through.
bool ExpressionItemList::isItemUsable(int32_t index, bool acceptX) {
    Guard guard(*this);
    ExpressionItem* it = item(index);
    return it && (acceptX || !it->usesX);
}

// Copies the stored result without running the expression.
bool ExpressionItemList::getResult(int32_t index, ExpressionResult& out) {
    Guard guard(*this);
    ExpressionItem* it = item(index);
    if (!it) return false;
    out = it->result;
    return true;
}

bool ExpressionItemList::isResultTrue(int32_t index) {
    Guard guard(*this);
    ExpressionItem* it = item(index);
    return it && it->result.number() != 0;
}

// Returns a copy, since the item's own text may change once the lock is released.
std::string ExpressionItemList::resultText(int32_t index) {
    Guard guard(*this);
    ExpressionItem* it = item(index);
    return it ? it->result.text() : std::string();
}

std::string ExpressionItemList::getErrorMsg(int32_t index) {
    Guard guard(*this);
    return errorMessage(index);
}

// Gives the empty text rather than null when there is no error. The caller holds the lock.
const char* ExpressionItemList::errorMessage(int32_t index) {
    ExpressionItem* it = item(index);
    if (!it) return "getErrorMsg: n out of range";
    const char* message = it->expression.message();
    return message ? message : "";
}

int32_t ExpressionItemList::itemCount() {
    Guard guard(*this);
    return int32_t(items_.size());
}

// The readers from here to getString return the variable found, which can be passed back as cached
// to skip the lookup. They do not fetch from link sources, so a linked variable shows its last
// copied or written value.
wzvariable* ExpressionItemList::getBool(std::string_view name, bool& out, wzvariable* cached) {
    Guard guard(*this);
    return shared_.getBool(name, out, cached);
}

wzvariable* ExpressionItemList::getDouble(std::string_view name, double& out, wzvariable* cached) {
    Guard guard(*this);
    return shared_.getDouble(name, out, cached);
}

wzvariable* ExpressionItemList::getNumber(std::string_view name, int32_t& out, wzvariable* cached) {
    Guard guard(*this);
    return shared_.getNumber(name, out, cached);
}

wzvariable* ExpressionItemList::getString(std::string_view name, std::string& out, wzvariable* cached) {
    Guard guard(*this);
    return shared_.getString(name, out, cached);
}

// The whole text has to read as a number: "2.5" gives a double, "12ab" is text with intValue 4.
// The text of a number is rewritten from its value, so "2.0" comes out as int 2 with the text "2".
wzvariable* ExpressionItemList::getValue(std::string_view name, ExpressionResult& out, wzvariable* cached) {
    Guard guard(*this);
    wzvariable* variable = cached ? cached : shared_.findVariable(name);
    if (!variable) return nullptr;
    const std::string& text = variable->value.text();
    const char* end = nullptr;
    double number = scanDouble(text.c_str(), &end);
    if (end && end == text.c_str() + text.size()) {
        out.setValue(number, true);
    } else {
        out.type = ExpressionResult::kText;
        out.setText(text);
        out.intValue = int32_t(text.size());
    }
    return variable;
}

// Decides by whether the variable holds a computed number, not by how its text looks. numeric is
// cleared at the end, so setValue would write such a result back as text.
wzvariable* ExpressionItemList::getHeldValue(std::string_view name, ExpressionResult& out, wzvariable* cached) {
    Guard guard(*this);
    wzvariable* variable = cached ? cached : shared_.findVariable(name);
    if (!variable) return nullptr;
    if (variable->value.holdsComputedNumber()) {
        out.setValue(variable->value.computedNumber(), true);
    } else {
        const std::string& text = variable->value.text();
        out.type = ExpressionResult::kText;
        out.setText(text);
        out.intValue = int32_t(text.size());
        out.doubleValue = 0;
    }
    out.numeric = false;
    return variable;
}

// Reads and empties under one lock, so text that another thread writes in between is not lost.
wzvariable* ExpressionItemList::takeString(std::string_view name, std::string& out, wzvariable* cached) {
    Guard guard(*this);
    wzvariable* variable = shared_.getString(name, out, cached);
    if (variable) {
        shared_.setString(name, "", variable);
        // Mirrors are emptied too, or the next evaluation would copy the old text back.
        copyToLinkSources(variable);
    }
    return variable;
}

wzvariable* ExpressionItemList::setBool(std::string_view name, bool value, wzvariable* cached) {
    return setNumber(name, value ? 1 : 0, cached);
}

// The new value goes to linked sources at once, or the next copy from them would bring the old one
// back. setNumber and setString do the same.
wzvariable* ExpressionItemList::setDouble(std::string_view name, double value, wzvariable* cached) {
    Guard guard(*this);
    wzvariable* variable = shared_.setDouble(name, value, cached);
    copyToLinkSources(variable);
    return variable;
}

wzvariable* ExpressionItemList::setNumber(std::string_view name, int32_t value, wzvariable* cached) {
    Guard guard(*this);
    wzvariable* variable = shared_.setNumber(name, value, cached);
    copyToLinkSources(variable);
    return variable;
}

wzvariable* ExpressionItemList::setString(std::string_view name, std::string_view text, wzvariable* cached) {
    Guard guard(*this);
    wzvariable* variable = shared_.setString(name, text, cached);
    copyToLinkSources(variable);
    return variable;
}

// A result not marked numeric is written as text even when its type is a number. The setters
// called here take the lock.
wzvariable* ExpressionItemList::setValue(std::string_view name, const ExpressionResult& value, wzvariable* cached) {
    if (value.numeric && value.type == ExpressionResult::kInt) return setNumber(name, value.intValue, cached);
    if (value.numeric && value.type == ExpressionResult::kDouble) return setDouble(name, value.doubleValue, cached);
    return setString(name, value.text(), cached);
}

// Unlike setDouble it does not write to linked sources. The log line is built before the write, as
// afterwards the name would be found and "add" could not be told from "set".
wzvariable* ExpressionItemList::setSharedDouble(std::string_view name, double value, bool log) {
    Guard guard(*this);
    if (logging_ && log) {
        logWrite(stringPrintf("INFO  %sSharedDouble name(%s) value(%s)", shared_.findVariable(name) ? "set" : "add",
                              std::string(name).c_str(), formatted(value, false, 0).c_str()),
                 true);
    }
    return shared_.setDouble(name, value);
}

wzvariable* ExpressionItemList::setSharedNumber(std::string_view name, int32_t value, bool log) {
    Guard guard(*this);
    if (logging_ && log) {
        logWrite(stringPrintf("INFO  %sSharedNumber name(%s) value(%d)", shared_.findVariable(name) ? "set" : "add",
                              std::string(name).c_str(), value),
                 true);
    }
    return shared_.setNumber(name, value);
}

wzvariable* ExpressionItemList::setSharedString(std::string_view name, std::string_view text, bool log) {
    Guard guard(*this);
    if (logging_ && log) {
        logWrite(stringPrintf("INFO  %sSharedString name(%s) value(%s)", shared_.findVariable(name) ? "set" : "add",
                              std::string(name).c_str(), std::string(text).c_str()),
                 true);
    }
    return shared_.setString(name, text);
}

// Counts the shared variables; the x of each item is not among them.
int32_t ExpressionItemList::variableCount() {
    Guard guard(*this);
    return shared_.variableCount();
}

// Another thread may change the variables between calls, so a loop over the indexes has to heed a
// false return.
bool ExpressionItemList::getVariableAt(int32_t index, std::string& name, std::string& value) {
    Guard guard(*this);
    return shared_.getVariableAt(index, name, value);
}

// Ties a variable of this list to one of the source and returns it, or none when the source lacks
// the name. No value is copied yet: a new own variable stays empty until an evaluation copies the
// source's value.
wzvariable* ExpressionItemList::linkVariable(std::string_view ownName, ExpressionItemList& source,
                                             std::string_view sourceName) {
    Guard guard(*this);
    wzvariable* sourceVariable = nullptr;
    {
        // The source is locked after this list, the same order as in the copy methods, and only
        // for the lookup.
        Guard sourceGuard(source);
        sourceVariable = source.shared_.findVariable(sourceName);
    }
    if (!sourceVariable) return nullptr;
    wzvariable* own = shared_.findVariable(ownName);
    if (!own) own = shared_.setString(ownName, "");
    if (!own) return nullptr;
    // Keeps the name as the variable itself holds it; findLinkedVariable compares it with a
    // trimmed one.
    links_.push_back(Link{&source, sourceVariable, own->name, own});
    return own;
}

wzvariable* ExpressionItemList::findLinkedVariable(std::string_view name) {
    Guard guard(*this);
    std::string_view wanted = trimVariableName(name);
    for (const Link& link : links_) {
        if (link.name == wanted) return link.ownVariable;
    }
    return nullptr;
}

std::string ExpressionItemList::statementText(int32_t index) {
    Guard guard(*this);
    ExpressionItem* it = item(index);
    if (!it) return {};
    return it->name.empty() ? it->expressionText : it->name + "=" + it->expressionText;
}

// Builds a line such as "01: a+=2  x:3  res:2"; the number in front is the index plus one.
std::string ExpressionItemList::itemText(int32_t index) {
    Guard guard(*this);
    ExpressionItem* it = item(index);
    if (!it) return {};
    std::string text = stringPrintf("%02d: ", index + 1);
    if (!it->name.empty()) text += it->name + assignmentText(it->kind);
    text += it->expressionText;
    auto value = [](const char* label, const ExpressionResult& v) {
        if (v.type == ExpressionResult::kInt) return stringPrintf("  %s:%d", label, v.intValue);
        if (v.type == ExpressionResult::kDouble) return stringPrintf("  %s:%lf", label, v.doubleValue);
        return stringPrintf("  %s:\"%s\"", label, v.text().c_str());
    };
    return text + value("x", it->input) + value("res", it->result);
}

// Input and result stay empty texts until the item has been evaluated. An unknown index gives the
// info as constructed.
ExpressionItemInfo ExpressionItemList::getItemInfo(int32_t index) {
    Guard guard(*this);
    ExpressionItemInfo info;
    ExpressionItem* it = item(index);
    if (!it) return info;
    bool evaluated = it->evaluations > 0;
    info.texts = {
        it->source,
        it->name.empty() ? std::string() : it->name + assignmentText(it->kind),
        it->expressionText,
        evaluated ? describeVariable(it->input, &it->input.text()) : std::string(),
        evaluated ? describeVariable(it->result, &it->result.text()) : std::string(),
        stringPrintf("%d %d", it->calls, it->evaluations),
    };
    return info;
}

std::string ExpressionItemList::describeVariable(const ExpressionResult& value, const std::string* valueText) {
    std::string quoted;
    // The text is added only when it is not a plain decimal, as for "0x10".
    if (valueText && !valueText->empty() && !isPlainDecimal(*valueText)) quoted = " \"" + *valueText + "\"";
    const double d = value.doubleValue;
    // Infinity has no fraction by hasFraction, so isfinite is what keeps it out of the integer
    // branch.
    if (value.type == ExpressionResult::kInt ||
        (value.type == ExpressionResult::kDouble && std::isfinite(d) && !hasFraction(d))) {
        int32_t n = value.type == ExpressionResult::kInt ? value.intValue : wrapToInt32(d);
        std::string text = stringPrintf("%d", n);
        // Numbers outside 0 to 9 also get their hexadecimal form: 16 gives "16 (0x0010)", 70000
        // gives "70000 (0x00011170)" and -1 gives "-1 (0xffffffff)".
        if (n < 0 || n > 9) text += stringPrintf(n >= 0 && n <= 65535 ? " (0x%04x)" : " (0x%08x)", uint32_t(n));
        return text + quoted;
    }
    if (value.type == ExpressionResult::kDouble) return formatted(d, false, 0) + quoted;
    return "\"" + value.text() + "\"";
}
