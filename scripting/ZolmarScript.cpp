/*
 * Interprets a script text line by line, working on 32-bit integer variables and exchanging
 * register values with a drive through the scriptHost functions. open loads the text and step is
 * then called until it returns something other than kOk. A step first finishes what earlier lines
 * left pending (a sleep, a key wait, a jump, a routine to skip, a loop) and then runs one line,
 * whose statements are separated by commas. Jumps and loops are just recorded by their statements
 * and carried out by moving position_ in the next step. runtimeError puts a failure into status_,
 * which stays set until resetRun.
 */
#include "scripting/ZolmarScript.h"

#include "core/FileUtil.h"
#include "core/TextFunctions.h"
#include "platform/Path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// "speed" writes the speed set point.
constexpr int32_t kSpeedRegister = 49;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
// The terminating 0 counts, so a keyword may end the text. Comma and semicolon do not, so a blank
// has to stand between a keyword and either of them.
bool isDelimiter(char c) { return c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentifierCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_';
}
// The -1 for other characters is what ends the digit loops.
int hexDigit(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

const char* skipBlanks(const char* p) {
    while (isBlank(*p)) ++p;
    return p;
}

const char* lineEnd(const char* p) { return p + std::strlen(p); }

// A keyword is a whole word: the text starts with it and a delimiter follows.
bool matchKeyword(const char*& p, const char* word) {
    // p moves only on a match, so keywords can be tried one after another on the same text.
    // "forward" does not match "for".
    size_t length = std::strlen(word);
    if (std::strncmp(p, word, length) != 0 || !isDelimiter(p[length])) return false;
    p += length;
    return true;
}

// "end for": the blank between the two words may be missing or repeated.
bool matchEndFor(const char*& p) {
    if (std::strncmp(p, "end", 3) != 0) return false;
    // Works on a copy of the position, so a failed match leaves p in front of "end" and "end
    // routine" can still be tried.
    const char* q = skipBlanks(p + 3);
    if (!matchKeyword(q, "for")) return false;
    p = q;
    return true;
}

// A word up to the next blank, tab or statement separator (so that 'call sub, msg back'
// calls "sub"); longer words keep their first `limit` characters.
std::string readWord(const char*& p, size_t limit) {
    // p passes the whole word even when the result is cut, so no remainder is taken for the next
    // parameter.
    p = skipBlanks(p);
    const char* start = p;
    while (*p != 0 && !isBlank(*p) && *p != ',') ++p;
    return std::string(start, std::min(size_t(p - start), limit));
}

// Arithmetic of the language: signed 32 bits with two's-complement wrap-around.
int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
// Signed overflow is undefined in C++, so the sums are formed unsigned: -2147483648 minus 1 gives
// 2147483647.
int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t wrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
// -2147483648 has no positive counterpart and stays itself, and so does its wrapAbs.
int32_t wrapNeg(int32_t a) { return int32_t(0U - uint32_t(a)); }
int32_t wrapAbs(int32_t a) { return a < 0 ? wrapNeg(a) : a; }
// The one quotient that does not fit wraps: -2147483648 / -1 is -2147483648, remainder 0.
int32_t wrapDiv(int32_t a, int32_t b) { return (b == -1) ? wrapNeg(a) : a / b; }
// The processor's division may trap on -2147483648 % -1, so -1 is answered without dividing. A
// divisor of 0 must be ruled out by the caller, here and in wrapDiv.
int32_t wrapMod(int32_t a, int32_t b) { return (b == -1) ? 0 : a % b; }
// Just the low five bits of the count are used: a shift by 33 moves one place, a shift by 32 none.
int32_t shiftLeft(int32_t a, int32_t count) { return int32_t(uint32_t(a) << (uint32_t(count) & 31U)); }
// Widened with its sign, so the sign is kept: -8 shifted right by 1 is -4.
int32_t shiftRight(int32_t a, int32_t count) { return int32_t(int64_t(a) >> (uint32_t(count) & 31U)); }
// The bit number wraps like a shift count, so bit 32 tests bit 0.
bool bitSet(int32_t value, int32_t bit) { return ((uint32_t(value) >> (uint32_t(bit) & 31U)) & 1U) != 0; }

enum Comparison { kNotEqual, kEqual, kLessEqual, kLess, kGreaterEqual, kGreater, kAbsLessEqual, kAbsLess,
                  kAbsGreaterEqual, kAbsGreater };
// The first entry that fits wins, so a longer operator has to stand before its own beginning: with
// "<" ahead of "<=", the "=" would be left over in the text.
struct ComparisonText {
    const char* text;
    int32_t op;
};
// Tried in this order as prefixes.
constexpr ComparisonText kComparisons[] = {
    {"!=", kNotEqual},      {"<>", kNotEqual}, {"==", kEqual},         {"=", kEqual},
    {"<=", kLessEqual},     {"<", kLess},      {">=", kGreaterEqual},  {">", kGreater},
    {"a<=", kAbsLessEqual}, {"a<", kAbsLess},  {"a>=", kAbsGreaterEqual}, {"a>", kAbsGreater},
};

// statusName reads entry -code - 1, so code -1 takes the first text. The order must follow the
// codes, and a new code needs its text at the same place.
constexpr const char* kStatusNames[] = {
    "ZOLMARSCRIPT_FILE_NOTFOUND",       "ZOLMARSCRIPT_FILE_NOTOPEN",        "ZOLMARSCRIPT_FILE_END",
    "ZOLMARSCRIPT_ZOLMARPORT_NOTOPEN",  "ZOLMARSCRIPT_SCRIPT_UNKNOWN",      "ZOLMARSCRIPT_SCRIPT_UNEXPECTED",
    "ZOLMARSCRIPT_LABEL_NOTFOUND",      "ZOLMARSCRIPT_ENDFOR_NOTFOUND",     "ZOLMARSCRIPT_STRING_TOOLONG",
    "ZOLMARSCRIPT_KEY_ESCAPE",          "ZOLMARSCRIPT_USER_ERROR",          "ZOLMARSCRIPT_CALLSTACK_OVERFLOW",
    "ZOLMARSCRIPT_CALLSTACK_UNDERFLOW", "ZOLMARSCRIPT_FORSTACK_OVERFLOW",   "ZOLMARSCRIPT_FORSTACK_UNDERFLOW",
    "ZOLMARSCRIPT_RUNTIME",             "ZOLMARSCRIPT_SCRIPT_SYNTAX",
};

// fopen modes a script may ask for: read, write or append, binary and update in any order.
bool validFileMode(const std::string& mode) {
    // The test for an empty mode comes first for a reason: strchr also finds the terminating 0.
    if (mode.empty() || mode.size() > 3 || std::strchr("rwa", mode[0]) == nullptr) return false;
    for (size_t i = 1; i < mode.size(); ++i) {
        if (mode[i] != 'b' && mode[i] != '+') return false;
        // A repeated letter is refused: "rb+" and "r+b" pass, "r++" does not.
        if (mode.find(mode[i], i + 1) != std::string::npos) return false;
    }
    return true;
}

// "%" and "&" field widths: the digits, capped.
int32_t readFieldWidth(const char*& p, int32_t cap) {
    int32_t width = 0;
    while (isDigit(*p)) {
        // Capping after every digit keeps a long row of digits from overflowing, and the loop
        // still consumes them all.
        width = std::min(width * 10 + (*p - '0'), cap);
        ++p;
    }
    return width;
}

// The whole script file; false with `problem` set when it cannot be read or is beyond any
// script's size.
bool readScriptFile(const std::string& fileName, std::string& bytes, std::string& problem) {
    // readWholeFile reports success as 0.
    if (readWholeFile(fileName, bytes, &problem, kMaxTextFileBytes) != 0) return false;
    dropByteOrderMark(bytes);
    return true;
}

}  // namespace

