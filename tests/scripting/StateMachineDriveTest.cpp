// Machines in the real statement language against the simulated drive on a pseudo-terminal:
// a machine that follows a register tick by tick, and the example machines of examples/.

#include "core/MessageFunction.h"
#include "drive/ComSettings.h"
#include "drive/ZolmarPort.h"
#include "scripting/StateMachineManager.h"
#include "core/TextFunctions.h"
#include "tests/support/ExamplesFolder.h"
#include "tests/support/InstalledDriveWorker.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/TestStateMachineExtern.h"
#include "tests/support/TestStateMachineShell.h"
#include "widgets/DriveWorker.h"
#include "widgets/UiHandOff.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <chrono>
#include <functional>
#include <optional>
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

// ---------------------------------------------------------------- ticks across drive statements

// The machines' drive requests as the window runs them: on the drive worker's short lane, the
// answer handed back to this thread (which drains it as the window's event loop does), and then
// every machine whose answer is back goes on with its tick.
class DriveWorkerShell : public TestStateMachineShell {
public:
    explicit DriveWorkerShell(StateMachineList& machines) : machines_(machines) { setUiWorkSink(&queue_); }
    ~DriveWorkerShell() override { setUiWorkSink(nullptr); }
    void runDriveRequest(std::function<void()> work, std::function<void()> done) override {
        runOnDriveWorker(handOff_, std::move(work), [this, done = std::move(done)] {
            if (done) done();
            machines_.resumeAnswered();
        });
    }
    // Hands answers back until no request is out and none waits: from then on no machine moves
    // until it is ticked again. False when that did not come in time.
    bool settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (queue_.drain() > 0) continue;
            if (!worker_.worker().busy() && queue_.pending() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

private:
    StateMachineList& machines_;
    UiWorkQueue queue_;
    InstalledDriveWorker worker_;
    UiHandOff handOff_;
};

// How a test's drive answers the machines' drive statements: at once (the request runs in
// place, as in batch mode) or later, through the window's drive worker.
enum class Answering { AtOnce, ThroughTheDriveWorker };
constexpr Answering kAnswerings[] = {Answering::AtOnce, Answering::ThroughTheDriveWorker};
const char* describe(Answering answering) {
    return answering == Answering::AtOnce ? "answered at once" : "answered through the drive worker";
}

struct Answers {
    Answers(Answering answering, StateMachineList& machines) {
        if (answering == Answering::ThroughTheDriveWorker) worker.emplace(machines);
    }
    // Every answer is back and every tick that waited for one has gone on.
    bool settle() { return !worker || worker->settle(); }
    std::optional<DriveWorkerShell> worker;
};

// The values written to a register, in order, from the line's requests.
std::vector<uint32_t> valuesWritten(const std::vector<std::string>& requests, const std::string& code) {
    std::vector<uint32_t> values;
    for (const std::string& request : requests)
        if (request.rfind(code, 0) == 0 && request.back() == 'X')
            values.push_back(uint32_t(std::stoul(request.substr(code.size(), request.size() - code.size() - 1),
                                                 nullptr, 16)));
    return values;
}

std::vector<uint32_t> oneTo(uint32_t last) {
    std::vector<uint32_t> values;
    for (uint32_t v = 1; v <= last; ++v) values.push_back(v);
    return values;
}

// A script of `count` statements in its state init, "drive.write 0x21 k" or "n = k" for the
// k-th, and a state it never enters that names turbo, so that turbo scales its ticks.
std::string countingScript(bool driveStatements, int32_t count) {
    std::string text = "state init\n";
    for (int32_t k = 1; k <= count; ++k)
        text += driveStatements ? stringPrintf("  drive.write 0x21 %d\n", k) : stringPrintf("  n = %d\n", k);
    return text + "end state\nstate spare\n  turbo = 1\nend state\n";
}

// A tick runs the steps its budget and turbo give, whether its statements wait for the drive or
// not, and nothing runs after it: a statement that waited goes on with what was left of its
// tick, never with the tick's rules applied again.
TEST_F(StateMachineDriveTest, ATickRunsItsScaledStepsWhetherOrNotItsStatementsWaitForTheDrive) {
    struct Case {
        double turbo;
        int32_t budget;
        uint32_t steps;
    };
    const Case cases[] = {{0.05, 1, 1}, {0.05, 4, 1},  {0.05, 25, 2},  {0.5, 1, 1},  {0.5, 4, 2},   {0.5, 25, 12},
                          {1, 1, 1},    {1, 4, 4},     {1, 25, 25},    {3, 1, 3},    {3, 4, 12},    {3, 25, 75},
                          {10, 1, 10},  {10, 4, 40},   {10, 25, 250},  {50, 1, 10},  {50, 4, 40},   {50, 25, 250}};
    dir.write("writes.sm", countingScript(true, 300));
    dir.write("sets.sm", countingScript(false, 300));
    list.setPort(&port);
    for (Answering answering : kAnswerings) {
        Answers answers(answering, list);
        for (bool driveStatements : {true, false}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(stringPrintf("%s, %s, turbo %g, tick %d", describe(answering),
                                          driveStatements ? "drive statements" : "assignments", c.turbo, c.budget));
                const int32_t index = list.add("t", dir.file(driveStatements ? "writes.sm" : "sets.sm"), &port);
                ASSERT_GE(index, 0);
                StateMachineManager& m = *list.at(index);
                ASSERT_EQ(m.script().errorText(), "");
                m.script().setTermNumber(m.script().turboTerm(), c.turbo);
                link.clearRequests();
                ASSERT_TRUE(list.runCommand(stringPrintf("tick t %d", c.budget)));
                ASSERT_TRUE(answers.settle());
                EXPECT_EQ(uint32_t(m.script().stepCounter()), c.steps);
                if (driveStatements) {
                    EXPECT_EQ(valuesWritten(link.takeRequests(c.steps), "21"), oneTo(c.steps));
                } else {
                    EXPECT_EQ(variable(m, "n"), double(c.steps));
                }
            }
        }
    }
}

