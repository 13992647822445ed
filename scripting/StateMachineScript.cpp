/*
 * Loads a line-based script, turns its lines into typed records with compiled statements, and runs
 * them one line per step. load reads through a stack of include files into one flat list of lines
 * and compiles each line as it arrives; link then checks the nesting and gives the lines a depth.
 * step picks branches and block ends by comparing those depths, so it relies on a successful link.
 * The first error is kept in errorText_, which stops loading, linking and stepping alike. Jumps
 * between states go through gotoState, which also clears calls, loops and answers still owed by
 * terms.
 */
#include "scripting/StateMachineScript.h"

#include "core/FileUtil.h"
#include "core/LogFile.h"
#include "core/QuotedString.h"
#include "core/Stopwatch.h"
#include "core/TextFunctions.h"
#include "core/TextScanner.h"
#include "scripting/StateMachineTermImmediate.h"
#include "scripting/StateMachineTermValueMap.h"
#include "scripting/StateMachineTermVariable.h"

#include <array>
#include <cctype>
#include <cmath>
#include <climits>

namespace {

// The location-independent keyword test: the scanner's rules (any letter case, then the end,
// a blank or a tab), at the start of the text.
bool keywordAt(const std::string& text, const char* keyword, size_t& position) {
    TextScanner scanner(text);
    // On a mismatch position stays unchanged, so a caller can try several keywords in a row with
    // the same variable.
    if (!scanner.matchKeyword(keyword)) return false;
    position = scanner.position();
    return true;
}

bool isIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The next identifier at or after `position`, passing over quoted parts whole.
bool nextIdentifier(const std::string& text, size_t& position, size_t& start, size_t& end) {
    // Finds names by scanning forward: in a1 = "b" + c the first call yields a1 and the next,
    // started at its end, yields c, because the quoted b is jumped over.
    size_t p = position;
    while (p < text.size()) {
        char c = text[p];
        if (c == '\'' || c == '"') {
            size_t close = text.find(c, p + 1);
            // A quote without a partner swallows the rest of the text, so nothing after it counts
            // as an identifier.
            p = close == std::string::npos ? text.size() : close + 1;
        } else if (isIdentifierStart(c)) {
            start = p;
            while (p < text.size() && isIdentifierChar(text[p])) ++p;
            end = p;
            return true;
        } else {
            ++p;
        }
    }
    position = p;
    return false;
}

int32_t saturatedSeconds(double value) {
    // Converting a double that is out of range to an integer is undefined behaviour, so NaN and
    // both ends are handled first. An endless pause gives INT32_MAX, and 2.9 gives 2.
    if (std::isnan(value)) return 0;
    if (value >= double(INT32_MAX)) return INT32_MAX;
    if (value <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(value);
}

// Rest of `text` from `position`, leading blanks and tabs skipped.
std::string restAfter(const std::string& text, size_t position) {
    // substr throws when the start lies beyond the end, hence the clamp.
    size_t p = std::min(position, text.size());
    skipBlanksAt(text, p);
    return text.substr(p);
}

const char* const kSourceEventPrefix = "      - - - - - - - - - - - - - - - - - - ";

}  // namespace

// ---------------------------------------------------------------- lines

StateMachineLine::StateMachineLine(const std::string& text) : sourceText(text), workingText(text) {
    // The dotted prefixes become part of a plain name, so global.x is compiled as global_x. This
    // works on workingText; sourceText keeps the line as written for messages and listings.
    replaceAll(workingText, "global.", "global_");
    replaceAll(workingText, "intern.", "intern_");
    replaceAll(workingText, "script.", "script_");
    // Comment removal: "//" outside quotes cuts the line.
    char open = 0;
    // Tracks the open quote character, so the other kind of quote inside it has no effect: in
    // "it's" // note the apostrophe is ignored, the second double quote closes, and the cut falls
    // at the slashes. Writing the bound as i + 1 < size keeps the look-ahead in range and also
    // copes with an empty line.
    for (size_t i = 0; i + 1 < workingText.size(); ++i) {
        char c = workingText[i];
        if (c == '\'' || c == '"') {
            if (open == 0) open = c;
            else if (open == c) open = 0;
        } else if (open == 0 && c == '/' && workingText[i + 1] == '/') {
            workingText.resize(i);
            break;
        }
    }
    // Runs after the cut, so blanks in front of a comment go too and a line holding just a comment
    // ends up with empty working text.
    trimTrailingBlanks(workingText);
}

std::string StateMachineLine::describe() const {
    std::string text;
    if (type != 0) text += stringPrintf(" what=%d", type);
    if (depth != 0) text += stringPrintf(" depth=%d", depth);
    if (statement) text += " expression=" + statement->describe();
    if (!callArguments.empty()) text += stringPrintf(" expressions=%d", int(callArguments.size()));
    return text;
}

// ---------------------------------------------------------------- construction

StateMachineScript::StateMachineScript(std::string machineName, ZolmarPort* port)
    : port_(port), machineName_(std::move(machineName)) {
    driveAccess_.line = -1;
    driveAccess_.enabled = true;
    variables_.setLogging(false);
    // Scripts can write false and true as ordinary names; they stand for the numbers 0 and 1.
    variables_.setSharedNumber("false", 0, false);
    variables_.setSharedNumber("true", 1, false);
    setActivityText("constructed");
}

StateMachineScript::~StateMachineScript() {
    terms_.closeAll();
    sources_.closeFiles();
    // Statements and parameters refer to terms: they go first.
    lines_.clear();
    // The map holds raw pointers into forRecords_, so it is emptied before the records are
    // destroyed.
    forLoops_.clear();
    forRecords_.clear();
    functions_.clear();
}

// ---------------------------------------------------------------- errors and texts

std::string StateMachineScript::lineText(int32_t index) const {
    // Works for indexes without a line too, because errors and reports may point past either end:
    // a negative index prints [---], one past the end prints its number.
    const StateMachineLine* l = line(index);
    if (!l) {
        return index < 0 ? std::string("   [---]") : stringPrintf("   [%03d]", index + 1);
    }
    std::string text = l->breakpoint ? "B| [" : " | [";
    // The file index is shown for included files. Index 2 and lineInFile 6 give [2@007], while the
    // same line in a file with index 0 gives [007].
    if (l->fileIndex != 0) text += stringPrintf("%d@", l->fileIndex);
    text += stringPrintf("%03d]\t", l->lineInFile + 1);
    return text + l->sourceText;
}

bool StateMachineScript::addError(const std::string& text, int32_t lineIndex) {
    // The first error wins: later ones are often consequences of it, so they are dropped and the
    // call returns false.
    if (!errorText_.empty() || text.empty()) return false;
    if (lineIndex >= 0) {
        errorText_ = lineText(lineIndex) + ", ";
        // Moves the current line to the failing one, so statusReport shows the source around the
        // error.
        currentLine_ = lineIndex;
    }
    errorText_ += text;
    closeTerms();
    return true;
}

void StateMachineScript::addWarning(const std::string& text, int32_t lineIndex) {
    // Like errors, just the first warning is kept. A warning does not stop the machine, but it
    // closes the terms all the same.
    if (!warningText_.empty() || text.empty()) return;
    warningText_ = (lineIndex >= 0 ? lineText(lineIndex) + ", " : std::string()) + text;
    closeTerms();
}

void StateMachineScript::logSourceEvent(const char* word, const std::string& name) const {
    logWrite(std::string(kSourceEventPrefix) + word + "(" + name + ")", true);
}

// ---------------------------------------------------------------- lookups

int32_t StateMachineScript::findState(const std::string& name) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        // Matches in any letter case against the text after the state keyword, so "state Init" is
        // found as INIT. If a name occurs twice, the first definition is the one used.
        if (lines_[i]->type == LINE_STATE && equalsNoCase(lines_[i]->argumentText, name)) return int32_t(i);
    }
    return -1;
}

