// Workers end before windows: the shutdown list stops and joins each once, the last started
// first; and the batch mode leaves no thread behind (it starts no refresh thread or timer).
#include "shell/MorvexApp.h"
#include "shell/WorkerShutdown.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

namespace {

int threadCount() {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(tasks);
    return count;
}

TEST(WorkerShutdownTest, StopsAndJoinsEachWorkerOnceLastFirst) {
    const int before = threadCount();
    std::vector<std::string> order;
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop.load()) std::this_thread::yield();
    });
    {
        WorkerShutdown workers;
        workers.add("refresh", [&] {
            stop = true;
            worker.join();
            order.push_back("refresh");
        });
        workers.add("timer", [&] { order.push_back("timer"); });
        workers.stopAll();
        EXPECT_TRUE(workers.stopped());
        EXPECT_EQ(threadCount(), before);
        workers.stopAll();  // nothing twice
        // A worker registered after the stop is stopped at once.
        workers.add("late", [&] { order.push_back("late"); });
    }
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "refresh", "late"}));
}

TEST(WorkerShutdownTest, DestructionStopsWhatIsStillRunning) {
    bool stopped = false;
    {
        WorkerShutdown workers;
        workers.add("worker", [&] { stopped = true; });
    }
    EXPECT_TRUE(stopped);
}

TEST(BatchModeWorkersTest, BatchRunStartsNoThreadAndLeavesNoneBehind) {
    TempDir dir(true);
    dir.write("settings.txt", "logFile=batch.log\nCOMWaitCommand=5\n");
    const int before = threadCount();
    const char* argv[] = {"morvex", "-verbose", "20"};
    testing::internal::CaptureStdout();
    const int status = runMorvexApp(3, argv);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, kExitOkay) << out;
    EXPECT_NE(out.find("OKAY\n"), std::string::npos);
    EXPECT_EQ(threadCount(), before);
}

}  // namespace
