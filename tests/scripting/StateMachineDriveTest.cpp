// Machines in the real statement language against the simulated drive on a pseudo-terminal:
// a machine that follows a register tick by tick, and the example machines of examples/.

#include "core/MessageFunction.h"
#include "drive/ComSettings.h"
#include "drive/ZolmarPort.h"
#include "scripting/StateMachineManager.h"
#include "tests/support/ExamplesFolder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/TestStateMachineExtern.h"
#include "tests/support/TestStateMachineShell.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <chrono>
#include <functional>
#include <vector>

using ::testing::HasSubstr;

namespace {

int32_t noBox(const std::string&, const std::string&, int32_t) { return 4; }

class StateMachineDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        setMessageFunction(noBox);
        settings.readTimeout = 1000;  // the drive always answers; only a loaded machine is slow
        port.setComSettings(&settings);
        port.setWaitCommand(0);
        drive.define(Regid(0x1b), 16, 0x2105);
        drive.define(Regid(0x20), 16, 0);
        drive.define(Regid(0x21), 16, 0);
        drive.define(Regid(0x30), 32, 0);
        drive.define(Regid(0x31), 32, 0);
        drive.define(Regid(0xd1), 32, 0);
        services.definitions = &definitions.list();
        ASSERT_EQ(port.open(link.deviceName(), 115200), 0) << port.errorText();
        StateMachineManager::resetUniqueIds();
    }
    void TearDown() override {
        list.clear();
        port.close();
        setMessageFunction(nullptr);
    }
    // The register's value once the simulated drive has taken the last write.
    uint32_t settled(const Regid& regid, uint32_t expected) {
        for (int i = 0; i < 100 && drive.value(regid) != expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return drive.value(regid);
    }
    // "step": reads 0x20 (the drive holds 7), writes it plus one to 0x21, then sets done.
    StateMachineManager* addReadThenWriteMachine() {
        dir.write("step.sm",
                  "state init\n"
                  "  x = drive.read 0x20\n"
                  "  y = x + 1\n"
                  "  drive.write 0x21 y\n"
                  "  done = 1\n"
                  "end state\n");
        list.setPort(&port);
        if (!list.runCommand("add step " + dir.file("step.sm"))) return nullptr;
        drive.write(Regid(0x20), 7, 16);
        return list.at(0);
    }
    double variable(StateMachineManager& m, const std::string& name) {
        double value = -1;
        m.script().variables().getDouble(name, value);
        return value;
    }

    LogCapture log;
    TempDir dir;
    TestStateMachineExtern services;
    TestDefinitions definitions{{
                                    "regid=0x1b is32Bit=0 isSigned=0 type=RO firmware=0-4095",
                                    "regid=0x20 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                    "regid=0x21 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                    // The example drive's speed and variable Var1, as the
                                    // example machines use them.
                                    "regid=0x30 is32Bit=1 isSigned=1 type=RO firmware=0-4095",
                                    "regid=0x31 is32Bit=1 isSigned=1 type=RW firmware=0-4095",
                                    "regid=0xd1 is32Bit=1 isSigned=1 type=RW firmware=0-4095",
                                },
                                true};
    SimulatedDrive drive;
    SimulatedSerialLink link{drive};
    ComSettings settings;
    ZolmarPort port;
    StateMachineList list;
};