// ---- life cycle ----

ZolmarScript::ZolmarScript() { reset(); }

ZolmarScript::~ZolmarScript() {
    closeFile();
    closeDataFiles();
}

// Puts the object back to its first state, variables included, so a script has to be opened again
// afterwards. The storage of "r0" is taken over and zeroed where its size still fits.
void ZolmarScript::reset() {
    closeFile();
    closeDataFiles();
    // "r0" is always the first variable, as the constructor makes it.
    std::unique_ptr<Variable> result =
        variables_.empty() ? std::make_unique<Variable>() : std::move(variables_.front());
    variables_.clear();
    // The name index holds plain pointers to the objects variables_ owns, so both have to be
    // emptied together.
    byName_.clear();
    result->name = "r0";
    // memset, not a fill: in the fuzz build a fill loop is traced at every element.
    if (result->values.size() == size_t(kResultElements)) {
        std::memset(result->values.data(), 0, result->values.size() * sizeof(int32_t));
    } else {
        result->values.assign(size_t(kResultElements), 0);
    }
    // The pointer stays good after the move below, which hands over ownership while the object
    // stays where it is.
    byName_.emplace(result->name, result.get());
    variables_.push_back(std::move(result));
    totalElements_ = kResultElements;
    scratch_ = 0;
    port_ = nullptr;
    debug_ = 0;
    nameless_ = 0;
    operandCount_ = 0;
    // Kept references may point to variables that were just destroyed.
    std::fill(std::begin(operands_), std::end(operands_), Ref());
    std::fill(std::begin(operandCopies_), std::end(operandCopies_), 0);
    block_ = ScriptBlockBuffer();
    std::fill(std::begin(loops_), std::end(loops_), Loop());
    std::fill(std::begin(calls_), std::end(calls_), Call());
    resetRun();
}

// Variables keep their values from one script to the next; reset clears them. Whatever the reason
// for a failed read, the code is kFileNotFound, and openProblem_ tells the difference.
int32_t ZolmarScript::open(const std::string& fileName, ZolmarPort* port) {
    closeFile();
    port_ = port;
    // The file is read once; positions are offsets into it, so that loops and jumps seek
    // without a system call.
    std::string bytes;
    openProblem_.clear();
    scriptOpen_ = readScriptFile(fileName, bytes, openProblem_);
    text_ = scriptOpen_ ? std::move(bytes) : std::string();
    resetRun();
    return scriptOpen_ ? kOk : kFileNotFound;
}

// Besides reset, this is what makes an object usable again after an error or an Escape, because it
// clears status_ and lastKey_. Variables, data files and the debug flags are not touched.
void ZolmarScript::resetRun() {
    position_ = 0;
    lineNumber_ = 0;
    sleepRemaining_ = 0;
    keyWait_ = false;
    keyTarget_ = Ref();
    lastKey_ = 0;
    gotoTarget_.clear();
    routineSkip_ = false;
    // The remembered label holds an offset into the old text, so it must not outlive it.
    cacheLabel_.clear();
    cacheOffset_ = 0;
    cacheLine_ = 0;
    loopTop_ = 0;
    loops_[0] = Loop();
    callDepth_ = 0;
    status_ = kOk;
    currentLine_.clear();
}

// Drops the script text alone; data files the script opened are closed by closeDataFiles.
int32_t ZolmarScript::closeFile() {
    scriptOpen_ = false;
    text_.clear();
    position_ = 0;
    return kOk;
}

void ZolmarScript::closeDataFiles() {
    for (FILE*& file : files_) {
        if (file != nullptr) std::fclose(file);
        // A cleared slot can be given out again by fopen, and a second call does not close the
        // same file twice.
        file = nullptr;
    }
}

std::string ZolmarScript::statusName(int32_t code) {
    if (code == kOk) return "ZOLMARSCRIPT_OK";
    // Codes are negative, so kFileNotFound is the upper end of the range and kScriptSyntax the
    // lower.
    if (code <= kFileNotFound && code >= kScriptSyntax) return kStatusNames[-code - 1];
    return "ZOLMARSCRIPT_UNKNOWN !";
}

