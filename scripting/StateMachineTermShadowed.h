#pragma once
// Connects an array access inside an expression text to a plain shadow variable the
// expression evaluator can see: the statement parser rewrites a[i] in "x = a[i] + 1" to the
// access's name; before the statement runs, `refresh` copies the element into the shadow
// variable, and for a target, `assignFrom` copies the shadow variable back into the element
// afterwards. Shadowed terms are owned by their statement, not by the term list.

#include "scripting/StateMachineTerm.h"

class StateMachineTermIndexedVariable;
class StateMachineTermVariable;

class StateMachineTermShadowed : public StateMachineTerm {
public:
    // Named after the source with "_shadowed" appended.
    StateMachineTermShadowed(StateMachineTermIndexedVariable* source, StateMachineTermVariable* shadow);

    StateMachineTermIndexedVariable* source() const { return source_; }
    StateMachineTermVariable* shadow() const { return shadow_; }

    std::string describe() override;
    // Element -> shadow variable.
    void refresh(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                 const std::string& argument) override;
    // Shadow variable -> element; the value handed over is not used.
    void assignFrom(const StateMachineParameters* params, ExpressionItemList* variables,
                    const ExpressionResult& value) override;

private:
    StateMachineTermIndexedVariable* source_;
    StateMachineTermVariable* shadow_;
};
