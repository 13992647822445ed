// A line script run as the script window drives it, without the window: the worker steps the
// script against the simulated drive while another thread takes its output, answers its key
// wait, pauses it and stops it. Built for the ThreadSanitizer as well (*Threads.cpp).
#include "dialogs/LineScriptRun.h"
#include "settings/MorvexSettings.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;

// The owner's side: what the window would do on its thread when the callbacks post.
class RunOwner {
public:
    explicit RunOwner(ZolmarPort* port)
        : run(port, LineScriptRun::Callbacks{[this] { outputPosted = true; }, [this] { ++stateChanges; },
                                              [this] { ended = true; }}) {}

    // Drains the output into the rows until `condition` holds or 10 s passed.
    bool waitFor(const std::function<bool()>& condition) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            take();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        take();
        return condition();
    }
    void take() {
        outputPosted = false;
        std::vector<int32_t> changed;
        for (const ScriptOutputPiece& piece : run.queue().take()) cells.apply(piece, changed);
    }
    bool shows(const std::string& text) const {
        for (int32_t row = 0; row < cells.rowCount(); ++row)
            if (cells.cell(row) == text) return true;
        return false;
    }
    bool showsPrefix(const std::string& text) const {
        for (int32_t row = 0; row < cells.rowCount(); ++row)
            if (cells.cell(row).rfind(text, 0) == 0) return true;
        return false;
    }

    std::atomic<bool> outputPosted{false};
    std::atomic<int32_t> stateChanges{0};
    std::atomic<bool> ended{false};
    ScriptOutputCells cells;
    LineScriptRun run;
};

class LineScriptRunThreads : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(drive.open()); }
    TempDir dir;
    SimulatedPort drive;
};

TEST_F(LineScriptRunThreads, KeyPauseAndStopReachTheWorkerBetweenSteps) {
    dir.write("s.qvx",
              "key k\n"
              "write 0x21 k\n"
              "for i = 0 i < 1000000 inc i\n"
              "  msg loop %i\n"
              "end for\n");
    RunOwner owner(&drive.port);
    ASSERT_TRUE(owner.run.start(dir.file("s.qvx")));
    EXPECT_FALSE(owner.run.start(dir.file("s.qvx")));  // one run at a time
    ASSERT_TRUE(owner.waitFor([&] { return owner.run.waitingForKey(); }));
    owner.run.pressKey(97);
    ASSERT_TRUE(owner.waitFor([&] { return owner.showsPrefix("loop 5"); }));
    // A write is not answered: the simulated drive may take it in a moment after the script
    // went on.
    EXPECT_TRUE(owner.waitFor([&] { return drive.drive.value(Regid(0x21)) == 97U; }))
        << drive.drive.value(Regid(0x21));

    owner.run.setPaused(true);
    // Once the worker rests in its pause, what was on its way is queued, then nothing comes.
    ASSERT_TRUE(owner.waitFor([&] { return owner.run.restingInPause(); }));
    owner.take();
    const int32_t pausedRow = owner.cells.row();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    owner.take();
    EXPECT_TRUE(owner.run.restingInPause());
    EXPECT_EQ(owner.cells.row(), pausedRow);
    owner.run.setPaused(false);

    owner.run.stop();
    ASSERT_TRUE(owner.waitFor([&] { return owner.ended.load(); }));
    owner.run.join();
    EXPECT_FALSE(owner.run.running());
    owner.take();
    EXPECT_TRUE(owner.shows("DialogScript stopped ZOLMARSCRIPT_OK"));
}

TEST_F(LineScriptRunThreads, ARunEndsByItselfAndTheNextStartsOnTheSameHolder) {
    dir.write("e.qvx", "msg one\nmsg two\n");
    RunOwner owner(&drive.port);
    for (int run = 0; run < 3; ++run) {
        owner.ended = false;
        ASSERT_TRUE(owner.run.start(dir.file("e.qvx")));
        ASSERT_TRUE(owner.waitFor([&] { return owner.ended.load(); }));
        owner.run.join();
    }
    owner.take();
    EXPECT_TRUE(owner.shows("DialogScript finished ZOLMARSCRIPT_FILE_END"));
    EXPECT_TRUE(owner.shows("two"));
    // A missing file starts nothing.
    EXPECT_FALSE(owner.run.start(dir.file("none.qvx")));
    owner.take();
    EXPECT_TRUE(owner.shows("DialogScript load " + dir.file("none.qvx") + " failed "));
}

TEST_F(LineScriptRunThreads, ASourceIsCompiledOnTheWorkerOncePerFile) {
    dir.write("cc.sh", "#!/bin/sh\necho compiled >> \"$(dirname \"$1\")/runs.txt\"\nsed 's/^say /msg /' \"$1\" > \"$2\"\n");
    ASSERT_EQ(::chmod(dir.file("cc.sh").c_str(), 0755), 0);
    dir.write("s.qvs", "say from the source\n");
    const std::string savedCommand = getMorvexSettings().compileZiz;
    getMorvexSettings().compileZiz = dir.file("cc.sh");
    {
        RunOwner owner(&drive.port);
        for (int run = 0; run < 2; ++run) {
            owner.ended = false;
            ASSERT_TRUE(owner.run.start(dir.file("s.qvs")));
            ASSERT_TRUE(owner.waitFor([&] { return owner.ended.load(); }));
            owner.run.join();
        }
        owner.take();
        EXPECT_TRUE(owner.shows("from the source"));
        // The same file on the same holder is not compiled again; a new holder compiles.
        EXPECT_EQ(dir.read("runs.txt"), "compiled\n");
        owner.run.newHolder();
        owner.ended = false;
        ASSERT_TRUE(owner.run.start(dir.file("s.qvs")));
        ASSERT_TRUE(owner.waitFor([&] { return owner.ended.load(); }));
        owner.run.join();
        EXPECT_EQ(dir.read("runs.txt"), "compiled\ncompiled\n");
    }
    getMorvexSettings().compileZiz = savedCommand;
}

TEST_F(LineScriptRunThreads, DestroyingARunningRunStopsAndJoinsItsWorker) {
    dir.write("w.qvx", "for i = 0 i < 1000000 inc i\n  msg %i\nend for\n");
    auto owner = std::make_unique<RunOwner>(&drive.port);
    ASSERT_TRUE(owner->run.start(dir.file("w.qvx")));
    ASSERT_TRUE(owner->waitFor([&] { return owner->showsPrefix("3"); }));
    owner.reset();  // no worker may outlive what it reports to
}

}  // namespace
