// The hand-off from workers to the user-interface thread without a toolkit: a queue the
// test drains stands for the user-interface thread.

#include "widgets/UiHandOff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class UiHandOffTest : public testing::Test {
protected:
    void SetUp() override { setUiWorkSink(&queue); }
    void TearDown() override { setUiWorkSink(nullptr); }
    UiWorkQueue queue;
};

TEST_F(UiHandOffTest, WorkFromManyThreadsRunsOnlyWhenDrainedOnTheDrainingThread) {
    UiHandOff receiver;
    const std::thread::id uiThread = std::this_thread::get_id();
    int ran = 0;
    bool allOnUiThread = true;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                receiver.post([&] {
                    ++ran;  // only the draining thread touches it
                    allOnUiThread = allOnUiThread && std::this_thread::get_id() == uiThread;
                });
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(queue.drain(), 200);
    EXPECT_EQ(ran, 200);
    EXPECT_TRUE(allOnUiThread);
}

TEST_F(UiHandOffTest, ClosedReceiverDropsQueuedAndLaterWork) {
    int ran = 0;
    {
        UiHandOff receiver;
        EXPECT_TRUE(receiver.post([&] { ++ran; }));
        // The receiver goes away with its work still queued (a closed dialog).
    }
    EXPECT_EQ(queue.pending(), 1u);
    queue.drain();
    EXPECT_EQ(ran, 0);

    UiHandOff closed;
    closed.close();
    EXPECT_FALSE(closed.post([&] { ++ran; }));
    queue.drain();
    EXPECT_EQ(ran, 0);
}