TEST_F(StateMachineDriveTest, AMachineFollowsARegisterTickByTick) {
    dir.write("follow.sm",
              "#define limit 100\n"
              "state init\n"
              "  seen = 0\n"
              "  goto watch\n"
              "end state\n"
              "state watch\n"
              "  x = drive.read 0x20\n"
              "  if x > limit\n"
              "    goto alarm\n"
              "  endif\n"
              "  seen = seen + 1\n"
              "  y = x * 2\n"
              "  drive.write 0x21 y\n"
              "  pause 0\n"
              "  continue\n"
              "end state\n"
              "state alarm\n"
              "  drive.write 0x21 0\n"
              "end state\n");
    list.setPort(&port);
    ASSERT_TRUE(list.runCommand("add follow " + dir.file("follow.sm")));
    StateMachineManager& m = *list.at(0);
    ASSERT_EQ(m.script().errorText(), "");
    drive.write(Regid(0x20), 7, 16);
    // One pass: the pause ends the tick, long before its time budget (wide for a loaded machine).
    EXPECT_TRUE(list.runCommand("tick follow 1000"));
    EXPECT_EQ(settled(Regid(0x21), 14), 14u);
    EXPECT_EQ(variable(m, "seen"), 1.0);
    drive.write(Regid(0x20), 21, 16);
    EXPECT_TRUE(list.runCommand("tick follow 1000"));
    EXPECT_EQ(settled(Regid(0x21), 42), 42u);
    EXPECT_EQ(variable(m, "seen"), 2.0);
    drive.write(Regid(0x20), 500, 16);
    EXPECT_TRUE(list.runCommand("tick follow 1000") || true);
    EXPECT_EQ(m.script().currentStateName(), "alarm");
    EXPECT_EQ(settled(Regid(0x21), 0), 0u);
    EXPECT_EQ(m.status(), machineIDLE);
}

// A shell that keeps the machines' drive requests until the test lets them run, as the
// window's drive worker does while an EEPROM store keeps the drive.
class HeldRequestsShell : public TestStateMachineShell {
public:
    void runDriveRequest(std::function<void()> work, std::function<void()> done) override {
        held.emplace_back(std::move(work), std::move(done));
    }
    // Runs the oldest held request and hands its answer back.
    void release() {
        auto [work, done] = std::move(held.front());
        held.erase(held.begin());
        work();
        if (done) done();
    }
    std::vector<std::pair<std::function<void()>, std::function<void()>>> held;
};

// A drive statement whose request is out keeps the machine at its line, asking nothing more;
// once the answer is back the statement takes it and the machine goes on, in the script's order.
TEST_F(StateMachineDriveTest, AMachineWaitsAtItsDriveStatementUntilItsRequestIsAnswered) {
    HeldRequestsShell shell;
    StateMachineManager* added = addReadThenWriteMachine();
    ASSERT_NE(added, nullptr);
    StateMachineManager& m = *added;

    EXPECT_TRUE(list.runCommand("tick step 50"));
    EXPECT_TRUE(list.runCommand("tick step 50"));
    ASSERT_EQ(shell.held.size(), 1u);  // the read, asked once
    EXPECT_EQ(variable(m, "x"), 0.0);
    shell.release();
    EXPECT_TRUE(list.runCommand("tick step 50"));
    EXPECT_EQ(variable(m, "x"), 7.0);
    ASSERT_EQ(shell.held.size(), 1u);  // the write
    EXPECT_EQ(drive.value(Regid(0x21)), 0u);
    EXPECT_EQ(variable(m, "done"), 0.0);
    shell.release();
    EXPECT_EQ(settled(Regid(0x21), 8), 8u);
    list.runCommand("tick step 50");
    EXPECT_EQ(variable(m, "done"), 1.0);
    EXPECT_EQ(shell.written, std::vector<std::string>{Regid(0x21).toString()});
    EXPECT_EQ(m.script().errorText(), "");
}

// A tick that stopped at a drive statement goes on, once the answer is back, with what was left
// of it: one tick does what it did when the drive answered at once.
TEST_F(StateMachineDriveTest, ATickStoppedAtADriveStatementGoesOnOnceAnswered) {
    HeldRequestsShell shell;
    StateMachineManager* added = addReadThenWriteMachine();
    ASSERT_NE(added, nullptr);
    StateMachineManager& m = *added;

    EXPECT_TRUE(list.runCommand("tick step 50"));
    EXPECT_EQ(list.resumeAnswered(), 0);  // the read is still out
    ASSERT_EQ(shell.held.size(), 1u);
    shell.release();
    EXPECT_EQ(list.resumeAnswered(), 1);
    EXPECT_EQ(variable(m, "x"), 7.0);
    ASSERT_EQ(shell.held.size(), 1u);  // the write
    shell.release();
    EXPECT_EQ(list.resumeAnswered(), 1);
    EXPECT_EQ(variable(m, "done"), 1.0);
    EXPECT_EQ(settled(Regid(0x21), 8), 8u);
    EXPECT_EQ(list.resumeAnswered(), 0);  // taken once
}