// Looks without creating, unlike variable(), which makes a name it does not know.
const ZolmarScript::Variable* ZolmarScript::findVariable(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

// ---- stepping ----

int32_t ZolmarScript::step() {
    // The single place that sees each result of a step, so data files are closed here whether the
    // script ended, failed or was escaped.
    int32_t result = stepOnce();
    // Files a script leaves open are closed with its run, so its data reaches the disk.
    if (result != kOk) closeDataFiles();
    return result;
}

// The order matters: waits come first, then a jump, then the skipping of a routine, then the loop,
// since the last three settle where the next line is read.
int32_t ZolmarScript::stepOnce() {
    if (!scriptOpen_) return kFileNotOpen;
    if (sleepRemaining_ > 0) {
        // At most one slice is slept per step, so the caller regains control during a long sleep.
        // After the last slice the same step goes on to the next line.
        int32_t slice = std::min(sleepRemaining_, kSleepSliceMs);
        hooks.sleep ? hooks.sleep(slice) : sleepMs(slice);
        sleepRemaining_ -= slice;
        if (sleepRemaining_ > 0) return kOk;
    }
    if (keyWait_) {
        // A result of 0 means no key yet and the next step asks again. Without a poll hook 1 is
        // stored, so the wait does not block.
        lastKey_ = hooks.keyPoll ? hooks.keyPoll() : 1;
        if (lastKey_ == 0) return kOk;
        *element(keyTarget_) = lastKey_;
        keyWait_ = false;
    }
    // lastKey_ keeps the 27, so further steps give the same result until resetRun.
    if (lastKey_ == 27) return kKeyEscape;
    // The jump is made here and not in the goto or call statement, so the rest of that statement's
    // line has already run.
    if (!gotoTarget_.empty()) {
        if (int32_t result = seekLabel(); result != kOk) return result;
    }
    // Set when the script runs into a routine from above. A call lands behind the "routine" line,
    // does not run that statement, and so enters the body.
    if (routineSkip_) {
        if (int32_t result = skipRoutine(); result != kOk) return result;
    }
    if (int32_t result = advanceLoop(); result != kOk) return result;
    std::string line;
    if (!readScriptLine(line)) return kFileEnd;
    ++lineNumber_;
    return runLine(line);
}

bool ZolmarScript::readScriptLine(std::string& line) {
    // At most kReadLimit characters a read, as a longer line is refused anyway.
    if (position_ >= text_.size()) return false;
    // A line without an end inside the limit is handed out in pieces, and the next read continues
    // where this one stopped.
    size_t limit = std::min(text_.size(), position_ + kReadLimit);
    size_t end = text_.find('\n', position_);
    if (end != std::string::npos && end < limit) {
        line.assign(text_, position_, end - position_);
        // One past the line end, so position_ stands at the start of the next line.
        position_ = end + 1;
    } else {
        line.assign(text_, position_, limit - position_);
        position_ = limit;
    }
    // Texts with "\r\n" line ends read the same as those with "\n".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// A label is a line that begins with the target, followed by a delimiter. A ":top" is reached by
// "goto :top" and does nothing when run, since a statement ends at ":". Reading goes on behind the
// label line, and of two equal labels the first is found.
int32_t ZolmarScript::seekLabel() {
    // The last label found is remembered, so a routine called in a loop is not searched from the
    // top each time. The target is not empty here, so it cannot match the empty cache.
    if (gotoTarget_ == cacheLabel_) {
        position_ = cacheOffset_;
        lineNumber_ = cacheLine_;
    } else {
        position_ = 0;
        std::string line;
        for (int32_t number = 1;; ++number) {
            if (!readScriptLine(line)) return kLabelNotFound;
            const char* p = skipBlanks(line.c_str());
            if (std::strncmp(p, gotoTarget_.c_str(), gotoTarget_.size()) == 0 && isDelimiter(p[gotoTarget_.size()])) {
                cacheLabel_ = gotoTarget_;
                cacheOffset_ = position_;
                cacheLine_ = number;
                lineNumber_ = number;
                break;
            }
        }
    }
    gotoTarget_.clear();
    return kOk;
}

// Ends at the first "end routine" that begins a line, and reports kLabelNotFound when the text
// ends before one. lineNumber_ counts along so that error reports stay right.
int32_t ZolmarScript::skipRoutine() {
    std::string line;
    for (;;) {
        if (!readScriptLine(line)) return kLabelNotFound;
        ++lineNumber_;
        const char* p = skipBlanks(line.c_str());
        if (matchKeyword(p, "end routine")) break;
    }
    routineSkip_ = false;
    return kOk;
}

// Drives the innermost loop through its states: 1 tests the condition, 3 runs the body, 2 does the
// increment after "end for", 4 leaves. For "for i = 0 i < 3 inc i" the body runs with 0, 1 and 2,
// and i is 3 afterwards.
int32_t ZolmarScript::advanceLoop() {
    const int32_t top = loopTop_;
    Loop& loop = loops_[top];
    if (loop.state == 2) {
        // The increment: the condition's operands are passed over, the rest runs.
        std::string text = loop.text;
        const char* p = text.c_str();
        int32_t first = 0, second = 0;
        // Reads past the condition without using its value, so that p stands at the increment
        // statements.
        operand(p, first);
        bool matched = false;
        comparison(p, matched);
        if (matched) operand(p, second);
        if (int32_t result = runStatements(p); result != kOk) return result;
        // Falls through to the test below, so increment and test happen in the same step.
        loop.state = 1;
    }
    if (loop.state == 1) {
        std::string text = loop.text;
        const char* p = skipBlanks(text.c_str());
        bool holds = true;
        // A loop without a condition holds until a "break".
        if (*p != 0 && *p != ';') {
            int32_t a = 0, b = 0;
            int32_t left = *element(operand(p, a));
            bool matched = false;
            int32_t op = comparison(p, matched);
            // A value without an operator is compared with 0 for "not equal", so "for n = 5 n dec
            // n" runs while n is not 0.
            int32_t right = matched ? *element(operand(p, b)) : 0;
            holds = compare(op, left, right);
        }
        // A condition that failed (an index beyond its variable) ends the run here: no
        // statement of the body may run on its wrong value.
        if (status_ != kOk) return status_;
        if (holds) {
            position_ = loop.bodyOffset;
            // One less than the body's first line, because stepOnce counts up after reading it.
            lineNumber_ = loop.bodyLine - 1;
            loop.state = 3;
        } else {
            loop.state = 4;
        }
    }
    if (loop.state == 4) {
        // Entry 0 stands for "no loop" and cannot be left.
        if (loopTop_ < 1) return kForStackUnderflow;
        position_ = loop.bodyOffset;
        int32_t number = loop.bodyLine - 1;
        int32_t depth = 0;
        std::string line;
        // Looks for the matching "end for" from the start of the body, counting inner loops: with
        // one "for" inside, the first "end for" brings depth back to 0 and the second one ends the
        // search. Just words at the beginning of a line are counted.
        for (;;) {
            if (!readScriptLine(line)) return kEndForNotFound;
            ++number;
            const char* p = skipBlanks(line.c_str());
            if (matchKeyword(p, "for")) {
                ++depth;
            } else if (matchEndFor(p)) {
                if (depth == 0) break;
                --depth;
            }
        }
        // Popped after the end was found; reading continues behind the "end for" line.
        --loopTop_;
        lineNumber_ = number;
    }
    return kOk;
}

// Unlike stepOnce this blocks until the wait is over, as the line has already been read. It works
// in slices to be able to ask for a stop; false leaves the remaining wait pending.
bool ZolmarScript::waitPending() {
    while (sleepRemaining_ > 0) {
        if (hooks.stopRequested && hooks.stopRequested()) return false;
        int32_t slice = std::min(sleepRemaining_, kSleepSliceMs);
        hooks.sleep ? hooks.sleep(slice) : sleepMs(slice);
        sleepRemaining_ -= slice;
    }
    while (keyWait_) {
        if (hooks.stopRequested && hooks.stopRequested()) return false;
        lastKey_ = hooks.keyPoll ? hooks.keyPoll() : 1;
        if (lastKey_ != 0) {
            *element(keyTarget_) = lastKey_;
            keyWait_ = false;
        } else {
            // A short pause between polls, so that waiting for a key does not keep the processor
            // busy.
            hooks.sleep ? hooks.sleep(10) : sleepMs(10);
        }
    }
    return true;
}

int32_t ZolmarScript::runLine(const std::string& line) {
    // A loop increment may have left a sleep or a key wait; they finish before the line.
    if (!waitPending()) return kOk;
    // The Escape may have been pressed during the wait just finished, after stepOnce made its own
    // test.
    if (lastKey_ == 27) return kKeyEscape;
    if (line.size() > kMaxLineLength) return kStringTooLong;
    // Kept for the error and warning reports, which quote the line.
    currentLine_ = (debug_ & kDebugLineNumbers) ? stringPrintf("%3d: ", int(lineNumber_)) + line : line;
    if (debug_ & kDebugEcho) emitLiteral(currentLine_ + "\n");
    return executeStatement(line);
}

// The stored offset already lies behind the call's line, so reading resumes on the line after it.
// Callers make sure that callDepth_ is above 0.
void ZolmarScript::popCall() {
    --callDepth_;
    if (scriptOpen_) position_ = calls_[callDepth_].offset;
    lineNumber_ = calls_[callDepth_].line;
}

// ---- variables and operands ----

ZolmarScript::Variable& ZolmarScript::variable(const std::string& name) {
    // A name is made on first use, with one element of 0, so a misspelt name reads as 0 and raises
    // no error.
    auto it = byName_.find(name);
    if (it != byName_.end()) return *it->second;
    auto created = std::make_unique<Variable>();
    created->name = name;
    created->values.assign(1, 0);
    ++totalElements_;
    // The object lives on its own allocation, so this reference, byName_ and kept references stay
    // valid when variables_ grows.
    Variable& result = *created;
    variables_.push_back(std::move(created));
    byName_.emplace(name, &result);
    return result;
}

// The result is not null. A reference outside its variable leads to scratch_, so it reads as 0 and
// a write to it reaches no variable. The index is tested anew at each call, because a "var" may
// have changed the size since.
int32_t* ZolmarScript::element(const Ref& ref) {
    if (ref.variable == nullptr) return ref.fixed != nullptr ? ref.fixed : &scratch_;
    if (ref.index < 0 || size_t(ref.index) >= ref.variable->values.size()) {
        scratch_ = 0;
        return &scratch_;
    }
    return &ref.variable->values[size_t(ref.index)];
}

// Reads "name", "name[3]", "name[0x1f]" or "name[i]". `remaining` receives how many elements
// follow the one named: index 3 of 10 elements gives 6.
ZolmarScript::Ref ZolmarScript::reference(const char*& p, int32_t* remaining) {
    p = skipBlanks(p);
    Ref ref;
    if (remaining) *remaining = 0;
    // The word "debug" is the flag set itself, so a script can switch its traces like a variable.
    if (matchKeyword(p, "debug")) {
        ref.fixed = &debug_;
        return ref;
    }
    const char* start = p;
    while (isIdentifierCharacter(*p)) ++p;
    // Names are cut, so two that agree up to kMaxNameLength are the same variable.
    std::string name(start, std::min(size_t(p - start), kMaxNameLength));
    int64_t index = 0;
    if (*p == '[') {
        ++p;
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            p += 2;
            uint32_t value = 0;
            for (int digit; (digit = hexDigit(*p)) >= 0; ++p) value = (value << 4) | uint32_t(digit);
            // Hexadecimal digits keep their low 32 bits, so 0xffffffff becomes -1 and fails the
            // range test below.
            index = int32_t(value);
        } else if (isDigit(*p)) {
            // Stops at the largest 32-bit value, so a very long index is refused by the range test
            // and does not wrap round to a small one.
            for (; isDigit(*p); ++p) index = std::min<int64_t>(index * 10 + (*p - '0'), INT32_MAX);
        } else {
            const char* indexStart = p;
            while (isIdentifierCharacter(*p)) ++p;
            std::string indexName(indexStart, std::min(size_t(p - indexStart), kMaxNameLength));
            // The index variable gives its first element; an index inside an index is not read. A
            // name not seen before is created and counts as 0.
            index = indexName.empty() ? nameless_ : variable(indexName).values[0];
        }
        if (*p == ']') {
            ++p;
        } else {
            // The index read so far is still used; a missing bracket does not end the run.
            warning("] expected 00");
        }
    }
    int32_t count = 1;
    if (name.empty()) {
        // No identifier stood here, so p has not moved and statementEnd finds the leftover
        // character.
        ref.fixed = &nameless_;
    } else {
        ref.variable = &variable(name);
        count = int32_t(ref.variable->values.size());
    }
    if (index < 0 || index >= count) {
        runtimeError(stringPrintf("var index %d, max %d", int(index), int(count - 1)));
        // Execution continues on scratch_ until the statement tests status_, so callers that act
        // on the drive have to test it first.
        scratch_ = 0;
        return Ref{nullptr, 0, &scratch_};
    }
    ref.index = int32_t(index);
    if (remaining) *remaining = count - ref.index - 1;
    return ref;
}

// Reads a number or a reference. The caller puts the default into `slot`: when nothing is written,
// the reference leads to that value, and a number overwrites it. The slot must therefore live as
// long as the returned reference is used.
ZolmarScript::Ref ZolmarScript::operand(const char*& p, int32_t& slot, int32_t* remaining, bool* isVariable,
                                        Literal* literal) {
    p = skipBlanks(p);
    if (remaining) *remaining = 0;
    if (isVariable) *isVariable = false;
    if (literal) *literal = Literal{};
    Ref ref{nullptr, 0, &slot};
    int32_t value = 0;
    std::string refused;
    // The digits in full, saturated where no register value reaches; the language keeps
    // their low 32 bits.
    auto digits = [&p](int base, int64_t& number) {
        const char* first = p;
        // Sixteen times 2^56 plus a digit still fits into 64 bits, so the product below cannot
        // overflow before it is cut back.
        constexpr int64_t kSaturated = int64_t(1) << 56;
        for (int digit; (digit = hexDigit(*p)) >= 0 && digit < base; ++p) number = std::min(number * base + digit, kSaturated);
        return p != first;
    };
    auto checkGlued = [this, &p](bool anyDigit) {
        // Notes the first place where a number is glued to something else, as in "12ab" or "1.5",
        // or has no digits, as a bare "0x". Nothing is reported yet; readWhole refuses the
        // statement.
        if ((!anyDigit || isIdentifierCharacter(*p) || *p == '.') && malformedNumber_ == nullptr) malformedNumber_ = p;
    };
    // The hook is asked before the built-in forms; a text in `refused` is its way to report a
    // value it recognized but does not accept.
    if (hooks.quotedValue && hooks.quotedValue(p, value, refused)) {
        slot = value;
    } else if (!refused.empty()) {
        runtimeError(refused);
    } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        int64_t hex = 0;
        checkGlued(digits(16, hex));
        // The slot gets the low 32 bits, so 0x1ffffffff becomes -1, while the literal keeps the
        // full number for the range test before a drive write.
        slot = int32_t(uint32_t(uint64_t(hex)));
        if (literal) *literal = Literal{true, true, hex};
    } else if (isDigit(p[0]) || ((p[0] == '-' || p[0] == '+') && isDigit(p[1]))) {
        // A sign as register scripts and the batch options take it.
        bool negative = *p == '-';
        if (negative || *p == '+') ++p;
        int64_t number = 0;
        checkGlued(digits(10, number));
        slot = negative ? wrapNeg(int32_t(uint32_t(uint64_t(number)))) : int32_t(uint32_t(uint64_t(number)));
        if (literal) *literal = Literal{true, false, negative ? -number : number};
    } else if (*p != 0 && *p != ',' && *p != ';') {
        // A separator or comment right after a statement leaves the default in place.
        ref = reference(p, remaining);
        if (isVariable) *isVariable = true;
    }
    noteOperand(ref);
    return ref;
}

