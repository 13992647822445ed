// The start-up warnings collector: which log lines it keeps, the header line of a port
// opening, and the collecting switch.
#include "shell/InitInfoStore.h"

#include "core/LogFile.h"
#include "shell/DriveSession.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs log lines through initInfoLogCallback into the store that getInitInfoStore returns and
// compares what was kept. The store outlives a single test, so seen_ marks how much of it has been
// read; SetUp places the mark at the present end and newLines moves it on. A second newLines call
// therefore returns just what came after the first one.
class InitInfoStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        getLogFile().setLineCallback(initInfoLogCallback, 0);
        setInitInfoCollecting(true);
        seen_ = getInitInfoStore().lines().size();
    }
    void TearDown() override {
        // Without this, lines logged after the test would still reach the store. The switch goes
        // back on because a test may stop while it is off.
        getLogFile().setLineCallback(nullptr, 0);
        setInitInfoCollecting(true);
    }
    // The lines collected since the last call.
    std::vector<std::string> newLines() {
        std::vector<std::string> all = getInitInfoStore().lines();
        // The slice needs seen_ to be no larger than the store, so the store must not shrink
        // between two calls.
        std::vector<std::string> added(all.begin() + long(seen_), all.end());
        seen_ = all.size();
        return added;
    }

    LogCapture log_;
    size_t seen_ = 0;
};

TEST_F(InitInfoStoreTest, KeepsErrorAndWarnLinesWhole) {
    struct Case {
        const char* line;
        bool kept;
    };
    // The word must come first after leading blanks, in either letter case, and be complete: ERRO
    // and WAR are dropped. A kept line retains its blanks and line end.
    const Case cases[] = {
        {"ERROR file open(x,r) failed\n", true},
        {"WARN  using para_tab\n", true},
        {" \t\r\nerror in lower case\n", true},
        {"\tWaRnInG mixed case\n", true},
        {"INFO  file open(x,r) succeeded\n", false},
        {"DEBUG ERROR later in the line\n", false},
        {"ERRO\n", false},
        {"WAR\n", false},
        {"", false},
        {" \t\n", false},
    };
    for (const Case& c : cases) {
        logWrite(c.line, false);
        std::vector<std::string> added = newLines();
        if (c.kept)
            EXPECT_EQ(added, std::vector<std::string>{c.line}) << c.line;
        else
            EXPECT_TRUE(added.empty()) << c.line;
    }
    // printf-style lines reach the collector as well.
    logPrintf("WARN  value %d\n", 7);
    EXPECT_EQ(newLines(), std::vector<std::string>{"WARN  value 7\n"});
}

TEST_F(InitInfoStoreTest, CollectsOnlyWhileCollecting) {
    setInitInfoCollecting(false);
    logWrite("ERROR while off", true);
    EXPECT_TRUE(newLines().empty());
    // While the switch is off, addLine refuses the line and returns -1 instead of an index.
    EXPECT_EQ(getInitInfoStore().addLine("ERROR direct"), -1);
    setInitInfoCollecting(true);
    int32_t index = getInitInfoStore().addLine("ERROR direct");
    // The index is the line's place in lines(): with 5 lines stored before, it is 5 and the size
    // becomes 6.
    EXPECT_EQ(index, int32_t(getInitInfoStore().lines().size()) - 1);
    EXPECT_EQ(newLines(), std::vector<std::string>{"ERROR direct"});
}

// A batch begins with the header line, which appears only once a warning follows; the
// changed flag is cleared by the opening and set by the first warning.
TEST_F(InitInfoStoreTest, PortOpeningHeadsTheWarningsThatFollow) {
    InitInfoStore& store = getInitInfoStore();
    // Switched off first, so that the check below proves InitPort itself turns collecting on.
    setInitInfoCollecting(false);
    DriveSession session(false);
    session.InitPort("no-such-port", 9600);
    EXPECT_TRUE(store.collecting());
    logWrite("WARN  after the opening", true);
    std::vector<std::string> opened = newLines();
    // The opening may log warnings of its own, so just the first and the last line are checked.
    ASSERT_GE(opened.size(), 2u);
    EXPECT_EQ(opened.front().rfind("INFO  init port no-such-port, ", 0), 0u) << opened.front();
    EXPECT_EQ(opened.back(), "WARN  after the opening");
    EXPECT_TRUE(store.changed());

    store.startBatch("INFO  init port X, 99");
    EXPECT_FALSE(store.changed());
    EXPECT_TRUE(newLines().empty());
    logWrite("WARN  first", true);
    logWrite("WARN  second", true);
    EXPECT_TRUE(store.changed());
    EXPECT_EQ(newLines(), (std::vector<std::string>{"INFO  init port X, 99", "WARN  first", "WARN  second"}));
}

}  // namespace
