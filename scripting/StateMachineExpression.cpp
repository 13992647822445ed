// Statement parsing: from a statement text to the statement record (kind, terms, words).
#include "scripting/StateMachineExpression.h"

#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "core/TextScanner.h"
#include "scripting/ScriptVocabulary.h"
#include "scripting/StateMachineTermExpression.h"
#include "scripting/StateMachineTermFile.h"
#include "scripting/StateMachineTermFunction.h"
#include "scripting/StateMachineTermImmediate.h"
#include "scripting/StateMachineTermIndexedVariable.h"
#include "scripting/StateMachineTermList.h"
#include "scripting/StateMachineTermPick.h"
#include "scripting/StateMachineTermRegid.h"
#include "scripting/StateMachineTermRegisters.h"
#include "scripting/StateMachineTermShadowed.h"
#include "scripting/StateMachineTermValueMap.h"
#include "scripting/StateMachineTermVariable.h"
#include "scripting/StateMachineTermWindow.h"

#include <cctype>
#include <cstring>

namespace V = ScriptVocabulary;

namespace {

// The cast is needed because std::isalpha is undefined for a negative char, which a byte above 127
// can be.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimBlanks(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// One row of the keyword table: parseKeyword stores the table's spelling in keyword_, not the
// script's, so messages show the keyword in its usual letter case.
struct KeywordKind {
    const char* keyword;
    StateMachineExpression::Kind kind;
};

// In the order they are tried: a longer keyword before the one it starts with.
const KeywordKind kKeywords[] = {
    {V::kFileOpenForRead, StateMachineExpression::kOpenForRead},
    {V::kFileOpenForWrite, StateMachineExpression::kOpenForWrite},
    {V::kFileOpenForAppend, StateMachineExpression::kOpenForAppend},
    {V::kStringFormat, StateMachineExpression::kStringFormat},
    {V::kStringScan, StateMachineExpression::kStringScan},
    {V::kDriveRead, StateMachineExpression::kDriveRead},
    {V::kDriveWriteRead, StateMachineExpression::kDriveWriteRead},
    {V::kDriveWrite, StateMachineExpression::kDriveWrite},
    {V::kPopup, StateMachineExpression::kPopup},
    {V::kSystemPrefix, StateMachineExpression::kSystem},
    {V::kRegistersFromDrive, StateMachineExpression::kRegistersFromDrive},
    {V::kRegistersFromFile, StateMachineExpression::kRegistersFromFile},
    {V::kPickLoadRegisterFile, StateMachineExpression::kPickLoadRegisterFile},
    {V::kPickSaveRegisterFile, StateMachineExpression::kPickSaveRegisterFile},
    {V::kPickLoadFile, StateMachineExpression::kPickLoadFile},
    {V::kPickSaveFile, StateMachineExpression::kPickSaveFile},
    {V::kWindowProgress, StateMachineExpression::kWindowProgress},
    {V::kPagesRead, StateMachineExpression::kPagesRead},
    {V::kPagesWriteRead, StateMachineExpression::kPagesWriteRead},
    {V::kPagesWrite, StateMachineExpression::kPagesWrite},
};

// One row of the object method table, compared with the text behind the dot of a statement's first
// word.
struct MethodKind {
    const char* method;
    StateMachineExpression::Kind kind;
    int64_t wordIndex;  // the word that becomes the second right-hand operand, or -1
};

const MethodKind kObjectMethods[] = {
    {V::kMethodFlush, StateMachineExpression::kFlush, -1},
    {V::kMethodClose, StateMachineExpression::kClose, -1},
    {V::kMethodNextline, StateMachineExpression::kNextline, -1},
    {V::kMethodSize, StateMachineExpression::kSize, -1},
    {V::kMethodFind, StateMachineExpression::kFind, 1},
    {V::kMethodAt, StateMachineExpression::kAt, 0},
    {V::kMethodToFile, StateMachineExpression::kRegistersToFile, 1},
    {V::kMethodToDrive, StateMachineExpression::kRegistersToDrive, -1},
};

// Methods whose statement uses no further words: words after them would be silently lost.
bool takesNoWords(StateMachineExpression::Kind kind) {
    // Kept in step with kObjectMethods by hand: a new method that ignores its words has to be
    // added here too, or parseObjectMethod does not report them.
    return kind == StateMachineExpression::kFlush || kind == StateMachineExpression::kClose ||
           kind == StateMachineExpression::kNextline || kind == StateMachineExpression::kSize ||
           kind == StateMachineExpression::kRegistersToDrive;
}

// The next name[index] at or after `from`, outside quotes: name start, end of the ']'+1,
// name and index. Nested brackets are not supported (the index ends at the first ']').
bool findIndexedOccurrence(const std::string& text, size_t from, size_t& start, size_t& end, std::string& name,
                           std::string& index) {
    // The quote state starts empty at `from`, so a caller must not start inside a quoted text.
    // shadowise keeps to this by starting at 0 and then just behind a replaced access.
    char quote = 0;
    for (size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            continue;
        }
        // A name may not begin in the middle of another name or behind a dot, so "a.b[1]" is no
        // occurrence, neither as "b" nor as "a.b".
        if (!isNameStart(c) || (i > 0 && (isNameChar(text[i - 1]) || text[i - 1] == '.'))) continue;
        size_t j = i;
        while (j < text.size() && isNameChar(text[j])) ++j;
        size_t nameEnd = j;
        while (j < text.size() && isBlank(text[j])) ++j;
        if (j >= text.size() || text[j] != '[') {
            // The loop's own ++i then lands on the first character behind the name. In "a + b[2]"
            // the name "a" is passed over this way, and "b" is found with start 4, end 8 and index
            // "2".
            i = nameEnd - 1;
            continue;
        }
        size_t close = text.find(']', j + 1);
        if (close == std::string::npos) return false;
        start = i;
        end = close + 1;
        name = text.substr(i, nameEnd - i);
        index = text.substr(j + 1, close - j - 1);
        return true;
    }
    return false;
}

