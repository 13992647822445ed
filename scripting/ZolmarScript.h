#pragma once
// The line-script interpreter: runs a "qvx" text file (or the compiled form of a "qvs"
// source) one line per step. Statements read and write drive registers, compute with signed
// 32-bit variables and arrays, loop, branch, call routines, wait for keys, sleep, print
// messages and read or write binary data files. Nothing is compiled: every jump is a seek in
// the script text or a fresh scan from its start. The host (RegisterScript::execute, the script
// dialog, the batch mode) opens it and calls step() until it answers anything but kOk;
// sleeps and key waits never block a step for more than 25 ms, so a host can pause or stop
// between steps. Failures are status codes and reports in the output, never exceptions.
#include "scripting/ZolmarScriptHost.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ZolmarPort;

// Receives the interpreter's output when a host shows it itself (the script dialog's grid);
// without one the output goes to standard output.
class ZolmarScriptOutput {
public:
    virtual ~ZolmarScriptOutput() = default;
    // A finished text without its line end; `lineEnd` is false when the next text continues
    // the same line.
    virtual void scriptOutput(const std::string& text, bool lineEnd) = 0;
};

// What a host plugs in; every hook is optional.
struct ZolmarScriptHooks {
    // The key pressed since the last poll, 0 for none. Without it a key wait answers 1 at once.
    std::function<int32_t()> keyPoll;
    ZolmarScriptOutput* output = nullptr;
    // Opens a data file for "fopen"; without it the name is opened as it stands.
    std::function<FILE*(const std::string& name, const std::string& mode)> fileOpener;
    // May read a value at the cursor (and move it) before the number rules apply. False with
    // `refused` set: the text at the cursor is the resolver's but names nothing (a runtime error).
    std::function<bool(const char*& cursor, int32_t& value, std::string& refused)> quotedValue;
    // Asked while a step waits for a key or sleeps; true ends the wait at once.
    std::function<bool()> stopRequested;
    // Sleeps one slice of a "sleep"; without it the thread sleeps. Tests and the fuzz
    // target replace it so that a script's sleeps take no time.
    std::function<void(int32_t milliseconds)> sleep;
};

class ZolmarScript {
public:
    enum Status : int32_t {
        kOk = 1,
        kFileNotFound = -1,
        kFileNotOpen = -2,
        kFileEnd = -3,
        kPortNotOpen = -4,
        kScriptUnknown = -5,
        kScriptUnexpected = -6,
        kLabelNotFound = -7,
        kEndForNotFound = -8,
        kStringTooLong = -9,
        kKeyEscape = -10,
        kUserError = -11,
        kCallStackOverflow = -12,
        kCallStackUnderflow = -13,
        kForStackOverflow = -14,
        kForStackUnderflow = -15,
        kRuntime = -16,
        kScriptSyntax = -17,
    };
    // Debug flag bits (the pseudo-variable "debug").
    enum DebugBit : int32_t {
        kDebugEcho = 1,
        kDebugLineNumbers = 2,
        kDebugDump = 4,
        kDebugStatement = 8,
        kDebugKeyPoll = 16,
        kDebugValues = 32,
    };
    static constexpr int32_t kDataFiles = 6;
    static constexpr int32_t kMaxCalls = 10;
    static constexpr int32_t kMaxLoopTop = 9;      // loop entries 1..9 above the base entry
    static constexpr size_t kMaxLineLength = 245;  // longer lines end the run
    static constexpr size_t kReadLimit = 254;      // characters one line read takes
    static constexpr size_t kMaxNameLength = 31;
    static constexpr size_t kMaxWordLength = 255;
    static constexpr int32_t kSleepSliceMs = 25;
    static constexpr int32_t kResultElements = 16384;  // "r0"
    // "var" sizes above this, or past the total of all variables, leave a scalar, as a
    // failed allocation does.
    static constexpr int32_t kMaxElements = 1 << 22;
    static constexpr int64_t kMaxTotalElements = int64_t(1) << 24;
    // Field widths of "%" and "&" in messages are capped here.
    static constexpr int32_t kMaxFieldWidth = 64;

    struct Variable {
        std::string name;
        std::vector<int32_t> values;  // count elements, at least one
    };

    ZolmarScript();
    ~ZolmarScript();
    ZolmarScript(const ZolmarScript&) = delete;
    ZolmarScript& operator=(const ZolmarScript&) = delete;

    // Closes any open script file, keeps the port, opens `fileName` and resets the run
    // state; variables, data files and debug flags stay. 1, or -1 when it cannot be opened.
    int32_t open(const std::string& fileName, ZolmarPort* port);
    // Why the last open read no script (the system's reason, "is not a regular file"...).
    const std::string& openProblem() const { return openProblem_; }
    // Back to the state of a new interpreter: no script, port, data files or debug flags, and
    // "r0" the only variable, all zero. The hooks stay. A host that runs many unrelated
    // scripts (the fuzz target) keeps one interpreter: "r0"'s storage is reused.
    void reset();
    // One line, or one slice of a wait; kOk to be called again, else the status that ends
    // the run. When the run ends the data files the script left open are closed.
    int32_t step();
    // Runs the statements of one line text; a status.
    int32_t executeStatement(const std::string& lineText);
    static std::string statusName(int32_t code);
    int32_t closeFile();
    void closeDataFiles();

