#pragma once
// One scaling number of a register field (its percentage, divisor or decimals, a gauge's
// range): written in the settings as an immediate number, the name of a shared variable or
// an expression. The holder keeps the last value and follows the variable or the
// expression of the global expression list each time it is read.

#include <cstdint>
#include <string>

struct wzvariable;

template <typename T>
class ImmmediateVariableOrExpressionT {
public:
    virtual ~ImmmediateVariableOrExpressionT() = default;
    // False for an empty or blank text (nothing changes), a variable that could not be
    // created or an expression that does not parse.
    virtual bool init(const std::string& text);
    virtual void set(T value);
    virtual T get();

    int32_t expressionIndex() const { return expressionIndex_; }
    // Neither a shared variable nor an expression.
    bool isImmediate() const { return expressionIndex_ == -1 && variable_ == nullptr; }

private:
    int32_t expressionIndex_ = -1;  // item of the global expression list, -1: none
    T value_{};
    wzvariable* variable_ = nullptr;
    std::string variableName_;
};

class ImmmediateOrVariableInt : public ImmmediateVariableOrExpressionT<int32_t> {};
class ImmmediateOrVariableDouble : public ImmmediateVariableOrExpressionT<double> {};
