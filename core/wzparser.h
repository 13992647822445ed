#pragma once
// The evaluator core of the expression language: parses an infix text once and evaluates
// it any number of times against an own and a linked variable list. Used only through
// Expression.
//
// Parsing builds the language's tree of nodes (operators pushed and popped shunting-yard
// style, one node per parenthesised group and one per argument); the tree is then walked
// once the way every evaluation would walk it, which yields a postfix program and the error
// that every evaluation of a malformed tree would meet (the walk depends on the tree alone,
// never on values). Evaluation runs that program over a stack of entries: operands point at
// their variable's value (or at their own text when no variable has their name); operators
// and functions leave numbers, which are printed only when a text operation or the caller
// needs their text.
//
// The same program is also compiled into numeric steps over slots of numbers: each step reads
// variables' cached numbers in place and the previous step's double from a register. Whenever
// every operand holds an int or a double (the usual case) an evaluation runs those instead:
// no text is touched and nothing is allocated, and the result is printed only when asked.
// An operand holding text or no value sends that evaluation through the stack program, which
// handles texts, as does an expression that is a single operand.

#include "core/wzstring.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class wzparser {
public:
    wzparser() = default;
    // The evaluation state points into itself.
    wzparser(const wzparser&) = delete;
    wzparser& operator=(const wzparser&) = delete;

    // Error codes; wzparserErrorName gives their names.
    enum Error : int32_t {
        kNoError = 0,
        kSyntaxError = 1,
        kOutOfMemory = 2,
        kNotEnoughParameters = 3,
        kTooManyParameters = 4,
        kImpairedParenthesis = 5,
    };

    // Builds the program from the text (null: error 1). Returns success; on failure the
    // error code says why and the program evaluates to nothing.
    bool parse(const char* text);
    // Substitutes the variables (a linked variable overrides an own variable of the same
    // name) and evaluates; on failure the result keeps its value.
    bool run(wzvariablelist& ownVariables, wzvariablelist* linkedVariables);
    // The last result: never set before the first evaluation that yields a value.
    const wzstring& result() const {
        return result_->value ? *result_->value : result_->stored(resultStore_);
    }
    double resultDouble() const { return result_->toDouble(); }
    int32_t resultNumber() const { return result_->toNumber(); }

    int32_t error() const { return error_; }

    // Whether evaluations may take the numeric steps (on by default). Both ways give the
    // same results; tests turn it off to compare them.
    void setNumericSteps(bool enabled) {
        numericEnabled_ = enabled;
        operandsBound_ = numericBound_ = false;  // decided again when the operands are bound
    }

    // One value on the evaluation stack: a pointer to an operand's value (or to a text result),
    // or a number computed in this run. Numbers stay numbers: a computed int or double behaves
    // exactly as the text that setNumber or setDouble would store (an int or a double, never
    // text), and is only printed when the final result or a text operation needs its text.
    struct Entry {
        enum Computed : uint8_t { kInt, kDouble, kDoubleReadBack };
        const wzstring* value;  // none: a number computed in this run
        double number;          // a computed number as toDouble reads it back from its text
        double raw;             // kDoubleReadBack: the computed double (tiny, NaN or infinite)
        Computed computed;

        void setNumber(int32_t n) {
            value = nullptr;
            number = n;
            computed = kInt;
        }
        void setDouble(double d) {
            value = nullptr;
            number = d;
            computed = kDouble;
            if (!doubleTextReadsBackExactly(d)) {
                raw = d;
                number = doubleTextReadBackSlow(d);
                computed = kDoubleReadBack;
            }
        }
        double rawNumber() const { return computed == kDoubleReadBack ? raw : number; }
        // An int or a double: `out` becomes toDouble.
        bool numericValue(double& out) const {
            if (value) return value->numericValue(out);
            out = number;
            return true;
        }
        // An int: computed doubles that are integral and within the int range store as ints.
        bool classifiesAsInt() const {
            if (value) return value->isNumber();
            return computed == kInt ||
                   (computed == kDouble && number >= -2147483648.0 && number <= 2147483647.0 &&
                    number == double(int32_t(number)));
        }
        double toDouble() const { return value ? value->toDouble() : number; }
        int32_t toNumber() const {
            if (value) return value->toNumber();
            return computed == kInt ? int32_t(number) : numberTextReadBack(rawNumber());
        }
        // The value as a wzstring; computed numbers are stored into `slot` first.
        const wzstring& stored(wzstring& slot) const {
            if (value) return *value;
            if (computed == kInt)
                slot.setNumber(int32_t(number));
            else
                slot.setDouble(rawNumber());
            return slot;
        }
    };

    // A number the numeric steps read or compute; the first three tags are Entry's.
    using Value = wznumber;
    static_assert(Value::kInt == int(Entry::kInt) && Value::kDouble == int(Entry::kDouble) &&
                  Value::kDoubleReadBack == int(Entry::kDoubleReadBack));

