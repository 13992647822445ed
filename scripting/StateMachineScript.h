#pragma once
// One compiled state-machine script: the reader of script files (includes, defines, comments,
// keywords) that turns the text into lines, the block linker that checks the block structure
// and gives every line its depth, and the stepper that runs one line at a time. Owned by a
// StateMachineManager, which ticks it; errors are texts with the location of their line, and
// the first one wins.

#include "core/ExpressionItemList.h"
#include "core/IncludeFileStack.h"
#include "scripting/StateMachineStatement.h"
#include "scripting/StateMachineTermList.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class StateMachineScript;

enum StateMachineLineType : int32_t {
    LINE_EMPTY = 0,
    LINE_INCLUDE = 1,
    LINE_DEFINE = 2,
    LINE_STATE = 3,
    LINE_END_STATE = 4,
    LINE_IF = 5,
    LINE_ELIF = 6,
    LINE_ELSE = 7,
    LINE_END_IF = 8,
    LINE_STATEMENT = 9,
    LINE_ASSIGNMENT = 10,
    LINE_PAUSE = 11,
    LINE_CONTINUE = 12,
    LINE_GOTO = 13,
    LINE_FUNCTION = 14,
    LINE_END_FUNCTION = 15,
    LINE_RETURN = 16,
    LINE_CALL = 17,
    LINE_FOR = 18,
    LINE_END_FOR = 19,
};

// A function of the script: its parameters are variables named local prefix + parameter.
struct StateMachineFunction {
    std::string name;
    std::string localPrefix;  // "_func_" + name + "_"
    std::vector<std::unique_ptr<StateMachineTerm>> parameters;
    int32_t definitionLine = -1;
};

// One "for" loop; the "for" and its "end for" line both find it.
struct StateMachineFor {
    std::unique_ptr<StateMachineStatement> init, test, inc;
    int32_t forLine = 0;
    int32_t endForLine = 0;
    bool active = false;
};

// One physical line read, blank and comment lines included.
struct StateMachineLine {
    explicit StateMachineLine(const std::string& text);
    // " what=", " depth=", " expression=", " expressions=" parts of the listing.
    std::string describe() const;
    bool isEmpty() const { return workingText.empty(); }

    int32_t fileIndex = 0;
    int32_t lineInFile = 0;  // 0-based
    std::string sourceText;
    std::string workingText;
    std::string argumentText;
    std::string calledFunctionName;
    int32_t type = LINE_EMPTY;
    std::unique_ptr<StateMachineStatement> statement;
    std::vector<std::unique_ptr<StateMachineStatement>> callArguments;
    int32_t depth = 0;
    int32_t breakpoint = 0;  // 0 none, 1 set, 2 just stopped at
};

// The script's own variables; the variable views ask it for display texts of script terms.
class StateMachineScriptExpressionItemList : public ExpressionItemList {
public:
    explicit StateMachineScriptExpressionItemList(StateMachineScript* script) : script_(script) {}
    bool dumpVariable(const std::string& name, std::vector<std::string>& texts) override;

private:
    StateMachineScript* script_;
};

class StateMachineScript {
public:
    static constexpr int32_t kMaxLines = 999;      // reading stops here: 998 lines fit
    static constexpr int32_t kMaxOpenFiles = 10;   // the main file and 9 nested includes
    static constexpr size_t kLineBuffer = 1024;    // at most 1022 characters a physical line
    static constexpr int32_t kMaxWords = 99;       // parameters and call arguments

    StateMachineScript(std::string machineName, ZolmarPort* port);
    ~StateMachineScript();
    StateMachineScript(const StateMachineScript&) = delete;
    StateMachineScript& operator=(const StateMachineScript&) = delete;

    // ---- compiling ----
    bool load(const std::string& fileName);
    bool link();
    void compileTransformFuncLine(StateMachineFunction& function, std::string& text);
    StateMachineTerm* debugTerm(bool create);

    // ---- running ----
    bool step();
    bool gotoState(const std::string& name, bool quiet);
    StateMachineLine* setCurrentLine(int32_t index);
    StateMachineLine* nextLine();
    int32_t findNextAtDepth(int32_t depth, int32_t from) const;
    int32_t findBlockEnd(int32_t from) const;

    // ---- lookups ----
    int32_t findState(const std::string& name) const;
    StateMachineFunction* findFunction(const std::string& name) const;
    StateMachineFor* forAt(int32_t lineIndex) const;
    void registerFor(int32_t lineIndex, StateMachineFor* record);