StateMachineFunction* StateMachineScript::findFunction(const std::string& name) const {
    for (const auto& f : functions_) {
        if (equalsNoCase(f->name, name)) return f.get();
    }
    return nullptr;
}

StateMachineFor* StateMachineScript::forAt(int32_t lineIndex) const {
    // After link a loop can be found from either end, since the same record is registered under
    // its for line and its end line.
    auto it = forLoops_.find(lineIndex);
    return it == forLoops_.end() ? nullptr : it->second;
}

void StateMachineScript::registerFor(int32_t lineIndex, StateMachineFor* record) {
    forLoops_.emplace(lineIndex, record);  // the first record under an index stays
}

// ---------------------------------------------------------------- compiling

std::unique_ptr<StateMachineStatement> StateMachineScript::makeStatement(const std::string& text, bool plainAllowed,
                                                                         const std::string& sourceName,
                                                                         StateMachineFunction* function,
                                                                         int32_t lineNumber) {
    StateMachineStatementSource source;
    // Statements made here work on the script's own term list and variables by pointer, so these
    // must outlive the statements.
    source.text = text;
    source.terms = &terms_;
    source.variables = &variables_;
    source.sourceName = sourceName;
    source.plainExpressionsAllowed = plainAllowed;
    source.function = function;
    source.driveAccess = &driveAccess_;
    source.lineNumber = lineNumber;
    return stateMachineStatementFactory().make(source);
}

// Compiles while reading, so a line can use just what stands above it: a function must be defined
// before the line that calls it. Lines of all files go into one list, in reading order.
bool StateMachineScript::load(const std::string& fileName) {
    fileName_ = fileName;
    sources_.closeFiles();
    sources_.clearFileNames();
    if (!sources_.push(fileName)) {
        if (errorText_.empty())
            errorText_ = "failed to open state machine file " + fileName + " (" + sources_.lastProblem() + ")";
        closeTerms();
        return false;
    }
    StateMachineFunction* openFunction = nullptr;
    char buffer[kLineBuffer];
    // Ends at the line limit, at the first error, or when the file stack is empty. An include
    // pushes a file during compileLine, so the next round reads from the included file first.
    while (lines_.size() < size_t(kMaxLines) && errorText_.empty()) {
        IncludeFileStack::Frame* top = sources_.top();
        if (!top) break;
        if (!getLine(buffer, sizeof buffer, top->file, true)) {
            // End of one file: popping it resumes the including file at the line after the
            // include.
            logSourceEvent("closing", top->name);
            sources_.pop();
            if (const IncludeFileStack::Frame* back = sources_.top()) logSourceEvent("returning", back->name);
            continue;
        }
        auto owned = std::make_unique<StateMachineLine>(std::string(buffer));
        StateMachineLine& l = *owned;
        l.fileIndex = top->fileIndex;
        // This counter belongs to the file, whereas index runs over all files; messages use the
        // first, jumps the second.
        l.lineInFile = top->lineCounter++;
        const int32_t index = int32_t(lines_.size());
        lines_.push_back(std::move(owned));
        currentLine_ = index;

        // Must come before compileLine, so the statements are built with the function's local
        // names. The function header itself is left alone, because openFunction is set by
        // compiling that line.
        if (openFunction) compileTransformFuncLine(*openFunction, l.workingText);
        TextScanner first(l.workingText);
        QuotedString word;
        // A line that starts with the name of a known function is a call even without the call
        // keyword.
        const bool implicitCall = first.scanWord(word, false, false) && findFunction(word.text) != nullptr;
        if (l.isEmpty()) continue;
        // The pointer goes in twice: by value as the function this line belongs to, by reference
        // to set the one for the next line. So the endfunction line still counts as inside, and
        // the header as outside.
        compileLine(l, index, implicitCall, openFunction, openFunction);
    }
    if (lines_.size() >= size_t(kMaxLines) && sources_.depth() > 0 && errorText_.empty()) {
        const IncludeFileStack::Frame* top = sources_.top();
        // The index is one past the last line; lineText then prints a bare number, so the file is
        // named in the message.
        addError("file too long: " + (top ? top->name : std::string("???")), int32_t(lines_.size()));
    }
    const int32_t beyondFirst = sources_.closeFiles();
    if (beyondFirst > 0 && errorText_.empty()) addError("source files were still open! ", int32_t(lines_.size()));
    return link();
}

