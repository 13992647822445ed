/*
 * Runs a StepGenerator against a simulated drive port and checks the exact requests sent, the
 * message boxes shown and the control states reported to the view. The generator sends its values
 * from a loop beside the test thread, which plays the window thread: what the loop reports back
 * sits in the queue until a test drains it. The message function and the work sink are global, so
 * the fixture installs them before a test and takes them out afterwards. A request reads as two
 * hex digits of register, four of value and an X: 313a98X writes 15000 to register 0x31.
 */
#include "core/MessageFunction.h"
#include "scope/StepGenerator.h"
#include "tests/scope/CaptureFixture.h"

#include "drive/WrapSemaphore.h"
#include "widgets/DriveWorker.h"
#include "tests/support/BusyMachine.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
// Logs the view calls as text in call order, so a test can check both the whole sequence and the
// state reported last.
class RecordingStepView : public StepView {
public:
    void setStepControlsEnabled(bool enable) override { lines.push_back(enable ? "controls on" : "controls off"); }
    void setStepButtonsEnabled(bool enable) override { lines.push_back(enable ? "buttons on" : "buttons off"); }
    void exportScriptVariables() override { ++exports; }
    std::vector<std::string> lines;
    int32_t exports = 0;
};
}  // namespace

class StepGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Discards boxes left over from an earlier test, which would otherwise be counted in this
        // one.
        ShownBoxes::take();
        setMessageFunction(ShownBoxes::record);
        setUiWorkSink(&queue);
        ASSERT_TRUE(sim.open());
        fields.stepType = 0x31;
        fields.time1 = fields.time2 = "20";
    }
    // The order matters: the stopped loop posts nothing more, the drain then runs what it had
    // already posted, and only after that may the sink and the message function go.
    void TearDown() override {
        generator.stop();
        queue.drain();
        setUiWorkSink(nullptr);
        setMessageFunction(nullptr);
    }
    // Runs posted work on the calling thread until the condition holds, and gives up after 5
    // seconds. The condition is tested after each drain, so it sees the effects of the work just
    // run.
    bool drainUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            queue.drain();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    UiWorkQueue queue;
    SimulatedPort sim;
    RecordingStepView view;
    StepFields fields;
    // Declared last because it is built from the port and the view: members are destroyed in
    // reverse order, so the generator goes while both still exist.
    StepGenerator generator{sim.port, view};
};

TEST_F(StepGeneratorTest, TwoStepsAlternateAndTheStopEndsWithZero) {
    ASSERT_TRUE(generator.start(fields));
    EXPECT_TRUE(generator.running());
    EXPECT_EQ(view.lines, std::vector<std::string>{"controls off"});
    ASSERT_TRUE(sim.link.waitForRequests(5, 5000));
    generator.stop();
    EXPECT_FALSE(generator.running());
    ASSERT_TRUE(sim.link.waitForRequest("310000X", 5000));
    const std::vector<std::string> sent = sim.link.takeRequests(0);
    // Five steps were awaited before the stop and the closing 0 makes six; more may have gone out
    // before the stop took hold.
    ASSERT_GE(sent.size(), 6u);
    // The bound i + 1 leaves out the last request, the 0. Even places hold 15000 (3a98), odd ones
    // -15000, which is c568 in 16 bits: 65536 - 15000 = 50536.
    for (size_t i = 0; i + 1 < sent.size(); ++i) EXPECT_EQ(sent[i], i % 2 == 0 ? "313a98X" : "31c568X") << i;
    EXPECT_EQ(sent.back(), "310000X");
    EXPECT_EQ(sim.drive.value(Regid(0x31)), 0u);
    EXPECT_EQ(view.lines.back(), "controls on");
    EXPECT_TRUE(ShownBoxes::take().empty());
}

TEST_F(StepGeneratorTest, ThreeStepsHoldTheStopValueToo) {
    fields.twoStepsOnly = false;
    fields.stopValue = "100";
    fields.stopTime = "20";
    ASSERT_TRUE(generator.start(fields));
    ASSERT_TRUE(sim.link.waitForRequests(6, 5000));
    generator.stop();
    ASSERT_TRUE(sim.link.waitForRequest("310000X", 5000));
    const std::vector<std::string> sent = sim.link.takeRequests(0);
    ASSERT_GE(sent.size(), 7u);
    const std::vector<std::string> cycle = {"313a98X", "31c568X", "310064X"};
    // The third value, 100, is 0064 in hex, so place 2, 5 and so on carry 310064X before the cycle
    // starts again.
    for (size_t i = 0; i + 1 < sent.size(); ++i) EXPECT_EQ(sent[i], cycle[i % 3]) << i;
    EXPECT_EQ(sent.back(), "310000X");
}

