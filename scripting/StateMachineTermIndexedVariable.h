#pragma once
// One array access of a script, a[i]: the value map of the array name and the term whose
// text is the key. The key is computed at every access (the index term is read, then its
// text taken), so a[i] follows i. The term's value mirrors the element last read or written;
// reading an absent key keeps it. Without map or index term the access is not valid: it
// ignores writes and reads as 0.0 and the empty text.

#include "scripting/StateMachineTerm.h"

class StateMachineTermValueMap;

class StateMachineTermIndexedVariable : public StateMachineTerm {
public:
    StateMachineTermIndexedVariable(const std::string& name, StateMachineTermValueMap* map, StateMachineTerm* index)
        : StateMachineTerm(name), map_(map), index_(index) {}

    bool isValid() const { return map_ && index_; }
    StateMachineTermValueMap* map() const { return map_; }
    StateMachineTerm* indexTerm() const { return index_; }
    // The current key (reads the index term).
    std::string key(const StateMachineParameters* params, ExpressionItemList* variables, const std::string& argument);

    std::string describe() override;
    void refresh(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                 const std::string& argument) override;
    double getNumber(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                     const std::string& text) override;
    std::string getText(const StateMachineParameters* params, ExpressionItemList* variables, int32_t what) override;
    void assignFrom(const StateMachineParameters* params, ExpressionItemList* variables,
                    const ExpressionResult& value) override;
    double setNumber(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                     const std::string& text) override;
    void setText(const StateMachineParameters* params, ExpressionItemList* variables,
                 const std::string& text) override;

private:
    void load(const StateMachineParameters* params, ExpressionItemList* variables, const std::string& argument);
    void store(const StateMachineParameters* params, ExpressionItemList* variables);

    StateMachineTermValueMap* map_;
    StateMachineTerm* index_;
};
