#pragma once
// What the state-machine compiler and stepper need of one compiled statement, and the factory
// that builds statements from their texts. The default factory builds StateMachineExpression
// statements; tests of the machine layer may install a small factory of their own, so that
// compile and step tests do not depend on the statement language.

#include "scripting/StateMachineExpression.h"

#include <cstdint>
#include <memory>
#include <string>

class ExpressionItemList;
class StateMachineTerm;
class StateMachineTermList;
class ZolmarPort;
struct StateMachineFunction;

class StateMachineStatement {
public:
    virtual ~StateMachineStatement() = default;
    // Runs the statement with the script's port and the input value 0; its floating value.
    virtual double execute(ZolmarPort* port) = 0;
    // Empty while the statement is sound; the first error wins.
    virtual const std::string& firstError() const = 0;
    virtual void clearFirstError() = 0;
    // The "#define" check: a plain constant assigned at once, the variable marked.
    virtual bool checkConstantAssignment(bool mark) = 0;
    // The listing text (" what=..." and the operands).
    virtual std::string describe() = 0;
    // Operands the stepper looks at: the left-hand term and the first and second right-hand
    // terms (none when the statement has no such operand).
    virtual StateMachineTerm* leftHand() const = 0;
    virtual StateMachineTerm* rightHand() const = 0;
    virtual StateMachineTerm* secondRightHand() const = 0;
    // The register operand of a drive statement (none elsewhere); it waits while the
    // statement's drive request is out.
    virtual StateMachineTerm* registerOperand() const { return nullptr; }
    // The last execute handed its work elsewhere and has no value yet: the stepper waits for
    // the waiting operand and runs the statement again.
    virtual bool awaitingWork() const { return false; }
};

// Everything a statement is built from.
struct StateMachineStatementSource {
    std::string text;
    StateMachineTermList* terms = nullptr;
    ExpressionItemList* variables = nullptr;
    std::string sourceName;
    bool plainExpressionsAllowed = false;
    StateMachineFunction* function = nullptr;
    StateMachineDriveAccess* driveAccess = nullptr;
    int32_t lineNumber = 0;  // 1-based line in its file
};

class StateMachineStatementFactory {
public:
    virtual ~StateMachineStatementFactory() = default;
    // Never null: a statement that cannot be parsed carries its first error.
    virtual std::unique_ptr<StateMachineStatement> make(const StateMachineStatementSource& source) = 0;
    // Whether the text is an assignment (a leading name followed by an assignment operator).
    virtual bool isAssignment(const std::string& text) = 0;
};

// The factory in use; null restores the statement language.
StateMachineStatementFactory& stateMachineStatementFactory();
void setStateMachineStatementFactory(StateMachineStatementFactory* factory);