void ZolmarScript::noteOperand(const Ref& ref) {
    // The trace shows two values, so further operands are not kept. statement sets the count back
    // to 0.
    if (operandCount_ >= 2) return;
    Ref& noted = operands_[operandCount_];
    noted = ref;
    // A number's slot lives only as long as its statement: the trace keeps a copy.
    bool ownSlot = ref.variable == nullptr && ref.fixed != &debug_ && ref.fixed != &nameless_ && ref.fixed != &scratch_;
    if (ownSlot) {
        operandCopies_[operandCount_] = *element(ref);
        noted.fixed = &operandCopies_[operandCount_];
    }
    ++operandCount_;
}

// Takes one prefix and one operand: "~0" gives -1 and "!5" gives 0. The word forms "neg", "not"
// and "abs" need a blank behind them.
int32_t ZolmarScript::unaryTerm(const char*& p) {
    p = skipBlanks(p);
    char prefix = 0;
    if (*p == '-' || *p == '+' || *p == '~' || *p == '!') {
        prefix = *p++;
    } else if (matchKeyword(p, "neg")) {
        prefix = '-';
    } else if (matchKeyword(p, "not")) {
        prefix = '!';
    } else if (matchKeyword(p, "abs")) {
        prefix = 'a';
    }
    int32_t slot = 0;
    int32_t value = *element(operand(p, slot));
    switch (prefix) {
        case '-': return wrapNeg(value);
        case '~': return int32_t(~uint32_t(value));
        case '!': return value == 0 ? 1 : 0;
        case 'a': return wrapAbs(value);
        default: return value;
    }
}