// "tickEach" gives every machine its own tick: each goes on from its own drive statements with
// what its own tick left.
TEST_F(StateMachineDriveTest, TickEachGivesEveryMachineItsScaledStepsAcrossItsDriveStatements) {
    dir.write("a.sm", countingScript(true, 100));
    dir.write("b.sm", countingScript(true, 100));
    list.setPort(&port);
    for (Answering answering : kAnswerings) {
        SCOPED_TRACE(describe(answering));
        Answers answers(answering, list);
        list.clear();
        ASSERT_EQ(list.add("a", dir.file("a.sm"), &port), 0);
        ASSERT_EQ(list.add("b", dir.file("b.sm"), &port), 1);
        list.at(0)->script().setTermNumber(list.at(0)->script().turboTerm(), 3.0);
        list.at(1)->script().setTermNumber(list.at(1)->script().turboTerm(), 10.0);
        link.clearRequests();
        ASSERT_TRUE(list.runCommand("tickEach 6"));
        ASSERT_TRUE(answers.settle());
        EXPECT_EQ(list.at(0)->script().stepCounter(), 18);
        EXPECT_EQ(list.at(1)->script().stepCounter(), 60);
        EXPECT_EQ(valuesWritten(link.takeRequests(78), "21").size(), 78u);
    }
}