    // ---- errors and texts ----
    std::string lineText(int32_t index) const;
    bool addError(const std::string& text, int32_t lineIndex);
    bool setError(const std::string& text, bool result, int32_t lineIndex) {
        addError(text, lineIndex);
        return result;
    }
    void addWarning(const std::string& text, int32_t lineIndex);
    void statusReport(const std::string& head, int32_t start, int32_t count);
    void setActivityText(const std::string& text);
    // Writes the listing to the log.
    void dumpListing() const;
    // Closes every term; no answer stays owed (dropOwedAnswers).
    void closeTerms();
    // The statement the machine waits at forgets the answer still owed to its drive work:
    // after a jump or a stop it asks afresh when it runs next.
    void dropOwedAnswers();
    // The program counter stands at a statement whose drive work went out: its next step
    // takes the answer, which finishes the step that sent the request.
    bool resumesAwaitedStatement() const { return awaitedLine_ >= 0 && awaitedLine_ == currentLine_; }

    const std::string& machineName() const { return machineName_; }
    const std::string& fileName() const { return fileName_; }
    const std::string& errorText() const { return errorText_; }
    const std::string& warningText() const { return warningText_; }
    const std::string& activityText() const { return activityText_; }
    const std::string& currentStateName() const { return currentStateName_; }
    int32_t currentLine() const { return currentLine_; }
    int32_t stepCounter() const { return stepCounter_; }
    bool isPaused() const { return paused_; }
    double wakeTime() const { return wakeTime_; }
    void endPause() { paused_ = false; }
    StateMachineTerm* waitingTerm() const { return waitingTerm_; }
    StateMachineTerm* turboTerm() const { return turbo_; }
    size_t lineCount() const { return lines_.size(); }
    StateMachineLine* line(int32_t index) const {
        return index >= 0 && size_t(index) < lines_.size() ? lines_[size_t(index)].get() : nullptr;
    }
    size_t callDepth() const { return callStack_.size(); }
    const StateMachineFunction* currentFunction() const { return currentFunction_; }
    StateMachineScriptExpressionItemList& variables() { return variables_; }
    StateMachineTermList& terms() { return terms_; }
    StateMachineDriveAccess& driveAccess() { return driveAccess_; }
    const IncludeFileStack& sourceFiles() const { return sources_; }
    // A number or text of a script variable, through the script's own parameter list.
    double termNumber(StateMachineTerm* term);
    void setTermNumber(StateMachineTerm* term, double value);

private:
    bool compileLine(StateMachineLine& line, int32_t index, bool implicitCall, StateMachineFunction* openFunction,
                     StateMachineFunction*& nextOpenFunction);
    std::unique_ptr<StateMachineStatement> makeStatement(const std::string& text, bool plainAllowed,
                                                         const std::string& sourceName,
                                                         StateMachineFunction* function, int32_t lineNumber);
    void logSourceEvent(const char* word, const std::string& name) const;
    // A jump into a state leaves every function and loop behind.
    void resetCallsAndLoops();

    // The variables come first: terms refer to them until the terms are gone.
    StateMachineScriptExpressionItemList variables_{this};
    IncludeFileStack sources_{kMaxOpenFiles, true};
    // Ends every loop inside the function (its records become inactive).
    void endLoopsOf(const StateMachineFunction& f);
    std::vector<std::unique_ptr<StateMachineLine>> lines_;
    StateMachineTermList terms_;
    ZolmarPort* port_;
    wzvariable* debugVariable_ = nullptr;
    int32_t currentLine_ = 0;
    int32_t stepCounter_ = 0;
    std::string currentStateName_;
    StateMachineTerm* waitingTerm_ = nullptr;
    // The line whose statement waits for its drive work (-1: none); a jump or a stop forgets it
    // with the answer it waits for.
    int32_t awaitedLine_ = -1;
    StateMachineTerm* turbo_ = nullptr;
    StateMachineTerm* atomic_ = nullptr;
    StateMachineTerm* name_ = nullptr;
    StateMachineTerm* outputFiles_ = nullptr;
    StateMachineTerm* debug_ = nullptr;
    StateMachineWordList ownParameters_;
    std::vector<std::unique_ptr<StateMachineFunction>> functions_;
    StateMachineFunction* currentFunction_ = nullptr;
    std::vector<std::pair<StateMachineFunction*, int32_t>> callStack_;
    std::vector<std::unique_ptr<StateMachineFor>> forRecords_;
    std::map<int32_t, StateMachineFor*> forLoops_;
    std::string catchStateName_ = "catchAll";
    std::string machineName_;
    std::string fileName_;
    std::string errorText_;
    std::string warningText_;
    std::string activityText_;
    bool paused_ = false;
    double wakeTime_ = 0.0;
    StateMachineDriveAccess driveAccess_;
};