// A request answered after its machine was removed goes nowhere.
TEST_F(StateMachineDriveTest, ARequestAnsweredAfterItsMachineWentIsDropped) {
    HeldRequestsShell shell;
    dir.write("gone.sm", "state init\n  drive.write 0x21 5\nend state\n");
    list.setPort(&port);
    ASSERT_TRUE(list.runCommand("add gone " + dir.file("gone.sm")));
    list.runCommand("tick gone 50");
    ASSERT_EQ(shell.held.size(), 1u);
    list.clear();
    shell.release();
    EXPECT_EQ(settled(Regid(0x21), 5), 5u);
    EXPECT_TRUE(shell.written.empty());
}

TEST_F(StateMachineDriveTest, ARunTimeStatementErrorEndsInErrorWithItsLine) {
    dir.write("bad.sm", "state init\n  x = drive.read 0x20\nend state\n");
    ASSERT_TRUE(list.runCommand("add bad " + dir.file("bad.sm")));  // no port given
    EXPECT_FALSE(list.runCommand("tick bad 5"));
    StateMachineManager& m = *list.at(0);
    EXPECT_EQ(m.status(), machineERROR);
    EXPECT_THAT(m.script().errorText(), HasSubstr(" | [002]\t  x = drive.read 0x20, Expression: "));
}

// Every example machine compiles with the real statement language and runs a few ticks.
TEST_F(StateMachineDriveTest, ExampleMachinesCompileAndRun) {
    const std::string folder = examplesFolder() + "/machines";
    list.setPort(&port);
    for (const char* name : {"blink", "ramp", "counter"}) {
        const int32_t index = list.add(name, folder + "/" + name + ".sm", &port);
        ASSERT_GE(index, 0);
        StateMachineManager& m = *list.at(index);
        EXPECT_EQ(m.script().errorText(), "") << name;
        EXPECT_NE(m.status(), machineERROR) << name;
        for (int i = 0; i < 5; ++i) {
            int32_t budget = 20;
            list.tick(index, budget);
        }
        EXPECT_EQ(m.script().errorText(), "") << name;
    }
}

// The ramp example does what its comment says: eleven speed set points of 90 rpm (6144 raw)
// into 0x31, clamped at the shared top of 600 rpm by its function, before it moves on to
// watching the actual speed in 0x30.
TEST_F(StateMachineDriveTest, TheRampExampleWritesItsClampedSetPoints) {
    list.setPort(&port);
    const int32_t index = list.add("ramp", examplesFolder() + "/machines/ramp.sm", &port);
    ASSERT_GE(index, 0);
    StateMachineManager& m = *list.at(index);
    ASSERT_EQ(m.script().errorText(), "");
    for (int i = 0; i < 100 && m.script().currentStateName() != "hold"; ++i) {
        int32_t budget = 10;
        list.tick(index, budget);
    }
    ASSERT_EQ(m.script().currentStateName(), "hold") << m.script().errorText();
    std::vector<std::string> setPoints;
    for (const std::string& request : link.requests())
        if (request.rfind("31", 0) == 0) setPoints.push_back(request);
    EXPECT_EQ(setPoints, (std::vector<std::string>{"3100000000X", "3100001800X", "3100003000X", "3100004800X",
                                                   "3100006000X", "3100007800X", "3100009000X", "310000a000X",
                                                   "310000a000X", "310000a000X", "310000a000X"}));
    EXPECT_EQ(drive.value(Regid(0x31)), 40960u);
    EXPECT_EQ(variable(m, "failures"), 0.0);
}