// Tries the keywords from top to bottom and takes the first match, so the order of the branches
// matters. An implicit call is tested after the include, define, function and return forms, which
// therefore win over a function of the same name, and before if, for, state and the rest, which
// lose to it.
bool StateMachineScript::compileLine(StateMachineLine& l, int32_t index, bool implicitCall,
                                     StateMachineFunction* openFunction, StateMachineFunction*& nextOpenFunction) {
    const std::string& text = l.workingText;
    const int32_t lineNumber = l.lineInFile + 1;
    size_t lead = 0;
    skipBlanksAt(text, lead);
    size_t pos = lead;
    auto is = [&](const char* keyword) { return keywordAt(text, keyword, pos); };
    auto err = [&](const std::string& message) { addError(message, index); };
    // The parts of a for loop are kept in its record and not in l.statement, so the general error
    // test near the end does not see them; the prefix tells which part failed.
    auto checked = [&](std::unique_ptr<StateMachineStatement>& statement, const char* prefix) {
        if (statement && !statement->firstError().empty()) err(prefix + statement->firstError());
    };

    if (is("#include")) {
        l.type = LINE_INCLUDE;
        const std::string name = restAfter(text, pos);
        if (sources_.isFull()) {
            err("too deep include file " + name);
        } else {
            const std::string resolved = sources_.resolvePath(name);
            bool seen = false;
            // A file whose resolved path is already listed is skipped without an error, so a
            // repeated or circular include does not read it again.
            for (const std::string& known : sources_.fileNames()) seen = seen || known == resolved;
            if (!seen) {
                logSourceEvent("opening", name);
                FILE* before = sources_.currentFile();
                // A failed push shows as an unchanged current file, which is why the file was
                // noted beforehand.
                if (sources_.push(name) == before)
                    err("failed to open state machine include file " + name + " (" + sources_.lastProblem() + ")");
            }
        }
    } else if (is("#define")) {
        l.type = LINE_DEFINE;
        TextScanner scanner(text, pos);
        QuotedString name;
        scanner.scanWord(name, false, false);
        const std::string value = text.substr(scanner.position());
        bool clash = false;
        if (!name.text.empty() && !name.isQuoted()) {
            // The name must be new, so the lookup has to happen before makeStatement below, which
            // may itself bring the term into being. Empty and quoted names are not looked up.
            terms_.ensureLogFile(name, variables_);
            if (terms_.findByName(name.text)) {
                clash = true;
                err("already defined #define: lhs=" + name.text + ", rhs=" + value);
            }
        }
        if (!clash) {
            // The definition is compiled as an assignment, so "#define LIMIT 5" assigns 5 to
            // LIMIT. checkConstantAssignment then insists on a plain constant as the value.
            l.statement = makeStatement(name.text + "=" + value, false, machineName_, openFunction, lineNumber);
            if (!l.statement->checkConstantAssignment(true)) {
                err("simple immediate value expected for #define: lhs=" + name.text + ", rhs=" + value);
            }
        }
    } else if (is("function")) {
        l.type = LINE_FUNCTION;
        TextScanner scanner(text, pos);
        QuotedString name;
        scanner.scanWord(name, false, false);
        if (openFunction) {
            err("already in function: " + openFunction->name);
        } else if (findFunction(name.text)) {
            err("function already defined: " + name.text);
        } else {
            auto f = std::make_unique<StateMachineFunction>();
            f->name = name.text;
            // Parameters are ordinary variables with this prefix: parameter x of function add
            // becomes _func_add_x, which keeps it apart from an x elsewhere in the script.
            f->localPrefix = "_func_" + name.text + "_";
            f->definitionLine = index;
            QuotedString parameter;
            for (int32_t n = 0; n < kMaxWords && (parameter = QuotedString(), scanner.scanWord(parameter, false, false));
                 ++n) {
                const std::string local = f->localPrefix + parameter.text;
                bool known = false;
                for (const auto& term : f->parameters) known = known || equalsNoCase(term->name(), local);
                // A repeated parameter name, in any letter case, is dropped: "function f a A b"
                // has two parameters, and calls must pass two arguments.
                if (!known) f->parameters.push_back(std::make_unique<StateMachineTermVariable>(local, variables_));
            }
            // Taken before the move below empties f. The object itself stays where it is, so the
            // pointer remains valid.
            nextOpenFunction = f.get();
            functions_.push_back(std::move(f));
        }
    } else if (is("endfunction") || is("end function")) {
        l.type = LINE_END_FUNCTION;
        if (!openFunction) err("not in function: ");
        nextOpenFunction = nullptr;
    } else if (is("return")) {
        l.type = LINE_RETURN;
        if (!openFunction) err("not in function: ");
    } else if (implicitCall || is("call function") || is("callfunction") || is("call")) {
        // The longer spellings are tried before plain call; otherwise "call function add" would
        // look for a function named "function".
        l.type = LINE_CALL;
        if (implicitCall) pos = lead;
        TextScanner scanner(text, pos);
        QuotedString name;
        scanner.scanWord(name, false, false);
        l.calledFunctionName = name.text;
        StateMachineFunction* f = findFunction(name.text);
        if (!f) {
            err("function not found: " + name.text);
        } else if (f == openFunction) {
            // A function has one set of parameter variables, so a nested call of itself would
            // overwrite the outer call's values. Testing the open function is enough: because
            // definitions must come before calls, two functions cannot call each other.
            err("recursion not allowed: " + name.text);
        } else {
            QuotedString argument;
            for (int32_t n = 0; n < kMaxWords && (argument = QuotedString(), scanner.scanWord(argument, true, true));
                 ++n) {
                // Each argument becomes a statement of its own that may be a plain expression; it
                // is evaluated when the call runs, not here.
                l.callArguments.push_back(makeStatement(argument.text, true, "", openFunction, lineNumber));
            }
            if (l.callArguments.size() != f->parameters.size()) {
                err(stringPrintf("parameter count: got=%d expected=%d", int(l.callArguments.size()),
                                 int(f->parameters.size())));
            }
        }
    } else if (is("if")) {
        l.type = LINE_IF;
        l.statement = makeStatement(restAfter(text, pos), true, machineName_, openFunction, lineNumber);
    } else if (is("elif") || is("elsif") || is("elseif") || is("else if")) {
        // This branch must stand before the one for else: "else if x" would match else there and
        // fail with "if x" as unexpected text.
        l.type = LINE_ELIF;
        l.statement = makeStatement(restAfter(text, pos), true, machineName_, openFunction, lineNumber);
    } else if (is("pause")) {
        l.type = LINE_PAUSE;
        const std::string rest = restAfter(text, pos);
        // A bare pause has no statement, so step sees the value 0 for it.
        if (!rest.empty()) l.statement = makeStatement(rest, true, machineName_, openFunction, lineNumber);
    } else if (is("else") || is("endif") || is("end if") || is("endfor") || is("end for") || is("endstate") ||
               is("end state") || is("continue")) {
        // The text between lead and pos is the spelling that matched; lower case makes it
        // comparable. Whatever is left over in the chain below is one of the two endstate
        // spellings.
        const std::string keyword = text.substr(lead, pos - lead);
        std::string lower;
        for (char c : keyword) lower += char(std::tolower(static_cast<unsigned char>(c)));
        l.type = lower == "else"                       ? LINE_ELSE
                 : lower == "endif" || lower == "end if" ? LINE_END_IF
                 : lower == "endfor" || lower == "end for" ? LINE_END_FOR
                 : lower == "continue"                   ? LINE_CONTINUE
                                                         : LINE_END_STATE;
        const std::string rest = restAfter(text, pos);
        if (!rest.empty()) err("unexpected text: " + rest);
    } else if (is("state") || is("goto")) {
        // Both keywords share this branch, and four characters tell them apart: "goto" against
        // "stat".
        l.type = equalsNoCase(text.substr(lead, 4), "goto") ? LINE_GOTO : LINE_STATE;
        TextScanner scanner(text, pos);
        QuotedString firstWord, second;
        // Exactly one word is wanted. The name is not stored here; it reaches findState and
        // gotoState through argumentText, set at the end.
        if (!scanner.scanWord(firstWord, false, false)) {
            err("name exprected");
        } else if (scanner.scanWord(second, false, false)) {
            err("unexpected text: " + second.text);
        }
    } else if (is("for")) {
        l.type = LINE_FOR;
        auto record = std::make_unique<StateMachineFor>();
        record->forLine = index;
        StateMachineFor* rec = record.get();
        forRecords_.push_back(std::move(record));
        // Registered under the for line now; the entry for the end line has to wait for link,
        // which finds the matching end.
        registerFor(index, rec);
        const std::vector<std::string> parts = splitQuoted(restAfter(text, pos), "", 0, true);
        if (parts.size() != 3) {
            err("expected: init test inc ");
        } else {
            rec->init = makeStatement(parts[0], true, machineName_, openFunction, lineNumber);
            rec->test = makeStatement(parts[1], true, machineName_, openFunction, lineNumber);
            rec->inc = makeStatement(parts[2], true, machineName_, openFunction, lineNumber);
            checked(rec->init, "for init: ");
            checked(rec->test, "for test: ");
            checked(rec->inc, "for inc: ");
        }
    } else {
        const std::string statementText = text.substr(lead);
        l.type = stateMachineStatementFactory().isAssignment(statementText) ? LINE_ASSIGNMENT : LINE_STATEMENT;
        // There is no keyword to strip, so argumentText becomes the whole line.
        pos = lead;
        l.statement = makeStatement(statementText, false, machineName_, openFunction, lineNumber);
    }
    // If an earlier branch has already reported an error, this one is ignored, since addError
    // keeps the first.
    if (l.statement && !l.statement->firstError().empty()) err("expression: " + l.statement->firstError());
    l.argumentText = restAfter(text, pos);
    return errorText_.empty();
}

