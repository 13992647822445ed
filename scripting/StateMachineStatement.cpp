/*
 * Adapts a script expression to the statement interface the machine layer works with, and decides
 * which factory builds such statements. A caller asks for the factory in use and hands its make()
 * a source; the statement it gets from the default factory owns its parsed expression and passes
 * the calls on to it. The one piece of shared state is the pointer to an installed factory. It is
 * read anew on each request, so a switch affects statements made afterwards and leaves existing
 * ones as they are.
 */
#include "scripting/StateMachineStatement.h"

#include "scripting/StateMachineScript.h"
#include "scripting/StateMachineTermRegid.h"
#include "scripting/StateMachineTermShadowed.h"
#include "core/TextFunctions.h"

namespace {

// A statement of the script language behind the machine layer's interface.
class ExpressionBackedStatement : public StateMachineStatement {
public:
    // The term and variable lists are dereferenced, so both must be set in the source. A null
    // function is allowed and gives an empty local prefix.
    explicit ExpressionBackedStatement(const StateMachineStatementSource& source)
        : expression_(source.text.c_str(), *source.terms, *source.variables, source.sourceName,
                      source.plainExpressionsAllowed, source.function ? source.function->localPrefix : std::string(),
                      source.driveAccess, source.lineNumber) {}

    double execute(ZolmarPort* port) override { return expression_.execute(port, 0.0); }
    const std::string& firstError() const override { return expression_.firstError(); }
    void clearFirstError() override { expression_.clearFirstError(); }
    bool checkConstantAssignment(bool mark) override { return expression_.checkConstantAssignment(mark); }
    StateMachineTerm* leftHand() const override { return expression_.leftHand(); }
    StateMachineTerm* rightHand() const override { return expression_.rightHand(); }
    StateMachineTerm* secondRightHand() const override { return expression_.extra(); }
    StateMachineTerm* registerOperand() const override { return expression_.registerTerm(); }
    bool awaitingWork() const override { return expression_.awaitingWork(); }

    std::string describe() override {
        std::string text = stringPrintf(" what=%d", int(expression_.kind()));
        // A null operand leaves out its label too, so the listing shows just the operands the
        // statement has.
        auto operand = [&](const char* label, StateMachineTerm* term) {
            if (term) text += label + term->describe();
        };
        operand(" lhs=", expression_.leftHand());
        operand(" rhs=", expression_.rightHand());
        operand(" extra=", expression_.extra());
        operand(" obj=", expression_.object());
        operand(" regid=", expression_.registerTerm());
        // An empty list adds neither label nor text; two terms describing themselves as a and b
        // are listed as "a,b" after the label.
        auto list = [&](const char* label, auto const& terms) {
            if (terms.empty()) return;
            text += label;
            for (size_t i = 0; i < terms.size(); ++i) {
                if (i > 0) text += ',';
                text += terms[i]->describe();
            }
        };
        list(" termsRead=", expression_.compoundLoadShadows());
        list(" termsRhs=", expression_.loadShadows());
        list(" termsLhs=", expression_.writeBackShadows());
        StateMachineParameterList& words = expression_.parameters();
        for (size_t i = 0; i < words.count(); ++i) text += stringPrintf(" p%d:", int(i)) + words.describeWord(i);
        return text;
    }

private:
    StateMachineExpression expression_;
};

class ExpressionFactory : public StateMachineStatementFactory {
public:
    std::unique_ptr<StateMachineStatement> make(const StateMachineStatementSource& source) override {
        return std::make_unique<ExpressionBackedStatement>(source);
    }
    bool isAssignment(const std::string& text) override {
        // The search wants somewhere to put the position and length; just its yes or no is passed
        // on.
        size_t position = 0, length = 0;
        return StateMachineExpression::findAssignment(text, position, length);
    }
};

// Not owned and not synchronised: whoever installs a factory keeps it alive until another one or
// null takes its place.
StateMachineStatementFactory* installedFactory = nullptr;

}  // namespace

StateMachineStatementFactory& stateMachineStatementFactory() {
    static ExpressionFactory language;
    return installedFactory ? *installedFactory : language;
}

void setStateMachineStatementFactory(StateMachineStatementFactory* factory) { installedFactory = factory; }