// Without an operator `matched` is false and the code means "not equal". Callers then compare with
// 0, which makes a lone value true when it is not 0.
int32_t ZolmarScript::comparison(const char*& p, bool& matched) {
    p = skipBlanks(p);
    for (const ComparisonText& entry : kComparisons) {
        size_t length = std::strlen(entry.text);
        if (std::strncmp(p, entry.text, length) == 0) {
            p += length;
            matched = true;
            return entry.op;
        }
    }
    matched = false;
    return kNotEqual;
}

bool ZolmarScript::compare(int32_t op, int32_t a, int32_t b) {
    // Magnitudes in 64 bits, so that abs(-2147483648) compares as 2147483648.
    int64_t absA = a < 0 ? -int64_t(a) : a, absB = b < 0 ? -int64_t(b) : b;
    // The forms with "a" ignore the signs: "x a< 10" holds from -9 to 9.
    switch (op) {
        case kEqual: return a == b;
        case kLessEqual: return a <= b;
        case kLess: return a < b;
        case kGreaterEqual: return a >= b;
        case kGreater: return a > b;
        case kAbsLessEqual: return absA <= absB;
        case kAbsLess: return absA < absB;
        case kAbsGreaterEqual: return absA >= absB;
        case kAbsGreater: return absA > absB;
        default: return a != b;
    }
}

// ---- statements ----

int32_t ZolmarScript::executeStatement(const std::string& lineText) { return runStatements(lineText.c_str()); }

// Runs statements as long as statement reports a comma behind the one just done; the first result
// other than kOk ends the line.
int32_t ZolmarScript::runStatements(const char* p) {
    for (;;) {
        bool more = false;
        int32_t result = statement(p, more);
        if (!more) return result;
    }
}

// Runs one statement: the keyword selects the branch, the branch reads its operands and acts, and
// statementEnd judges what is left of the text. Branches that return directly skip that check and
// the traces.
int32_t ZolmarScript::statement(const char*& p, bool& more) {
    more = false;
    p = skipBlanks(p);
    // An empty statement, a label or a comment. Returning status_ and not kOk lets an earlier
    // error of the line come through.
    if (*p == 0 || *p == ':' || *p == ';') return status_;
    const char* start = p;
    operandCount_ = 0;
    malformedNumber_ = nullptr;
    int32_t a = 0, b = 0;
    // Two-operand statements on a variable: the operation and the default of its value.
    struct Arithmetic {
        const char* keyword;
        int32_t defaultValue;
        char op;
    };
    // The default applies when the second operand is missing: "inc x" adds 1, "shl x" shifts by
    // one place, and "and x" with its -1 leaves x unchanged.
    static constexpr Arithmetic kArithmetic[] = {
        {"and", -1, '&'}, {"or", 0, '|'},  {"xor", 0, '^'},  {"shl", 1, 'l'}, {"shr", 1, 'r'},
        {"dec", 1, '-'},  {"sub", 1, '-'}, {"inc", 1, '+'},  {"add", 1, '+'}, {"mul", 1, '*'},
        {"div", 1, '/'},  {"mod", 1, '%'},
    };

    if (matchKeyword(p, "sleep")) {
        // Just notes the time: the rest of the line runs first, and stepOnce or waitPending does
        // the sleeping. Zero or a negative number means no wait.
        sleepRemaining_ = *element(operand(p, a));
    } else if (matchKeyword(p, "speed")) {
        Literal written;
        int32_t value = *element(operand(p, a, nullptr, nullptr, &written));
        // An operand that failed stands for no value: the drive gets nothing.
        if (status_ != kOk) return status_;
        // statementEnd would find leftover text too, but after the drive had already been written.
        // Here the command is refused as a whole.
        if (!readWhole(p)) return syntaxError(p);
        if (!scriptHostIsOnline(port_)) return kPortNotOpen;
        if (!fitsDrive(kSpeedRegister, value, written)) return status_;
        if (!scriptHostWriteRegister(port_, block_, kSpeedRegister, value)) driveError("not written to", kSpeedRegister);
    } else if (matchKeyword(p, "write")) {
        Literal registerWritten, valueWritten;
        int32_t number = *element(operand(p, a, nullptr, nullptr, &registerWritten));
        int32_t value = *element(operand(p, b, nullptr, nullptr, &valueWritten));
        if (status_ != kOk) return status_;
        if (!readWhole(p)) return syntaxError(p);
        if (!scriptHostIsOnline(port_)) return kPortNotOpen;
        // Without this test 0x100000031 would be cut to 0x31 and address another register. A
        // negative number turns huge as an unsigned value and is refused as well.
        if (registerWritten.present && uint64_t(registerWritten.value) > 0xffffffffULL) {
            runtimeError(stringPrintf("register %lld is no register", (long long)registerWritten.value));
            return status_;
        }
        if (!fitsDrive(number, value, valueWritten)) return status_;
        if (!scriptHostWriteRegister(port_, block_, number, value)) driveError("not written to", number);
    } else if (matchKeyword(p, "read")) {
        int32_t number = *element(operand(p, a));
        // The target is read before the drive is asked, so a bad index ends the statement without
        // an exchange. Without a target the value goes into the local b and is dropped.
        Ref target = operand(p, b);
        if (status_ != kOk) return status_;
        if (!readWhole(p)) return syntaxError(p);
        if (!scriptHostIsOnline(port_)) return kPortNotOpen;
        int32_t value = 0;
        if (!scriptHostReadRegister(port_, number, value)) {
            // The variable still holds 0, but nothing after this line may take it for the
            // drive's value: a read-modify-write would command what the drive never had.
            *element(target) = 0;
            driveError("not read from", number);
            return status_;
        }
        *element(target) = value;
        if (debug_ & kDebugValues) emitLiteral(stringPrintf("= 0x%08X= %d\n", unsigned(value), int(value)));
    } else if (matchKeyword(p, "result")) {
        // The values come from the block the port filled; storing them is left to statementResult.
        if (!scriptHostIsOnline(port_)) return kPortNotOpen;
        statementResult(p);
    } else if (matchKeyword(p, "fopen")) {
        // The number selects the action in statementFile, which reads the handle the same way for
        // the five statements.
        statementFile(0, p);
    } else if (matchKeyword(p, "fclose")) {
        statementFile(1, p);
    } else if (matchKeyword(p, "fwrite")) {
        statementFile(2, p);
    } else if (matchKeyword(p, "fread")) {
        statementFile(3, p);
    } else if (matchKeyword(p, "fmsg")) {
        statementFile(4, p);
    } else if (matchKeyword(p, "var")) {
        statementVar(p);
    } else if (matchKeyword(p, "abs")) {
        // Works in place; on a plain number it changes the local slot, and the statement has no
        // lasting effect.
        int32_t* target = element(operand(p, a));
        *target = wrapAbs(*target);
    } else if (matchKeyword(p, "neg")) {
        int32_t* target = element(operand(p, a));
        *target = wrapNeg(*target);
    } else if (matchKeyword(p, "let")) {
        statementLet(p);
    } else if (matchKeyword(p, "key")) {
        // Kept as a reference and not as an element pointer, because a "var" can replace the
        // variable's storage before the key comes.
        keyTarget_ = reference(p, nullptr);
        keyWait_ = true;
        p = skipBlanks(p);
        if (*p != 0) {
            emitLiteral("KEY: ");
            message(p, nullptr);
        }
        // The prompt takes the rest of the line, so a comma in it does not start another
        // statement.
        p = lineEnd(p);
    } else if (matchKeyword(p, "if")) {
        bool handled = false;
        int32_t result = statementIf(p, handled, more);
        // When the condition held, statementIf has already run the rest of the line, and its
        // result counts. Otherwise p stands at the line end and the statement finishes normally.
        if (handled) return result;
    } else if (matchKeyword(p, "for")) {
        if (int32_t result = statementFor(p); result != kOk) return result;
    } else if (matchKeyword(p, "break")) {
        // State 3 means that a loop body is running; in other states there is nothing to leave.
        // The next step then searches for the "end for".
        if (loops_[loopTop_].state != 3) return kScriptUnexpected;
        loops_[loopTop_].state = 4;
    } else if (matchEndFor(p)) {
        if (loops_[loopTop_].state != 3) return kScriptUnexpected;
        // The next step does the increment and the test, and goes back to the body or leaves.
        loops_[loopTop_].state = 2;
    } else if (matchKeyword(p, "routine")) {
        // The name is read just to move p past it.
        readWord(p, kMaxWordLength);
        routineSkip_ = true;
    } else if (matchKeyword(p, "call")) {
        // The target is matched character by character against the script line, so exactly one
        // blank has to stand between "routine" and the name there.
        gotoTarget_ = "routine " + readWord(p, kMaxWordLength);
        if (callDepth_ >= kMaxCalls) return kCallStackOverflow;
        // position_ already lies behind the line of the call, which is where "return" has to
        // continue.
        calls_[callDepth_].offset = position_;
        calls_[callDepth_].line = lineNumber_;
        ++callDepth_;
    } else if (matchKeyword(p, "end routine")) {
        // Without an open call this does nothing, whereas a "return" without one is an error.
        if (callDepth_ > 0) popCall();
    } else if (matchKeyword(p, "return")) {
        if (callDepth_ == 0) return kCallStackUnderflow;
        popCall();
    } else if (matchKeyword(p, "goto")) {
        gotoTarget_ = readWord(p, kMaxWordLength);
    } else if (matchKeyword(p, "exit")) {
        message(p, nullptr);
        return kFileEnd;
    } else if (matchKeyword(p, "msg")) {
        message(p, nullptr);
        // message does not move p. Without this step the printed text would be read as further
        // statements.
        p = lineEnd(p);
    } else if (matchKeyword(p, "error")) {
        message(p, nullptr);
        return kUserError;
    } else {
        bool known = false;
        for (const Arithmetic& entry : kArithmetic) {
            if (!matchKeyword(p, entry.keyword)) continue;
            known = true;
            // Reading the second operand may create a variable, but that moves no existing values,
            // so this pointer stays good.
            int32_t* target = element(operand(p, a));
            b = entry.defaultValue;
            int32_t value = *element(operand(p, b));
            switch (entry.op) {
                case '&': *target &= value; break;
                case '|': *target |= value; break;
                case '^': *target ^= value; break;
                case 'l': *target = shiftLeft(*target, value); break;
                case 'r': *target = shiftRight(*target, value); break;
                case '-': *target = wrapSub(*target, value); break;
                case '+': *target = wrapAdd(*target, value); break;
                case '*': *target = wrapMul(*target, value); break;
                case '/':
                    // The target keeps its value, and statementEnd then ends the run through
                    // status_.
                    if (value == 0) runtimeError("division by 0");
                    else *target = wrapDiv(*target, value);
                    break;
                case '%':
                    if (value == 0) runtimeError("modulo by 0");
                    else *target = wrapMod(*target, value);
                    break;
            }
            break;
        }
        if (!known) {
            emitLiteral(std::string("SCRIPT_UNKNOWN: ") + p + "\n");
            return kScriptUnknown;
        }
    }
    return statementEnd(p, start, more);
}