TEST_F(UiHandOffTest, DrainRunsWorkThatDrainedWorkPosts) {
    UiHandOff receiver;
    std::vector<int> order;
    receiver.post([&] {
        order.push_back(1);
        receiver.post([&] { order.push_back(3); });
    });
    receiver.post([&] { order.push_back(2); });
    EXPECT_EQ(queue.drain(), 3);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// A turn of the toolkit's sink: the work runs in its order, the piece running when the turn
// is up ends first, and the rest (with what the drained work posted) waits for the next turn.
TEST_F(UiHandOffTest, ATurnEndsAfterItsTimeAndTheNextGoesOnInOrder) {
    UiHandOff receiver;
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) {
        receiver.post([&, i] {
            order.push_back(i);
            if (i == 0) receiver.post([&] { order.push_back(5); });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    }
    // A turn with no time left still runs one piece: a stream of work always moves on.
    EXPECT_TRUE(queue.drainFor(std::chrono::milliseconds(0)));
    EXPECT_EQ(order, (std::vector<int>{0}));
    EXPECT_TRUE(queue.drainFor(std::chrono::milliseconds(1)));
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    EXPECT_FALSE(queue.drainFor(std::chrono::seconds(10)));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(queue.drainFor(std::chrono::seconds(10)));
}

// Run-here-or-post: on the user-interface thread (the queue's) the work runs before the call
// returns; from a worker it waits for the drain; a closed receiver drops it either way.
TEST_F(UiHandOffTest, RunHereOrPostRunsAtOnceOnlyOnTheUserInterfaceThread) {
    UiHandOff receiver;
    std::thread::id ranOn;
    int ran = 0;
    EXPECT_TRUE(receiver.runHereOrPost([&] {
        ranOn = std::this_thread::get_id();
        ++ran;
    }));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(queue.pending(), 0u);

    std::thread worker([&] {
        EXPECT_TRUE(receiver.runHereOrPost([&] {
            ranOn = std::this_thread::get_id();
            ++ran;
        }));
    });
    worker.join();
    EXPECT_EQ(ran, 1) << "nothing ran on the worker";
    EXPECT_EQ(queue.drain(), 1);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    receiver.close();
    EXPECT_FALSE(receiver.runHereOrPost([&] { ++ran; }));
    EXPECT_EQ(ran, 2);
}

// A box asked for: on the user-interface thread it answers; workers get the cautious answer
// at once and their boxes are shown later on the user-interface thread, whose answers reach
// no worker.
TEST_F(UiHandOffTest, OnlyTheUserInterfaceThreadGetsTheAnswerOfWhatItAsked) {
    UiHandOff boxes;
    const std::thread::id uiThread = std::this_thread::get_id();
    EXPECT_EQ(boxes.askHereOrPost([] { return 6; }, 2), 6);
    EXPECT_EQ(queue.pending(), 0u);

    int asked = 0;  // only the draining thread touches it
    bool allOnUiThread = true;
    std::vector<std::thread> workers;
    std::vector<int32_t> answers(4, 0);
    for (size_t t = 0; t < answers.size(); ++t) {
        workers.emplace_back([&, t] {
            answers[t] = boxes.askHereOrPost(
                [&] {
                    ++asked;
                    allOnUiThread = allOnUiThread && std::this_thread::get_id() == uiThread;
                    return 6;
                },
                2);
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(answers, (std::vector<int32_t>(4, 2)));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(queue.drain(), 4);
    EXPECT_EQ(asked, 4);
    EXPECT_TRUE(allOnUiThread);

    boxes.close();
    EXPECT_EQ(boxes.askHereOrPost([&] { return ++asked; }, 2), 2);
    EXPECT_EQ(asked, 4);
}

// A refresh worker hands readings to a field while the user-interface thread drains; the
// field closes half-way (its window is destroyed). Each handed-over reading owns its text:
// the ones before the close arrive in order, none after it.
TEST_F(UiHandOffTest, ReadingsHandedOverWhileDrainingArriveInOrderUntilTheReceiverCloses) {
    auto field = std::make_unique<UiHandOff>();
    std::vector<std::string> shown;  // the field's text, user-interface thread only
    std::atomic<bool> closed{false};
    std::atomic<int> handedOver{0};
    std::thread worker([&] {
        for (int i = 0; i < 2000 && !closed.load(); ++i) {
            if (field->runHereOrPost([&shown, text = std::to_string(i)] { shown.push_back(text); })) ++handedOver;
        }
    });
    // Closed half-way: after some readings were shown (a busy machine can hand over hundreds
    // between two drains) and while the worker still hands more over.
    while (handedOver.load() < 500 || shown.empty()) queue.drain();
    field->close();
    closed = true;
    worker.join();
    queue.drain();
    ASSERT_FALSE(shown.empty());
    EXPECT_LE(shown.size(), size_t(handedOver.load()));
    for (size_t i = 0; i < shown.size(); ++i) ASSERT_EQ(shown[i], std::to_string(i));
    const size_t before = shown.size();
    EXPECT_FALSE(field->runHereOrPost([&] { shown.push_back("late"); }));
    queue.drain();
    EXPECT_EQ(shown.size(), before);
}

TEST(UiHandOffWithoutSink, WorkIsDroppedInBatchMode) {
    setUiWorkSink(nullptr);
    UiHandOff receiver;
    EXPECT_FALSE(receiver.post([] { FAIL() << "no user-interface thread to run it"; }));
    EXPECT_FALSE(onUiThread());
}

// The program's question "on the user-interface thread?" has the sink's answer: the queue's
// draining thread, whichever thread asks.
TEST_F(UiHandOffTest, OnTheUserInterfaceThreadIsTheSinksAnswer) {
    EXPECT_TRUE(onUiThread());
    bool onWorker = true;
    std::thread([&] { onWorker = onUiThread(); }).join();
    EXPECT_FALSE(onWorker);
    // A queue built by another thread makes that thread the user-interface thread.
    std::unique_ptr<UiWorkQueue> other;
    bool onBuilder = false;
    std::thread([&] {
        other = std::make_unique<UiWorkQueue>();
        setUiWorkSink(other.get());
        onBuilder = onUiThread();
    }).join();
    EXPECT_TRUE(onBuilder);
    EXPECT_FALSE(onUiThread());
    setUiWorkSink(&queue);
}

}  // namespace