// Renames the function's parameters in a body line. With function add and parameter a, the line "b
// = a + 1" becomes "b = _func_add_a + 1": b has no matching parameter and stays. Names in quotes
// are passed over, and the comparison respects letter case.
void StateMachineScript::compileTransformFuncLine(StateMachineFunction& function, std::string& text) {
    std::string copy = text;
    size_t p = 0;
    for (int32_t n = 0; n < kMaxWords; ++n) {
        size_t start = 0, end = 0;
        if (!nextIdentifier(copy, p, start, end)) break;
        const std::string local = function.localPrefix + copy.substr(start, end - start);
        for (const auto& parameter : function.parameters) {
            if (parameter->name() == local) {
                copy.replace(start, end - start, local);
                // The replacement is longer than the name, so the end moves with it; the scan
                // would otherwise go on in the middle of the inserted text.
                end = start + local.size();
                break;
            }
        }
        p = end;
    }
    if (copy != text) {
        logWrite("INFO  StateMachineScript::compileTransformFuncLine transformed (" + text + ") to (" + copy + ")",
                 true);
        text = copy;
    }
}

StateMachineTerm* StateMachineScript::debugTerm(bool create) {
    // Looked up until it is found, then cached, so the reset to 0 below happens once and does not
    // undo a value set later.
    if (debug_) return debug_;
    const QuotedString name("script_debug");
    StateMachineTerm* term = nullptr;
    if (create) {
        term = terms_.findOrCreateVariable(name, variables_);
    } else {
        terms_.ensureLogFile(name, variables_);
        term = terms_.findByName(name.text);
    }
    if (term) {
        debug_ = term;
        setTermNumber(term, 0.0);
    }
    return term;
}