// A '[' inside a bracket part, outside quotes.
bool hasNestedIndex(const std::string& text) {
    char quote = 0;
    int32_t depth = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            // Depth falls back at each ']', so "a[1] + b[2]" passes while "a[b[1]]" reaches depth
            // 2 and is reported.
            if (++depth > 1) return true;
        } else if (c == ']' && depth > 0) {
            --depth;
        }
    }
    return false;
}

}  // namespace

// The whole statement is parsed during construction. Problems are reported through setFirstError
// while parsing carries on, so the object exists even for a bad statement. A null text is parsed
// as an empty one.
StateMachineExpression::StateMachineExpression(const char* text, StateMachineTermList& terms,
                                               ExpressionItemList& variables, const std::string& sourceName,
                                               bool plainExpressions, const std::string& localPrefix,
                                               StateMachineDriveAccess* driveAccess, int32_t line)
    : params_(std::make_unique<StateMachineParameterList>(terms)),
      terms_(terms),
      variables_(variables),
      localPrefix_(localPrefix),
      sourceName_(sourceName),
      driveAccess_(driveAccess),
      line_(line),
      plainExpressions_(plainExpressions) {
    parse(text ? std::string(text) : std::string());
}

StateMachineExpression::~StateMachineExpression() = default;

void StateMachineExpression::setFirstError(const std::string& text) { ::setFirstError(firstError_, text); }

// Accepts a dotted name, an optional [index] and then the operator. "a.b[i] += 1" gives position 7
// and length 2. "a == b" and "a <= b" are no assignments, and neither is a text that does not
// begin with a name.
bool StateMachineExpression::findAssignment(const std::string& text, size_t& position, size_t& length) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i >= text.size() || !isNameStart(text[i])) return false;
    while (i < text.size() && (isNameChar(text[i]) || text[i] == '.')) ++i;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i < text.size() && text[i] == '[') {
        size_t close = text.find(']', i + 1);
        if (close == std::string::npos) return false;
        i = close + 1;
        while (i < text.size() && isBlank(text[i])) ++i;
    }
    if (i >= text.size()) return false;
    // At the end of the text `next` is 0, so "a =" still counts as an assignment, with an empty
    // right side.
    char next = i + 1 < text.size() ? text[i + 1] : 0;
    if (text[i] == '=' && next != '=') {
        position = i;
        length = 1;
        return true;
    }
    if (std::strchr("%&*+-/^|", text[i]) && next == '=') {
        position = i;
        length = 2;
        return true;
    }
    return false;
}

