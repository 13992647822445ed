// Statement texts from scripts: every line of the input is parsed as a statement line and
// as a condition, and statements that touch neither files, windows nor the desktop are run
// once. Any text must give a statement or a compile error, never a crash or a read outside
// a buffer.

#include "core/ExpressionItemList.h"
#include "scripting/StateMachineExpression.h"
#include "scripting/StateMachineShell.h"
#include "scripting/StateMachineTerm.h"
#include "scripting/StateMachineTermList.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Supplies the services that running statements ask for from memory and constants. The clock
// stands at 0 and translation returns its argument, so the same input meets the same surroundings
// on every run.
class FuzzExtern : public StateMachineExtern {
public:
    FuzzExtern() {
        global.setLogging(false);
        intern.setLogging(false);
        // Gives scripts one global variable that already exists, next to the names that an input
        // has to create itself.
        global.setNumber("speed", 3);
    }
    ExpressionItemList& globalVariables() override { return global; }
    ExpressionItemList& internVariables() override { return intern; }
    std::string logFileName() override { return "fuzz.log"; }
    std::string outputFilesFolder() override { return "out/"; }
    MorvexSettingsRegList* registerList() override { return nullptr; }
    std::string translate(const std::string& text) override { return text; }
    std::time_t now() override { return 0; }

    ExpressionItemList global, intern;
};

// Refuses everything, so that no program is started and no window asked for.
class FuzzShell : public StateMachineShell {
public:
    bool verifyAction(const ScriptActionTexts&) override { return false; }
    bool startFile(const std::string&) override { return false; }
    bool testAllScriptFiles(const std::string&) override { return false; }
};

// A list of permitted kinds, not of forbidden ones: a kind added to the enumeration later is
// parsed but not executed until it is named here.
bool runsSafely(StateMachineExpression::Kind kind) {
    switch (kind) {
    case StateMachineExpression::kNoAssign:
    case StateMachineExpression::kAssign:
    case StateMachineExpression::kStringFormat:
    case StateMachineExpression::kStringScan:
    case StateMachineExpression::kDriveRead:
    case StateMachineExpression::kDriveWrite:
    case StateMachineExpression::kDriveWriteRead:
    case StateMachineExpression::kSystem:
    case StateMachineExpression::kFind:
    case StateMachineExpression::kAt:
    case StateMachineExpression::kPagesRead:
    case StateMachineExpression::kPagesWrite:
    case StateMachineExpression::kPagesWriteRead:
        return true;
    default:
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string all(reinterpret_cast<const char*>(data), size);
    FuzzExtern services;
    FuzzShell shell;
    // Both registrations point at locals of this function. They are set before the first statement
    // is parsed and cleared at the end, so no pointer outlives its object.
    setStateMachineExtern(&services);
    setStateMachineShell(&shell);
    {
        // Variables and terms live for the whole input, so lines share them and the order of lines
        // can matter. The inner block destroys them while the services are still registered.
        ExpressionItemList variables;
        variables.setLogging(false);
        StateMachineTermList terms;
        StateMachineDriveAccess access;
        access.enabled = true;
        size_t start = 0;
        // The <= lets the last line be empty: "x\n" has size 2 and gives "x", then "" at start 2,
        // and the next start of 3 ends the loop.
        while (start <= all.size()) {
            size_t end = all.find('\n', start);
            if (end == std::string::npos) end = all.size();
            std::string line = all.substr(start, end - start);
            // Both readings of a line use the same variables and terms, so the second one can meet
            // what the first one left behind.
            for (bool plain : {false, true}) {
                StateMachineExpression statement(line.c_str(), terms, variables, "fuzz", plain, "f_", &access, 1);
                for (size_t i = 0; i < statement.parameters().count(); ++i) (void)statement.parameters().describeWord(i);
                // Execution depends on the kind the parser chose, whereas the parameter words are
                // described for every statement, whether it runs or not.
                if (runsSafely(statement.kind())) (void)statement.execute(nullptr, 0.5);
                (void)statement.isWaiting();
            }
            // The search for an assignment is also called directly on the raw line, independently
            // of how the constructor used it.
            size_t position = 0, length = 0;
            (void)StateMachineExpression::findAssignment(line, position, length);
            start = end + 1;
        }
    }
    setStateMachineShell(nullptr);
    setStateMachineExtern(nullptr);
    return 0;
}
