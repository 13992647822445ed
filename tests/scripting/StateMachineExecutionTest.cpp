// Running compiled machines tick by tick: state changes, branches, loops, calls, pauses,
// the step budget with turbo, the debug control, breakpoints and the catchAll state.

#include "core/Stopwatch.h"
#include "tests/support/MachineTestFixture.h"

#include <gmock/gmock.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Each test builds a machine from a short script, ticks it with a step budget, and then checks
// script variables, status, report text or the steps used. The budget is passed to tick by
// reference and comes back holding what is left, so a test that reuses the variable sets it again
// first. Where a test calls ticked instead, the result is compared with the number of steps the
// tick ran. State carries over between ticks of one machine, so the order of the calls within a
// test matters.
class StateMachineExecutionTest : public MachineTest {};

TEST_F(StateMachineExecutionTest, StatesRunJumpAndEndIdle) {
    auto m = machine(
        "state init\n"
        "a = 1\n"
        "goto second\n"
        "a = 99\n"
        "end state\n"
        "state second\n"
        "b = a + 1\n"
        "end state\n");
    EXPECT_EQ(m->status(), machineRUNNING);
    EXPECT_EQ(global("m_machine"), double(machineRUNNING));
    int32_t budget = 100;
    // False means the machine has nothing more to run. Both states fit into this one tick because
    // goto continues in the new state without waiting for the next tick.
    EXPECT_FALSE(m->tick(budget, false));
    EXPECT_EQ(variable(m->script(), "a"), 1.0);
    // A value of 2 proves that goto left the first state at once; had a = 99 run, b would be 100.
    EXPECT_EQ(variable(m->script(), "b"), 2.0);
    EXPECT_EQ(m->status(), machineIDLE);
    EXPECT_EQ(global("m_machine"), double(machineIDLE));
    // An idle machine keeps the name of the state it ended in.
    EXPECT_EQ(m->script().currentStateName(), "second");
}

TEST_F(StateMachineExecutionTest, BranchesTakeTheRightBody) {
    struct Case {
        double c;
        double expected;
    };
    // The chain mixes elif and else if so that both spellings are covered. The line after endif
    // shows that whichever body ran, control continues behind the whole chain.
    const std::string text =
        "state init\n"
        "if c == 1\n"
        "r = 10\n"
        "elif c == 2\n"
        "r = 20\n"
        "else if c == 3\n"
        "r = 30\n"
        "else\n"
        "r = 40\n"
        "endif\n"
        "done = 1\n"
        "end state\n";
    for (const Case& c : {Case{1, 10}, Case{2, 20}, Case{3, 30}, Case{7, 40}}) {
        auto m = machine(text);
        // The input is set after the machine is built but before its first tick, so one script
        // text serves all four cases. The value 7 matches no condition and reaches the else body.
        m->script().variables().setDouble("c", c.c);
        int32_t budget = 100;
        m->tick(budget, false);
        EXPECT_EQ(variable(m->script(), "r"), c.expected) << c.c;
        EXPECT_EQ(variable(m->script(), "done"), 1.0);
    }
    // An empty if body with an else: a true condition skips the else body.
    auto m = machine("state init\nif 1\nelse\nr = 5\nendif\nend state\n");
    int32_t budget = 100;
    m->tick(budget, false);
    EXPECT_EQ(variable(m->script(), "r"), 0.0);
}

TEST_F(StateMachineExecutionTest, LoopsAndCalls) {
    // The loop adds 0 + 1 + 2 + 3 = 6, so the early return above 100 is not taken and each call
    // leaves through the end of the function. The second loop's condition is false at the start,
    // so its body must not run even once.
    auto m = machine(
        "function addTo amount\n"
        "sum = sum + amount\n"
        "if sum > 100\n"
        "return\n"
        "endif\n"
        "end function\n"
        "state init\n"
        "sum = 0\n"
        "for i=0 i<4 i+=1\n"
        "addTo i\n"
        "end for\n"
        "for j=0 j<0 j+=1\n"
        "never = 1\n"
        "end for\n"
        "after = 1\n"
        "end state\n");
    ASSERT_EQ(m->script().errorText(), "");
    int32_t budget = 1000;
    m->tick(budget, false);
    EXPECT_EQ(variable(m->script(), "sum"), 6.0);
    EXPECT_EQ(variable(m->script(), "never"), 0.0);
    EXPECT_EQ(variable(m->script(), "after"), 1.0);
    EXPECT_EQ(m->status(), machineIDLE);
    // A depth other than 0 would mean that a call was entered but not unwound.
    EXPECT_EQ(m->script().callDepth(), 0u);
}

