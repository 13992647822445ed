// The capture thread, the roll ticker and the step generator against the user-interface
// side reading what they share, stopping and restarting them; run under ThreadSanitizer.

#include "drive/RegistersInfo.h"
#include "scope/ScopeRegisterAnswers.h"
#include "scope/StepGenerator.h"
#include "tests/scope/CaptureFixture.h"
#include "widgets/DriveWorker.h"

#include <chrono>

namespace {
class NullStepView : public StepView {
public:
    void setStepControlsEnabled(bool) override {}
    void setStepButtonsEnabled(bool) override {}
    void exportScriptVariables() override {}
};

// Reads what a drawing would read: every value of the block in use, under the data lock.
int64_t readShown(ScopePageState& page) {
    std::lock_guard<std::mutex> hold(page.dataLock);
    int64_t sum = 0;
    int32_t status = 0;
    for (uint32_t i = 0; i < page.numberOfValuesCaptured; ++i) sum += page.sampleValue(i, false, status);
    return sum;
}
}  // namespace

class CaptureEngineThreads : public CaptureFixture {};

TEST_F(CaptureEngineThreads, DrawingAndScriptReadsWhileNormalCapturesPublish) {
    selections.runMode = kRunNormal;
    selections.buffer = 250;
    selections.channelSource[3] = Regid(0x33);
    ScopeRegisterAnswers answers(page, selections, sim.port);
    ASSERT_TRUE(engine.startCapture());
    std::vector<int32_t> words(100);
    int32_t publishedSeen = 0;
    const SampleBlock* last = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (publishedSeen < 5 && std::chrono::steady_clock::now() < deadline) {
        queue.drain();
        readShown(page);
        answers.answerCaptureRegister(Regid(23), 100, words.data(), 100);
        std::lock_guard<std::mutex> hold(page.dataLock);
        if (page.blockInUse != last && page.numberOfValuesCaptured != 0) {
            last = page.blockInUse;
            ++publishedSeen;
            // A published block is always complete: both channels, every instant.
            for (uint32_t i = 0; i < page.numberOfValuesCaptured; ++i)
                ASSERT_EQ(uint16_t(page.blockInUse->values[i]), SimulatedDrive::recordedValue(i / 2, i % 2));
        }
    }
    EXPECT_GE(publishedSeen, 5);
    engine.stopCapture();
    EXPECT_TRUE(sim.link.malformedRequests().empty());
}

TEST_F(CaptureEngineThreads, RollBlocksGrowWhileTheViewMovesAndDropsThem) {
    selections.runMode = kRunRoll;
    selections.microsPerDivision = 200000;
    engine.settings.rollMode = kRollModeArmEach;
    engine.settings.rollBufferDataSets = 5;
    engine.settings.rollTimeDivisionsLeft = 2.0;
    engine.settings.rollTimeDivisionsLag = 0.0;
    engine.settings.rollUpdateGraphFreq = 50;
    selections.canvasVirtualWidth = 0;
    clockStep = 0.02;
    ASSERT_TRUE(engine.startCapture());
    ASSERT_TRUE(drainUntil([&] {
        page.updateRollWindow(secondsSinceStart());
        readShown(page);
        std::lock_guard<std::mutex> hold(page.dataLock);
        return page.rollBlocks.size() >= 4;
    }, 20000));
    engine.stopCapture();
    queue.drain();
    page.updateRollWindow(secondsSinceStart());
    page.resampleRollView();
    EXPECT_FALSE(engine.rollTickerRunning());
}

TEST_F(CaptureEngineThreads, StartsStopsAndRerunsFromTwoThreads) {
    selections.runMode = kRunNormal;
    std::atomic<bool> done{false};
    // Another thread closing the connection stops the capture now and then.
    std::thread offline([&] {
        while (!done.load()) {
            engine.stopCaptureThread();
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
        }
    });
    for (int32_t round = 0; round < 20; ++round) {
        engine.startCapture();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        queue.drain();
        if (round % 3 == 0) engine.requestRerun();
        queue.drain();
        readShown(page);
        if (round % 3 == 1) engine.stopCapture();
    }
    done = true;
    offline.join();
    engine.stopCapture();
    queue.drain();
    EXPECT_FALSE(engine.isCapturing());
    EXPECT_TRUE(sim.link.malformedRequests().empty());
    EXPECT_TRUE(ShownBoxes::take().empty());
}

