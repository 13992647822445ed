#include "scope/CaptureSource.h"
#include "scope/DataCaptureThread.h"
#include "tests/scope/CaptureFixture.h"
#include "tests/support/BusyMachine.h"
#include "tests/support/InstalledDriveWorker.h"

#include <algorithm>
#include <iterator>
#include <optional>

using Requests = std::vector<std::string>;

namespace {
Requests repeated(const std::string& request, size_t times) { return Requests(times, request); }
Requests operator+(Requests a, const Requests& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// What a start writes before the thread runs, for one channel on register 0x31 with the
// trigger on channel 1, level 0, edge "Rise > Lev" and 0 % pretrigger, at 500 ms per division
// on a drive with a 62.5 µs cycle (divider 159 = 0x9f).
const Requests kOneChannelConfiguration = {"174005X", "1400000031X", "120000X", "130000X",
                                           "1500000031X", "100000X", "3d00afX", "16009fX"};
}  // namespace

class CaptureEngineTest : public CaptureFixture {};

TEST_F(CaptureEngineTest, SingleCaptureWritesTheConfigurationArmsPollsAndReadsInChunks) {
    ASSERT_TRUE(engine.startCapture());
    ASSERT_TRUE(waitUntilIdle());
    const Requests expected = kOneChannelConfiguration + Requests{"180000X", "174001X", "170032X"} +
                              repeated("178032X", 9);
    EXPECT_EQ(sim.link.requests(), expected);
    EXPECT_EQ(view.lines, (std::vector<std::string>{"controls 10", "status waiting", "status waiting 10000",
                                                    "status reading", "status -------", "status drawing",
                                                    "status idle", "label Start capture", "controls 11"}));
    EXPECT_TRUE(ShownBoxes::take().empty());

    std::lock_guard<std::mutex> hold(page.dataLock);
    ASSERT_EQ(page.numberOfValuesCaptured, 500u);
    EXPECT_EQ(page.numberOfChannelsCaptured, 1u);
    for (uint32_t i = 0; i < 500; ++i)
        ASSERT_EQ(uint16_t(page.blockInUse->values[i]), SimulatedDrive::recordedValue(i, 0)) << i;
    EXPECT_GE(view.dataReadyCount, 1);
}

TEST_F(CaptureEngineTest, NormalModeRearmsEachBufferAndAlternatesTheTwoBlocks) {
    selections.runMode = kRunNormal;
    selections.buffer = 250;
    engine.settings.chunk = 100;
    ASSERT_TRUE(engine.startCapture());
    // Record which fixed block each published capture went to.
    std::vector<const SampleBlock*> published;
    ASSERT_TRUE(drainUntil([&] {
        std::lock_guard<std::mutex> hold(page.dataLock);
        if (published.empty() || published.back() != page.blockInUse) published.push_back(page.blockInUse);
        return published.size() >= 3;
    }));
    engine.stopCapture();
    ASSERT_GE(published.size(), 3u);
    EXPECT_NE(published[0], published[1]);
    EXPECT_EQ(published[0], published[2]);

    const Requests sent = sim.link.requests();
    const Requests onePass = {"174001X", "170064X", "178064X", "178032X", "180000X"};
    const Requests expected = kOneChannelConfiguration + Requests{"180000X"} + onePass + onePass;
    ASSERT_GE(sent.size(), expected.size());
    EXPECT_EQ(Requests(sent.begin(), sent.begin() + long(expected.size())), expected);
    EXPECT_TRUE(sim.link.malformedRequests().empty());
    EXPECT_TRUE(view.saw("status idle"));
    EXPECT_TRUE(view.controlsEnabled);
}

TEST_F(CaptureEngineTest, AutoModeTriggersFreeRunningAndRepeats) {
    selections.runMode = kRunAuto;
    selections.edge = 5;  // ignored: Auto always writes trigger mode 2
    ASSERT_TRUE(engine.startCapture());
    ASSERT_TRUE(sim.link.waitForRequests(40, 5000));
    engine.stopCapture();
    Requests configuration = kOneChannelConfiguration;
    configuration[3] = "130002X";
    const Requests onePass = Requests{"174001X", "170032X"} + repeated("178032X", 9) + Requests{"180000X"};
    const Requests expected = configuration + Requests{"180000X"} + onePass + onePass;
    const Requests sent = sim.link.requests();
    ASSERT_GE(sent.size(), expected.size());
    EXPECT_EQ(Requests(sent.begin(), sent.begin() + long(expected.size())), expected);
}

// The words register 21 receives and how the values of an instant are split among the
// channels, for several channel sets and kinds of source.
TEST_F(CaptureEngineTest, ChannelSourcesGoToConsecutiveSlotsAndValuesFollowThem) {
    struct Case {
        std::vector<std::pair<int32_t, Regid>> sources;
        std::map<uint32_t, uint32_t> slots;
        uint32_t register16;
    };
    Regid indexed;
    indexed.setFromCode16(0x8345);  // element 3 of array 0x45
    const std::vector<Case> cases = {
        {{{0, Regid(0x31)}}, {{0, 0x31}}, 0},
        {{{0, Regid(0x31)}, {2, Regid(0x2025)}, {4, Regid(0x1025)}},
         {{0, 0x31}, {1, 0x1125}, {2, 0x0225}},
         2},
        {{{0, Regid(0x10)}, {1, Regid(0x11)}, {2, Regid(0x12)}, {3, Regid(0x13)}, {4, Regid(0x14)}, {5, Regid(0x15)},
          {6, indexed}, {7, Regid(0x100)}},
         {{0, 0x10}, {1, 0x111}, {2, 0x212}, {3, 0x313}, {4, 0x414}, {5, 0x515}, {6, 0x830645}, {7, 0x10700}},
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sources.size());
        for (auto& source : selections.channelSource) source = Regid(0);
        for (const auto& [channel, regid] : c.sources) selections.channelSource[size_t(channel)] = regid;
        sim.link.clearRequests();
        ASSERT_TRUE(engine.startCapture());
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(sim.drive.captureSlots(), c.slots);
        EXPECT_EQ(sim.drive.value(Regid(16)), c.register16);
        std::lock_guard<std::mutex> hold(page.dataLock);
        const uint32_t n = uint32_t(c.sources.size());
        ASSERT_EQ(page.numberOfChannelsCaptured, n);
        ASSERT_EQ(page.numberOfValuesCaptured, 500u / n * n == 500u ? 500u : 500u);
        for (uint32_t i = 0; i < page.numberOfValuesCaptured; ++i)
            ASSERT_EQ(uint16_t(page.blockInUse->values[i]), SimulatedDrive::recordedValue(i / n, i % n)) << i;
    }
}

TEST_F(CaptureEngineTest, ExtendedSourceOnA16BitSlotRegisterWarnsAndSendsTheSlotOnly) {
    TestDefinitions narrow({"regid=0x15 is32Bit=0 type=RW firmware=0-4095",
                            "regid=0x14 is32Bit=0 type=RW firmware=0-4095"},
                           false);
    selections.channelSource[1] = Regid(0x100);
    ASSERT_TRUE(engine.startCapture());
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(sim.drive.captureSlots(), (std::map<uint32_t, uint32_t>{{0, 0x31}, {1, 0x100}}));
    EXPECT_EQ(ShownBoxes::take(), (std::vector<std::string>{"Warning: " + std::string(kExtendedChannelWarning)}));
}

TEST_F(CaptureEngineTest, PretriggerAndChannelCountShareRegister16) {
    for (int32_t channel = 0; channel < 4; ++channel) selections.channelSource[size_t(channel)] = Regid(0x30 + channel);
    selections.pretrigger = 512;
    selections.runMode = kRunSingle;
    ASSERT_TRUE(engine.startCapture());
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(sim.drive.value(Regid(16)), 0x203u);
}

TEST_F(CaptureEngineTest, MissingSelectionsStopTheStartWithTheirMessage) {
    struct Case {
        std::function<void(CaptureSelections&)> change;
        std::string box;
    };
    const std::vector<Case> cases = {
        {[](CaptureSelections& s) { s.pretrigger.reset(); }, "Error: Nothing selected in Pretrigger!"},
        {[](CaptureSelections& s) { s.microsPerDivision.reset(); }, "Error: Nothing selected in Time scale!"},
        {[](CaptureSelections& s) { s.buffer.reset(); }, "Error: Nothing selected in Trigger Buffer!"},
    };
    for (const Case& c : cases) {
        CaptureSelections saved = selections;
        c.change(selections);
        EXPECT_FALSE(engine.startCapture());
        EXPECT_FALSE(engine.isCapturing());
        EXPECT_EQ(ShownBoxes::take(), std::vector<std::string>{c.box});
        selections = saved;
    }
    // Without any source nothing at all goes to the drive.
    for (auto& source : selections.channelSource) source = Regid(0);
    sim.link.takeRequests(1);
    EXPECT_FALSE(engine.startCapture());
    EXPECT_TRUE(sim.link.takeRequests(0).empty());
}

// A refused trigger or source setting stops the start before anything is written: the
// recorder's registers 16..24 keep what they held, nothing is armed, and the box names the field.
TEST_F(CaptureEngineTest, ARefusedCaptureSettingStopsTheStartBeforeAnyWrite) {
    struct Case {
        const char* name;
        std::function<void(CaptureSelections&)> change;
        std::string box;
    };
    const std::vector<Case> cases = {
        {"level not a number", [](CaptureSelections& s) { s.triggerLevel = "12abc"; },
         "Error: Trigger Level: Falsche Eingabe (keine Nummer)!"},
        {"level too large", [](CaptureSelections& s) { s.triggerLevel = "70000"; },
         "Error: Trigger Level: Value 70000 does not fit register 0x12 (-32768..32767)!"},
        {"level too small", [](CaptureSelections& s) { s.triggerLevel = "-40000"; },
         "Error: Trigger Level: Value -40000 does not fit register 0x12 (-32768..32767)!"},
        {"no trigger source", [](CaptureSelections& s) { s.triggerEntry.reset(); },
         "Error: Nothing selected in Trigger On!"},
        {"trigger channel unselected",
         [](CaptureSelections& s) {
             s.triggerEntry = 1;  // "Chan 2": no list selection there
             s.channelSource[1].reset();
         },
         "Error: Nothing selected in Channel 1!"},
        {"no run mode", [](CaptureSelections& s) { s.runMode.reset(); }, "Error: Nothing selected in Trigger Run!"},
        {"no edge",
         [](CaptureSelections& s) {
             s.runMode = kRunNormal;
             s.edge.reset();
         },
         "Error: Nothing selected in Trigger Edge!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureSelections saved = selections;
        c.change(selections);
        sim.link.clearRequests();
        EXPECT_FALSE(engine.startCapture());
        EXPECT_FALSE(engine.isCapturing());
        EXPECT_EQ(ShownBoxes::take(), std::vector<std::string>{c.box});
        for (const std::string& request : sim.link.requests()) {
            const int id = std::stoi(request.substr(0, 2), nullptr, 16);
            EXPECT_FALSE(id >= 16 && id <= 24) << request;
        }
        EXPECT_EQ(sim.drive.captureArms(), 0);
        selections = saved;
    }
}

// The level register holds 16 signed bits: a level beyond them is refused with a message
// naming register and value; never cut.
TEST_F(CaptureEngineTest, ATriggerLevelTheRegisterCannotHoldIsNotWritten) {
    struct Case {
        const char* level;
        const char* request;  // null: refused
        const char* box;
    } cases[] = {
        {"32767", "127fffX", nullptr},
        {"-32768", "128000X", nullptr},
        {"", "120000X", nullptr},
        {"70000", nullptr, "Error: Trigger Level: Value 70000 does not fit register 0x12 (-32768..32767)!"},
        {"-40000", nullptr, "Error: Trigger Level: Value -40000 does not fit register 0x12 (-32768..32767)!"},
        {"32768", nullptr, "Error: Trigger Level: Value 32768 does not fit register 0x12 (-32768..32767)!"},
        {"4294967297", nullptr, "Error: Trigger Level: Falsche Eingabe (keine Nummer)!"},
        {"0x10", nullptr, "Error: Trigger Level: Falsche Eingabe (keine Nummer)!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        selections.triggerLevel = c.level;
        sim.link.clearRequests();
        EXPECT_EQ(engine.startCapture(), c.request != nullptr);
        ASSERT_TRUE(waitUntilIdle());
        const Requests sent = sim.link.requests();
        std::vector<std::string> levels;
        std::copy_if(sent.begin(), sent.end(), std::back_inserter(levels),
                     [](const std::string& r) { return r.rfind("12", 0) == 0; });
        EXPECT_EQ(levels, c.request ? std::vector<std::string>{c.request} : std::vector<std::string>{});
        EXPECT_EQ(ShownBoxes::take(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    }
}

TEST_F(CaptureEngineTest, RollIsRefusedWithoutTheSettingOrTheDriveSupport) {
    selections.runMode = kRunRoll;
    engine.settings.rollMode = 0;
    EXPECT_FALSE(engine.startCapture());
    queue.drain();
    EXPECT_EQ(view.lines.back(), "status noroll");
    // Nothing is armed or read.
    EXPECT_EQ(sim.drive.captureArms(), 0);

    engine.settings.rollMode = kRollModeContinuous;
    sim.drive.setCaptureCapabilities(std::nullopt);  // 0xFACE: no flags
    EXPECT_FALSE(engine.startCapture());
    queue.drain();
    EXPECT_EQ(view.lines.back(), "status nofirm");
    EXPECT_EQ(sim.drive.captureArms(), 0);
    EXPECT_EQ(page.captureCapabilities.load(), 0);
}

TEST_F(CaptureEngineTest, RollArmsEachBlockAndKeepsTimeStampedBlocks) {
    selections.runMode = kRunRoll;
    selections.channelSource[1] = Regid(0x32);
    engine.settings.rollMode = kRollModeArmEach;
    engine.settings.rollBufferDataSets = 0;
    engine.settings.rollBufferDataCount = 24;  // 12 instants of two channels a block
    engine.settings.rollUpdateGraphFreq = 100;
    ASSERT_TRUE(engine.startCapture());
    EXPECT_EQ(page.readSize, 24u);
    EXPECT_TRUE(engine.rollTickerRunning());
    ASSERT_TRUE(drainUntil([&] {
        std::lock_guard<std::mutex> hold(page.dataLock);
        return page.rollBlocks.size() >= 3 && page.rollBlocks.at(2)->count != 0;
    }, 20000));
    // The ticker redraws.
    ASSERT_TRUE(drainUntil([&] { return view.dataReadyCount >= 2; }));
    engine.stopCapture();
    queue.drain();
    // Each block armed on its own: arm, poll, one chunk of 24, re-arm after the block's time.
    const Requests configuration = {"174005X", "1400000031X", "120000X",  "130002X", "1500000031X",
                                    "1500000132X", "100001X", "3d00afX", "16009fX"};
    const Requests onePass = {"174001X", "170018X", "180000X"};
    const Requests expected = configuration + Requests{"180000X"} + onePass + onePass;
    const Requests sent = sim.link.requests();
    ASSERT_GE(sent.size(), expected.size());
    EXPECT_EQ(Requests(sent.begin(), sent.begin() + long(expected.size())), expected);
    EXPECT_FALSE(engine.rollTickerRunning());
    EXPECT_NE(page.roll.stopTime, 0.0);
    EXPECT_EQ(sim.drive.value(Regid(19)), 2u);

    std::lock_guard<std::mutex> hold(page.dataLock);
    const SampleBlock* a = page.rollBlocks.at(0);
    const SampleBlock* b = page.rollBlocks.at(1);
    EXPECT_EQ(a->count, 24u);
    EXPECT_EQ(a->channels, 2u);
    EXPECT_DOUBLE_EQ(a->endTime - a->startTime, 12 * page.roll.sampleInterval);
    EXPECT_LE(a->endTime, b->startTime + 1e-9);
    EXPECT_EQ(page.rollBlocks.firstStartTime, a->startTime);
}

// Stopping a roll capture leaves its view once the thread has ended, with the stop known:
// the recorded instants stay as the block in use (what the picture, the readouts and a save
// take), with or without a drive worker to join the thread on. Before, the view was left while
// the stop still waited for the thread: without a stop time the resampling published an
// empty block, and a save wrote no channel.
TEST_F(CaptureEngineTest, AStoppedRollKeepsTheRecordedView) {
    selections.runMode = kRunRoll;
    selections.channelSource[1] = Regid(0x32);
    engine.settings.rollMode = kRollModeArmEach;
    engine.settings.rollBufferDataSets = 0;
    engine.settings.rollBufferDataCount = 24;
    engine.settings.rollUpdateGraphFreq = 100;
    for (const bool onAWorker : {false, true}) {
        SCOPED_TRACE(onAWorker ? "joined on a drive worker" : "joined at once");
        std::optional<InstalledDriveWorker> worker;
        if (onAWorker) worker.emplace();
        ASSERT_TRUE(engine.startCapture());
        ASSERT_TRUE(drainUntil([&] {
            // The page's clock moves the view while the capture runs.
            page.updateRollWindow(secondsSinceStart());
            std::lock_guard<std::mutex> hold(page.dataLock);
            return page.rolling && page.rollBlocks.size() >= 3 && page.rollBlocks.at(2)->count != 0;
        }, 20000));
        bool left = false;
        engine.stopCapture([&] { left = page.leaveRoll(); });
        ASSERT_TRUE(drainUntil([&] { return left; }));
        EXPECT_FALSE(page.rolling);
        EXPECT_NE(page.roll.stopTime, 0.0);
        EXPECT_FALSE(engine.rollTickerRunning());

        std::lock_guard<std::mutex> hold(page.dataLock);
        const SampleBlock& shown = *page.blockInUse;
        EXPECT_EQ(page.numberOfChannelsCaptured, 2u);
        ASSERT_GE(page.numberOfValuesCaptured, 2u * 12u);
        // Each instant is one the recorder took: both channels of the same sample.
        for (uint32_t i = 0; i + 1 < page.numberOfValuesCaptured; i += 2) {
            ASSERT_LT(uint32_t(shown.values[i]), 0x1000u) << i;
            ASSERT_EQ(uint32_t(shown.values[i + 1]), uint32_t(shown.values[i]) | 0x1000u) << i;
        }
    }
    EXPECT_TRUE(ShownBoxes::take().empty());
}

TEST_F(CaptureEngineTest, ContinuousRollArmsOnceAndDropsToPerBlockArmingWhenTheDriveRunsAhead) {
    selections.runMode = kRunRoll;
    selections.microsPerDivision = 200000;
    engine.settings.rollMode = kRollModeContinuous | kRollModeArmEach;
    engine.settings.rollBufferDataSets = 10;
    clockStep = 0.0005;
    ASSERT_TRUE(engine.startCapture());
    ASSERT_TRUE(drainUntil([&] {
        std::lock_guard<std::mutex> hold(page.dataLock);
        return page.rollBlocks.size() >= 3;
    }, 20000));
    EXPECT_EQ(sim.drive.value(Regid(24)), 1u);
    EXPECT_EQ(sim.drive.captureArms(), 1);

    // A drive that reports ten thresholds and more: armed per block from now on.
    SimulatedDrive::CaptureFaults faults;
    faults.runAhead = true;
    sim.drive.setCaptureFaults(faults);
    ASSERT_TRUE(drainUntil([&] { return sim.drive.captureArms() >= 3; }, 20000));
    EXPECT_EQ(sim.drive.value(Regid(24)), 0u);
    engine.stopCapture();
    EXPECT_TRUE(ShownBoxes::take().empty());
}

TEST_F(CaptureEngineTest, ContinuousRollEndsSilentlyWhenTheDriveRunsAheadAndPerBlockArmingIsNotAllowed) {
    selections.runMode = kRunRoll;
    engine.settings.rollMode = kRollModeContinuous;
    SimulatedDrive::CaptureFaults faults;
    faults.runAhead = true;
    sim.drive.setCaptureFaults(faults);
    ASSERT_TRUE(engine.startCapture());
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(ShownBoxes::take().empty());
    EXPECT_TRUE(view.controlsEnabled);  // an error end leaves the controls usable
    EXPECT_EQ(view.ends, 1);
}

// A drive that answers short, not at all, late or too much ends the capture with its text
// (or carries on where the line recovers), never a hang.
TEST_F(CaptureEngineTest, DriveFaultsEndTheCaptureWithTheirMessages) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> boxes;
    };
    const std::vector<Case> cases = {
        {"silent count",
         [&] {
             SimulatedDrive::CaptureFaults f;
             f.silentCount = true;
             sim.drive.setCaptureFaults(f);
         },
         {"Error: Fehler beim Lesen der Anzahl Bytes im Capturepuffer!"}},
        {"short first chunk",
         [&] {
             SimulatedDrive::CaptureFaults f;
             f.shortData = true;
             sim.drive.setCaptureFaults(f);
         },
         {"Error: Error reading first 50 datas"}},
        {"silent data",
         [&] {
             SimulatedDrive::CaptureFaults f;
             f.silentData = true;
             sim.drive.setCaptureFaults(f);
         },
         {"Error: Error reading first 50 datas"}},
        {"short later chunk",
         [&] {
             sim.link.setRequestHook([](uint32_t code, uint32_t value) -> std::vector<uint16_t> {
                 if (code == 0x17 && (value & 0x8000) && (value & 0x3fff) == 50) return {1, 2, 3};
                 return {};
             });
         },
         {"Error: Error reading 50 datas!"}},
        // Last: a late answer arrives after the port gave up on it. The fill count is asked
        // once more, and that request may take the first one's late answer (the same count):
        // then the first chunk fails.
        {"late answers",
         [&] { sim.link.setAnswerDelayMs(sim.settings.readTimeout + 200); },
         {"Error: Fehler beim Lesen der Anzahl Bytes im Capturepuffer!", "Error: Error reading first 50 datas"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.drive.setCaptureFaults({});
        sim.link.setRequestHook(nullptr);
        sim.link.setAnswerDelayMs(0);
        // The start itself must get its answers.
        ASSERT_TRUE(engine.startCapture());
        c.arrange();
        ASSERT_TRUE(waitUntilIdle());
        const std::vector<std::string> boxes = ShownBoxes::take();
        // The configuration's own reads may fail on a late drive too; the capture's text is last.
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(std::find(c.boxes.begin(), c.boxes.end(), boxes.back()), c.boxes.end()) << boxes.back();
        EXPECT_TRUE(view.controlsEnabled);
        view.controlsEnabled = false;
    }
}

TEST_F(CaptureEngineTest, ADriveThatAnswersTooMuchDoesNotCorruptLaterCaptures) {
    SimulatedDrive::CaptureFaults f;
    f.extraData = true;
    sim.drive.setCaptureFaults(f);
    ASSERT_TRUE(engine.startCapture());
    ASSERT_TRUE(waitUntilIdle());
    sim.drive.setCaptureFaults({});
    ShownBoxes::take();
    ASSERT_TRUE(engine.startCapture());
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(ShownBoxes::take().empty());
    std::lock_guard<std::mutex> hold(page.dataLock);
    ASSERT_EQ(page.numberOfValuesCaptured, 500u);
    for (uint32_t i = 0; i < 500; ++i)
        ASSERT_EQ(uint16_t(page.blockInUse->values[i]), SimulatedDrive::recordedValue(i, 0)) << i;
}

TEST_F(CaptureEngineTest, StopWhileReadingEndsAtOnceWithoutMessagesOrMixedRequests) {
    selections.runMode = kRunNormal;
    selections.buffer = 2000;
    sim.link.setBaudRate(19200);  // about 50 ms a chunk
    ASSERT_TRUE(engine.startCapture());
    ASSERT_TRUE(sim.link.waitForRequests(kOneChannelConfiguration.size() + 4, 5000));
    const auto before = std::chrono::steady_clock::now();
    engine.stopCapture();
    EXPECT_LT(std::chrono::steady_clock::now() - before, busymachine::kSlack);
    EXPECT_FALSE(engine.isCapturing());
    // The stop came between two chunks: the buffer's 40 chunks were not all read.
    const std::vector<std::string> requests = sim.link.requests();
    const auto chunks = std::count_if(requests.begin(), requests.end(),
                                      [](const std::string& request) { return request.rfind("17", 0) == 0; });
    EXPECT_LT(chunks, 2000 / 50) << testing::PrintToString(requests);
    // Nothing more reaches the drive once the stop returned.
    const size_t sent = requests.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sim.link.requests().size(), sent);
    queue.drain();
    EXPECT_TRUE(ShownBoxes::take().empty());
    EXPECT_TRUE(sim.link.malformedRequests().empty());
    EXPECT_EQ(view.lines.back(), "controls 11");
}

TEST_F(CaptureEngineTest, StopWhileWaitingEndsWithinOneStepAsStopped) {
    selections.runMode = kRunNormal;
    clockStep = 0.0;  // the buffer never fills
    ASSERT_TRUE(engine.startCapture());
    ASSERT_TRUE(drainUntil([&] { return view.saw("status waiting (0)"); }));
    const auto before = std::chrono::steady_clock::now();
    engine.stopCaptureThread();
    EXPECT_LT(std::chrono::steady_clock::now() - before, busymachine::kSlack);
    queue.drain();
    EXPECT_EQ(view.ends, 1);
    EXPECT_TRUE(ShownBoxes::take().empty());
}

TEST_F(CaptureEngineTest, RerunStopsTheOldThreadBeforeTheNewStartWritesAnything) {
    selections.runMode = kRunNormal;
    ASSERT_TRUE(engine.startCapture());
    ASSERT_TRUE(sim.link.waitForRequests(12, 5000));
    engine.requestRerun();
    const size_t atStop = sim.link.requests().size();
    // " rerun", then the new start from the hand-off.
    ASSERT_TRUE(drainUntil([&] { return view.saw("status rerun") && sim.link.requests().size() > atStop + 12; }));
    EXPECT_TRUE(engine.isCapturing());
    const Requests sent = sim.link.requests();
    // The old thread's last request is followed directly by the new configuration.
    EXPECT_EQ(Requests(sent.begin() + long(atStop), sent.begin() + long(atStop + kOneChannelConfiguration.size())),
              kOneChannelConfiguration);
    EXPECT_TRUE(sim.link.malformedRequests().empty());
    engine.stopCapture();

    // Without "osciCaptureCombos=" a rerun only stops.
    engine.settings.combos = false;
    ASSERT_TRUE(engine.startCapture());
    engine.requestRerun();
    queue.drain();
    EXPECT_FALSE(engine.isCapturing());
    EXPECT_FALSE(page.rerunPending);
}

TEST_F(CaptureEngineTest, ATriggerSourceChangeWritesRegister20AndRestartsTheCapture) {
    selections.runMode = kRunNormal;
    selections.channelSource[1] = Regid(0x2025);
    ASSERT_TRUE(engine.startCapture());
    ASSERT_TRUE(sim.link.waitForRequests(15, 5000));
    selections.triggerEntry = 1;
    ComboChangeState state;
    state.portOpen = true;
    state.capturing = engine.isCapturing();
    state.channelsWithSource = selections.countChannelsWithSource();
    state.runMode = kRunNormal;
    const size_t before = sim.link.requests().size();
    engine.applyComboChange(decideComboChange(CaptureList::TriggerSource, state));
    ASSERT_TRUE(drainUntil([&] { return view.saw("status rerun") && sim.link.requests().size() > before + 12; }));
    const Requests sent = sim.link.requests();
    // The trigger word first (high half of 0x25: slot bit 4), then the restart's configuration.
    EXPECT_EQ(std::count(sent.begin() + long(before), sent.end(), "1400001025X"), 2);
    EXPECT_EQ(std::count(sent.begin() + long(before), sent.end(), "174005X"), 1);
    EXPECT_TRUE(engine.isCapturing());

    // Removing the last source stops the capture and shows " idle".
    selections.channelSource.fill(Regid(0));
    state.channelsWithSource = 0;
    engine.applyComboChange(decideComboChange(CaptureList::ChannelSource, state));
    EXPECT_FALSE(engine.isCapturing());
    queue.drain();
    EXPECT_TRUE(view.saw("status idle"));
}

TEST_F(CaptureEngineTest, GoingOfflineMidCaptureStopsTheCaptureFromAnotherThreadThenClosesThePort) {
    selections.runMode = kRunNormal;
    sim.link.setBaudRate(19200);
    ASSERT_TRUE(engine.startCapture());
    ASSERT_TRUE(sim.link.waitForRequests(kOneChannelConfiguration.size() + 4, 5000));
    std::thread closer([&] {
        engine.stopCaptureThread();
        sim.port.close();
    });
    closer.join();
    queue.drain();
    EXPECT_FALSE(engine.isCapturing());
    EXPECT_TRUE(ShownBoxes::take().empty());
    EXPECT_EQ(view.ends, 1);
}

TEST_F(CaptureEngineTest, RangesOfTheTypedSettingsAreEnforced) {
    struct Case {
        int32_t chunk, dataCount, freq;
        int32_t chunkOut, dataCountOut, tickerMs;
    };
    for (const Case& c : std::vector<Case>{{0, -5, 0, 50, 0, 1000},
                                           {-3, 24, 3, 50, 24, 333},
                                           {1000, 9999999, 100, 256, 5000, 20},
                                           {7, 24, 10, 7, 24, 100}}) {
        CaptureSettings s;
        s.chunk = c.chunk;
        s.rollBufferDataCount = c.dataCount;
        s.rollUpdateGraphFreq = c.freq;
        s.rollTimeDivisionsLeft = std::numeric_limits<double>::infinity();
        s.normalise();
        EXPECT_EQ(s.chunk, c.chunkOut);
        EXPECT_EQ(s.rollBufferDataCount, c.dataCountOut);
        EXPECT_EQ(s.tickerPeriodMs(), c.tickerMs);
        EXPECT_EQ(s.rollTimeDivisionsLeft, 4.0);
    }
}

TEST_F(CaptureEngineTest, RollReadSizeIsWholeInstantsOfTheDataSetsOrCount) {
    selections.runMode = kRunRoll;
    for (int32_t channel = 0; channel < 5; ++channel) selections.channelSource[size_t(channel)] = Regid(0x30 + channel);
    engine.settings.rollMode = kRollModeArmEach;
    engine.settings.rollBufferDataSets = 0;
    engine.settings.rollBufferDataCount = 24;
    ASSERT_TRUE(engine.startCapture());
    EXPECT_EQ(page.readSize, 20u);
    engine.stopCapture();
}

// A capture on a line that repeats, delays or splits answers shows the drive's recording,
// never words shifted by another request's answer. Alone on the line (its own reads of the
// start repeated or late) it completes; while another thread reads a register as a refresh
// does, a block that cannot be proven may end it with its message instead.
TEST_F(CaptureEngineTest, ACaptureOnAFaultyLineShowsOnlyTheDrivesValues) {
    struct Case {
        const char* name;
        std::function<void()> fault;
    };
    const Case cases[] = {
        {"repeat 5 ms", [&] { sim.link.setRepeatAnswers(1, 5); }},
        {"repeat 30 ms", [&] { sim.link.setRepeatAnswers(1, 30); }},
        {"late 150 ms", [&] { sim.link.setLateAnswers(1, 150); }},
        {"split 5 ms", [&] { sim.link.setSplitAnswers(2, 5); }},
    };
    clockStep = 2.0;  // the buffer fills over a few polls
    for (const bool withRefresh : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withRefresh ? ", with a refresh" : ", alone"));
            {
                std::lock_guard<std::mutex> hold(page.dataLock);
                page.numberOfValuesCaptured = 0;
            }
            const auto clearFaults = [&] {
                sim.link.setRepeatAnswers(0, 0);
                sim.link.setLateAnswers(0, 0);
                sim.link.setSplitAnswers(0, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            };
            if (!withRefresh) c.fault();
            if (!engine.startCapture()) {
                // On a slow machine the repeat may come behind the start's own reading of the
                // drive's cycle, which then fails with its box: nothing is armed.
                EXPECT_FALSE(withRefresh);
                EXPECT_FALSE(ShownBoxes::take().empty());
                clearFaults();
                continue;
            }
            if (withRefresh) c.fault();
            std::atomic<bool> reading{withRefresh};
            std::thread refresh([&] {
                while (reading) {
                    int32_t value = 0;
                    uint32_t raw = 0;
                    sim.port.readRegisterLocked(Regid(0x1b), value, raw, false);
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
                }
            });
            const bool idle = waitUntilIdle(20000);
            reading = false;
            refresh.join();
            ASSERT_TRUE(idle);
            const std::vector<std::string> shown = ShownBoxes::take();
            {
                std::lock_guard<std::mutex> hold(page.dataLock);
                if (!withRefresh || shown.empty()) {
                    EXPECT_TRUE(shown.empty()) << shown.front();
                    EXPECT_EQ(page.numberOfValuesCaptured, 500u);
                }
                for (uint32_t i = 0; i < page.numberOfValuesCaptured; ++i)
                    ASSERT_EQ(uint16_t(page.blockInUse->values[i]), SimulatedDrive::recordedValue(i, 0)) << i;
            }
            clearFaults();
        }
    }
}

// A line that delivers every 3rd block of the capture buffer twice, the copy
// after the drain before the next request (20 ms command wait): that request reads the copy
// as its block, and its own block, 5 ms behind, follows as stray bytes. A capture keeps no block the line did not prove: it
// holds the drive's samples, or it ends naming the block. Before, the capture kept the copy,
// and the trace and its file held another block's samples from instant 250 on.
TEST_F(CaptureEngineTest, ACaptureKeepsNoBlockTheLineDidNotProve) {
    selections.channelSource[1] = Regid(0x32);
    selections.buffer = 1000;
    engine.settings.chunk = 100;
    sim.port.setWaitCommand(20);
    sim.link.setAnswerDelayMs(5);
    for (int32_t delayMs : {30, 60}) {
        SCOPED_TRACE(delayMs);
        {
            std::lock_guard<std::mutex> hold(page.dataLock);
            page.numberOfValuesCaptured = 0;
        }
        ASSERT_TRUE(engine.startCapture());
        sim.link.setRepeatBlocks(3, delayMs);
        ASSERT_TRUE(waitUntilIdle(20000));
        sim.link.setRepeatBlocks(0, 0);
        const std::vector<std::string> boxes = ShownBoxes::take();
        std::lock_guard<std::mutex> hold(page.dataLock);
        if (boxes.empty()) {
            ASSERT_EQ(page.numberOfValuesCaptured, 1000u);
        } else {
            EXPECT_TRUE(boxes.back() == "Error: Error reading 100 datas!" ||
                        boxes.back() == "Error: Error reading first 100 datas" ||
                        boxes.back() == "Error: Fehler beim Lesen der Anzahl Bytes im Capturepuffer!")
                << boxes.back();
        }
        for (uint32_t i = 0; i < page.numberOfValuesCaptured; ++i)
            ASSERT_EQ(uint16_t(page.blockInUse->values[i]), SimulatedDrive::recordedValue(i / 2, i % 2)) << i;
    }
}

// The same faults without a command wait (COMWaitCommand=0), while another thread reads a
// register as the refresh does, on a line as fast as the pseudo-terminal goes and on one
// paced as a real one. A block's copy read as the next block's reply shifts every later block
// by one, in step with the requests: each drain before a request comes before the answer it
// would find, and the answer left over at the end comes after the capture's closing drain, to
// be drained by whichever thread asks next. A capture holds the drive's samples, or it ends
// naming the block ("Error reading N datas!"); never blocks the drive did not record there.
// Before, captures on the paced line completed with blocks 0 1 1 2 3 4 4 5 ...
TEST_F(CaptureEngineTest, ACaptureKeepsNoDoubtedBlockWhoeverDrainsTheBytes) {
    struct Case {
        const char* name;
        int32_t every, delayMs;
    };
    const Case cases[] = {
        {"every 3rd block first answered with the one before", 3, 1},
        {"every 5th block repeated 8 ms later", 5, 8},
    };
    selections.channelSource[1] = Regid(0x32);
    selections.buffer = 1000;
    selections.runMode = kRunSingle;
    engine.settings.chunk = 50;
    sim.port.setWaitCommand(0);
    for (const uint32_t baud : {0u, 115200u}) {
        sim.link.setBaudRate(baud);
        for (const Case& c : cases) {
            for (int32_t run = 0; run < 6; ++run) {
                SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(baud) + " baud, run " + std::to_string(run));
                {
                    std::lock_guard<std::mutex> hold(page.dataLock);
                    page.numberOfValuesCaptured = 0;
                }
                if (!engine.startCapture()) {
                    // The fault's last copy may spoil the start's own reading of the drive's
                    // cycle: nothing is armed.
                    ShownBoxes::take();
                    continue;
                }
                sim.link.setRepeatBlocks(c.every, c.delayMs);
                std::atomic<bool> reading{true};
                std::thread refresh([&] {
                    while (reading) {
                        int32_t value = 0;
                        uint32_t raw = 0;
                        sim.port.readRegisterLocked(Regid(0x1b), value, raw, false);
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                });
                const bool idle = waitUntilIdle(20000);
                reading = false;
                refresh.join();
                sim.link.setRepeatBlocks(0, 0);
                ASSERT_TRUE(idle);
                const std::vector<std::string> boxes = ShownBoxes::take();
                std::lock_guard<std::mutex> hold(page.dataLock);
                if (boxes.empty()) {
                    ASSERT_EQ(page.numberOfValuesCaptured, 1000u);
                } else {
                    EXPECT_TRUE(boxes.back() == "Error: Error reading 50 datas!" ||
                                boxes.back() == "Error: Error reading first 50 datas" ||
                                boxes.back() == "Error: Fehler beim Lesen der Anzahl Bytes im Capturepuffer!")
                        << boxes.back();
                }
                for (uint32_t i = 0; i < page.numberOfValuesCaptured; ++i)
                    ASSERT_EQ(uint16_t(page.blockInUse->values[i]), SimulatedDrive::recordedValue(i / 2, i % 2))
                        << "block " << i / 50 << ", value " << i;
            }
        }
    }
    sim.link.setBaudRate(0);
}