private:
    struct Instruction {
        uint8_t op;         // what the step does (operand, operator or function)
        int32_t argument;   // operand index, or the number of values taken from the stack
        int32_t left;       // binary operators: operand read in place, -1 when on the stack
        int32_t right;
    };
    struct Operand {
        std::string name;   // the operand text without surrounding blanks: a variable's name
        wzstring literal;   // the operand's own text
        wzvariable* own = nullptr;
        wzvariable* linked = nullptr;
        const wzstring* value = nullptr;
    };
    class TreeBuilder;

    // One step of the numeric program: it reads operands in place (a variable's or a
    // literal's cached number, pointed at when the operands are bound) and the slots of
    // earlier steps, and writes its own slot. A last step (its slot unused) ends the program.
    struct NumericStep {
        uint8_t code;         // the operation and where its operands are
        int32_t count;        // argument lists: the number of arguments
        const Value* left;    // argument lists: none
        const Value* right;   // unary steps and argument lists: none
        const Value* const* arguments;  // argument lists: what they read, in written order
        Value result;         // the slot
    };
    // Where a step reads an operand: patched whenever the operands are bound.
    struct OperandUse {
        const Value** reader;
        int32_t operand;
    };

    void resolveOperands(wzvariablelist& ownVariables, wzvariablelist* linkedVariables);
    // run apart from its usual case, which thus needs no stack frame of its own.
    bool bindAndRun(wzvariablelist& ownVariables, wzvariablelist* linkedVariables);
    void clearProgram();
    void compileNumericSteps();
    // Runs the numeric steps, or the stack program when an operand holds no number.
    bool runNumericSteps();
    bool runStackProgram();

    std::vector<Instruction> program_;
    std::vector<Operand> operands_;
    std::vector<wzstring> slots_;  // one per instruction: the value it produced
    std::vector<Entry> stack_;
    wzstring scratch_;  // the text of a computed number in a text operation
    int32_t programError_ = kNoError;  // met by every evaluation of the parsed tree
    int32_t error_ = kNoError;
    // Sizes of the variable lists when the operands were last bound to variables.
    bool operandsBound_ = false;
    size_t ownSeen_ = 0;
    size_t linkedSeen_ = 0;
    wzvariablelist* linkedBound_ = nullptr;
    wzstring unset_;
    // The result: a computed number (stored as text only when someone asks), a text result
    // in the slot of the last step, or a copy of a variable's or literal's value when the
    // expression is a single operand (the variable may change afterwards).
    Entry unsetEntry_{&unset_, 0, 0, Entry::kInt};
    const Entry* result_ = &unsetEntry_;
    mutable wzstring resultStore_;
    wzstring operandResult_;
    Entry operandEntry_{&operandResult_, 0, 0, Entry::kInt};

    std::vector<NumericStep> numericSteps_;     // empty: the program needs the stack; never
                                                // resized once compiled (steps point at slots)
    std::vector<const Value*> numericArguments_;
    std::vector<OperandUse> operandUses_;
    std::vector<bool> operandReadsNumber_;      // per operand: some step reads its int
    // Operands bound to variables, whose values may turn to text between runs: those read
    // as doubles only (their tags are checked as the steps read them) and those some step
    // reads as ints (read as numbers before every run).
    std::vector<const wzstring*> liveDoubleOperands_;
    std::vector<const wzstring*> liveIntOperands_;
    bool numericBound_ = false;  // numeric steps, bound, and every literal operand a number
    bool numericEnabled_ = true;
    Entry numericResult_{nullptr, 0, 0, Entry::kInt};
};

// "SYNTAXERROR", "OUTOFMEMORY", "NOTENOUGHPARAMETERS", "TOOMANYPARAMETERS",
// "IMPAIREDPARENTHESIS"; none for 0 and unknown codes.
const char* wzparserErrorName(int32_t code);