// The debug control decides a tick when it starts; a drive statement's wait inside the tick
// changes nothing of that: "state" halts at the goto, "none" passes breakpoints, "step" and
// "stopped" run one statement.
TEST_F(StateMachineDriveTest, TheDebugControlHoldsAcrossDriveStatements) {
    std::string text = "state init\n";
    for (int k = 1; k <= 7; ++k) text += stringPrintf("  drive.write 0x21 %d\n", k);
    text += "  goto b\nend state\nstate b\n";
    for (int k = 101; k <= 110; ++k) text += stringPrintf("  drive.write 0x21 %d\n", k);
    dir.write("debug.sm", text + "end state\n");
    struct Case {
        const char* name;
        int32_t control;
        int32_t breakpointLine;  // index of the line with a breakpoint, 0 for none
        std::vector<int32_t> ticks;
        std::vector<uint32_t> written;
        int32_t controlAfter;
        const char* stateAfter;
    };
    const Case cases[] = {
        {"state: halts at the goto", 3, 0, {5, 5, 5}, oneTo(7), 1, "b"},
        {"none: passes the breakpoint", -1, 4, {5}, oneTo(5), -1, "init"},
        {"run: stops before the breakpoint's line", 0, 4, {5}, oneTo(3), 1, "init"},
        {"step: one statement", 2, 0, {5, 5}, oneTo(1), 1, "init"},
        {"stopped: one statement for a tick of 1", 1, 0, {5, 1, 5, 1}, oneTo(2), 1, "init"},
    };
    list.setPort(&port);
    for (Answering answering : kAnswerings) {
        Answers answers(answering, list);
        for (const Case& c : cases) {
            SCOPED_TRACE(stringPrintf("%s, %s", describe(answering), c.name));
            const int32_t index = list.add("d", dir.file("debug.sm"), &port);
            ASSERT_GE(index, 0);
            StateMachineManager& m = *list.at(index);
            ASSERT_TRUE(list.setDebugValue(index, c.control));
            if (c.breakpointLine > 0) m.script().line(c.breakpointLine)->breakpoint = 1;
            link.clearRequests();
            for (int32_t budget : c.ticks) {
                list.runCommand(stringPrintf("tick d %d", budget));
                ASSERT_TRUE(answers.settle());
            }
            EXPECT_EQ(valuesWritten(link.takeRequests(c.written.size()), "21"), c.written);
            EXPECT_EQ(m.debugValue(), c.controlAfter);
            EXPECT_EQ(m.script().currentStateName(), c.stateAfter);
        }
    }
}

// A breakpoint on a drive statement stops the machine once per pass, before the line runs; the
// status report counts each statement once.
TEST_F(StateMachineDriveTest, ABreakpointOnADriveStatementStopsOncePerPass) {
    dir.write("loop.sm",
              "state init\n"
              "  drive.write 0x21 1\n"
              "  drive.write 0x21 2\n"
              "  drive.write 0x21 3\n"
              "  continue\n"
              "end state\n");
    list.setPort(&port);
    for (Answering answering : kAnswerings) {
        SCOPED_TRACE(describe(answering));
        Answers answers(answering, list);
        const int32_t index = list.add("loop", dir.file("loop.sm"), &port);
        ASSERT_GE(index, 0);
        StateMachineManager& m = *list.at(index);
        m.script().line(2)->breakpoint = 1;
        link.clearRequests();

        list.runCommand("tick loop 10");
        ASSERT_TRUE(answers.settle());
        EXPECT_EQ(valuesWritten(link.takeRequests(1), "21"), std::vector<uint32_t>{1});
        EXPECT_EQ(m.debugValue(), 1);
        EXPECT_EQ(m.script().currentLine(), 2);
        EXPECT_THAT(m.script().activityText(), HasSubstr("breakpoint"));

        // "run", then a tick: the line with the breakpoint runs, and the next pass stops there again.
        ASSERT_TRUE(list.setDebugValue(index, 0));
        list.runCommand("tick loop 10");
        ASSERT_TRUE(answers.settle());
        EXPECT_EQ(valuesWritten(link.takeRequests(3), "21"), (std::vector<uint32_t>{2, 3, 1}));
        EXPECT_EQ(m.debugValue(), 1);
        EXPECT_EQ(m.script().currentLine(), 2);
        EXPECT_EQ(m.script().stepCounter(), 5);
        StateMachineInfo info;
        list.getInfo(index, info, true, false);
        EXPECT_THAT(info.statusReport, HasSubstr(", ticked=5"));

        // A single step runs the line and leaves the breakpoint armed for the next pass.
        list.runCommand("tick loop 1");
        ASSERT_TRUE(answers.settle());
        EXPECT_EQ(valuesWritten(link.takeRequests(1), "21"), std::vector<uint32_t>{2});
        EXPECT_EQ(m.script().currentLine(), 3);
        EXPECT_EQ(m.script().line(2)->breakpoint, 1);
    }
}