// The order of the steps matters: the keyword scan fills the word list, the method check looks at
// its first word, and the array check and the operand setup depend on the kind those two have
// settled. finish binds and evaluates what is left over, so it comes last.
void StateMachineExpression::parse(const std::string& text) {
    size_t begin = 0;
    while (begin < text.size() && isBlank(text[begin])) ++begin;
    wholeText_ = text.substr(begin);
    // Array accesses are rewritten into plain variables one bracket pair at a time; an index
    // that itself holds an access would be cut at its first ']' and run with a wrong value.
    if (hasNestedIndex(wholeText_)) setFirstError("nested array index not supported: " + wholeText_);

    size_t position = 0, length = 0;
    std::string work = wholeText_;
    // Without an assignment the left text and the operator stay empty and the whole statement goes
    // through the keyword scan. With one, only the part behind the operator does.
    if (findAssignment(wholeText_, position, length)) {
        leftText_ = trimBlanks(wholeText_.substr(0, position));
        rightText_ = trimBlanks(wholeText_.substr(position + length));
        operator_ = wholeText_.substr(position, length);
        kind_ = kAssign;
        work = rightText_;
    }

    TextScanner cursor(work);
    parseKeyword(cursor);
    parseObjectMethod();
    // A compound operator only means something to the expression language; before a
    // statement keyword or method it would silently act as "=".
    if (operator_.size() == 2 && kind_ > kAssign && !(kind_ >= kOpenForRead && kind_ <= kOpenForAppend))
        setFirstError("cannot use assign op " + operator_ + " with " + keyword_);
    checkArrays();
    prepareAssignment();
    finish();
}

// Finds the statement's kind from its leading keyword, or else from a file method such as a dotted
// name, then reads the remaining words and picks operands from them. If neither matches, kind_
// stays as it was, so that parseObjectMethod and prepareAssignment can still decide.
void StateMachineExpression::parseKeyword(TextScanner& cursor) {
    cursor.skipBlanks();
    size_t keywordStart = cursor.position();
    Kind found = kind_;
    bool matched = false;
    for (const KeywordKind& entry : kKeywords) {
        if (entry.kind == kSystem) {
            size_t n = std::strlen(V::kSystemPrefix);
            cursor.skipBlanks();
            // Only the prefix is consumed here, which leaves the cursor on the function name that
            // parseSystemName reads. A text shorter than the prefix simply compares unequal.
            if (equalsNoCase(std::string(cursor.cursor()).substr(0, n), V::kSystemPrefix)) {
                cursor.advance(n);
                matched = true;
            }
        } else {
            matched = cursor.matchKeyword(entry.keyword);
        }
        if (matched) {
            found = entry.kind;
            keyword_ = entry.keyword;
            break;
        }
    }

    if (!matched) {
        int32_t methodKind = 0;
        std::string objectName;
        if (parseFileMethod(cursor, methodKind, objectName)) {
            kind_ = static_cast<Kind>(methodKind);
            // Here the keyword is the piece of the statement that parseFileMethod consumed, as the
            // script spells it.
            keyword_ = std::string(cursor.text() + keywordStart, cursor.position() - keywordStart);
            rhs_ = terms_.findOrCreateVariable(QuotedString(objectName), variables_);
        }
        parseParameterList(cursor);
        return;
    }
    kind_ = found;

    switch (kind_) {
    case kOpenForRead:
    case kOpenForWrite:
    case kOpenForAppend:
        // An open statement needs a plain "=". Without any operator lhs_ stays null, which is
        // reported below once the words have been read.
        if (operator_.size() == 2) {
            setFirstError("file.openFor: cannot use assign op " + operator_);
        } else if (operator_.size() == 1) {
            // An array element cannot become a file term of its own, so it takes the general path
            // of setLeftHand. A plain name reuses the term already known by that name, and a new
            // file term is made only when there is none.
            if (leftText_.find('[') != std::string::npos) {
                setLeftHand(leftText_);
            } else {
                lhs_ = terms_.find(QuotedString(leftText_), variables_);
                if (!lhs_)
                    lhs_ = terms_.addWithNumberVariable(std::make_unique<StateMachineTermFile>(leftText_),
                                                        variables_);
            }
        }
        parseParameterList(cursor);
        if (!lhs_) {
            setFirstError("file.openFor: left hand side variable missing");
        } else if (params_->count() == 0) {
            setFirstError("file.openFor: filename missing");
        } else {
            // The last word is the file name, however many words stand before it.
            rhs_ = operandAt(params_->count() - 1);
        }
        return;
    case kStringFormat:
        // A word index counted from 0 behind the keyword: in "string.format a b" the word b is
        // number 1. prepareAssignment later turns that word into extra_, and may read it as an
        // expression.
        keywordIndex_ = 1;
        break;
    case kStringScan:
        keywordIndex_ = 2;
        break;
    case kSystem: {
        std::string error;
        StateMachineTerm* function = StateMachineTermFunction::parseSystemName(cursor, terms_, error);
        if (function) {
            rhs_ = function;
            // Takes what lies between the leading and the last underscore of the term's name:
            // "_abc_1" yields "abc", and since keyword_ already holds the prefix it becomes
            // "system.abc".
            keyword_ += function->name().substr(1, function->name().rfind('_') - 1);
        } else {
            setFirstError(error);
        }
        break;
    }
    case kRegistersFromDrive:
    case kRegistersFromFile:
        // Looks ahead at the first word. An unquoted one is taken as a variable for extra_, while
        // a quoted one is a constant and is left to the parameter list.
        if (kind_ == kRegistersFromFile) {
            size_t wordStart = cursor.position();
            QuotedString word;
            cursor.scanWord(word, false, false);
            if (!word.text.empty() && !word.isQuoted()) {
                if (extra_) {
                    setFirstError("string var not allowed");
                } else {
                    extra_ = terms_.find(word, variables_);
                    if (!extra_) extra_ = terms_.append(std::make_unique<StateMachineTermVariable>(word.text, variables_));
                }
            }
            // The look-ahead is undone so that parseParameterList sees the same word again as word
            // 0.
            cursor.setPosition(wordStart);
        }
        if (!leftText_.empty()) {
            lhs_ = terms_.find(QuotedString(leftText_), variables_);
            if (!lhs_)
                lhs_ = terms_.addWithTextVariable(std::make_unique<StateMachineTermRegisters>(leftText_), variables_);
        }
        break;
    case kPickLoadRegisterFile:
    case kPickSaveRegisterFile:
    case kPickLoadFile:
    case kPickSaveFile:
        parsePick(kind_);
        break;
    case kWindowProgress:
        if (!leftText_.empty()) {
            lhs_ = terms_.find(QuotedString(leftText_), variables_);
            if (!lhs_)
                lhs_ = terms_.addWithTextVariable(std::make_unique<StateMachineTermWindow>(leftText_), variables_);
        }
        break;
    default:
        break;
    }
    // The words can be read only now, because a system function's name has to be consumed before
    // them. The operands chosen below all refer to this list.
    parseParameterList(cursor);

    size_t n = params_->count();
    switch (kind_) {
    case kDriveRead:
    // For the drive and page statements word 0 names the register and becomes regid_. Further
    // operands follow in order: word 1 is rhs_ and, for a combined write and read, word 2 is
    // extra_. With too few words these operands are not set here.
    case kPagesRead:
        if (n >= 1) buildRegisterOperand(0);
        break;
    case kDriveWrite:
    case kPagesWrite:
        if (n > 1) {
            buildRegisterOperand(0);
            rhs_ = operandAt(1);
        }
        break;
    case kDriveWriteRead:
    case kPagesWriteRead:
        if (n > 2) {
            buildRegisterOperand(0);
            rhs_ = operandAt(1);
            extra_ = operandAt(2);
        }
        break;
    case kPopup:
        if (n > 1) rhs_ = operandAt(1);
        break;
    default:
        break;
    }
}

