#pragma once
// The evaluator core of the expression language: parses an infix text once and evaluates
// it any number of times against an own and a linked variable list. Used only through
// Expression.
//
// Parsing builds the language's tree of nodes (operators pushed and popped shunting-yard
// style, one node per parenthesised group and one per argument); the tree is then walked
// once the way every evaluation would walk it, which yields a postfix program and the error
// that every evaluation of a malformed tree would meet. Evaluation runs that program over
// pointers to values: operands point at their variable's value (or at their own text when
// no variable has their name), and each operation writes into a slot of its own.

#include "core/wzstring.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class wzparser {
public:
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
    // name) and evaluates into `result`; on failure `result` keeps its value.
    bool run(wzvariablelist& ownVariables, wzstring& result, wzvariablelist* linkedVariables);

    int32_t error() const { return error_; }

private:
    struct Instruction {
        enum Kind : uint8_t { Operand, Unset, Binary, Unary, Function };
        Kind kind;
        int16_t code;       // operator or function code
        int32_t argument;   // operand index, or argument count of a function
    };
    struct Operand {
        std::string name;   // the operand text without surrounding blanks: a variable's name
        wzstring literal;   // the operand's own text
        wzvariable* own = nullptr;
        wzvariable* linked = nullptr;
        const wzstring* value = nullptr;
    };
    class TreeBuilder;

    void resolveOperands(wzvariablelist& ownVariables, wzvariablelist* linkedVariables);
    void clearProgram();

    std::vector<Instruction> program_;
    std::vector<Operand> operands_;
    std::vector<wzstring> slots_;  // one per instruction: the value it produced
    std::vector<const wzstring*> stack_;
    int32_t programError_ = kNoError;  // met by every evaluation of the parsed tree
    int32_t error_ = kNoError;
    // Sizes of the variable lists when the operands were last bound to variables.
    bool operandsBound_ = false;
    size_t ownSeen_ = 0;
    size_t linkedSeen_ = 0;
    wzvariablelist* linkedBound_ = nullptr;
    wzstring unset_;
};

// "SYNTAXERROR", "OUTOFMEMORY", "NOTENOUGHPARAMETERS", "TOOMANYPARAMETERS",
// "IMPAIREDPARENTHESIS"; none for 0 and unknown codes.
const char* wzparserErrorName(int32_t code);