// A start waits on the drive worker behind earlier work. It counts as a capture (a second
// click starts nothing more), and a stop meanwhile, as a file load or a close makes, calls it
// off: nothing of it reaches the drive and no capture begins afterwards.
TEST_F(CaptureEngineThreads, AStopCallsOffAStartStillWaitingOnTheDriveWorker) {
    DriveWorker worker;
    setDriveWorker(&worker);
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);
    worker.post([&] { std::lock_guard<std::mutex> wait(gate); });
    sim.link.clearRequests();

    ASSERT_TRUE(engine.startCapture());
    EXPECT_TRUE(engine.isCapturing());
    engine.stopCaptureThread();
    EXPECT_FALSE(engine.isCapturing());
    held.unlock();
    EXPECT_TRUE(drainUntil([&] { return !worker.busy(); }));
    queue.drain();
    EXPECT_FALSE(engine.isCapturing());
    EXPECT_TRUE(sim.link.requests().empty());
    EXPECT_FALSE(view.saw("controls 10"));

    // Not called off, the same start runs and ends as usual.
    ASSERT_TRUE(engine.startCapture());
    EXPECT_TRUE(engine.isCapturing());
    EXPECT_TRUE(waitUntilIdle());
    EXPECT_TRUE(view.saw("controls 10"));
    {
        std::lock_guard<std::mutex> hold(page.dataLock);
        EXPECT_EQ(page.numberOfValuesCaptured, 500u);
    }
    worker.stopAndJoin();
    setDriveWorker(nullptr);
    EXPECT_TRUE(ShownBoxes::take().empty());
}

TEST_F(CaptureEngineThreads, StepGeneratorAndCaptureShareThePort) {
    selections.runMode = kRunAuto;
    NullStepView stepView;
    StepGenerator generator(sim.port, stepView);
    StepFields fields;
    fields.stepType = 0x21;
    fields.time1 = fields.time2 = "1";
    ASSERT_TRUE(engine.startCapture());
    for (int32_t round = 0; round < 10; ++round) {
        ASSERT_TRUE(generator.start(fields));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        generator.stop();
        queue.drain();
        // The drive takes the requests in order: the 0 comes last and stays.
        EXPECT_TRUE(drainUntil([&] { return sim.drive.value(Regid(0x21)) == 0; }));
    }
    engine.stopCapture();
    EXPECT_TRUE(sim.link.malformedRequests().empty());
}

// The step generator's Stop does not wait for the drive on the thread that asks (the window's):
// while another thread holds the drive lock, the loop waits in its write, and the Stop
// returns at once; the drive worker joins the loop and writes the 0 once the lock is free.
// (The Stop joined the loop itself, so the window waited as long as the drive lock was held.)
TEST_F(CaptureEngineThreads, AStepGeneratorStopDoesNotWaitForTheDrive) {
    DriveWorker worker(&sim.port.driveLock());
    setDriveWorker(&worker);
    NullStepView stepView;
    StepGenerator generator(sim.port, stepView);
    StepFields fields;
    fields.stepType = 0x21;
    fields.time1 = fields.time2 = "1";
    ASSERT_TRUE(generator.start(fields));
    ASSERT_TRUE(drainUntil([&] { return sim.drive.value(Regid(0x21)) != 0; }));

    // A long request elsewhere: the lock held until the test lets go, or 10 s at most.
    std::atomic<bool> held{false}, letGo{false}, released{false};
    std::thread holder([&] {
        sim.port.inTransaction("test", [&](ZolmarPort::Transaction&) {
            held = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!letGo && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            released = true;
        });
    });
    // The loop, writing every millisecond, now waits for the lock.
    EXPECT_TRUE(drainUntil([&] {
        return held && sim.port.driveLock().debugThread().find("waiting=1") != std::string::npos;
    }));
    generator.stop();
    EXPECT_FALSE(released) << "the Stop waited for the drive lock";
    EXPECT_FALSE(generator.running());
    letGo = true;
    holder.join();
    EXPECT_TRUE(drainUntil([&] { return sim.drive.value(Regid(0x21)) == 0; }));
    worker.stopAndJoin();
    setDriveWorker(nullptr);
    EXPECT_EQ(sim.drive.value(Regid(0x21)), 0u);
}
