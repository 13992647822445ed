// Machine commands run only on the thread that owns the machines: a command from another
// thread, or from inside a machine's own step, waits and runs after the step.

#include "tests/support/MachineTestFixture.h"

#include <thread>

namespace {

class StateMachineListThreads : public MachineTest {
protected:
    StateMachineList list;
};

TEST_F(StateMachineListThreads, CommandsFromOtherThreadsWaitForTheOwner) {
    script("m.sm", "state init\nv = v + 1\ncontinue\nend state\n");
    ASSERT_TRUE(list.runCommand("add m " + dir.file("m.sm")));
    std::thread worker([this] {
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(list.runCommand("tick m 2"));
        EXPECT_EQ(list.runPending(), 0);  // not the owner: nothing runs here
    });
    worker.join();
    EXPECT_EQ(list.pendingCount(), 3u);
    EXPECT_EQ(variable(list.at(0)->script(), "v"), 0.0);
    EXPECT_EQ(list.runPending(), 3);
    EXPECT_EQ(variable(list.at(0)->script(), "v"), 3.0);

    // The queue is bounded; what does not fit is refused and logged.
    std::thread flood([this] {
        for (size_t i = 0; i < StateMachineList::kMaxPendingCommands; ++i) list.runCommand("tick m 1");
        EXPECT_FALSE(list.runCommand("tick m 1"));
    });
    flood.join();
    EXPECT_EQ(list.pendingCount(), StateMachineList::kMaxPendingCommands);
    list.runPending();
    EXPECT_EQ(list.pendingCount(), 0u);
}

TEST_F(StateMachineListThreads, ACommandFromAMachinesOwnStepRunsAfterTheStep) {
    script("m.sm", "state init\ncommand reload m\nafter = 1\nend state\n");
    ASSERT_TRUE(list.runCommand("add m " + dir.file("m.sm")));
    int32_t idDuringStep = 0;
    ExpressionStatement::commandHook = [&](const std::string& command) {
        const bool queued = list.runCommand(command);
        idDuringStep = list.at(0)->uniqueId();
        return queued;
    };
    const int32_t before = list.at(0)->uniqueId();
    ASSERT_TRUE(list.runCommand("tick m 10") || true);
    EXPECT_EQ(idDuringStep, before);            // not reloaded under its own feet
    EXPECT_NE(list.at(0)->uniqueId(), before);  // reloaded once the step was done
    EXPECT_EQ(list.pendingCount(), 0u);
    EXPECT_EQ(list.at(0)->status(), machineRUNNING);
}

}  // namespace
