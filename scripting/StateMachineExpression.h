#pragma once
// One statement of a state-machine script, parsed once when the script is compiled: a
// statement line, a condition, a pause duration, a part of a for line, a call argument or a
// "#define" text. Parsing fixes the statement kind, resolves every operand into a term of
// the script, splits the rest of the line into parameter words and prepares the shadows
// through which array elements inside expressions are read and written. At run time
// `execute` only walks the record: it moves values between the terms, the drive, files,
// register sets, windows and the oscilloscope page, and returns one number (the value, the
// truth of a condition, a duration, or 1/0 for success).
//
// Errors are texts: the statement keeps its first error (parse or run); the caller (the
// script compiler, the stepper) reads it after constructing and after every execute. The
// statement is used only by the thread that compiles and ticks its script; it reaches the
// drive through the port's drive-access lock and windows through StateMachineShell.

#include "drive/Regid.h"
#include "scripting/StateMachineParameterList.h"
#include "scripting/StateMachineTerm.h"
#include "scripting/StateMachineTermRegid.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class StateMachineTermList;
class TextScanner;
class StateMachineTermPick;
class StateMachineTermRegid;
class StateMachineTermRegisters;
class StateMachineTermShadowed;
class ZolmarPort;
struct RegisterMaps;

// Where a script last touched the drive, for the status reports. The script owns it; the
// statements that access a register fill it while it is enabled.
struct StateMachineDriveAccess {
    std::string sourceName;
    std::string operation;
    Regid regid;
    int32_t line = 0;
    bool enabled = false;
};

class StateMachineExpression {
public:
    // The statement kinds; the numbers show in listings and debug views and never change.
    enum Kind : int32_t {
        kNoAssign = 0,
        kAssign = 1,
        kOpenForRead = 2,
        kOpenForWrite = 3,
        kOpenForAppend = 4,
        kStringFormat = 5,
        kStringScan = 6,
        kFlush = 7,
        kClose = 8,
        kNextline = 9,
        kRead = 10,
        kWrite = 11,
        kSize = 12,
        kDriveRead = 13,
        kDriveWrite = 14,
        kDriveWriteRead = 15,
        kPopup = 16,
        kSystem = 17,
        kRegistersFromDrive = 18,
        kRegistersToDrive = 19,
        kRegistersFromFile = 20,
        kRegistersToFile = 21,
        kFind = 22,
        kAt = 23,
        kPickLoadRegisterFile = 24,
        kPickSaveRegisterFile = 25,
        kPickLoadFile = 26,
        kPickSaveFile = 27,
        kWindowProgress = 28,
        kReadln = 29,
        kReadrest = 30,
        kWriteln = 31,
        kPagesRead = 32,
        kPagesWrite = 33,
        kPagesWriteRead = 34,
    };
    // The most parameter words a statement keeps, and array accesses rewritten per text.
    static constexpr size_t kMaxWords = 99;
    static constexpr int32_t kMaxShadows = 99;
    // The most words one block read may ask for (the count travels as 16 bits).
    static constexpr int32_t kMaxReadCount = 65535;

    // `plainExpressions`: a text without assignment is accepted (conditions, pause durations,
    // for parts, call arguments); statement lines and "#define" need one. `localPrefix`: the
    // local-name prefix of the script function the text belongs to (empty outside one).
    // `driveAccess` may be null. Never fails: read firstError() afterwards.
    StateMachineExpression(const char* text, StateMachineTermList& terms, ExpressionItemList& variables,
                           const std::string& sourceName, bool plainExpressions, const std::string& localPrefix,
                           StateMachineDriveAccess* driveAccess, int32_t line);
    ~StateMachineExpression();
    StateMachineExpression(const StateMachineExpression&) = delete;
    StateMachineExpression& operator=(const StateMachineExpression&) = delete;

    // Performs the statement; `port` may be null (the drive statements then fail). x is handed
    // to the expressions (the stepper passes 0).
    double execute(ZolmarPort* port, double x);
    // The "#define" check: a variable given a constant, a variable or an expression (or a bare
    // expression), assigned now; `mark` marks the variable as defined.
    bool checkConstantAssignment(bool mark);

    // Position and length (1 or 2) of the assignment operator of `text`; false when it has none.
    static bool findAssignment(const std::string& text, size_t& position, size_t& length);