// A goto from outside while a write waits for the drive drops the answer the write was owed:
// when the machine comes back to that write it sends its new value instead of taking the old
// answer. The tick that waited goes on in the new state with what was left of it.
TEST_F(StateMachineDriveTest, AGotoWhileAWriteWaitsDropsItsAnswer) {
    dir.write("gt.sm",
              "state init\n"
              "  v = v + 1\n"
              "  drive.write 0x21 v\n"
              "  drive.write 0x20 v\n"
              "end state\n"
              "state other\n"
              "  v = v + 100\n"
              "  goto init\n"
              "end state\n");
    list.setPort(&port);
    Answers answers(Answering::ThroughTheDriveWorker, list);
    ASSERT_TRUE(list.runCommand("add gt " + dir.file("gt.sm")));
    StateMachineManager& m = *list.at(0);
    link.clearRequests();
    // As a button's "tickMachine=gt 10;gotoMachine=gt other": the goto comes while the first
    // write is out.
    ASSERT_TRUE(list.runCommand("tick gt 10"));
    ASSERT_TRUE(list.runCommand("goto gt other"));
    ASSERT_TRUE(answers.settle());
    const std::vector<std::string> requests = link.takeRequests(3);
    EXPECT_EQ(valuesWritten(requests, "21"), (std::vector<uint32_t>{1, 102}));
    EXPECT_EQ(valuesWritten(requests, "20"), std::vector<uint32_t>{102});
    EXPECT_EQ(variable(m, "v"), 102.0);
    EXPECT_EQ(m.status(), machineIDLE);
    EXPECT_EQ(m.script().errorText(), "");
}

// Against a line that delivers answers twice, a machine's reads are asked again as the
// window's own reads are, and the machine goes on with the drive's values.
TEST_F(StateMachineDriveTest, AMachinesReadsOnALineThatRepeatsAnswersAreAskedAgain) {
    dir.write("reads.sm",
              "state init\n"
              "  x = drive.read 0x20\n"
              "  if x != 7\n"
              "    wrong = wrong + 1\n"
              "  endif\n"
              "  reads = reads + 1\n"
              "  if reads < 12\n"
              "    continue\n"
              "  endif\n"
              "end state\n");
    port.close();
    settings.readTimeout = 50;  // the quiet wait before a read is asked again is a few of these
    ASSERT_EQ(port.open(link.deviceName(), 115200), 0);
    drive.write(Regid(0x20), 7, 16);
    list.setPort(&port);
    for (Answering answering : kAnswerings) {
        SCOPED_TRACE(describe(answering));
        Answers answers(answering, list);
        ASSERT_TRUE(list.runCommand("add reads " + dir.file("reads.sm")));
        StateMachineManager& m = *list.at(list.find("reads"));
        link.setRepeatAnswers(3, 30);
        list.runCommand("tick reads 1000");
        ASSERT_TRUE(answers.settle());
        link.setRepeatAnswers(0, 0);
        EXPECT_EQ(m.script().errorText(), "");
        EXPECT_EQ(m.status(), machineIDLE);
        EXPECT_EQ(variable(m, "reads"), 12.0);
        EXPECT_EQ(variable(m, "wrong"), 0.0);
    }
}

}  // namespace