double StateMachineScript::termNumber(StateMachineTerm* term) {
    // A missing term reads as 0 and ignores writes, so the optional control terms need no test at
    // the call sites.
    return term ? term->getNumber(&ownParameters_, &variables_, 0.0, std::string()) : 0.0;
}

void StateMachineScript::setTermNumber(StateMachineTerm* term, double value) {
    if (term) term->setNumber(&ownParameters_, &variables_, value, std::string());
}

// Checks that blocks are properly nested and sets the depths used by step. open is the innermost
// block and stack holds those around it. A state line has depth 0, its body 1, and the body of an
// if in it 2, while the if, its else and its endif all have depth 1.
bool StateMachineScript::link() {
    if (!errorText_.empty()) return false;
    std::pair<int32_t, int32_t> open{0, -1};
    std::vector<std::pair<int32_t, int32_t>> stack;
    auto openBlock = [&](int32_t type, int32_t lineIndex) {
        if (open.first != 0) stack.push_back(open);
        open = {type, lineIndex};
    };
    auto closeBlock = [&]() {
        if (stack.empty()) {
            open = {0, -1};
        } else {
            open = stack.back();
            stack.pop_back();
        }
    };
    for (int32_t t = 0; errorText_.empty(); ++t) {
        currentLine_ = t;
        StateMachineLine* l = line(t);
        if (!l) break;
        if (l->isEmpty()) continue;
        const int32_t h = open.first != 0 ? int32_t(stack.size()) + 1 : 0;
        l->depth = h;
        const int32_t type = l->type;
        auto fail = [&](const char* message) { addError(message, t); };
        // Includes and defines may stand inside or outside a block and leave the nesting as it is.
        if (type == LINE_INCLUDE || type == LINE_DEFINE) continue;
        if (type == LINE_STATE || type == LINE_FUNCTION) {
            // States and functions must start at the outermost level, so neither can contain the
            // other. The line -1 means "not needed": just a for block has to be found again by its
            // line.
            if (open.first == 0) openBlock(type, -1);
            else fail(type == LINE_STATE ? "state unexpected " : "function unexpected ");
            continue;
        }
        if (open.first == 0) {
            fail("unexpected outside state ... end state");
            continue;
        }
        const bool inIf = open.first == LINE_IF || open.first == LINE_ELIF;
        switch (type) {
        case LINE_END_STATE:
            if (open.first == LINE_STATE) l->depth = h - 1, closeBlock();
            else fail("end state unexpected ");
            break;
        case LINE_IF:
            openBlock(LINE_IF, -1);
            break;
        case LINE_ELIF:
            // Changes the open block in place and does not open another, so one endif closes the
            // whole chain. The line moves up to the depth of the if, which lets a false condition
            // find it.
            if (inIf) open.first = LINE_ELIF, l->depth = h - 1;
            else fail("else if unexpected ");
            break;
        case LINE_ELSE:
            // Once the type is LINE_ELSE, inIf is false, so a second else or an elif after it is
            // refused.
            if (inIf) open.first = LINE_ELSE, l->depth = h - 1;
            else fail("else unexpected ");
            break;
        case LINE_END_IF:
            if (inIf || open.first == LINE_ELSE) l->depth = h - 1, closeBlock();
            else fail("end if unexpected ");
            break;
        case LINE_END_FUNCTION:
            if (open.first == LINE_FUNCTION) l->depth = h - 1, closeBlock();
            else fail("end func unexpected ");
            break;
        case LINE_FOR:
            openBlock(LINE_FOR, t);
            break;
        case LINE_END_FOR:
            if (open.first != LINE_FOR) {
                fail("end for unexpected ");
            } else if (StateMachineFor* rec = forAt(open.second)) {
                rec->endForLine = t;
                // The second registration lets step reach the record from the end line and jump
                // back.
                registerFor(t, rec);
                l->depth = h - 1;
                closeBlock();
            } else {
                fail("end for unmatched ");
            }
            break;
        default:
            break;
        }
    }
    if (errorText_.empty() && open.first != 0) addError("unexpected end of file", int32_t(lines_.size()) - 1);
    if (!errorText_.empty()) return false;
    // A script of blank and comment lines only has nothing to run either.
    bool anyLine = false;
    for (const auto& l : lines_) anyLine = anyLine || !l->isEmpty();
    // With no lines at all setCurrentLine reports the error itself; the second test adds it for a
    // script whose lines are all empty.
    if (setCurrentLine(0) && !anyLine) addError("line number not found: ", 0);
    if (!errorText_.empty()) return false;
    // The control terms are optional: a name the lookup does not find leaves a null pointer, and
    // the default is not set. The defaults are written before the first step, so assignments in
    // the script take effect over them.
    auto bound = [&](const char* name) {
        terms_.ensureLogFile(QuotedString(name), variables_);
        return terms_.findByName(name);
    };
    if ((turbo_ = bound("turbo"))) setTermNumber(turbo_, 1.0);
    if ((atomic_ = bound("atomic"))) setTermNumber(atomic_, 0.0);
    if ((name_ = bound("name"))) name_->setText(&ownParameters_, &variables_, machineName_);
    if ((outputFiles_ = bound("outputFiles")))
        outputFiles_->setText(&ownParameters_, &variables_, stateMachineExtern().outputFilesFolder());
    debugTerm(false);
    return errorText_.empty();
}

// ---------------------------------------------------------------- running

StateMachineLine* StateMachineScript::setCurrentLine(int32_t index) {
    StateMachineLine* l = line(index);
    if (!l) {
        addError("line number not found: ", index);
        return nullptr;
    }
    currentLine_ = index;
    return l;
}