// Runs after the statement has had its effect: traces come first so that they also show a failing
// statement, then an error is returned, and last the remaining text is judged. A comma is consumed
// and sets `more`.
int32_t ZolmarScript::statementEnd(const char*& p, const char* start, bool& more) {
    more = false;
    if (debug_ & kDebugStatement) {
        int32_t a = operandCount_ > 0 ? *element(operands_[0]) : 0;
        int32_t b = operandCount_ > 1 ? *element(operands_[1]) : 0;
        emitLiteral(stringPrintf("StatementString(%3d: ", int(lineNumber_)) + start +
                    stringPrintf(") a= %d, b= %d\n", int(a), int(b)));
    }
    if (debug_ & kDebugDump) dumpVariables();
    // With this flag a key is polled after each statement that gets here, so a long line can be
    // ended by Escape too.
    if ((debug_ & kDebugKeyPoll) && hooks.keyPoll && hooks.keyPoll() == 27) return kKeyEscape;
    if (status_ != kOk) return status_;
    if (!readWhole(p)) return syntaxError(p);
    p = skipBlanks(p);
    if (*p == ',') {
        ++p;
        more = true;
    }
    return kOk;
}

// After its operands a statement may be followed by the end, a comma, a colon or a semicolon.
// "speed 100 200" fails because the 2 is left over.
bool ZolmarScript::readWhole(const char* p) const {
    p = skipBlanks(p);
    return malformedNumber_ == nullptr && (*p == 0 || *p == ',' || *p == ':' || *p == ';');
}

int32_t ZolmarScript::syntaxError(const char* p) {
    // Shows the text from the malformed number on when one was noted, otherwise from where reading
    // stopped.
    emitLiteral(std::string("SCRIPT_SYNTAX: ") + (malformedNumber_ != nullptr ? malformedNumber_ : skipBlanks(p)) + "\n");
    return kScriptSyntax;
}

// A number written in the script is judged at its full size and by its form, a value from a
// variable as a 32-bit word. An empty text from the host means it fits; otherwise status_ is set
// and callers must not write.
bool ZolmarScript::fitsDrive(int32_t registerNumber, int32_t value, const Literal& literal) {
    ScriptValueForm form = ScriptValueForm::Word;
    if (literal.present) form = literal.hexadecimal ? ScriptValueForm::Hexadecimal : ScriptValueForm::Decimal;
    std::string problem = scriptHostWriteProblem(port_, registerNumber, literal.present ? literal.value : value, form);
    if (problem.empty()) return true;
    runtimeError(problem);
    return false;
}