// Appends words until the text ends or kMaxWords is reached. kind_ must be settled before the
// call, since it decides whether the last word also becomes the value of a write.
void StateMachineExpression::parseParameterList(TextScanner& cursor) {
    QuotedString word;
    while (params_->count() < kMaxWords && cursor.scanWord(word, false, true)) {
        params_->addWord(word);
        // A fresh word for each round, so that nothing of the previous one, such as its quoting,
        // can carry over.
        word = QuotedString();
    }
    // The file methods take their last word as the value to write.
    if ((kind_ == kWrite || kind_ == kWriteln) && params_->count() >= 1) extra_ = operandAt(params_->count() - 1);
}

// Recognises "name.method" as the first word, for example "x = list.size": the kind becomes kSize,
// the object is list, and the word leaves the parameter list. An unknown method changes nothing,
// so the text is later tried as an expression.
void StateMachineExpression::parseObjectMethod() {
    if (kind_ != kNoAssign && kind_ != kAssign) return;
    if (params_->count() == 0) return;
    const QuotedString& first = params_->wordAt(0);
    if (first.isQuoted()) return;
    size_t dot = first.text.find('.');
    // Exactly one dot is accepted. A number such as 1.5 also gets through this test, as "1" and
    // "5", but "5" matches no method.
    if (dot == std::string::npos || first.text.find('.', dot + 1) != std::string::npos) return;
    std::string objectName = first.text.substr(0, dot);
    std::string method = first.text.substr(dot + 1);
    for (const MethodKind& entry : kObjectMethods) {
        if (!equalsNoCase(method, entry.method)) continue;
        kind_ = entry.kind;
        keyword_ = first.text;
        methodIndex_ = entry.wordIndex;
        // This runs before removeWord, so word 1 is the first word behind the method. A quoted
        // word is passed as an empty text, for which setStringOperand makes no variable.
        if (kind_ == kRegistersToFile) setStringOperand(params_->wordAt(1).isQuoted() ? "" : params_->wordAt(1).text);
        rhs_ = obj_ = terms_.find(QuotedString(objectName), variables_);
        // The remembered word index counts from here on, with the method word gone: in "list.find
        // id 5" the words left are id and 5, and index 1 means the 5.
        params_->removeWord(0);
        if (takesNoWords(kind_) && params_->count() > 0) {
            std::string rest;
            for (size_t i = 0; i < params_->count(); ++i) rest += (i ? " " : "") + params_->wordAt(i).text;
            setFirstError("words after " + keyword_ + " not used: " + rest);
        }
        return;
    }
}

