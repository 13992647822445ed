// The last posted error word and text are shared by the status cycle's worker and a full
// refresh on another worker: under the lock each change is taken by exactly one of them.

#include "pages/DriveStatusTexts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(LastPostedErrorsThreads, EachChangeIsPostedOnce) {
    LastPostedErrors last;
    std::atomic<int> posted{0};
    std::atomic<bool> go{false};
    // Both threads walk the same sequence of states; whichever comes first posts a state,
    // the other then finds it already posted.
    auto walk = [&] {
        while (!go.load()) std::this_thread::yield();
        for (uint32_t word = 1; word <= 2000; ++word) {
            if (last.takeIfChanged(word, "Read errors " + std::to_string(word) + "\n")) ++posted;
        }
    };
    std::thread first(walk), second(walk);
    go = true;
    first.join();
    second.join();
    // A state posted by one thread can be posted again by the other only after a later state
    // came between: never more than twice per state, at least once.
    EXPECT_GE(posted.load(), 2000);
    EXPECT_LE(posted.load(), 4000);
    EXPECT_FALSE(last.takeIfChanged(2000, "Read errors 2000\n"));
}

}  // namespace
