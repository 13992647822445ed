#pragma once
// What a state-machine test stands on: a temporary folder for its script files, the test's
// own program-wide variable lists, the stand-in statement language and a captured log.
// Header-only, so that only the tests that use it link the script engine.

#include "scripting/StateMachineManager.h"
#include "tests/support/ExpressionStatementFactory.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStateMachineExtern.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class MachineTest : public ::testing::Test {
protected:
    MachineTest() {
        StateMachineManager::resetUniqueIds();
        ExpressionStatement::commandHook = nullptr;
    }
    ~MachineTest() override { ExpressionStatement::commandHook = nullptr; }

    // Writes the script file and returns its full name.
    std::string script(const std::string& name, const std::string& text) {
        dir.write(name, text);
        return dir.file(name);
    }
    // A compiled script from the text (file "m.sm").
    std::unique_ptr<StateMachineScript> compile(const std::string& text) {
        auto s = std::make_unique<StateMachineScript>("m", nullptr);
        s->load(script("m.sm", text));
        return s;
    }
    // A machine from the text.
    std::unique_ptr<StateMachineManager> machine(const std::string& text, const std::string& name = "m") {
        return std::make_unique<StateMachineManager>(name, script(name + ".sm", text), nullptr);
    }
    double variable(StateMachineScript& s, const std::string& name) {
        double value = -12345.0;
        s.variables().getDouble(name, value);
        return value;
    }
    double global(const std::string& name) {
        double value = -12345.0;
        services.global.getDouble(name, value);
        return value;
    }
    // Ticks with the budget; returns the steps run.
    int32_t ticked(StateMachineManager& m, int32_t budget) {
        const int32_t before = m.script().stepCounter();
        m.tick(budget, false);
        return m.script().stepCounter() - before;
    }

    LogCapture log;
    TempDir dir;
    TestStateMachineExtern services;
    ExpressionStatementFactory statements;
};