    Kind kind() const { return kind_; }
    const std::string& firstError() const { return firstError_; }
    void setFirstError(const std::string& text);
    // The catchAll state takes over a failed statement, which then runs afresh.
    void clearFirstError() { firstError_.clear(); }
    int32_t line() const { return line_; }
    const std::string& sourceName() const { return sourceName_; }
    StateMachineParameterList& parameters() { return *params_; }
    StateMachineTerm* leftHand() const { return lhs_; }
    StateMachineTerm* rightHand() const { return rhs_; }
    StateMachineTerm* extra() const { return extra_; }
    StateMachineTerm* object() const { return obj_; }
    StateMachineTermRegid* registerTerm() const { return regid_.get(); }
    const std::vector<std::unique_ptr<StateMachineTermShadowed>>& writeBackShadows() const { return termsLhs_; }
    const std::vector<std::unique_ptr<StateMachineTermShadowed>>& loadShadows() const { return termsRhs_; }
    const std::vector<StateMachineTermShadowed*>& compoundLoadShadows() const { return termsRead_; }
    // True while a term of the statement waits for the user (a file pick): the machine must
    // not step on.
    bool isWaiting();
    // The last execute handed its drive work elsewhere (a register-set transfer): the
    // statement runs again once its waiting term is done, and only then has its value.
    bool awaitingWork() const { return awaitingWork_; }

private:
    // ---- parsing ----
    void parse(const std::string& text);
    void parseKeyword(TextScanner& cursor);
    void parseParameterList(TextScanner& cursor);
    void parseObjectMethod();
    void parsePick(Kind kind);
    void checkArrays();
    void prepareAssignment();
    void finish();
    StateMachineTerm* operandAt(size_t index);
    void buildRegisterOperand(size_t index);
    bool setLeftHand(const std::string& text);
    bool setOperand(StateMachineTerm*& slot, const QuotedString& text, bool expressions);
    bool setStringOperand(const std::string& text);
    StateMachineTerm* makeObjectOrExpression(const std::string& text);
    std::string shadowise(const std::string& text);

    // ---- execution ----
    double readOperand(StateMachineTerm* term, double x);
    // The statement's error from a file term's failed flush, close or line read.
    void reportFileFailure(StateMachineTerm* term);
    bool requireVariable(StateMachineTerm* term, const std::string& keyword);
    StateMachineTermPick* requirePick(StateMachineTerm* term, const std::string& keyword);
    StateMachineTermRegisters* requireRegisters(StateMachineTerm* term, const std::string& keyword);
    bool checkPortAndRegid(ZolmarPort* port, const std::string& keyword, bool wanted);
    bool checkRegid(const std::string& keyword);
    std::string wordText(size_t index);
    std::string fileNameOperand();
    double performKind(ZolmarPort* port, double x, bool& keepWriteBack);
    double fileRead(double& result);
    std::optional<StateMachineTermRegid::DriveAnswer> driveAnswer(
        std::function<void(StateMachineTermRegid::DriveAnswer&)> request);
    double driveRead(ZolmarPort* port);
    double driveWrite(ZolmarPort* port);
    double driveWriteRead(ZolmarPort* port, bool& keepWriteBack);
    double finishWriteRead(const Regid& regid, uint32_t word, const std::vector<int32_t>& words, int32_t count,
                           int32_t received, const std::string& keyword, bool& keepWriteBack);
    bool checkReadCount(const std::string& keyword, const Regid& regid, uint32_t word, int32_t count);
    double registersFromDrive(ZolmarPort* port);
    double registersToDrive(ZolmarPort* port);
    std::optional<bool> transferResult(StateMachineTermRegisters& set, bool toDrive,
                                       std::function<bool(RegisterMaps&)> work);
    double registersFromFile();
    double registersToFile(ZolmarPort* port);
    double windowProgress();
    double pagesRead();
    double pagesWrite();
    double pagesWriteRead(bool& keepWriteBack);

    Kind kind_ = kNoAssign;
    std::unique_ptr<StateMachineParameterList> params_;
    StateMachineTermList& terms_;
    ExpressionItemList& variables_;
    std::string localPrefix_;
    std::string sourceName_;
    StateMachineTerm* lhs_ = nullptr;
    StateMachineTerm* rhs_ = nullptr;
    StateMachineTerm* extra_ = nullptr;
    StateMachineTerm* obj_ = nullptr;
    // The text of the operand read last, which some statements go on with.
    std::string statementText_;
    bool rhsIsExpression_ = false;  // the right-hand side is an expression term
    std::vector<std::unique_ptr<StateMachineTermShadowed>> termsLhs_;
    std::vector<std::unique_ptr<StateMachineTermShadowed>> termsRhs_;
    std::vector<StateMachineTermShadowed*> termsRead_;
    std::vector<StateMachineTerm*> termsWrite_;
    StateMachineDriveAccess* driveAccess_;
    int32_t line_;
    std::unique_ptr<StateMachineTermRegid> regid_;
    std::string firstError_;
    bool awaitingWork_ = false;

    // Parse state.
    bool plainExpressions_;
    std::string wholeText_;
    std::string leftText_;
    std::string rightText_;
    std::string operator_;
    std::string keyword_;
    int64_t keywordIndex_ = -1;
    int64_t methodIndex_ = -1;
    bool registerBuilt_ = false;
};