StateMachineLine* StateMachineScript::nextLine() {
    if (!errorText_.empty() || currentLine_ < 0) return nullptr;
    while (StateMachineLine* l = line(currentLine_)) {
        // Empty lines are skipped by moving currentLine_ itself, so afterwards it is the index of
        // the line returned. Running past the end gives null without an error.
        if (!l->isEmpty()) return l;
        ++currentLine_;
    }
    return nullptr;
}

// Finds the end line that closes the block whose line is at or after from. The first line with
// content sets the depth: from an else at depth 1 the body at depth 2 is passed over and the endif
// at depth 1 is returned. A starting line that is itself an end line is returned at once.
int32_t StateMachineScript::findBlockEnd(int32_t from) const {
    int32_t i = std::max(from, 0);
    while (line(i) && line(i)->isEmpty()) ++i;
    const StateMachineLine* first = line(i);
    if (!first) return -1;
    const int32_t d = first->depth;
    for (; const StateMachineLine* l = line(i); ++i) {
        if (l->isEmpty() || l->depth > d) continue;
        // Leaving the enclosing block before an end line was met means there is none at this
        // depth.
        if (l->depth < d) return -1;
        if (l->type == LINE_END_STATE || l->type == LINE_END_IF || l->type == LINE_END_FUNCTION ||
            l->type == LINE_END_FOR)
            return i;
    }
    return -1;
}

int32_t StateMachineScript::findNextAtDepth(int32_t depth, int32_t from) const {
    for (int32_t i = std::max(from, 0); const StateMachineLine* l = line(i); ++i) {
        if (l->isEmpty()) continue;
        if (l->depth == depth) return i;
        // A shallower line first means that the wanted block is empty. A true if followed directly
        // by else looks for depth 2, meets the else at depth 1, and goes on to the endif.
        if (l->depth < depth) return findBlockEnd(i);
    }
    return -1;
}

void StateMachineScript::resetCallsAndLoops() {
    callStack_.clear();
    currentFunction_ = nullptr;
    // An active record would make the next visit to the loop skip its init.
    for (const auto& record : forRecords_) record->active = false;
}

void StateMachineScript::endLoopsOf(const StateMachineFunction& f) {
    // A return from inside a loop leaves its record active; the next call must start the
    // loop afresh (run its init), so every loop of the function ends with the function.
    int32_t end = f.definitionLine + 1;
    while (size_t(end) < lines_.size() && lines_[size_t(end)]->type != LINE_END_FUNCTION) ++end;
    // A loop belongs to the function when its for line lies between the header and the first
    // endfunction after it; functions cannot nest, so that one is the right end.
    for (const auto& record : forRecords_)
        if (record->forLine > f.definitionLine && record->forLine < end) record->active = false;
}

void StateMachineScript::closeTerms() {
    terms_.closeAll();
    dropOwedAnswers();
}

bool StateMachineScript::gotoState(const std::string& name, bool quiet) {
    // Looked up before anything is changed, so an unknown name leaves state, calls and loops as
    // they were. With quiet set it is not even an error.
    const int32_t index = findState(name);
    if (index < 0) {
        if (!quiet) addError("state not found: " + name, currentLine_);
        return false;
    }
    currentStateName_ = name;
    // A statement left waiting for its drive work would take that old answer when the machine
    // came back to it, instead of asking again.
    dropOwedAnswers();
    // Leaving a function or loop by a jump must not leave its return point or loop state behind.
    resetCallsAndLoops();
    // Enters behind the header, because step does not run past a state line.
    return setCurrentLine(index + 1) != nullptr;
}

namespace {
// The operands of a statement that may wait (for the user, or for its drive work).
std::array<StateMachineTerm*, 4> waitingCandidates(const StateMachineStatement& statement) {
    return {statement.leftHand(), statement.rightHand(), statement.secondRightHand(), statement.registerOperand()};
}
// The first operand of the statement that waits.
StateMachineTerm* waitingOperand(const StateMachineStatement& statement) {
    // Operands may be absent, so each is tested for null. If several wait, the order of the
    // candidates decides which one the report names.
    for (StateMachineTerm* term : waitingCandidates(statement))
        if (term && term->isWaiting()) return term;
    return nullptr;
}
}  // namespace

void StateMachineScript::dropOwedAnswers() {
    // Only the statement the machine waits at can be owed an answer.
    const StateMachineLine* awaited = line(awaitedLine_);
    // With nothing awaited the index is -1 and there is no line, which makes this call harmless
    // from closeTerms at any time, also while loading.
    if (awaited && awaited->statement) {
        for (StateMachineTerm* term : waitingCandidates(*awaited->statement))
            if (term) term->dropOwedAnswer();
    }
    awaitedLine_ = -1;
}

