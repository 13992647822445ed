// Refresh decisions of described pages over tables of condition results: trigger keywords,
// the group-box countdown, thinning with oneIn, the per-cycle limiter, child visibility, and
// that a firing found on the worker runs its actions only in the user-interface phase.
#include "widgets/RefreshDecisions.h"

#include "widgets/ActionLanguage.h"
#include "tests/support/FakeShellServices.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

ExpressionResult number(int32_t value) {
    ExpressionResult r;
    r.setNumber(value, false);
    return r;
}
ExpressionResult text(const std::string& value) {
    ExpressionResult r;
    r.type = ExpressionResult::kText;
    r.setText(value);
    return r;
}

// Steps 1 and 4 go from false to true, step 3 from true to false, and step 2 repeats true.
TEST(RefreshDecisions, TriggerKeywordsOverASequence) {
    // The condition x>100 evaluated over register values 50, 150, 160, 20, 120.
    const std::vector<int32_t> truths = {0, 1, 1, 0, 1};
    struct Case {
        std::string label;
        std::vector<bool> fires;
    };
    // An empty label acts as rising, while a label without a keyword, such as "Motion", never
    // fires. "trigger:false" fires at step 0 already, because it looks at the current result and
    // needs no earlier one.
    const std::vector<Case> cases = {
        {"", {false, true, false, false, true}},
        {"trigger:rising", {false, true, false, false, true}},
        {"trigger:falling", {false, false, false, true, false}},
        {"trigger:true", {false, true, true, false, true}},
        {"trigger:false", {true, false, false, true, false}},
        {"trigger:always", {true, true, true, true, true}},
        {"trigger:never", {false, false, false, false, false}},
        {"trigger:change", {false, true, false, true, true}},  // not on the first evaluation
        {"trigger:risingEdge", {false, true, false, false, true}},  // begins with the keyword
        {"Motion", {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        // A trigger remembers its previous result, so each label gets a new one.
        EvaluateTrigger trigger(triggerKindOfLabel(c.label));
        for (size_t i = 0; i < truths.size(); ++i) {
            EXPECT_EQ(trigger.evaluate(number(truths[i])), c.fires[i]) << "'" << c.label << "' step " << i;
        }
    }
}

// The first result only sets what later ones are compared with. Text "3" followed by number 3
// counts as a change even though both print alike.
TEST(RefreshDecisions, ChangeFiresOnATypeChange) {
    EvaluateTrigger trigger(TriggerKind::kChange);
    EXPECT_FALSE(trigger.evaluate(text("3")));
    EXPECT_TRUE(trigger.evaluate(number(3)));  // same digits, other type
    EXPECT_FALSE(trigger.evaluate(number(3)));
    EXPECT_TRUE(trigger.evaluate(number(4)));
}

TEST(RefreshDecisions, CountdownAndOneIn) {
    auto refreshCycles = [](int32_t start, int cycles) {
        std::vector<int> refreshed;
        int32_t value = start;
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            // The caller keeps the countdown: next must be stored after each step, or the count
            // would never advance.
            CountdownStep step = countdownStep(value);
            value = step.next;
            if (step.refreshNow) refreshed.push_back(cycle);
        }
        return refreshed;
    };
    EXPECT_EQ(refreshCycles(2, 6), std::vector<int>{2});
    EXPECT_EQ(refreshCycles(1, 6), std::vector<int>{1});
    // 302 refreshes at cycle 2 and once more three cycles later, at 5. It does not repeat after
    // that, so cycle 8 is missing from the list.
    EXPECT_EQ(refreshCycles(302, 8), (std::vector<int>{2, 5}));
    EXPECT_EQ(refreshCycles(0, 6), std::vector<int>{});

    // The counter belongs to the caller and must start at 0 for the first call to evaluate. With
    // 3, calls 1, 4 and 7 evaluate.
    int32_t counter = 0;
    std::vector<bool> calls;
    for (int i = 0; i < 7; ++i) calls.push_back(evaluateThisCall(3, counter));
    EXPECT_EQ(calls, (std::vector<bool>{true, false, false, true, false, false, true}));
}

TEST(RefreshDecisions, LimiterCarriesTheRestOver) {
    std::vector<int> called;
    RefreshLimiter<int> limiter([&](int item) { called.push_back(item); });
    limiter.startCycle(2);
    for (int item = 1; item <= 5; ++item) limiter.submit(item);
    EXPECT_EQ(called, (std::vector<int>{1, 2}));
    EXPECT_EQ(limiter.queued(), 3u);
    // A new cycle renews the allowance but calls nothing by itself; processQueue then takes the
    // oldest items, 3 and 4, and returns how many it handled. Item 5 stays queued.
    limiter.startCycle(2);
    EXPECT_EQ(limiter.processQueue(), 2);
    EXPECT_EQ(called, (std::vector<int>{1, 2, 3, 4}));

    // limit 0: everything waits until the queue is full, then the oldest go at once
    called.clear();
    RefreshLimiter<int> blocked([&](int item) { called.push_back(item); });
    // The queue holds three items. Items 1 to 3 fill it, and submitting 4 pushes out item 1, which
    // is called despite the limit of 0; 2, 3 and 4 remain.
    blocked.startCycle(0, 3);
    for (int item = 1; item <= 4; ++item) blocked.submit(item);
    EXPECT_EQ(called, std::vector<int>{1});
    EXPECT_EQ(blocked.queued(), 3u);
}

// The first argument is the box, the second the child's own condition. Without a condition the
// child follows the box alone.
TEST(RefreshDecisions, ChildrenHideWithTheirBox) {
    EXPECT_FALSE(childVisible(false, true));
    EXPECT_FALSE(childVisible(true, false));
    EXPECT_TRUE(childVisible(true, std::nullopt));
    EXPECT_FALSE(childVisible(false, std::nullopt));
}

// Records the thread of each action-language request.
class ThreadRecordingShell : public FakeShellServices {
public:
    // Not guarded by a lock: the test reads it only after the worker has been joined.
    std::vector<std::thread::id> threads;
    void record() { threads.push_back(std::this_thread::get_id()); }
    void postEvalVisible() override { record(); }
    void postLog(const std::string&) override { record(); }
};

TEST(RefreshDecisions, FiringOnTheWorkerRunsInTheUserInterfacePhase) {
    ThreadRecordingShell shell;
    EvaluateTrigger trigger(TriggerKind::kRising);
    ActionItemThings things;
    things.action = "addLog=limit reached;evalVisible";

    // The worker only evaluates and counts. The values 0, 1, 0, 1 rise twice, so two firings wait
    // for the other phase.
    std::thread worker([&] {
        for (int32_t value : {0, 1, 0, 1}) {
            if (trigger.evaluate(number(value))) trigger.recordFired();
        }
    });
    worker.join();
    EXPECT_TRUE(shell.threads.empty());  // the worker ran nothing

    // Taking the count also clears it, so a firing runs its actions once; the second call at the
    // end returns 0.
    const int32_t fired = trigger.takeFired();
    EXPECT_EQ(fired, 2);
    for (int32_t i = 0; i < fired; ++i) ActionItemThings::runAction(things.action, shell, nullptr, nullptr);
    // Two firings times two requests in the action, addLog and evalVisible, make four entries.
    ASSERT_EQ(shell.threads.size(), 4u);
    for (std::thread::id id : shell.threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(trigger.takeFired(), 0);
}

}  // namespace