// The target variable has to exist first because the pick term is constructed with it. A term
// already registered under the made name is reused, and the cast then verifies that it really is a
// pick term.
void StateMachineExpression::parsePick(Kind kind) {
    lhs_ = terms_.findOrCreateVariable(QuotedString(leftText_), variables_);
    std::string name = StateMachineStatics::makeTermName("", "_pick");
    rhs_ = terms_.find(QuotedString(name), variables_);
    if (!rhs_) rhs_ = terms_.append(std::make_unique<StateMachineTermPick>(name, lhs_, params_.get(), &variables_));
    if (!dynamic_cast<StateMachineTermPick*>(rhs_)) setFirstError("expected: pick variable expected");
    kind_ = kind;
}

// Runs after the keyword and method steps because the exception for block reads depends on kind_.
// A name that is not known yet passes both checks, since there is no term to contradict it.
void StateMachineExpression::checkArrays() {
    if (leftText_.empty()) return;
    std::string name, index;
    if (splitIndexedName(QuotedString(leftText_), name, index)) {
        StateMachineTerm* term = terms_.findByName(name);
        if (term && !dynamic_cast<StateMachineTermValueMap*>(term))
            setFirstError("variable is not an array: " + name);
    } else if (kind_ != kDriveWriteRead && kind_ != kPagesWriteRead && isArrayTerm(terms_.findByName(leftText_))) {
        // A block read is the one statement that fills a whole array.
        setFirstError("variable is an array: " + leftText_);
    }
}

// Settles the operands that are still open, in three cases: a statement with a remembered word,
// another keyword or method statement, and a plain assignment or expression. The first two return
// early, so only the last one builds rhs_ from the statement's text.
void StateMachineExpression::prepareAssignment() {
    // A method's index wins over a keyword's. operandAt also stores into methodIndex_, so a word
    // that could not be bound as a term arrives here to be tried as an expression.
    int64_t remembered = methodIndex_ >= 0 ? methodIndex_ : keywordIndex_;
    if (remembered >= 0) {
        size_t i = static_cast<size_t>(remembered);
        if (i < params_->count()) {
            setOperand(extra_, params_->wordAt(i), true);
            params_->detach(i);
        }
        if (!lhs_) setLeftHand(leftText_);
        return;
    }
    // Relies on the order of the Kind enumeration: the statement kinds come after kAssign, and the
    // three open kinds stand next to each other. parse makes the same assumption.
    if (kind_ > kAssign) {
        // The open statements settled their left-hand side (or refused the operator) already.
        bool opens = kind_ >= kOpenForRead && kind_ <= kOpenForAppend;
        if (!lhs_ && !leftText_.empty() && !opens) setLeftHand(leftText_);
        return;
    }
    // A statement without operator, keyword or method, such as "a + 1", is accepted only where the
    // creator asked for plain expressions.
    if (kind_ == kNoAssign && !plainExpressions_) {
        setFirstError("bad assignment expression: " + wholeText_);
        return;
    }
    if (rhs_) {
        setFirstError("internal error: (what==_NOASSIGN || what==_ASSIGN) rhs:" + rhs_->name());
    } else if (lhs_) {
        setFirstError("internal error: (what==_NOASSIGN || what==_ASSIGN) lhs:" + lhs_->name());
    } else if (operator_.size() == 1) {
        // The unchanged text is tried first, so a constant, an array element or a known term is
        // used directly. Only when that fails are the array accesses rewritten and an expression
        // made of the result.
        if (!setOperand(rhs_, QuotedString(rightText_), false))
            setOperand(rhs_, QuotedString(shadowise(rightText_)), true);
        setLeftHand(leftText_);
        // A variable first given a text constant stays a text variable.
        auto* variable = dynamic_cast<StateMachineTermVariable*>(lhs_);
        auto* constant = dynamic_cast<StateMachineTermImmediate*>(rhs_);
        // Applies when the variable does not hold a text yet, as for x in x = "abc". Only the type
        // is prepared here: the constant itself is not assigned by this step, and the mark keeps
        // the preparation from being repeated.
        if (variable && constant && !variable->hasTextMark() && constant->value().type == ExpressionResult::kText &&
            variable->value().type != ExpressionResult::kText) {
            ExpressionResult empty;
            empty.setText("");
            empty.type = ExpressionResult::kText;
            variable->assignFrom(params_.get(), &variables_, empty);
            variable->setTextMark(true);
        }
    } else {
        // With a compound operator, or none, the expression gets the whole text including the left
        // side. "a += 2" is therefore carried out by the expression language itself, and lhs_
        // stays null.
        setOperand(rhs_, QuotedString(shadowise(wholeText_)), true);
    }
    // The words were collected before it was known that this is no keyword statement. The operands
    // came from the statement's text instead, so the words are no longer needed as parameters.
    params_->detachAll();
}

