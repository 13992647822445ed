#pragma once
// Outside services for script-term tests: program-wide variable lists of the test's own, a
// chosen output-files folder, log file name, register definitions and clock, and a record of
// the placeholder expansions. Installed for the life of the test, removed afterwards.
// Header-only, so that only the tests that use it link the script engine.

#include "core/ExpressionItemList.h"
#include "scripting/StateMachineTerm.h"

#include <ctime>
#include <string>

class TestStateMachineExtern : public StateMachineExtern {
public:
    TestStateMachineExtern() {
        global.setLogging(false);
        intern.setLogging(false);
        setStateMachineExtern(this);
    }
    ~TestStateMachineExtern() override { setStateMachineExtern(nullptr); }
    TestStateMachineExtern(const TestStateMachineExtern&) = delete;
    TestStateMachineExtern& operator=(const TestStateMachineExtern&) = delete;

    ExpressionItemList& globalVariables() override { return global; }
    ExpressionItemList& internVariables() override { return intern; }
    std::string logFileName() override { return logName; }
    std::string outputFilesFolder() override { return outputFolder; }
    MorvexSettingsRegList* registerList() override { return definitions; }
    std::string translate(const std::string& text) override {
        return text == translated.first ? translated.second : text;
    }
    std::time_t now() override { return clock; }

    ExpressionItemList global;
    ExpressionItemList intern;
    std::string logName = "test.log";
    std::string outputFolder;
    MorvexSettingsRegList* definitions = nullptr;
    std::pair<std::string, std::string> translated;
    std::time_t clock = 0;
};
