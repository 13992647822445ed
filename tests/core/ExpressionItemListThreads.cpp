/*
 * Two stress tests let several threads use expression lists at once and then check what must hold
 * whatever the interleaving. The first mixes evaluations, setters, reads, item texts and new
 * statements on a list that has a variable linked to a second list, and compares exact totals once
 * the threads are joined. The second has eight threads ask for the process-wide lists and expects
 * a single address.
 */
#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Refresh threads, script threads and the user-interface thread all use the same lists:
// every operation must hold the list's lock, including evaluations that copy from and
// write to linked lists.
TEST(ExpressionItemListThreads, ConcurrentEvaluationsSettersAndLinks) {
    ExpressionItemList list;
    ExpressionItemList source;
    list.setLogging(false);
    source.setLogging(false);
    source.setNumber("speed", 0);
    ASSERT_NE(list.linkVariable("g_speed", source, "speed"), nullptr);
    int32_t count = list.addStatement("count += 1");
    int32_t mirror = list.addStatement("copy = g_speed + x");
    ASSERT_GE(count, 0);
    ASSERT_GE(mirror, 0);

    // 4 threads of 500 rounds evaluate "count += 1" 2000 times; one lost update would leave the
    // total below that.
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    std::atomic<int> added{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Null in the first round; later rounds hand back the pointer the previous call
            // returned, so the cached path runs while other threads write the same variable.
            wzvariable* cached = nullptr;
            std::string statement = "v";
            statement += std::to_string(t);
            statement += " = x*2";
            for (int i = 0; i < kRounds; ++i) {
                list.evaluateDouble(count, 0, true);
                list.evaluateNumber(mirror, t, true);
                cached = source.setNumber("speed", i, cached);
                list.setNumber("g_speed", i);
                std::string text;
                list.getString("copy", text);
                ExpressionResult value;
                list.getValue("count", value);
                // True in 10 of the 500 rounds. Only accepted statements, those with an index of 0
                // or more, are counted, so the final check needs no assumption about repeated
                // ones.
                if (i % 50 == 0 && list.addStatementWithSource(statement, "test") >= 0)
                    ++added;
                list.itemText(count);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    int32_t total = 0;
    list.getNumber("count", total);
    EXPECT_EQ(total, kThreads * kRounds);
    // The 2 are the count and copy statements added before the threads start.
    EXPECT_EQ(list.itemCount(), 2 + added.load());
    // "1" names nothing: evaluated once, assigned on every call.
    EXPECT_EQ(list.getItemInfo(count).texts[5], "2000 1");
}

TEST(ExpressionItemListThreads, FirstCallsOfTheProcessWideListsFromManyThreads) {
    // Sized up front: each thread writes its own element, so the vector needs no lock and is read
    // only after the joins.
    std::vector<ExpressionItemList*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            seen[i] = &getGlobalExpressionItemList();
            getInternExpressionItemList().variableCount();
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (ExpressionItemList* list : seen) EXPECT_EQ(list, seen[0]);
}

}  // namespace
