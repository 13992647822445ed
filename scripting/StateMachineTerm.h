#pragma once
// The operands of state-machine script statements. Every operand (a constant, a variable,
// an expression, an array element, a file, a register, a register set, ...) is a
// StateMachineTerm: a name, a current value and fifteen virtual operations through which the
// statement executor reads, writes, opens, closes and refreshes it without knowing its kind.
// The kinds live in StateMachineTerm<Kind>.h; the script's StateMachineTermList owns them.
//
// Errors are texts, never exceptions: a term keeps its first error (setError) and the
// statement goes on with the value the operation returned. A term belongs to one script and
// is used only by the thread that compiles and ticks that script.

#include "core/ExpressionItemList.h"
#include "core/QuotedString.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class MorvexSettingsRegList;

// The parameter words of a statement as the terms see them (the statement parser's
// parameter list implements it). `textAt` may expand a word with the script's variables.
class StateMachineParameters {
public:
    virtual ~StateMachineParameters() = default;
    virtual size_t count() const = 0;
    // The text of word `index`; the empty text beyond the last word.
    virtual std::string textAt(size_t index, ExpressionItemList* variables) const = 0;
    // Word `index` is written without quotes and is neither a number nor a name: the
    // statement reads it as an expression (`../x.txt`, `my-data.txt`).
    virtual bool isExpressionWord(size_t) const { return false; }
    // Word `index` as written, without its quotes.
    virtual std::string wordText(size_t index) const { return textAt(index, nullptr); }
};

// Parameter words given as plain texts: for callers without a parsed statement, and tests.
class StateMachineWordList : public StateMachineParameters {
public:
    StateMachineWordList() = default;
    StateMachineWordList(std::initializer_list<std::string> words) : words_(words) {}
    size_t count() const override { return words_.size(); }
    std::string textAt(size_t index, ExpressionItemList*) const override {
        return index < words_.size() ? words_[index] : std::string();
    }

private:
    std::vector<std::string> words_;
};

// What terms need of the rest of the program: the program-wide variable lists, the log's
// file name, the output-files folder, the register definitions, paths, translation, the
// text placeholders and the clock. The default answers from the program's own services;
// the shell may install another, and tests replace it.
class StateMachineExtern {
public:
    virtual ~StateMachineExtern() = default;
    // The program-wide lists: "global_" names bind to the first, "intern_" to the second.
    virtual ExpressionItemList& globalVariables();
    virtual ExpressionItemList& internVariables();
    virtual std::string logFileName();
    // The "outputFilesFolder=" setting as it stands (may be empty).
    virtual std::string outputFilesFolder();
    virtual MorvexSettingsRegList* registerList();
    // Rewrites a path under the working folder as relative, keeping "<optional>".
    virtual void makeRelativePath(std::string& path);
    virtual std::string translate(const std::string& text);
    // Expands the program's text placeholders ("%firmware..%", "%var:..:..%"); none by default.
    virtual void expandPlaceholders(std::string& text, ExpressionItemList* variables);
    virtual std::time_t now();
};

// The services in use; `setStateMachineExtern` (null: the default) is called during start-up
// or by a test before scripts run.
StateMachineExtern& stateMachineExtern();
void setStateMachineExtern(StateMachineExtern* services);

// The process-wide state all terms share: the counter behind generated names.
struct StateMachineStatics {
    // The next number of a generated term name; counts on for the whole run (32-bit wrap).
    static int32_t nextTermNumber();
    // `given` when not empty, else prefix + "_" + the next term number.
    static std::string makeTermName(const std::string& given, const std::string& prefix);
};

class StateMachineTerm {
public:
    explicit StateMachineTerm(QuotedString name);
    explicit StateMachineTerm(const std::string& name) : StateMachineTerm(QuotedString(name)) {}
    virtual ~StateMachineTerm();
    StateMachineTerm(const StateMachineTerm&) = delete;
    StateMachineTerm& operator=(const StateMachineTerm&) = delete;

    // ---- the fifteen operations (the destructor is the first) ----
    // One line for listings and dumps.
    virtual std::string describe();
    virtual bool open(const std::string& name, const std::string& mode);
    virtual bool isOpen();
    virtual bool flush();
    virtual bool close();
    // Ends the current output line or fetches the next input line.
    virtual bool nextLine();
    virtual double size();
    // True while the term waits for the user; the stepper then pauses the machine.
    virtual bool isWaiting();
    // Takes over a complete value (kind, text, numbers).
    virtual void assignFrom(const StateMachineParameters* params, ExpressionItemList* variables,
                            const ExpressionResult& value);
    // Brings the current value up to date before it is read.
    virtual void refresh(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                         const std::string& argument);
    // `what` 1 is the current value's text; files and register sets give other numbers a meaning.
    virtual std::string getText(const StateMachineParameters* params, ExpressionItemList* variables, int32_t what);
    virtual void setText(const StateMachineParameters* params, ExpressionItemList* variables,
                         const std::string& text);
    virtual double getNumber(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                             const std::string& text);
    // Returns the number the statement continues with.
    virtual double setNumber(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                             const std::string& text);

    // Forgets the answer still owed to work the term started for its statement (a drive
    // request, a register set's transfer): a jump or a stop makes that answer old news, and
    // the statement asks afresh when it runs next. Nothing for other terms.
    virtual void dropOwedAnswer();

    // ---- common state ----
    const std::string& name() const { return name_.text; }
    const QuotedString& quotedName() const { return name_; }
    ExpressionResult& value() { return value_; }
    const ExpressionResult& value() const { return value_; }
    // Copies kind, text, numbers and flag into the current value.
    void storeValue(const ExpressionResult& value) { value_ = value; }
    // Keeps the first non-empty error; returns x.
    double setError(const std::string& text, double x = 0.0);
    const std::string& error() const { return error_; }
    void clearError() { error_.clear(); }

    // A program-wide variable this term is bound to ("global_x" binds x of the global list).
    const std::string& linkedName() const { return linkedName_; }
    ExpressionItemList* linkedList() const { return linkedList_; }
    // The script variable of the term's own name that the term list created for it
    // (files and value maps as a number, register sets and windows as a text).
    ExpressionItemList* boundList() const { return boundList_; }
    void bindNumberVariable(ExpressionItemList& list, wzvariable* handle);
    void bindTextVariable(ExpressionItemList& list, wzvariable* handle);

protected:
    // Sets the bound number variable (files show whether they are usable through it).
    void setBoundNumber(double value);
    // Sets the bound text variable (register sets show their status through it).
    void setBoundText(const std::string& text);

    std::string linkedName_;
    ExpressionItemList* linkedList_ = nullptr;

private:
    ExpressionItemList* boundList_ = nullptr;
    wzvariable* numberHandle_ = nullptr;
    wzvariable* textHandle_ = nullptr;
    ExpressionResult value_;
    QuotedString name_;
    std::string error_;
};

// A floating script value as a 32-bit integer: truncated toward zero, saturated at the
// int32 limits, NaN as 0 (map keys, register indexes, "%d" formatting).
int32_t scriptNumberToInt(double value);
// A number on its way to a register: a value of 0 or more truncated as an unsigned 32-bit
// number, a negative one as a signed 32-bit number (two's complement); both saturate.
uint32_t scriptNumberToRegisterWord(double value);
