/*
 * Compiles an expression text into the script's variable list once, in the constructor, and
 * evaluates that item on each refresh or number read. The result lands in the term's current
 * value, which the text read returns without evaluating again, so a refresh or number read has to
 * come first.
 */
#include "scripting/StateMachineTermExpression.h"

StateMachineTermExpression::StateMachineTermExpression(const std::string& name, ExpressionItemList& variables,
                                                       const std::string& expressionText)
    : StateMachineTerm(StateMachineStatics::makeTermName(name, "_exp(" + expressionText + ")")), list_(&variables) {
    itemIndex_ = variables.addStatement(expressionText);
}

void StateMachineTermExpression::evaluate(ExpressionItemList*, double x) {
    // The item lives in the list it was compiled into, whatever list the caller hands over.
    if (itemIndex_ < 0) return;
    // Stays empty unless the evaluation reports a problem; the value is used either way and the
    // first message is kept as the term's error.
    const char* message = "";
    list_->evaluateDouble(itemIndex_, x, true, &value(), message);
    if (*message) setError(message);
}

void StateMachineTermExpression::refresh(const StateMachineParameters*, ExpressionItemList* variables, double x,
                                         const std::string&) {
    evaluate(variables, x);
}

double StateMachineTermExpression::getNumber(const StateMachineParameters*, ExpressionItemList* variables, double x,
                                             const std::string&) {
    // Without an item the answer is a fixed 0.0, whatever the current value holds.
    if (itemIndex_ < 0) return 0.0;
    evaluate(variables, x);
    return value().number();
}

std::string StateMachineTermExpression::getText(const StateMachineParameters*, ExpressionItemList*, int32_t) {
    if (itemIndex_ < 0) return {};
    return value().text();
}