    ZolmarScriptHooks hooks;

    // For hosts and tests: a variable by its exact name, or null.
    const Variable* findVariable(const std::string& name) const;
    int32_t debugFlags() const { return debug_; }
    int32_t lineNumber() const { return lineNumber_; }
    int32_t status() const { return status_; }
    bool isOpen() const { return scriptOpen_; }
    const ScriptBlockBuffer& blockBuffer() const { return block_; }

private:
    // A variable element as statements see it: an element of a variable, or one of the
    // fixed values (debug flags, the nameless value, the out-of-range scratch, a number
    // operand's slot). Elements are addressed by variable and index, as "var" may replace a
    // variable's storage.
    struct Ref {
        Variable* variable = nullptr;
        int32_t index = 0;
        int32_t* fixed = nullptr;
    };
    // The element itself; the scratch value when `var` has since shrunk the variable.
    int32_t* element(const Ref& ref);
    struct Loop {
        std::string text;  // condition and increment
        size_t bodyOffset = 0;
        int32_t bodyLine = 0;
        int32_t state = 0;  // 0 base, 1 test, 2 after "end for", 3 body running, 4 leaving
    };
    struct Call {
        size_t offset = 0;
        int32_t line = 0;
    };

    // The position, waits, loops, calls and status of a run, as a newly opened script has them.
    void resetRun();
    int32_t stepOnce();
    int32_t advanceLoop();
    int32_t runLine(const std::string& line);
    bool readScriptLine(std::string& line);
    bool waitPending();
    int32_t seekLabel();
    int32_t skipRoutine();
    void popCall();

    int32_t runStatements(const char* p);
    int32_t statement(const char*& p, bool& more);
    int32_t statementEnd(const char*& p, const char* start, bool& more);
    // A statement that reaches the drive is read whole first: no number glued to letters
    // and nothing but the statement's end after `p`.
    bool readWhole(const char* p) const;
    int32_t syntaxError(const char* p);

    Variable& variable(const std::string& name);
    Ref reference(const char*& p, int32_t* remaining);
    // A number operand as written, for the checks of a value bound for the drive: the
    // number in full, as a literal may be wider than the language's 32 bits (saturated far
    // beyond them).
    struct Literal {
        bool present = false;  // a number, not a variable or the default
        bool hexadecimal = false;
        int64_t value = 0;
    };
    // A value operand; `slot` holds the default and receives a number. `isVariable` tells
    // whether the operand named a variable; `literal` receives a number as written.
    Ref operand(const char*& p, int32_t& slot, int32_t* remaining = nullptr, bool* isVariable = nullptr,
                Literal* literal = nullptr);
    // False, after the runtime error naming register and value, when the drive cannot take
    // `value` in register `registerNumber` as written (`literal`).
    bool fitsDrive(int32_t registerNumber, int32_t value, const Literal& literal);

    int32_t unaryTerm(const char*& p);
    int32_t comparison(const char*& p, bool& matched);
    static bool compare(int32_t op, int32_t a, int32_t b);
    void noteOperand(const Ref& ref);

    void statementLet(const char*& p);
    int32_t statementIf(const char*& p, bool& handled, bool& more);
    int32_t statementFor(const char*& p);
    void statementFile(int32_t kind, const char*& p);
    void statementVar(const char*& p);
    void statementResult(const char*& p);
    bool checkHandle(const Ref& handle, bool isVariable, int32_t& number, FILE*& file);

    void message(const char* text, FILE* file);
    void emitLiteral(const std::string& text);
    void runtimeError(const std::string& text);
    // A register statement the drive did not carry out ("not read from", "not written to").
    void driveError(const char* what, int32_t registerNumber);
    void warning(const std::string& text);
    void fileError(int32_t handle, const std::string& text);
    void dumpVariables();

    std::vector<std::unique_ptr<Variable>> variables_;  // in order of creation
    std::unordered_map<std::string, Variable*> byName_;
    int32_t scratch_ = 0;
    int64_t totalElements_ = 0;  // of all variables
    ZolmarPort* port_ = nullptr;
    // The open script: its bytes and the offset of the next line.
    bool scriptOpen_ = false;
    std::string openProblem_;
    std::string text_;
    size_t position_ = 0;
    FILE* files_[kDataFiles] = {};
    int32_t debug_ = 0;
    int32_t nameless_ = 0;
    std::string gotoTarget_;
    bool routineSkip_ = false;
    int32_t lineNumber_ = 0;
    int32_t sleepRemaining_ = 0;
    bool keyWait_ = false;
    Ref keyTarget_;
    int32_t lastKey_ = 0;
    std::string cacheLabel_;
    size_t cacheOffset_ = 0;
    int32_t cacheLine_ = 0;
    Loop loops_[kMaxLoopTop + 1];
    int32_t loopTop_ = 0;
    Call calls_[kMaxCalls];
    int32_t callDepth_ = 0;
    int32_t status_ = kOk;
    std::string currentLine_;
    // The first two operands of the statement running, for the statement trace.
    Ref operands_[2];
    int32_t operandCopies_[2] = {};
    int32_t operandCount_ = 0;
    // Where the statement running met a number glued to letters or a point ("12abc",
    // "0xd1x", "1.5"), or null.
    const char* malformedNumber_ = nullptr;
    ScriptBlockBuffer block_;
};