// Binds the words that are still parameters, then evaluates lhs_ and extra_ once, in this order.
// The text of one is handed to the next through statementText_, so swapping them would change what
// the second receives. rhs_ is not evaluated here.
void StateMachineExpression::finish() {
    rhsIsExpression_ = dynamic_cast<StateMachineTermExpression*>(rhs_) != nullptr;
    params_->bindAll(variables_);
    for (StateMachineTerm* term : {lhs_, extra_}) {
        if (!term) continue;
        term->getNumber(params_.get(), &variables_, 0.0, statementText_);
        statementText_ = term->getText(params_.get(), &variables_, 1);
    }
}

// Binds the word and returns its term, or null. The first word that yields no term is remembered
// in methodIndex_, and prepareAssignment then tries it as an expression for extra_. Later failures
// do not replace that index.
StateMachineTerm* StateMachineExpression::operandAt(size_t index) {
    params_->bindTerm(index, variables_);
    StateMachineTerm* term = params_->termAt(index);
    if (!term && methodIndex_ < 0) methodIndex_ = static_cast<int64_t>(index);
    return term;
}

// Makes regid_ from a word that is either a plain term or name[index]. For "r[2]" the base is the
// term of r and the index a term of its own. If no base can be found or made for the name, the
// word is bound whole, without an index.
void StateMachineExpression::buildRegisterOperand(size_t index) {
    if (registerBuilt_) return;
    // Set before the work starts, so a failed attempt is not repeated and its error not reported
    // again.
    registerBuilt_ = true;
    if (params_->isUnbound(index)) {
        std::string name, indexText;
        if (splitIndexedName(params_->wordAt(index), name, indexText)) {
            QuotedString nameWord(name);
            StateMachineTerm* base = terms_.makeImmediate(nameWord);
            // The cast drops any known term that is not a variable, so such a name cannot serve as
            // a base.
            if (!base) base = dynamic_cast<StateMachineTermVariable*>(terms_.find(nameWord, variables_));
            // Only a name beginning with the local prefix may be created on the spot. Any other
            // unknown name leaves the base null and falls through to the ordinary binding below.
            if (!base && !localPrefix_.empty() && name.compare(0, localPrefix_.size(), localPrefix_) == 0)
                base = terms_.append(std::make_unique<StateMachineTermVariable>(name, variables_));
            if (base) {
                StateMachineTerm* indexTerm = nullptr;
                bool made = setOperand(indexTerm, QuotedString(indexText), true);
                // An index the expression language cannot read would address register 0.
                auto* expression = dynamic_cast<StateMachineTermExpression*>(indexTerm);
                // Evaluated once during parsing, because the expression's item index and error
                // text are what the check below goes by.
                if (expression) expression->refresh(params_.get(), &variables_, 0.0, std::string());
                if (!made || (expression && (expression->itemIndex() < 0 || !expression->error().empty()))) {
                    setFirstError("regid index expression expected: " + indexText);
                    return;
                }
                // The word is now represented by regid_, so it is taken out of the parameters
                // before finish binds the rest.
                params_->detach(index);
                base->refresh(params_.get(), &variables_, 0.0, std::string());
                regid_ = std::make_unique<StateMachineTermRegid>("", base, indexTerm);
                return;
            }
        }
    }
    params_->bindTerm(index, variables_);
    StateMachineTerm* term = params_->termAt(index);
    if (term) term->refresh(params_.get(), &variables_, 0.0, std::string());
    regid_ = std::make_unique<StateMachineTermRegid>("", term, nullptr);
}