TEST_F(StepGeneratorTest, AStopWhileAValueIsHeldEndsAtOnceWithZero) {
    // A hold this long keeps the second value from being sent, so exactly two requests are
    // expected below: the first value and the 0.
    fields.time1 = "60000";
    ASSERT_TRUE(generator.start(fields));
    ASSERT_TRUE(sim.link.waitForRequests(1, 5000));
    const auto before = std::chrono::steady_clock::now();
    generator.stop();
    // The limit is a tolerance for a loaded machine, far from the held time: the stop has to cut
    // the hold short, not wait it out.
    EXPECT_LT(std::chrono::steady_clock::now() - before, busymachine::kSlack);
    EXPECT_EQ(sim.link.takeRequests(2), (std::vector<std::string>{"313a98X", "310000X"}));
}

// The Stop's 0 goes before work that was already waiting for the drive: a long job's next
// request (here a write of register 16 that started waiting first) comes after it, so the
// Stop waits only for the request on the line (here the lock held by another thread).
TEST_F(StepGeneratorTest, TheStopsZeroGoesBeforeALongJobsNextRequest) {
    fields.time1 = "60000";
    ASSERT_TRUE(generator.start(fields));
    ASSERT_TRUE(sim.link.waitForRequests(1, 5000));
    WrapSemaphoreRegistry& lock = sim.port.driveLock();
    // Reads the number of waiting threads out of the lock's debug text. The 8 skips the length of
    // "waiting=", and atoi stops at the first character after the digits; -1 means the text has no
    // such part.
    auto waiting = [&] {
        const std::string text = lock.debugThread();
        const size_t at = text.find("waiting=");
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 8);
    };
    std::atomic<bool> release{false};
    std::atomic<bool> holding{false};
    // Keeps the lock until release is set, without sending a request, so it adds nothing to the
    // list checked at the end.
    std::thread onTheLine([&] {  // the request on the line when the user clicks Stop
        sim.port.inTransaction("on the line", [&](ZolmarPort::Transaction&) {
            holding = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        lock.removeThread();
    });
    ASSERT_TRUE(drainUntil([&] { return holding.load(); }));
    std::thread longJob([&] {
        sim.port.writeRegisterLocked(Regid(16), 7, false);
        lock.removeThread();
    });
    // The long job must be queued before the stop begins; otherwise the 0 could come first merely
    // by arriving first.
    ASSERT_TRUE(drainUntil([&] { return waiting() == 1; }));
    // Stopping needs a thread of its own: it waits for the lock, and this thread still has to set
    // release.
    std::thread stopping([&] { generator.stop(); });
    ASSERT_TRUE(drainUntil([&] { return waiting() == 2; }));
    release = true;
    onTheLine.join();
    longJob.join();
    stopping.join();
    // Register 16 is 10 in hex, so 100007X is the long job's write. It queued first yet comes
    // last.
    EXPECT_EQ(sim.link.takeRequests(3), (std::vector<std::string>{"313a98X", "310000X", "100007X"}));
}

TEST_F(StepGeneratorTest, BadFieldsAreRefusedWithTheirMessageAndNothingStarts) {
    struct Case {
        std::function<void(StepFields&)> change;
        std::string box;
    };
    const std::vector<Case> cases = {
        {[](StepFields& f) { f.stepType.reset(); }, "Nothing selected as Step type!"},
        {[](StepFields& f) { f.value1 = "1e3"; }, "Wrong value for Step value 1!"},
        {[](StepFields& f) { f.time1 = "1.5"; }, "Wrong value for Step time 1!"},
        {[](StepFields& f) { f.time1 = "-5"; }, "Wrong value for Step time 1!"},
        {[](StepFields& f) { f.value2 = "2147483648"; }, "Wrong value for Step value 2!"},
        {[](StepFields& f) { f.time2 = ""; }, "Wrong value for Step time 2!"},
        {[](StepFields& f) { f.stopValue = "+"; }, "Wrong value for Step stop!"},
        {[](StepFields& f) { f.stopTime = "4294967296"; }, "Wrong value for Step stop-time!"},
    };
    // Each case spoils one field in a copy of the good ones, so the box must name that field. The
    // stop fields are checked even though just two steps are selected. The numeric limits are
    // exceeded by one: 2147483648 and 4294967296.
    for (const Case& c : cases) {
        StepFields f = fields;
        c.change(f);
        EXPECT_FALSE(generator.start(f));
        EXPECT_FALSE(generator.running());
        EXPECT_EQ(ShownBoxes::take(), std::vector<std::string>{"Error: " + c.box});
    }
    EXPECT_TRUE(sim.link.takeRequests(0).empty());
    // Accepted extremes.
    fields.value1 = "-2147483648";
    // A leading plus sign is accepted when digits follow, and the time may use the full unsigned
    // 32-bit range.
    fields.time2 = "+4294967295";
    ASSERT_TRUE(generator.start(fields));
    EXPECT_EQ(generator.values().value1, INT32_MIN);
    EXPECT_EQ(generator.values().time2, 4294967295u);
    EXPECT_EQ(generator.values().stopTime, 0u);  // two steps only
}

TEST_F(StepGeneratorTest, AFailedWriteEndsTheLoopAndEnablesTheControls) {
    ASSERT_TRUE(generator.start(fields));
    ASSERT_TRUE(sim.link.waitForRequests(2, 5000));
    sim.link.hangUp();
    // Draining is what lets the failure arrive: the loop posts it, and running() turns false once
    // this thread has run that work.
    ASSERT_TRUE(drainUntil([&] { return !generator.running(); }));
    EXPECT_EQ(view.lines.back(), "controls on");
    EXPECT_FALSE(ShownBoxes::take().empty());  // the port's box for the failed write
}

// After a failed write the generator's quiet 0 goes to the drive worker: the window thread,
// which hears of the failure, does not wait while another request keeps the drive.
TEST_F(StepGeneratorTest, TheZeroAfterAFailedWriteDoesNotHoldTheWindowThread) {
    DriveWorker worker(&sim.port.driveLock());
    setDriveWorker(&worker);
    ASSERT_TRUE(generator.start(fields));
    ASSERT_TRUE(sim.link.waitForRequests(2, 5000));
    sim.link.hangUp();
    // The loop's failure waits for the window thread, which has not looked yet.
    for (int i = 0; i < 5000 && queue.pending() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(queue.pending(), 0u);
    // The store keeps the drive until the window thread has heard of the failure: hearing it
    // returned while the drive was still kept.
    std::atomic<bool> holding{false}, released{false};
    std::thread store([&] {  // keeps the drive as an EEPROM store does
        sim.port.inTransaction("store", [&](ZolmarPort::Transaction&) {
            holding = true;
            while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        sim.port.driveLock().removeThread();
    });
    while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // If hearing of the failure waited for the drive, this call would never return, because
    // released is set only after it.
    queue.drain();
    EXPECT_FALSE(generator.running());
    EXPECT_EQ(view.lines.back(), "controls on");
    released = true;
    store.join();
    // Unregistered before it is stopped, so no new work is handed to a worker that is ending.
    setDriveWorker(nullptr);
    worker.stopAndJoin();
    ShownBoxes::take();
}

TEST_F(StepGeneratorTest, ForbiddingStopsTheGenerator) {
    generator.enable(true);
    EXPECT_TRUE(generator.allowed());
    EXPECT_EQ(view.lines.back(), "buttons on");
    ASSERT_TRUE(generator.start(fields));
    ASSERT_TRUE(sim.link.waitForRequests(2, 5000));
    // Taking the permission away also stops the running loop, and the closing 0 still goes to the
    // drive.
    generator.enable(false);
    EXPECT_FALSE(generator.running());
    EXPECT_FALSE(generator.allowed());
    EXPECT_EQ(view.lines.back(), "buttons off");
    ASSERT_TRUE(sim.link.waitForRequest("310000X", 5000));
    EXPECT_EQ(sim.link.takeRequests(0).back(), "310000X");
}
