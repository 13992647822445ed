#pragma once
// A compiled expression of a script: an item of the script's ExpressionItemList ("a + 1", or
// an assigning "y = a + 1"), evaluated whenever the term is read, with the statement's
// number as the input x. A text the expression list refuses gives a term that always reads
// 0.0 and the empty text.

#include "scripting/StateMachineTerm.h"

class StateMachineTermExpression : public StateMachineTerm {
public:
    // An empty `name` gives the generated name "_exp(" + text + ")_<n>".
    StateMachineTermExpression(const std::string& name, ExpressionItemList& variables,
                               const std::string& expressionText);

    // The item in the script's list, -1 when the text did not parse.
    int32_t itemIndex() const { return itemIndex_; }

    void refresh(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                 const std::string& argument) override;
    double getNumber(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                     const std::string& text) override;
    std::string getText(const StateMachineParameters* params, ExpressionItemList* variables, int32_t what) override;

private:
    void evaluate(ExpressionItemList* variables, double x);

    ExpressionItemList* list_;
    int32_t itemIndex_ = -1;
};
