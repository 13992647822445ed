#pragma once
// A stand-in statement language for machine tests: every statement is an expression of the
// script's own variable list (assignments included), so that compile, link and step tests
// need nothing of the real statement parser. A text with "??" does not parse, one beginning
// "fail" fails when run, "nan" gives NaN, one
// beginning "command " hands the rest to `commandHook` (a machine issuing a machine command
// from its own step); a single
// name or number as a plain expression (a call argument) gives a right-hand term, so that
// function parameters can be passed. Installed for the life of the test.
// Header-only, so that only the tests that use it link the script engine.

#include "core/ExpressionItemList.h"
#include "core/QuotedString.h"
#include "core/TextFunctions.h"
#include "scripting/StateMachineStatement.h"
#include "scripting/StateMachineTermImmediate.h"
#include "scripting/StateMachineTermList.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

class ExpressionStatement : public StateMachineStatement {
public:
    explicit ExpressionStatement(const StateMachineStatementSource& source)
        : text_(source.text), variables_(source.variables) {
        if (startsWith(text_, "fail") || startsWith(text_, "command ")) return;
        // Names become script terms, as the real parser makes them.
        for (size_t i = 0; i < text_.size();) {
            if (std::isalpha(static_cast<unsigned char>(text_[i])) || text_[i] == '_') {
                size_t end = i;
                while (end < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_'))
                    ++end;
                const std::string name = text_.substr(i, end - i);
                source.terms->findOrCreateVariable(QuotedString(name), *source.variables);
                ExpressionResult value;
                if (!source.variables->getValue(name, value)) source.variables->setDouble(name, 0.0);
                i = end;
            } else {
                ++i;
            }
        }
        if (source.plainExpressionsAllowed && isPlainWord(text_)) {
            const QuotedString word(text_);
            right_ = std::isdigit(static_cast<unsigned char>(text_[0]))
                         ? static_cast<StateMachineTerm*>(source.terms->makeImmediate(word))
                         : source.terms->findOrCreateVariable(word, *source.variables);
        }
        index_ = variables_->addStatement(text_);
        // The expression language accepts almost anything; "??" stands for a text it refuses.
        if (index_ < 0 || text_.find("??") != std::string::npos) error_ = "bad expression: " + text_;
    }

    double execute(ZolmarPort*) override {
        ++executions;
        if (startsWith(text_, "fail")) {
            if (error_.empty()) error_ = "forced failure";
            return 0.0;
        }
        if (startsWith(text_, "command ")) return commandHook ? double(commandHook(text_.substr(8))) : 0.0;
        if (text_ == "nan") return std::nan("");
        if (index_ < 0) return 0.0;
        const double value = variables_->evaluateDouble(index_, 0.0, true);
        if (right_) right_->refresh(nullptr, variables_, 0.0, std::string());
        return value;
    }
    const std::string& firstError() const override { return error_; }
    void clearFirstError() override { error_.clear(); }
    bool checkConstantAssignment(bool) override {
        std::string name, expression;
        if (parseAssignment(text_, name, expression) != kAssign) return false;
        size_t start = 0;
        skipBlanksAt(expression, start);
        if (!isNumberTextSimple(expression.substr(start), true, true)) return false;
        execute(nullptr);
        return true;
    }
    std::string describe() override { return " what=" + std::string(right_ ? "1" : "0") + " text=" + text_; }
    StateMachineTerm* leftHand() const override { return nullptr; }
    StateMachineTerm* rightHand() const override { return right_; }
    StateMachineTerm* secondRightHand() const override { return nullptr; }

    static inline int executions = 0;
    static inline std::function<bool(const std::string&)> commandHook;

private:
    static bool isPlainWord(const std::string& text) {
        if (text.empty()) return false;
        for (char c : text) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') return false;
        }
        return true;
    }

    std::string text_;
    ExpressionItemList* variables_;
    int32_t index_ = -1;
    std::string error_;
    StateMachineTerm* right_ = nullptr;
};

class ExpressionStatementFactory : public StateMachineStatementFactory {
public:
    ExpressionStatementFactory() { setStateMachineStatementFactory(this); }
    ~ExpressionStatementFactory() override { setStateMachineStatementFactory(nullptr); }
    ExpressionStatementFactory(const ExpressionStatementFactory&) = delete;
    ExpressionStatementFactory& operator=(const ExpressionStatementFactory&) = delete;

    std::unique_ptr<StateMachineStatement> make(const StateMachineStatementSource& source) override {
        return std::make_unique<ExpressionStatement>(source);
    }
    bool isAssignment(const std::string& text) override {
        std::string name, expression;
        return parseAssignment(text, name, expression) != 0;
    }
};