// Runs one line: first its statement, if it has one, then the move that its type asks for, then
// the skip to the next line with content. True means there is a line to go on with or an answer to
// wait for; false means an error or a place where running stops.
bool StateMachineScript::step() {
    // A statement taking the answer to its drive request finishes the step that sent it.
    if (!resumesAwaitedStatement()) ++stepCounter_;  // counts on for a long run with 32-bit wrap-around
    // Cleared after the test above, which still needs the old value, and set again below if the
    // statement goes on waiting.
    awaitedLine_ = -1;
    if (!errorText_.empty()) return false;
    StateMachineLine* r = nextLine();
    if (!r || r->type == LINE_DEFINE) return false;
    double v = 0.0;
    if (r->statement) {
        v = r->statement->execute(port_);
        if (!r->statement->firstError().empty()) {
            const std::string message = "Expression: " + r->statement->firstError();
            // With an existing catch state a failed statement does not stop the machine: the
            // message becomes a warning and the run goes on in that state. Without one it is an
            // error.
            if (findState(catchStateName_) >= 0) {
                addWarning(message, currentLine_);
                closeTerms();
                // The statement may run again later; its old error would then look like a new
                // failure.
                r->statement->clearFirstError();
                if (debug_) {
                    const int32_t control = scriptNumberToInt(termNumber(debug_));
                    if (control == 3 || control == 4) setTermNumber(debug_, 1.0);
                }
                return gotoState(catchStateName_, false);
            }
            return setError(message, false, currentLine_);
        }
        if (r->statement->awaitingWork()) {
            // Its drive work runs elsewhere: the machine waits at this line, which runs again
            // (and only then takes its value) once the work is back.
            waitingTerm_ = waitingOperand(*r->statement);
            awaitedLine_ = currentLine_;
            // Returns before the line is advanced, so the next step runs the same statement again.
            return true;
        }
    }
    bool advance = true;
    switch (r->type) {
    case LINE_STATE:
    case LINE_END_STATE:
    case LINE_FUNCTION:
        // These lines end the step without moving, so further steps stay here and return false
        // until gotoState leads elsewhere.
        return false;
    case LINE_IF:
    case LINE_ELIF:
        // True looks for the body, one level deeper. False looks for the next line at the same
        // depth, which is the following elif, else or endif; an elif then tests its own condition
        // in the next step.
        currentLine_ = findNextAtDepth(v != 0.0 ? r->depth + 1 : r->depth, currentLine_ + 1);
        advance = false;
        break;
    case LINE_ELSE:
        // An else is reached when the conditions before it were false. A branch that was taken
        // jumps over it at the end of step.
        currentLine_ = findNextAtDepth(r->depth + 1, currentLine_ + 1);
        advance = false;
        break;
    case LINE_PAUSE: {
        // A pause of NaN seconds is no pause at all; an endless one waits until the machine
        // is sent elsewhere.
        const double seconds = std::isnan(v) ? 0.0 : v;
        // A negative time sets no pause; zero sets one that is due at once. step does not look at
        // paused_ itself, so holding back until wakeTime_ is up to the caller.
        if (seconds >= 0.0) {
            paused_ = true;
            wakeTime_ = externElapsedSeconds() + seconds;
        }
        ++currentLine_;
        break;
    }
    case LINE_CONTINUE:
        // Restarts the current state from its first line. It does not go on with the next round of
        // a loop: calls and loops are dropped by the jump.
        gotoState(currentStateName_, false);
        advance = false;
        break;
    case LINE_GOTO:
        gotoState(r->argumentText, false);
        advance = false;
        break;
    case LINE_END_FUNCTION:
    case LINE_RETURN:
        if (!currentFunction_) {
            setError("not in func: " + r->calledFunctionName, false, currentLine_);
        } else {
            // Needs the function that is ending, so it comes before currentFunction_ goes back to
            // the caller.
            endLoopsOf(*currentFunction_);
            std::pair<StateMachineFunction*, int32_t> back{nullptr, -1};
            if (!callStack_.empty()) {
                back = callStack_.back();
                callStack_.pop_back();
            }
            currentFunction_ = back.first;
            // Without a stored return point the index is -1, which setCurrentLine turns into an
            // error.
            setCurrentLine(back.second);
        }
        advance = false;
        break;
    case LINE_CALL: {
        StateMachineFunction* f = findFunction(r->calledFunctionName);
        if (!f) {
            setError("function not found: " + r->calledFunctionName, false, currentLine_);
        } else {
            for (size_t i = 0; i < r->callArguments.size(); ++i) {
                StateMachineStatement& argument = *r->callArguments[i];
                argument.execute(port_);
                // The value passed is that of the right operand if there is one, otherwise of the
                // left.
                StateMachineTerm* source = argument.rightHand() ? argument.rightHand() : argument.leftHand();
                if (source && i < f->parameters.size()) {
                    f->parameters[i]->assignFrom(&ownParameters_, &variables_, source->value());
                }
            }
            // Saves the caller and the line to return to: a call at index 12 stores 13, and the
            // return goes on there.
            callStack_.emplace_back(currentFunction_, currentLine_ + 1);
            currentFunction_ = f;
            setCurrentLine(f->definitionLine + 1);
        }
        advance = false;
        break;
    }
    case LINE_FOR: {
        StateMachineFor* rec = forAt(currentLine_);
        if (!rec) {
            setError("!stateMachineFor: " + r->calledFunctionName, false, currentLine_);
            break;
        }
        // The end line jumps back here with the record still active, so init runs once per loop.
        // With init i=0, test i<3 and inc i=i+1 the body runs for 0, 1 and 2; at 3 the test fails.
        if (!rec->active) {
            rec->active = true;
            if (rec->init) rec->init->execute(port_);
        }
        if (rec->test && rec->test->execute(port_) != 0.0) {
            ++currentLine_;
        } else {
            // Made inactive on the way out, so that reaching the loop again runs init again.
            rec->active = false;
            currentLine_ = rec->endForLine + 1;
        }
        break;
    }
    case LINE_END_FOR: {
        StateMachineFor* rec = forAt(currentLine_);
        if (!rec) {
            setError("!stateMachineFor: " + r->calledFunctionName, false, currentLine_);
        } else if (!rec->active) {
            // An end line met while its loop is not active was not reached through the for line,
            // so there is no round to finish.
            setError("!stateMachineFor->active: " + r->calledFunctionName, false, currentLine_);
        } else {
            if (rec->inc) rec->inc->execute(port_);
            // Goes back to the for line, where the test decides about another round.
            currentLine_ = rec->forLine;
        }
        advance = false;
        break;
    }
    default:
        ++currentLine_;
        break;
    }
    if (!errorText_.empty()) return false;
    waitingTerm_ = r->statement ? waitingOperand(*r->statement) : nullptr;
    // Jumps have already chosen their target, so they use 0; no depth is below that, and the
    // comparison further down has no effect.
    const int32_t m = advance ? r->depth : 0;
    StateMachineLine* n = nextLine();
    if (!n) return false;
    // The next line being shallower means a block has just been finished. After the last line of a
    // taken branch, at depth 2, an else at depth 1 follows, and the jump goes to its endif. If the
    // next line is an end line itself, the position stays there.
    if (advance && n->depth < m) currentLine_ = findBlockEnd(currentLine_);
    return true;
}