TEST_F(StateMachineExecutionTest, BudgetCutsALongLoopAndTurboScalesIt) {
    auto endless = machine("state init\nfor i=0 i<1000000 i+=1\nx = i\nend for\nend state\n");
    EXPECT_EQ(ticked(*endless, 10), 10);
    EXPECT_EQ(endless->status(), machineRUNNING);
    // The second tick goes on inside the loop where the first was cut off, and again uses its full
    // budget.
    EXPECT_EQ(ticked(*endless, 10), 10);

    struct Case {
        double turbo;
        int32_t budget;
        int32_t steps;
    };
    // The steps are budget times turbo, with turbo held between 0.1 and 10 and the result cut to a
    // whole number of at least 1. So 0.05 counts as 0.1 and 25 gives 2.5, cut to 2; 50 counts as
    // 10 and 4 gives 40; 0.01 with a budget of 1 still gets one step. NaN behaves like the lower
    // limit.
    const Case cases[] = {{0.05, 25, 2}, {3, 4, 12}, {50, 4, 40}, {1, 7, 7}, {0.01, 1, 1}, {NAN, 25, 2}};
    for (const Case& c : cases) {
        // The continue keeps the state repeating, so the machine cannot run out of lines before
        // the budget is used up.
        auto m = machine("state init\ny = turbo\ncontinue\nend state\n");
        m->script().setTermNumber(m->script().turboTerm(), c.turbo);
        EXPECT_EQ(ticked(*m, c.budget), c.steps) << c.turbo;
    }
    // A scaled budget saturates instead of overflowing.
    auto once = machine("state init\ny = turbo\nend state\n");
    once->script().setTermNumber(once->script().turboTerm(), 10.0);
    int32_t budget = INT32_MAX / 2;
    EXPECT_FALSE(once->tick(budget, false));
    // Ten times the budget would exceed the int32_t range, so it is capped at INT32_MAX. The
    // single assignment then takes one step, and what comes back is the rest of the scaled budget,
    // not of the one passed in.
    EXPECT_EQ(budget, INT32_MAX - 1);
}

TEST_F(StateMachineExecutionTest, PausesSpanTicks) {
    auto m = machine("state init\na = 1\npause p\nb = 1\npause q\nc = 1\npause nan\nd = 1\nend state\n");
    m->script().variables().setDouble("p", 1.0);  // long enough to be still paused on a busy machine
    m->script().variables().setDouble("q", -1.0);
    int32_t budget = 100;
    m->tick(budget, false);
    EXPECT_EQ(variable(m->script(), "a"), 1.0);
    EXPECT_TRUE(m->script().isPaused());
    EXPECT_EQ(ticked(*m, 100), 0);  // still paused
    // The sleep is 50 ms longer than the pause of 1 second, so the next tick finds it over.
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    // A negative pause does not pause but still ends the tick.
    budget = 100;
    m->tick(budget, false);
    EXPECT_EQ(variable(m->script(), "b"), 1.0);
    EXPECT_EQ(variable(m->script(), "c"), 0.0);
    EXPECT_FALSE(m->script().isPaused());
    // A pause of NaN seconds is a pause of 0 seconds.
    budget = 100;
    m->tick(budget, false);
    EXPECT_EQ(variable(m->script(), "c"), 1.0);
    // Unlike the negative pause, a zero pause does set the paused state. Its wake time has already
    // been reached, so the next tick clears it and runs on.
    EXPECT_TRUE(m->script().isPaused());
    EXPECT_LE(m->script().wakeTime(), externElapsedSeconds());
    budget = 100;
    m->tick(budget, false);
    EXPECT_EQ(variable(m->script(), "d"), 1.0);
}

TEST_F(StateMachineExecutionTest, EndlessPauseSaturatesInTheReport) {
    auto m = machine("state init\npause 1e300\nx = 1\nend state\n");
    int32_t budget = 10;
    m->tick(budget, false);
    m->runner().setStatusText("tick", true);
    // The report prints the pause as a whole number, so a huge value must be capped at INT32_MAX
    // before it is converted.
    EXPECT_THAT(m->script().activityText(), HasSubstr(", pause=2147483647"));

    auto p = machine("state init\npause 2.7\nend state\n");
    budget = 10;
    p->tick(budget, false);
    p->runner().setStatusText("tick", true);
    // The fraction is dropped, not rounded: 2.7 shows as 2.
    EXPECT_THAT(p->script().activityText(), HasSubstr(", pause=2"));
}

TEST_F(StateMachineExecutionTest, DebugControlAndBreakpoints) {
    auto m = machine("state init\na = 1\nb = 2\nc = 3\nd = script.debug\nend state\n");
    ASSERT_TRUE(m->setDebugValue(1, false));
    // Debug value 1 means stopped: a budget of 5 runs nothing, while a budget of exactly 1 acts as
    // a request for a single step.
    EXPECT_EQ(ticked(*m, 5), 0);
    EXPECT_EQ(ticked(*m, 1), 1);
    EXPECT_EQ(variable(m->script(), "a"), 1.0);
    m->setDebugValue(2, false);  // one step requested
    // Value 2 allows one step whatever the budget, then falls back to 1.
    EXPECT_EQ(ticked(*m, 7), 1);
    EXPECT_EQ(m->debugValue(), 1);
    EXPECT_EQ(ticked(*m, 2), 2);  // a budget of 2 resumes normal running
    EXPECT_EQ(m->debugValue(), 0);

    auto b = machine("state init\na = 1\nb = 2\nc = 3\nx = script.debug\nend state\n");
    b->script().line(2)->breakpoint = 1;
    EXPECT_EQ(ticked(*b, 10), 1);
    EXPECT_THAT(b->script().activityText(), StartsWith("RUNNING breakpoint"));
    EXPECT_EQ(b->debugValue(), 1);
    // The value 2 marks a breakpoint that has been hit, so that the next step can pass it instead
    // of halting there again.
    EXPECT_EQ(b->script().line(2)->breakpoint, 2);
    EXPECT_EQ(variable(b->script(), "b"), 0.0);
    EXPECT_EQ(ticked(*b, 1), 1);  // the single step runs the line and re-arms the breakpoint
    EXPECT_EQ(variable(b->script(), "b"), 2.0);
    EXPECT_EQ(b->script().line(2)->breakpoint, 1);
}