// Tries an array element, then a known term, and creates a variable last, so an existing term is
// never shadowed by a new one. An lhs_ that is already set is an error and is left unchanged.
bool StateMachineExpression::setLeftHand(const std::string& text) {
    if (lhs_) {
        setFirstError("left hand side already used: " + text);
        return false;
    }
    QuotedString word(text);
    lhs_ = terms_.makeIndexedVariable(word, variables_);
    if (!lhs_) lhs_ = terms_.find(word, variables_);
    if (!lhs_) lhs_ = terms_.findOrCreateVariable(word, variables_);
    if (lhs_) return true;
    setFirstError("expected left hand: " + text);
    return false;
}

// Fills an empty slot with the first reading that fits: constant, array element, known term and,
// only if `expressions` is set, an expression. A slot already in use is reported and kept. When
// nothing fits, the result is false with the slot still null and no error set here.
bool StateMachineExpression::setOperand(StateMachineTerm*& slot, const QuotedString& text, bool expressions) {
    if (slot) {
        setFirstError("term not expected: " + text.text);
        return false;
    }
    slot = terms_.makeImmediate(text);
    if (!slot) slot = terms_.makeIndexedVariable(text, variables_);
    if (!slot) slot = terms_.find(text, variables_);
    if (!slot && expressions) slot = makeObjectOrExpression(text.text);
    return slot != nullptr;
}

bool StateMachineExpression::setStringOperand(const std::string& text) {
    if (extra_) {
        setFirstError("string var not allowed");
        return false;
    }
    QuotedString word(text);
    // No error is set in this case: a constant or missing word simply needs no variable.
    if (text.empty() || word.isQuoted()) return false;
    extra_ = terms_.findOrCreateVariable(word, variables_);
    return extra_ != nullptr;
}

// Makes an expression term, replacing an object's size or nextline by the input x. "list.size * 2"
// sets kind_ to kSize and obj_ to list, and the expression becomes "x * 2". kind_ can thus change
// after parseKeyword and parseObjectMethod have finished.
StateMachineTerm* StateMachineExpression::makeObjectOrExpression(const std::string& input) {
    linkGlobalNames(input, variables_);
    std::string text = input;
    std::string object, field;
    size_t i = 0;
    bool single = true;  // so far: at most one dotted name, quoted words and blanks
    int32_t names = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        // A word holding a quote is passed over whole.
        size_t wordEnd = i;
        bool quoted = false;
        char quote = 0;
        while (wordEnd < text.size() && (quote || !isBlank(text[wordEnd]))) {
            char c = text[wordEnd];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
                quoted = true;
            }
            ++wordEnd;
        }
        if (quoted) {
            i = wordEnd;
            continue;
        }
        size_t end = i;
        // The character before is checked because numbers are stepped through one character at a
        // time: without the check the "e" in "1.e5" would start a name.
        if (isNameStart(text[i]) && (i == 0 || !(isNameChar(text[i - 1]) || text[i - 1] == '.'))) {
            while (end < text.size() && (isNameChar(text[end]) || text[end] == '.')) ++end;
        }
        std::string name = text.substr(i, end - i);
        size_t dot = name.find('.');
        // An operator, a digit or a name without a dot shows that the text is more than one dotted
        // name, so a dotted name found later is always replaced.
        if (end == i || dot == std::string::npos) {
            single = false;
            i = end == i ? i + 1 : end;
            continue;
        }
        ++names;
        size_t after = end;
        while (after < text.size() && isBlank(text[after])) ++after;
        if (single && names == 1 && after >= text.size()) break;  // one dotted name alone: as it is
        single = false;
        std::string thisObject = name.substr(0, dot);
        size_t dot2 = name.find('.', dot + 1);
        std::string thisField = name.substr(dot + 1, dot2 == std::string::npos ? std::string::npos : dot2 - dot - 1);
        // The expression has a single input x, so every dotted name in it must mean the same
        // object and the same field.
        if (object.empty()) {
            object = thisObject;
        } else if (thisObject != object) {
            setFirstError("cannot use a second object variable " + thisObject);
        }
        if (field.empty()) {
            field = thisField;
        } else if (thisField != field) {
            setFirstError("cannot use a second object field " + thisField);
        }
        if (equalsNoCase(thisField, V::kMethodSize) || equalsNoCase(thisField, V::kMethodNextline)) {
            kind_ = equalsNoCase(thisField, V::kMethodSize) ? kSize : kNextline;
            obj_ = terms_.findOrCreateVariable(QuotedString(thisObject), variables_);
        } else {
            setFirstError("cannot use object field " + thisField);
        }
        // Every occurrence of the dotted name becomes the expression's input x.
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
            text.replace(at, name.size(), 1, 'x');
        // Steps over the x that has just taken the name's place.
        i += 1;
    }
    return terms_.append(std::make_unique<StateMachineTermExpression>("", variables_, text));
}