// ---------------------------------------------------------------- reports

void StateMachineScript::setActivityText(const std::string& text) {
    // Also publishes the text as a global variable named after the machine, with dots turned into
    // underscores: machine pump gives pump_debug. The variable is linked into the script's own
    // list just the first time.
    activityText_ = text;
    ExpressionItemList& global = stateMachineExtern().globalVariables();
    std::string name = machineName_ + ".debug";
    replaceAll(name, ".", "_");
    const bool first = debugVariable_ == nullptr;
    debugVariable_ = global.setString(name, text, debugVariable_);
    if (first && debugVariable_) variables_.linkVariable(name, global, name);
}

void StateMachineScript::statusReport(const std::string& head, int32_t start, int32_t count) {
    std::string report = head;
    if (!errorText_.empty()) report += ", error=" + errorText_;
    if (!warningText_.empty()) report += ", warning=" + warningText_;
    report += ", state " + currentStateName_;
    if (stepCounter_ != 0) report += stringPrintf(", ticked=%d", stepCounter_);
    if (paused_) report += stringPrintf(", pause=%d", saturatedSeconds(wakeTime_ - externElapsedSeconds()));
    if (waitingTerm_) report += ", waiting=" + waitingTerm_->name();
    report += "\nname=" + machineName_;
    report += ", source filename=" + fileName_;
    const int32_t pc = currentLine_;
    if (pc >= 0 && start <= 0 && count >= 0) {
        report += "\nsource:";
        // The window is relative to the current line: at index 5 of ten lines, start -3 and count
        // 2 show indexes 2 to 7. The clamps let it reach slightly past both ends of the script,
        // and 64-bit arithmetic keeps extreme arguments from overflowing.
        const int64_t from = std::max<int64_t>(start, -int64_t(pc) - 2);
        const int64_t to = std::min<int64_t>(count, int64_t(lines_.size()) + 2 - pc);
        int32_t previousFile = 0;
        for (int64_t i = from; i <= to; ++i) {
            const int32_t o = int32_t(pc + i);
            if (const StateMachineLine* l = line(o)) {
                // Names the source file when it differs from that of the line before. The start
                // value is 0, so lines with file index 0 get no name until the window comes back
                // to them from an include.
                if (l->fileIndex != previousFile) {
                    const auto& names = sources_.fileNames();
                    if (size_t(l->fileIndex) < names.size()) report += "\n" + names[size_t(l->fileIndex)];
                    previousFile = l->fileIndex;
                }
            }
            report += i == 0 ? "\n->" : "\n  ";
            report += lineText(o);
        }
    }
    setActivityText(report);
}

void StateMachineScript::dumpListing() const {
    for (int32_t i = 0; i < kMaxLines; ++i) {
        const StateMachineLine* l = line(i);
        if (!l) break;
        std::string extra = l->describe();
        // Loop parts are not in the line's own statement, so describe leaves them out; they are
        // added here at both ends of the loop.
        if (const StateMachineFor* rec = forAt(i); rec && (rec->forLine == i || rec->endForLine == i)) {
            if (rec->init) extra += " init:" + rec->init->describe();
            if (rec->test) extra += " test:" + rec->test->describe();
            if (rec->inc) extra += " inc:" + rec->inc->describe();
        }
        logWrite(extra.empty() ? lineText(i) : lineText(i) + " >>> " + extra, true);
    }
}

bool StateMachineScriptExpressionItemList::dumpVariable(const std::string& name, std::vector<std::string>& texts) {
    // False means that nothing was added to texts, here and in the other refusals below.
    if (!script_ || name.empty() || name.front() == '"' || name.front() == '\'') return false;
    StateMachineTermList& terms = script_->terms();
    terms.ensureLogFile(QuotedString(name), *this);
    StateMachineTerm* term = terms.findByName(name);
    if (!term) return false;
    if (auto* map = dynamic_cast<StateMachineTermValueMap*>(term)) {
        texts.push_back(name + stringPrintf(" (%ld)", long(map->entryCount())));
        if (map->entryCount() == 0) {
            texts.push_back("[]");
        } else if (!map->hasNumericKeys()) {
            texts.push_back("[no int keys]");
        } else {
            // Computed in 64 bits, since the distance between two 32-bit keys may not fit in 32.
            const int64_t span = int64_t(map->highestKey()) - map->lowestKey() + 1;
            // Walks the whole range from the lowest key and not just the entries: keys 2 and 4
            // give a span of 3, and key 3 is listed with an empty value. Fewer than five keys stay
            // on one line; beyond 32 the list is cut and ends in dots.
            const int64_t shown = std::min<int64_t>(span, 32);
            const std::string separator = span < 5 ? "  " : "\n  ";
            std::string text = "[";
            for (int64_t k = 0; k < shown; ++k) {
                const int32_t key = int32_t(map->lowestKey() + k);
                ExpressionResult value;
                const bool found = map->get(stringPrintf("%d", key), value);
                text += separator + stringPrintf("%d: ", key) +
                        (found ? ExpressionItemList::describeVariable(value, nullptr) : std::string());
            }
            text += separator + (shown == span ? "]" : "...");
            texts.push_back(text);
        }
        return true;
    }
    const bool plain = dynamic_cast<StateMachineTermImmediate*>(term) || dynamic_cast<StateMachineTermVariable*>(term);
    // Covers constants and variables that hold text; a number, or another kind of term, gives
    // false.
    if (plain && term->value().type == ExpressionResult::kText) {
        texts.push_back(name);
        texts.push_back("\"" + term->value().text() + "\"    //  " + term->describe());
        return true;
    }
    return false;
}