// A script that never names script.debug, whose control nobody set: the breakpoint halts it
// for good, as it does a machine the debugger has set to "run".
TEST_F(StateMachineExecutionTest, ABreakpointHaltsAMachineWhoseDebugControlWasNeverSet) {
    auto m = machine("state init\na = 1\nb = 2\nc = 3\nend state\n");
    EXPECT_EQ(m->debugValue(), 0);  // shown as "run"
    m->script().line(2)->breakpoint = 1;
    EXPECT_EQ(ticked(*m, 10), 1);
    EXPECT_THAT(m->script().activityText(), StartsWith("RUNNING breakpoint"));
    EXPECT_EQ(m->debugValue(), 1);  // "stopped"
    // Repeated ticks with an ordinary budget must not release the halt; only the budget of 1 below
    // moves the machine on.
    for (int tick = 0; tick < 3; ++tick) EXPECT_EQ(ticked(*m, 10), 0) << tick;
    EXPECT_EQ(variable(m->script(), "b"), 0.0);
    EXPECT_EQ(ticked(*m, 1), 1);
    EXPECT_EQ(variable(m->script(), "b"), 2.0);
    EXPECT_EQ(m->script().line(2)->breakpoint, 1);
}

TEST_F(StateMachineExecutionTest, StatementErrorsGoToCatchAllOrEndInError) {
    // The error ends the state at once, so x stays unset, and catchAll runs within the same tick.
    // The error is then kept as a warning and the machine ends idle, not in error. The report
    // counts lines from 1, so "fail now" is [002].
    auto c = machine(
        "state init\nfail now\nx = 1\nend state\n"
        "state catchAll\ncaught = caught + 1\nend state\n");
    int32_t budget = 10;
    c->tick(budget, false);
    EXPECT_EQ(c->script().warningText(), " | [002]\tfail now, Expression: forced failure");
    EXPECT_EQ(variable(c->script(), "caught"), 1.0);
    EXPECT_EQ(variable(c->script(), "x"), 0.0);
    EXPECT_EQ(c->status(), machineIDLE);

    auto e = machine("state init\nfail now\nend state\n");
    budget = 10;
    // Without a catchAll state the same failure stops the machine, and its text appears as the
    // script error, in the global status and in the log.
    EXPECT_FALSE(e->tick(budget, false));
    EXPECT_EQ(e->status(), machineERROR);
    EXPECT_EQ(e->script().errorText(), " | [002]\tfail now, Expression: forced failure");
    EXPECT_EQ(global("m_machine"), double(machineERROR));
    EXPECT_THAT(log.text(), HasSubstr("ERROR StateMachineManager name=m file=" + dir.file("m.sm") +
                                      " err= | [002]\tfail now, Expression: forced failure"));
    budget = 10;
    EXPECT_FALSE(e->tick(budget, false));  // no endless ticking of a broken machine
}

TEST_F(StateMachineExecutionTest, AJumpLeavesNoStaleCallOrLoopBehind) {
    // The goto is executed inside a function that was called from inside a loop, so the jump has
    // to drop both. Each pass counts i = 0, 1 and 2 before leaving, which gives 3 runs per visit
    // and 6 in total; the second visit does not jump back, so the machine ends.
    auto m = machine(
        "function leave\n"
        "goto outside\n"
        "end function\n"
        "state init\n"
        "for i=0 i<5 i+=1\n"
        "runs = runs + 1\n"
        "if i == 2\n"
        "leave\n"
        "endif\n"
        "end for\n"
        "end state\n"
        "state outside\n"
        "visits = visits + 1\n"
        "if visits < 2\n"
        "goto init\n"
        "endif\n"
        "end state\n");
    ASSERT_EQ(m->script().errorText(), "");
    int32_t budget = 1000;
    m->tick(budget, false);
    EXPECT_EQ(m->script().errorText(), "");
    // Both passes start the loop afresh at i = 0 and leave it at i = 2.
    EXPECT_EQ(variable(m->script(), "runs"), 6.0);
    EXPECT_EQ(variable(m->script(), "visits"), 2.0);
    EXPECT_EQ(m->script().callDepth(), 0u);
    // The function was left by goto and never reached its end, so the jump itself must reset the
    // current function.
    EXPECT_EQ(m->script().currentFunction(), nullptr);
}

}  // namespace