void ZolmarScript::statementLet(const char*& p) {
    Ref target = reference(p, nullptr);
    noteOperand(target);
    p = skipBlanks(p);
    // The equals sign may be left out.
    if (*p == '=') ++p;
    // Strictly left to right: a later term naming the target reads the partial result.
    *element(target) = unaryTerm(p);
    for (;;) {
        p = skipBlanks(p);
        // Has to come before the strchr below, which would also find the terminating 0 as an
        // operator.
        if (*p == 0) return;
        char op = 0;
        // No operator binds stronger than another: "let a = 2 + 3 * 4" gives 20. With a at 1, "let
        // a = 5 + a" gives 10, since a is already 5 when it is added.
        if (std::strchr("+-*/%&|^", *p) != nullptr) {
            op = *p++;
        } else if (std::strncmp(p, "<<", 2) == 0 || std::strncmp(p, ">>", 2) == 0) {
            op = *p;
            p += 2;
        } else {
            // Something that is no operator, such as a comma, is left for statementEnd to judge.
            return;
        }
        int32_t value = unaryTerm(p);
        int32_t* t = element(target);
        switch (op) {
            case '+': *t = wrapAdd(*t, value); break;
            case '-': *t = wrapSub(*t, value); break;
            case '*': *t = wrapMul(*t, value); break;
            case '/':
                if (value == 0) runtimeError("division by 0");
                else *t = wrapDiv(*t, value);
                break;
            case '%':
                if (value == 0) runtimeError("modulo by 0");
                else *t = wrapMod(*t, value);
                break;
            case '&': *t &= value; break;
            case '|': *t |= value; break;
            case '^': *t ^= value; break;
            case '<': *t = shiftLeft(*t, value); break;
            case '>': *t = shiftRight(*t, value); break;
        }
    }
}

// A "bit" before a value picks one bit of it: "if bit 3 x msg on" tests bit 3 of x. The bit number
// stands first, and -1 marks a side without "bit".
int32_t ZolmarScript::statementIf(const char*& p, bool& handled, bool& more) {
    int32_t bitA = -1, bitB = -1, slotA = 0, slotB = 0, slotBitA = -1, slotBitB = -1;
    p = skipBlanks(p);
    if (matchKeyword(p, "bit")) bitA = *element(operand(p, slotBitA));
    int32_t a = *element(operand(p, slotA));
    bool matched = false;
    int32_t op = comparison(p, matched);
    int32_t b = 0;
    if (matched) {
        p = skipBlanks(p);
        if (matchKeyword(p, "bit")) bitB = *element(operand(p, slotBitB));
        b = *element(operand(p, slotB));
    }
    // Reduced to 0 or 1 so that the comparison works on bits as on numbers.
    if (bitA != -1) a = bitSet(a, bitA) ? 1 : 0;
    if (bitB != -1) b = bitSet(b, bitB) ? 1 : 0;
    if (compare(op, a, b)) {
        handled = true;
        more = false;
        // A failed operand may have made the comparison true by its 0, so the statements behind it
        // must not run.
        if (status_ != kOk) return status_;
        return runStatements(p);
    }
    // A false condition passes over the whole rest of the line, also behind commas.
    p = lineEnd(p);
    return kOk;
}

// Sets the counter and pushes a loop entry. The condition is first tested in the next step, so a
// body can run zero times.
int32_t ZolmarScript::statementFor(const char*& p) {
    // A loop goes back to a place in the script text, which a single statement run without a
    // script does not have.
    if (!scriptOpen_) return kFileNotOpen;
    if (loopTop_ >= kMaxLoopTop) return kForStackOverflow;
    Ref counter = reference(p, nullptr);
    noteOperand(counter);
    p = skipBlanks(p);
    if (*p == '=') ++p;
    int32_t start = 0;
    int32_t value = *element(operand(p, start));
    *element(counter) = value;
    ++loopTop_;
    Loop& loop = loops_[loopTop_];
    // The condition and the increment statements stay together here; advanceLoop reads them again
    // on every round.
    loop.text = skipBlanks(p);
    loop.bodyOffset = position_;
    loop.bodyLine = lineNumber_ + 1;
    loop.state = 1;
    // The condition is no leftover text, so statementEnd must not see it.
    p = lineEnd(p);
    return kOk;
}

// The size is set off by a blank, since the name runs to the next blank: "var buf [10] 5" makes
// ten elements, the first 5 and the rest 0.
void ZolmarScript::statementVar(const char*& p) {
    std::string name = readWord(p, kMaxNameLength);
    int32_t size = 1, value = 0;
    p = skipBlanks(p);
    if (*p == '[') {
        ++p;
        size = *element(operand(p, size));
        p = skipBlanks(p);
        if (*p == ']') ++p;
    }
    value = *element(operand(p, value));
    Variable& target = variable(name);
    // Naming an existing array with size 1 or none leaves its length alone and sets its first
    // element.
    if (size > 1) {
        // Past the bounds the storage is not made, as when memory runs out: a scalar stays.
        int64_t others = totalElements_ - int64_t(target.values.size());
        size_t count = (size > kMaxElements || others + size > kMaxTotalElements) ? 1 : size_t(size);
        target.values.assign(count, 0);
        totalElements_ = others + int64_t(count);
    }
    target.values[0] = value;
}

// Without a destination the values go to "r0". For "result 4 buf[2]" with five elements,
// `remaining` is 2: values 0 to 2 reach elements 2 to 4, and the fourth is an error.
void ZolmarScript::statementResult(const char*& p) {
    int32_t slotN = 0, slotDestination = 0, remaining = 0;
    int32_t n = *element(operand(p, slotN));
    p = skipBlanks(p);
    Ref destination;
    if (*p == 0 || *p == ',' || *p == ';') {
        destination.variable = &variable("r0");
        remaining = int32_t(destination.variable->values.size()) - 1;
    } else {
        destination = operand(p, slotDestination, &remaining);
    }
    for (int32_t i = 0; i < n; ++i) {
        int32_t value = 0;
        // Taken from the block before the range test, so the block has moved on by one value even
        // when that value has no place.
        scriptHostNextValue(port_, block_, value);
        if (i > remaining) {
            runtimeError(stringPrintf("index %d, max %d", int(i), int(remaining)));
            break;
        }
        Ref at = destination;
        at.index += i;
        *element(at) = value;
        if (debug_ & kDebugValues) emitLiteral(stringPrintf("%3d: 0x%08X= %d\n", int(i), unsigned(value), int(value)));
    }
}

// A refused handle is printed but does not set status_, so the script goes on with the next
// statement.
bool ZolmarScript::checkHandle(const Ref& handle, bool isVariable, int32_t& number, FILE*& file) {
    if (!isVariable) {
        fileError(0, "variable handle needed");
        return false;
    }
    number = *element(handle);
    if (number < 0 || number >= kDataFiles) {
        fileError(number, "handle range outside 0..5");
        return false;
    }
    file = files_[number];
    if (file == nullptr) {
        fileError(number, "not open  ");
        return false;
    }
    return true;
}

