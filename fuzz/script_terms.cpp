// The script format language and operand texts from scripts: the first line is a format,
// the rest an input text and an operand. Formatting with numbers of every kind, scanning,
// making constants, variables and array accesses, and register operands over the text must
// give texts and error messages, never a crash or a read outside a buffer.

#include "core/ExpressionItemList.h"
#include "scripting/ScriptTextFormat.h"
#include "scripting/StateMachineTerm.h"
#include "scripting/StateMachineTermImmediate.h"
#include "scripting/StateMachineTermIndexedVariable.h"
#include "scripting/StateMachineTermList.h"
#include "scripting/StateMachineTermRegid.h"
#include "scripting/StateMachineTermVariable.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Fresh program-wide lists for every input, so that nothing accumulates between runs.
class FuzzExtern : public StateMachineExtern {
public:
    FuzzExtern() {
        global.setLogging(false);
        intern.setLogging(false);
        global.setNumber("speed", 3);
        intern.setNumber("limit", 7);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string all(reinterpret_cast<const char*>(data), size);
    size_t lineEnd = all.find('\n');
    std::string format = all.substr(0, lineEnd);
    std::string rest = lineEnd == std::string::npos ? std::string() : all.substr(lineEnd + 1);

    FuzzExtern services;
    setStateMachineExtern(&services);

    const double numbers[] = {0.0, -1.5, 2147483648.0, -1e300, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()};
    for (double number : numbers) {
        (void)formatScriptText(format, number, true, rest, nullptr, false);
        (void)formatScriptText(format, number, false, rest, nullptr, true);
    }
    ExpressionResult scanned;
    (void)scanScriptText(rest, format, scanned);
    size_t position = 0, start = 0;
    while (position < format.size() && findFormatConversion(format, position, start)) ++position;

    ExpressionItemList variables;
    variables.setLogging(false);
    StateMachineTermList terms;
    for (const QuotedString& operand : {QuotedString(rest), QuotedString(format), QuotedString(rest, '"')}) {
        if (StateMachineTermImmediate* constant = terms.makeImmediate(operand)) (void)constant->describe();
        if (StateMachineTermIndexedVariable* access = terms.makeIndexedVariable(operand, variables)) {
            access->setNumber(nullptr, &variables, 1.5, "");
            (void)access->getText(nullptr, &variables, 1);
            (void)access->describe();
        }
        if (StateMachineTerm* variable = terms.findOrCreateVariable(operand, variables)) {
            variable->setText(nullptr, &variables, format);
            (void)variable->getNumber(nullptr, &variables, 0, "");
            StateMachineTermRegid regid("", variable, nullptr);
            regid.refresh(nullptr, &variables, 0, "");
            (void)regid.describe();
        }
    }
    setStateMachineExtern(nullptr);
    return 0;
}
