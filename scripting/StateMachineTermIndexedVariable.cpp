/*
 * Routes element accesses through the term's own value(): a read has the map fill it under the
 * current key, a write fills it first and then hands it to the map. Both directions share key(),
 * so the index term is evaluated anew for a read and for a write. The shadowed term connects such
 * an access with a plain variable: its refresh copies the element out to the variable, and its
 * assignFrom copies the variable back into the element.
 */
#include "scripting/StateMachineTermIndexedVariable.h"

#include "scripting/StateMachineTermShadowed.h"
#include "scripting/StateMachineTermValueMap.h"
#include "scripting/StateMachineTermVariable.h"

#include <cmath>

std::string StateMachineTermIndexedVariable::key(const StateMachineParameters* params, ExpressionItemList* variables,
                                                 const std::string& argument) {
    // The number is dropped; the call makes the index term evaluate itself, so that the text taken
    // next belongs to the current index. The argument reaches only this call.
    index_->getNumber(params, variables, 0.0, argument);
    return index_->getText(params, variables, 1);
}

// Uses map and index unchecked, so callers test isValid() first; the same holds for store.
void StateMachineTermIndexedVariable::load(const StateMachineParameters* params, ExpressionItemList* variables,
                                           const std::string& argument) {
    map_->get(key(params, variables, argument), value());
}

void StateMachineTermIndexedVariable::store(const StateMachineParameters* params, ExpressionItemList* variables) {
    map_->set(key(params, variables, std::string()), value());
}

std::string StateMachineTermIndexedVariable::describe() {
    if (!isValid()) return name() + "!isValid()";
    return name() + "/map:" + map_->describe() + "/index:" + index_->describe();
}

void StateMachineTermIndexedVariable::refresh(const StateMachineParameters* params, ExpressionItemList* variables,
                                              double, const std::string& argument) {
    if (isValid()) load(params, variables, argument);
}

double StateMachineTermIndexedVariable::getNumber(const StateMachineParameters* params, ExpressionItemList* variables,
                                                  double, const std::string&) {
    if (!isValid()) return 0.0;
    load(params, variables, std::string());
    return value().number();
}

std::string StateMachineTermIndexedVariable::getText(const StateMachineParameters* params,
                                                     ExpressionItemList* variables, int32_t) {
    if (!isValid()) return {};
    load(params, variables, std::string());
    return value().text();
}

void StateMachineTermIndexedVariable::assignFrom(const StateMachineParameters* params, ExpressionItemList* variables,
                                                 const ExpressionResult& incoming) {
    if (!isValid()) return;
    // value() is filled before store, which writes whatever it holds; the other order would put
    // the previously mirrored element under the current key.
    storeValue(incoming);
    store(params, variables);
}

double StateMachineTermIndexedVariable::setNumber(const StateMachineParameters* params, ExpressionItemList* variables,
                                                  double x, const std::string&) {
    if (!isValid()) return 0.0;
    value().setValue(x, true);
    value().numeric = true;
    store(params, variables);
    return x;
}

void StateMachineTermIndexedVariable::setText(const StateMachineParameters* params, ExpressionItemList* variables,
                                              const std::string& text) {
    if (!isValid()) return;
    value().type = ExpressionResult::kText;
    value().numeric = false;
    value().setText(text);
    // The integer field takes the length in bytes, not a parsed number: the text "12" gives 2.
    value().intValue = static_cast<int32_t>(text.size());
    store(params, variables);
}

// ---- shadowed ----

StateMachineTermShadowed::StateMachineTermShadowed(StateMachineTermIndexedVariable* source,
                                                   StateMachineTermVariable* shadow)
    : StateMachineTerm((source ? source->name() : std::string()) + "_shadowed"), source_(source), shadow_(shadow) {}

std::string StateMachineTermShadowed::describe() {
    if (!source_ || !shadow_) return name() + "!isValid()";
    return name() + "/get:" + source_->describe() + "/set:" + shadow_->describe();
}

void StateMachineTermShadowed::refresh(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                                       const std::string& argument) {
    if (!source_ || !shadow_) return;
    // The source reads first, so the variable gets what that read left in value(); for an absent
    // key this is the earlier value.
    source_->refresh(params, variables, x, argument);
    shadow_->assignFrom(params, variables, source_->value());
}

// The passed result is ignored: the variable's own value is written to the element, so the caller
// must have changed the variable beforehand.
void StateMachineTermShadowed::assignFrom(const StateMachineParameters* params, ExpressionItemList* variables,
                                          const ExpressionResult&) {
    if (!source_ || !shadow_) return;
    shadow_->refresh(params, variables, 0.0, std::string());
    source_->assignFrom(params, variables, shadow_->value());
}