void ZolmarScript::statementFile(int32_t kind, const char*& p) {
    int32_t slotHandle = 0, slotData = 0, slotCount = 1, remaining = 0;
    bool isVariable = false;
    Ref handle = operand(p, slotHandle, nullptr, &isVariable);
    int32_t number = 0;
    FILE* file = nullptr;
    if (kind == 0) {  // fopen h name mode
        // Name and mode end at a blank or comma, so a file name cannot contain either.
        std::string name = readWord(p, kMaxWordLength);
        std::string mode = readWord(p, kMaxWordLength);
        if (!isVariable) {
            fileError(0, "variable handle needed " + name + " " + mode);
            return;
        }
        while (number < kDataFiles && files_[number] != nullptr) ++number;
        if (number == kDataFiles) {
            *element(handle) = -1;
            fileError(number, "no more file handles");
            return;
        }
        // An invalid mode leaves `file` null and ends in the same failure branch as a file that
        // would not open.
        if (validFileMode(mode)) {
            const std::string resolved = platform::resolvePath(name);
            // Only a regular file or a new one, opened without waiting: a FIFO would hold the
            // script for good.
            file = hooks.fileOpener ? hooks.fileOpener(name, mode) : openRegularFile(resolved, mode.c_str());
        }
        if (file == nullptr) {
            *element(handle) = -1;
            // The handle variable now holds -1, which a script can test; the run itself is not
            // ended.
            fileError(number, "not open " + name + " " + mode);
            return;
        }
        files_[number] = file;
        *element(handle) = number;
        return;
    }
    if (kind == 1) {  // fclose h
        if (!checkHandle(handle, isVariable, number, file)) return;
        std::fclose(file);
        files_[number] = nullptr;
        return;
    }
    if (kind == 4) {  // fmsg h text
        if (checkHandle(handle, isVariable, number, file)) message(p, file);
        // The text is passed over even when the handle was refused, so it is not run as
        // statements.
        p = lineEnd(p);
        return;
    }
    // fwrite h src [n], fread h dst [n]: values of 4 bytes, little-endian.
    Ref data = operand(p, slotData, &remaining);
    int32_t count = *element(operand(p, slotCount));
    if (!checkHandle(handle, isVariable, number, file)) return;
    for (int32_t i = 0; i < count; ++i) {
        // Elements before the limit have already been written or filled when this error comes.
        if (i > remaining) {
            runtimeError(stringPrintf("index %d, max %d", int(i), int(remaining)));
            return;
        }
        Ref at = data;
        at.index += i;
        unsigned char bytes[4] = {};
        if (kind == 2) {
            uint32_t value = uint32_t(*element(at));
            // The lowest byte goes first: 0x12345678 is stored as 78 56 34 12, whatever the byte
            // order of the machine.
            for (int k = 0; k < 4; ++k) bytes[k] = (unsigned char)(value >> (8 * k));
            std::fwrite(bytes, 1, 4, file);
        } else {
            // Past the end of the file the missing bytes read as 0.
            (void)std::fread(bytes, 1, 4, file);
            uint32_t value = 0;
            // Widened before the shift, because a byte becomes a signed int and shifting it by 24
            // could overflow.
            for (int k = 0; k < 4; ++k) value |= uint32_t(bytes[k]) << (8 * k);
            *element(at) = int32_t(value);
        }
    }
}

// ---- output ----

void ZolmarScript::message(const char* text, FILE* file) {
    // The text goes to the file when one is given, else to the output receiver, else to stdout.
    const bool collecting = hooks.output != nullptr && file == nullptr;
    bool lineEndWanted = true;
    std::string out;
    const char* p = skipBlanks(text);
    while (*p != 0) {
        char c = *p;
        if (c == '\\') {
            char next = p[1];
            // A lone backslash at the very end is printed, and nothing is read past the
            // terminating 0.
            if (next == 0) {
                out += '\\';
                ++p;
                break;
            }
            p += 2;
            switch (next) {
                // "\+" keeps the line open, so the next message continues it.
                case '+': lineEndWanted = false; break;
                case 'a': out += '\a'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                // Other characters stand for themselves, so "\%" and "\;" print characters that
                // otherwise have a meaning here.
                default: out += next; break;
            }
        } else if (c == '%' || c == '&') {
            ++p;
            int32_t width = readFieldWidth(p, kMaxFieldWidth);
            // "%5x" prints the variable x in decimal, five places wide, and "&5x" in hexadecimal.
            // Reading the reference also moves p past the name and its index.
            int32_t value = *element(reference(p, nullptr));
            if (c == '%') out += stringPrintf("%*d", int(width), int(value));
            else out += "0x" + stringPrintf("%*x", int(width), unsigned(value));
        } else if (c == ';') {
            break;
        } else {
            out += c;
            ++p;
        }
    }
    if (collecting) {
        // The receiver adds the line end itself.
        if (!out.empty() && out.back() == '\n') out.pop_back();
        hooks.output->scriptOutput(out, lineEndWanted);
        return;
    }
    // Text for a file gets the added line end just when no output receiver is set.
    if (lineEndWanted && !(file != nullptr && hooks.output != nullptr)) out += '\n';
    std::fwrite(out.data(), 1, out.size(), file != nullptr ? file : stdout);
}

// The interpreter's own texts (reports, traces, dumps) are printed as they stand: a "%",
// "&", ";" or backslash in a script line or a name is never taken as a format.
void ZolmarScript::emitLiteral(const std::string& text) {
    if (hooks.output == nullptr) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    // The receiver gets one call per line, without the "\n"; a last piece without a line end is
    // passed on with false.
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        hooks.output->scriptOutput(text.substr(start, end - start), true);
    if (start < text.size()) hooks.output->scriptOutput(text.substr(start), false);
}

void ZolmarScript::driveError(const char* what, int32_t registerNumber) {
    runtimeError(stringPrintf("register 0x%02x %s the drive", unsigned(registerNumber), what));
}

// Prints and notes the error but does not interrupt the caller, which goes on until status_ is
// tested. A statement can therefore report more than one error.
void ZolmarScript::runtimeError(const std::string& text) {
    emitLiteral(stringPrintf("ERROR: line %3d: ", int(lineNumber_)) + currentLine_ + "\n  - " + text + "\n");
    status_ = kRuntime;
}

// Leaves status_ alone, so the run continues.
void ZolmarScript::warning(const std::string& text) {
    emitLiteral(stringPrintf("WARNING: line %3d: ", int(lineNumber_)) + currentLine_ + "\n  - " + text + "\n");
}

void ZolmarScript::fileError(int32_t handle, const std::string& text) {
    emitLiteral(stringPrintf("FILE ERROR on handle %d: ", int(handle)) + text + "\n");
}

void ZolmarScript::dumpVariables() {
    auto line = [](const std::string& name, const std::vector<int32_t>& values) {
        // Names are padded or cut to 20 characters so that the values line up.
        std::string text = stringPrintf("%-20.20s", name.c_str());
        if (values.size() == 1) {
            text += stringPrintf(" %10d", int(values[0]));
        } else {
            // Of an array the first ten elements are shown, as index:value.
            for (size_t i = 0; i < values.size() && i < 10; ++i) text += stringPrintf(" %d:%d", int(i), int(values[i]));
        }
        return text + "\n";
    };
    std::string text = line("", {0});
    // Newest variables come first, which puts "r0" at the end.
    for (auto it = variables_.rbegin(); it != variables_.rend(); ++it) text += line((*it)->name, (*it)->values);
    emitLiteral(text);
}
