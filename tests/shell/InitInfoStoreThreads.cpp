// The start-up warnings collector fed by the log from several threads at once while the
// collecting switch and a new batch change under them.
#include "shell/InitInfoStore.h"

#include "core/LogFile.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

// Four writers log numbered warnings while a fifth thread flips the collecting switch, so the
// number of kept lines differs from run to run. The test therefore checks bounds and that each
// line arrived whole, not an exact list.
TEST(InitInfoStoreThreads, LoggingThreadsAndTheSwitchShareTheStore) {
    LogCapture log;
    getLogFile().setLineCallback(initInfoLogCallback, 0);
    InitInfoStore& store = getInitInfoStore();
    store.startBatch("INFO  init port T, 1");
    size_t before = store.lines().size();

    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) logPrintf("WARN  thread %d line %d\n", t, i);
        });
    std::thread toggler([] {
        for (int i = 0; i < 100; ++i) setInitInfoCollecting(i % 2 == 1);
    });
    for (std::thread& writer : writers) writer.join();
    toggler.join();
    setInitInfoCollecting(true);
    getLogFile().setLineCallback(nullptr, 0);

    std::vector<std::string> lines = store.lines();
    // Must hold before the subtraction below, which is unsigned and would wrap to a huge number.
    ASSERT_GE(lines.size(), before);
    // At most 4 * 200 warnings and one header, 801 lines; those logged while the switch was off
    // are missing.
    EXPECT_LE(lines.size() - before, size_t(kThreads * kLines + 1));
    for (size_t i = before; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].rfind("WARN  thread ", 0) == 0 || lines[i] == "INFO  init port T, 1") << lines[i];
}