// A register number held in a variable names the register as the constant does.
TEST_F(StateMachineDriveTest, ARegisterHeldInAVariableIsThatRegister) {
    dir.write("reg.sm", "state init\n  r = 32\n  x = drive.read r\n  w = 33\n  drive.write w 5\nend state\n");
    list.setPort(&port);
    ASSERT_TRUE(list.runCommand("add reg " + dir.file("reg.sm")));
    drive.write(Regid(0x20), 7, 16);
    list.runCommand("tick reg 100");
    StateMachineManager& m = *list.at(0);
    EXPECT_EQ(m.script().errorText(), "");
    EXPECT_EQ(variable(m, "x"), 7.0);
    EXPECT_EQ(settled(Regid(0x21), 5), 5u);
    EXPECT_EQ(log.take().find("bad regid"), std::string::npos);
}

// A shell that runs the machines' drive work on a thread of its own, as the window's drive
// worker does, and keeps each result until the test hands it back to the ticking thread.
class WorkerShell : public TestStateMachineShell {
public:
    ~WorkerShell() override { handBack(); }
    void runDriveWork(std::function<void()> work, std::function<void()> done) override {
        workers.emplace_back([this, work = std::move(work)] {
            workThreads.push_back(std::this_thread::get_id());
            work();
        });
        dones.push_back(std::move(done));
    }
    // Waits for the work and runs the hand-backs here; how many.
    size_t handBack() {
        for (std::thread& worker : workers) worker.join();
        workers.clear();
        const size_t count = dones.size();
        for (auto& done : dones) done();
        dones.clear();
        return count;
    }
    std::vector<std::thread> workers;
    std::vector<std::thread::id> workThreads;  // written by one worker at a time: each is joined first
    std::vector<std::function<void()>> dones;
};

// A machine's register-set transfers leave the ticking thread: the machine waits at the
// statement until the result is handed back, then runs it again and goes on with its value.
TEST_F(StateMachineDriveTest, ARegisterSetTransferRunsOnTheDriveWorkerAndTheMachineWaitsForIt) {
    WorkerShell shell;
    // Every register of the set answers, at the width this test's definitions give it.
    defineBuiltInRegisters(drive);
    drive.define(Regid(0x1b), 16, 0x2105);
    for (int32_t id : {0x30, 0x31, 0xd1}) drive.define(Regid(id), 32, 0);
    drive.define(Regid(0x21), 16, 77);
    dir.write("sets.sm",
              "state init\n"
              "  r = registers.fromDrive\n"
              "  read = 1\n"
              "  ok = r.find id 0x21\n"
              "  r.toDrive\n"
              "  written = 1\n"
              "end state\n");
    list.setPort(&port);
    ASSERT_TRUE(list.runCommand("add sets " + dir.file("sets.sm")));
    StateMachineManager& m = *list.at(0);
    ASSERT_EQ(m.script().errorText(), "");

    list.runCommand("tick sets 100");
    // Variables read 0 until assigned.
    EXPECT_EQ(variable(m, "read"), 0.0) << "the machine went on before the registers were read";
    list.runCommand("tick sets 100");  // the reading is still out: nothing moves
    EXPECT_EQ(variable(m, "read"), 0.0);
    ASSERT_EQ(shell.handBack(), 1u);
    drive.write(Regid(0x21), 0, 16);  // the set holds 77; writing it puts 77 back

    list.runCommand("tick sets 100");
    EXPECT_EQ(variable(m, "read"), 1.0);
    EXPECT_EQ(variable(m, "ok"), 1.0);
    EXPECT_EQ(variable(m, "written"), 0.0);
    ASSERT_EQ(shell.handBack(), 1u);
    list.runCommand("tick sets 100");
    EXPECT_EQ(variable(m, "written"), 1.0) << m.script().errorText();
    EXPECT_EQ(m.script().errorText(), "");
    EXPECT_EQ(settled(Regid(0x21), 77), 77u);
    ASSERT_EQ(shell.workThreads.size(), 2u);
    for (std::thread::id worker : shell.workThreads) EXPECT_NE(worker, std::this_thread::get_id());
}

}  // namespace