// Replaces each name[index] by the name of a shadow variable, since the expression language is
// given plain names. The shadows are kept in termsLhs_ or termsRhs_, depending on the side of the
// operator they stand on. At most kMaxShadows accesses are rewritten.
std::string StateMachineExpression::shadowise(const std::string& input) {
    std::string text = input;
    size_t from = 0;
    for (int32_t done = 0; done < kMaxShadows; ++done) {
        size_t start = 0, end = 0;
        std::string name, index;
        if (!findIndexedOccurrence(text, from, start, end, name, index)) break;
        std::string error;
        std::unique_ptr<StateMachineTermShadowed> shadow = terms_.makeShadowed(name, index, variables_, error);
        if (!shadow) {
            setFirstError(error);
            // The caller gets an empty text instead of a half rewritten one. Shadows made in
            // earlier rounds stay in their lists.
            return std::string();
        }
        // Copied out now, because the shadow is moved into a list before the name is used for the
        // replacement.
        std::string accessName = shadow->shadow()->name();
        size_t position = 0, length = 0;
        // Searched anew in each round, as every replacement shifts the operator. An access in
        // front of the operator is the one being assigned.
        bool target = findAssignment(text, position, length) && start < position;
        if (target) {
            // A compound operator also needs the element's old value: "a[1] += 2" enters both
            // lists, "a[1] = 2" only termsLhs_. The plain pointer must be taken before the move
            // below, and it stays valid only as long as termsLhs_ keeps the shadow.
            if (length == 2) termsRead_.push_back(shadow.get());
            termsLhs_.push_back(std::move(shadow));
        } else {
            termsRhs_.push_back(std::move(shadow));
        }
        text.replace(start, end - start, accessName);
        from = start + accessName.size();
    }
    if (text != input)
        logPrintf("INFO  StateMachineExpression::shadowise transformed (%s) to (%s)\n", input.c_str(), text.c_str());
    return text;
}

// Carries out the statement if it is a simple one. With a variable on the left, a constant,
// variable or expression is read and assigned. Without a left side the expression is evaluated for
// its own effect, as in "a += 2", and `mark` plays no part. Any other form returns false with
// nothing evaluated.
bool StateMachineExpression::checkConstantAssignment(bool mark) {
    if (lhs_) {
        auto* variable = dynamic_cast<StateMachineTermVariable*>(lhs_);
        if (!variable || !rhs_) return false;
        if (!dynamic_cast<StateMachineTermImmediate*>(rhs_) && !dynamic_cast<StateMachineTermVariable*>(rhs_) &&
            !dynamic_cast<StateMachineTermExpression*>(rhs_))
            return false;
        // The operand is read first so that value() below gives the current result.
        readOperand(rhs_, 0.0);
        variable->assignFrom(params_.get(), &variables_, rhs_->value());
        if (mark) variable->setDefined(true);
        return true;
    }
    auto* expression = dynamic_cast<StateMachineTermExpression*>(rhs_);
    if (!expression) return false;
    expression->getNumber(params_.get(), &variables_, 0.0, statementText_);
    statementText_ = expression->getText(params_.get(), &variables_, 1);
    return true;
}

bool StateMachineExpression::isWaiting() {
    // One waiting operand is enough to hold up the statement. The words that are still parameters
    // are not asked here. The cast gives the list a single element type, since regid_ holds a
    // derived class.
    for (StateMachineTerm* term : {lhs_, rhs_, extra_, obj_, static_cast<StateMachineTerm*>(regid_.get())})
        if (term && term->isWaiting()) return true;
    return false;
}
