/*
 * Checks saving and loading of oscilloscope captures: filling a file header from the page's
 * fields, writing it with the samples in binary or text form, and applying a loaded file to a
 * page. Tests start from validFields() and a small snapshot and change only what they are about.
 * The fixture records message boxes, and the loading tests pass a FakePage that keeps what was
 * applied to it and can refuse a source or a list entry. Saving and loading are tied together by
 * real files in a temporary folder.
 */
#include "scope/OscilloFileLoadSave.h"

#include "core/MessageFunction.h"
#include "tests/support/LogLines.h"
#include "tests/support/TempDir.h"
#include "tests/support/BusyMachine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <csignal>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

struct Message {
    std::string text, caption;
    int32_t style;
};
// SetUp empties this before each test; tests that go through several cases clear it again for each
// case, since they count the boxes.
std::vector<Message> shownMessages;
int32_t recordMessage(const std::string& text, const std::string& caption, int32_t style) {
    shownMessages.push_back({text, caption, style});
    return kMessageOk;
}

// A set of fields that passes every check of fillFileHeader. The values mostly differ from field
// to field, so a header entry filled from the wrong field shows up.
OscilloPageFields validFields() {
    OscilloPageFields f;
    const char* udiv[8] = {"10000", "10000", "150", "150", "1", "2", "100", "100"};
    const int32_t sources[8] = {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0, 0};
    for (int c = 0; c < 8; ++c) {
        f.channels[c].udivText = udiv[c];
        f.channels[c].posText = std::to_string(c * 10);
        // Each colour part has its own range, for example 3, 13 and 23 for channel index 3, so
        // swapped parts or channels are noticed.
        f.channels[c].colour = {uint8_t(c), uint8_t(10 + c), uint8_t(20 + c)};
        f.channels[c].source = sources[c];
        f.channels[c].checked = c < 3;
        f.channels[c].unitsIndex = uint8_t(c % 2);
    }
    f.background = {1, 2, 3};
    f.grid = {4, 5, 6};
    f.zeroLine = {7, 8, 9};
    f.join = true;
    f.timeScale = 5000u;
    f.triggerEdge = 1u;
    // Zero is a choice that was made, not a missing one. The selections are optionals, and only an
    // empty one is refused as nothing selected.
    f.triggerOn = 0;
    f.triggerBuf = 1000u;
    f.triggerRun = 2u;
    f.triggerPre = 0u;
    f.stepType = 0x31u;
    f.triggerLevelText = "100";
    f.step1Text = "100";
    f.time1Text = "500";
    f.step2Text = "-100";
    // The plus sign is deliberate: the header must hold 500, so a signed text has to be accepted
    // for a time.
    f.time2Text = "+500";
    f.stepStopText = "";
    f.stepStopTimeText = "0";
    f.scaling = {3000, 100, 2000};
    f.firmwareVersion = 0x3123;
    f.xstep = 2.0f;
    return f;
}

// Nine values over three channels are three whole instants, so nothing is cut off when they are
// saved.
OscilloCaptureSnapshot threeChannelsNineValues() { return {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 3}; }

class OscilloFileLoadSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        shownMessages.clear();
        // The function replaced is kept so that TearDown can put it back.
        previous_ = setMessageFunction(recordMessage);
    }
    void TearDown() override { setMessageFunction(previous_); }

    TempDir dir_;
    LogLines log_;
    MessageFunction previous_ = nullptr;
};

TEST_F(OscilloFileLoadSaveTest, FillTakesEveryFieldAndTheSnapshotCounts) {
    OscilloFileHeader h;
    ASSERT_TRUE(fillFileHeader(validFields(), threeChannelsNineValues(), h));
    EXPECT_EQ(h.identifierText(), "Zolmar Antriebssteuerungen GmbH Oscilloscope data V1.0");
    // Newly filled headers carry version 6, the highest one in the version table further down, so
    // settingsFromHeader takes every gated field from them.
    EXPECT_EQ(h.version, 6u);
    EXPECT_EQ(h.udiv[2], 150);
    EXPECT_EQ(h.pos[7], 70);
    EXPECT_EQ(h.comboDataChannelVal[5], 0x35);
    EXPECT_EQ(h.red[3], 3);
    // This is the blue part of the zero line: the header's colour arrays run on past the eight
    // channels.
    EXPECT_EQ(h.blue[10], 9);
    EXPECT_EQ(h.time2, 500);
    EXPECT_EQ(h.stepStop, 0);  // an empty field is 0
    EXPECT_EQ(h.numberOfValuesCaptured, 9u);
    EXPECT_EQ(h.numberOfChannelsCaptured, 3u);
    EXPECT_EQ(h.speedRPMmax, 3000);
    EXPECT_EQ(h.firmware_version, 0x3123u);
    EXPECT_TRUE(shownMessages.empty());
}

// An empty whole-number field reads as 0, as the page's fields and its register answers read
// it everywhere: an empty Pos is saved as 0, not refused.
TEST_F(OscilloFileLoadSaveTest, EmptyNumberFieldsAreSavedAsZero) {
    struct Case {
        void (*empty)(OscilloPageFields&);
        // Null for the Pos case, because a pointer to member cannot name a single element of the
        // pos array. The check then reads pos[4] directly.
        int32_t OscilloFileHeader::*single;
        const char* field;
    } cases[] = {
        {[](OscilloPageFields& f) { f.triggerLevelText.clear(); }, &OscilloFileHeader::triggerLevel, "trigger level"},
        {[](OscilloPageFields& f) { f.step1Text.clear(); }, &OscilloFileHeader::step1, "step 1"},
        {[](OscilloPageFields& f) { f.time1Text.clear(); }, &OscilloFileHeader::time1, "time 1"},
        {[](OscilloPageFields& f) { f.channels[4].posText.clear(); }, nullptr, "Pos of channel 5"},
    };
    for (const auto& c : cases) {
        shownMessages.clear();
        OscilloPageFields fields = validFields();
        c.empty(fields);
        OscilloFileHeader h;
        ASSERT_TRUE(fillFileHeader(fields, threeChannelsNineValues(), h)) << c.field;
        EXPECT_EQ(c.single != nullptr ? h.*c.single : h.pos[4], 0) << c.field;
        EXPECT_TRUE(shownMessages.empty()) << c.field;
    }
}

TEST_F(OscilloFileLoadSaveTest, FillStopsAtTheFirstInvalidFieldWithItsMessage) {
    // Each row breaks one field of a valid set, apart from one row that breaks two. Boxes count
    // channels from 1, so index 2 is reported as Channel 3. Number texts are refused for a
    // fraction, an exponent, a lone or doubled sign, or a value too large, such as 4294967296,
    // which is 2 to the power of 32; a time also refuses a minus sign.
    struct Case {
        void (*change)(OscilloPageFields&);
        const char* message;
    } cases[] = {
        {[](OscilloPageFields& f) { f.channels[2].source.reset(); }, "Nothing selected in Channel 3!"},
        {[](OscilloPageFields& f) { f.channels[0].posText = "1.5"; },
         "Pos Channel 1: Falsche Eingabe (keine Nummer)!"},
        {[](OscilloPageFields& f) { f.channels[7].posText = "99999999999"; },
         "Pos Channel 8: Falsche Eingabe (keine Nummer)!"},
        {[](OscilloPageFields& f) {
             // Two fields are wrong at once. The missing source of channel 1 is reported before
             // the bad Pos of channel 2, and it is the only one reported.
             f.channels[1].posText = "x";
             f.channels[0].source.reset();
         },
         "Nothing selected in Channel 1!"},
        {[](OscilloPageFields& f) { f.timeScale.reset(); }, "Nothing selected in Time scale!"},
        {[](OscilloPageFields& f) { f.triggerEdge.reset(); }, "Nothing selected in Trigger Edge!"},
        {[](OscilloPageFields& f) { f.triggerOn.reset(); }, "Nothing selected in Trigger On!"},
        {[](OscilloPageFields& f) { f.triggerBuf.reset(); }, "Nothing selected in Trigger Buffer!"},
        {[](OscilloPageFields& f) { f.triggerRun.reset(); }, "Nothing selected in Trigger Run!"},
        {[](OscilloPageFields& f) { f.triggerPre.reset(); }, "Nothing selected in Trigger Pre!"},
        {[](OscilloPageFields& f) { f.triggerLevelText = "abc"; }, "Trigger Level: Falsche Eingabe (keine Nummer)!"},
        {[](OscilloPageFields& f) { f.stepType.reset(); }, "Nothing selected as Step type!"},
        {[](OscilloPageFields& f) { f.step1Text = "1e3"; }, "Wrong value for Step value 1!"},
        {[](OscilloPageFields& f) { f.time1Text = "-5"; }, "Wrong value for Step time 1!"},
        {[](OscilloPageFields& f) { f.step2Text = "--1"; }, "Wrong value for Step value 2!"},
        {[](OscilloPageFields& f) { f.time2Text = "1.5"; }, "Wrong value for Step time 2!"},
        {[](OscilloPageFields& f) { f.stepStopText = "+"; }, "Wrong value for Step stop!"},
        {[](OscilloPageFields& f) { f.stepStopTimeText = "4294967296"; }, "Wrong value for Step stop-time!"},
    };
    for (const auto& c : cases) {
        shownMessages.clear();
        OscilloPageFields fields = validFields();
        c.change(fields);
        OscilloFileHeader h;
        EXPECT_FALSE(fillFileHeader(fields, threeChannelsNineValues(), h)) << c.message;
        // Exactly one box: checking stops at the first bad field instead of showing a box for each
        // one.
        ASSERT_EQ(shownMessages.size(), 1u) << c.message;
        EXPECT_EQ(shownMessages[0].text, c.message);
        EXPECT_EQ(shownMessages[0].caption, "Error");
    }
}

TEST_F(OscilloFileLoadSaveTest, AFullBlockIsSavedAsWholeInstantsBelowTheLoadLimit) {
    // 5000 / 3 leaves 1666 full instants and two values over, so 4998 are kept. With one channel
    // every value is a full instant, yet the count still stops at 4999 to stay below the limit
    // that loading applies.
    OscilloCaptureSnapshot snapshot{std::vector<int32_t>(5000, 7), 3};
    OscilloFileHeader h;
    ASSERT_TRUE(fillFileHeader(validFields(), snapshot, h));
    EXPECT_EQ(h.numberOfValuesCaptured, 4998u);  // 1666 instants of three
    snapshot.channels = 1;
    ASSERT_TRUE(fillFileHeader(validFields(), snapshot, h));
    EXPECT_EQ(h.numberOfValuesCaptured, 4999u);

    const std::string name = dir_.file("full.qof");
    // The snapshot still has one channel here, so the file holds 4999 values, the largest count a
    // save produces, and the reader has to accept it.
    ASSERT_TRUE(saveOscilloFile(name, validFields(), snapshot));
    OscilloFileHeader read;
    SampleBlock block(kSampleBlockCapacity);
    EXPECT_EQ(readOscilloFile(readFileBytes(name), OscilloFileHeader{}, read, block), OscilloReadResult::ok);
}

TEST_F(OscilloFileLoadSaveTest, SaveChoosesTheFormByNameAndReplacesTheOldFile) {
    const std::string binary = dir_.file("capture.qof");
    // The upper-case ending checks that the text form is chosen whatever the case of the
    // extension.
    const std::string text = dir_.file("capture.TXT");
    dir_.write("capture.qof", "old contents");
    ASSERT_TRUE(saveOscilloFile(binary, validFields(), threeChannelsNineValues()));
    ASSERT_TRUE(saveOscilloFile(text, validFields(), threeChannelsNineValues()));
    // A header of 796 bytes and nine values of four bytes each. The exact size also shows that
    // nothing of the old contents is left at the end.
    EXPECT_EQ(readFileBytes(binary).size(), 796u + 36u);
    const std::string textBytes = readFileBytes(text);
    // rfind with position 0 can only match at the very start, so this checks how the text begins.
    EXPECT_EQ(textBytes.rfind("identifier=Oscilloscope data V1.0\n", 0), 0u);
    // The text form writes one raw line per instant; the third holds the last three of the nine
    // values.
    EXPECT_NE(textBytes.find("\nraw=7 8 9\n"), std::string::npos);
    EXPECT_TRUE(shownMessages.empty());

    // Without a capture the text form has nothing to write and says so; the binary form
    // keeps the settings.
    EXPECT_FALSE(saveOscilloFile(text, validFields(), OscilloCaptureSnapshot{}));
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_EQ(shownMessages[0].text, "Unable to write datas to file '" + text + "'!");
    // The refused save must not touch the file: the capture written earlier is still there byte
    // for byte.
    EXPECT_EQ(readFileBytes(text), textBytes);
    EXPECT_TRUE(saveOscilloFile(binary, validFields(), OscilloCaptureSnapshot{}));
}

TEST_F(OscilloFileLoadSaveTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
    const std::string name = dir_.file("kept.qof");
    dir_.write("kept.qof", "the earlier capture");

    // A file size limit makes the write fail half-way, as a full disc would.
    struct rlimit previous;
    getrlimit(RLIMIT_FSIZE, &previous);
    // By default SIGXFSZ ends the process. With the signal ignored, the write fails with the error
    // File too large instead, and the save can report it.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
    // without special rights. 100 bytes is less than the 796-byte header, so the file cannot be
    // completed.
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    // The result is kept and checked later, because the limit holds for every file this process
    // writes. It has to be lifted before the test does anything else.
    const bool saved = saveOscilloFile(name, validFields(), threeChannelsNineValues());
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved);
    // The old contents survive, so the save must not empty or overwrite the target before the new
    // data has been written in full.
    EXPECT_EQ(dir_.read("kept.qof"), "the earlier capture");
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_EQ(shownMessages[0].text, "Unable to write datas to file '" + name + "'! (File too large)");

    shownMessages.clear();
    // Here the file cannot even be created, which gives a different text: unable to open, not
    // unable to write.
    const std::string nowhere = dir_.file("missing-folder/x.qof");
    EXPECT_FALSE(saveOscilloFile(nowhere, validFields(), threeChannelsNineValues()));
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_EQ(shownMessages[0].text, "Unable to open file '" + nowhere + "' for writing! (No such file or directory)");
}

TEST_F(OscilloFileLoadSaveTest, VersionRulesOfTheAppliedSettings) {
    OscilloFileHeader h;
    ASSERT_TRUE(fillFileHeader(validFields(), threeChannelsNineValues(), h));
    // The header gets values that differ from what an older version falls back to, so the table
    // can tell a field that was read from one that was defaulted.
    h.xstep = 0.5f;
    h.lineMode = 3;
    h.pointMode = 4;
    h.step2x = 1;
    // Each version adds fields to those before it: checked from 1, step2x from 2, firmware from 3,
    // units from 4, xstep from 5 and lineMode from 6. Below its version a field is left unset or
    // takes a fixed value, such as xstep 2. The stored xstep of 0.5 comes out as 1 from version 5
    // on, so it is raised and not taken as it stands.
    struct Case {
        uint32_t version;
        bool checked, step2x;
        uint8_t units;
        uint32_t firmware;
        float xstep;
        uint32_t lineMode;
    } cases[] = {
        {0, false, false, 0, 0, 2.0f, 0},      {1, true, false, 0, 0, 2.0f, 0},
        {2, true, true, 0, 0, 2.0f, 0},        {3, true, true, 0, 0x3123, 2.0f, 0},
        {4, true, true, 1, 0x3123, 2.0f, 0},   {5, true, true, 1, 0x3123, 1.0f, 0},
        {6, true, true, 1, 0x3123, 1.0f, 3},
    };
    for (const auto& c : cases) {
        h.version = c.version;
        const OscilloAppliedSettings s = settingsFromHeader(h);
        EXPECT_EQ(s.channels[0].checked.has_value(), c.checked) << c.version;
        EXPECT_EQ(s.step2x.has_value(), c.step2x) << c.version;
        // Channel index 1 is used because its units index is 1; that of index 0 is 0 and would
        // look the same as the default.
        EXPECT_EQ(s.channels[1].unitsIndex, c.units) << c.version;
        EXPECT_EQ(s.firmwareOfData, c.firmware) << c.version;
        EXPECT_EQ(s.xstep, c.xstep) << c.version;
        EXPECT_EQ(s.lineMode, c.lineMode) << c.version;
        // Pos does not depend on the version and must arrive in every row.
        EXPECT_EQ(s.channels[7].pos, 70);
    }
}

// The page as loading sees it: it records what was applied and can refuse selections.
class FakePage : public OscilloLoadTarget {
public:
    // The calls list keeps the order of the steps, which LoadAppliesTheFileOffline compares as a
    // whole.
    void stopForFileAccess() override { calls.push_back("stop"); }
    std::string rememberedFile() const override { return remembered; }
    void setShownFileName(const std::string& name) override { shown = name; }
    void fileOpened(const std::string& name) override { calls.push_back("opened " + name); }
    void resetDisplay() override { calls.push_back("reset"); }
    const OscilloFileHeader& fileDefaults() const override { return defaults; }
    void installSamples(const SampleBlock& b) override { block = b; }
    bool portOpen() const override { return online; }
    ScopeDriveScaling driveScaling() const override { return scaling; }
    void adoptFileScaling(const ScopeDriveScaling& s, uint32_t firmware) override {
        scaling = s;
        adoptedFirmware = firmware;
    }
    void applyChannel(int channel, const OscilloChannelSettings& s) override { channels[channel] = s; }
    // Refuses only refusedChannel. Its default of -1 matches no channel from 0 up, so every source
    // is then accepted, code 0 included.
    bool selectChannelSource(int channel, int32_t code) override {
        return refusedChannel != channel && (code != 0 || channel >= 0);
    }
    // An empty optional is unequal to every list, so nothing is refused unless a test sets
    // refusedList.
    bool selectByItemData(OscilloList list, int64_t) override { return list != refusedList; }
    void applyRest(const OscilloAppliedSettings& s) override {
        rest = s;
        calls.push_back("rest");
    }

    std::vector<std::string> calls;
    std::string remembered, shown;
    OscilloFileHeader defaults;
    SampleBlock block;
    bool online = false;
    // Differs from the scaling in validFields(), so a test can see whether the file's scaling was
    // adopted.
    ScopeDriveScaling scaling{1, 2, 3};
    uint32_t adoptedFirmware = 0;
    std::map<int, OscilloChannelSettings> channels;
    int refusedChannel = -1;
    std::optional<OscilloList> refusedList;
    // Stays empty until applyRest is called, which lets a test show that a refused load never got
    // that far.
    std::optional<OscilloAppliedSettings> rest;
};

TEST_F(OscilloFileLoadSaveTest, LoadAppliesTheFileOffline) {
    const std::string name = dir_.file("a.qof");
    ASSERT_TRUE(saveOscilloFile(name, validFields(), threeChannelsNineValues()));
    // Drops the lines logged by the save, so that the comparison at the end sees only those of the
    // load.
    log_.take();
    FakePage page;
    ASSERT_TRUE(loadSettingsFile(name, page));
    // The page is stopped before the file is touched, and the remaining settings are applied last,
    // after the display was reset.
    EXPECT_EQ(page.calls, (std::vector<std::string>{"stop", "opened " + name, "reset", "rest"}));
    EXPECT_EQ(page.shown, name);
    EXPECT_EQ(page.block.count, 9u);
    EXPECT_EQ(page.block.channels, 3u);
    EXPECT_EQ(page.block.values[8], 9);
    // With the port closed the page takes over the file's scaling and firmware, as no connected
    // drive supplies its own.
    EXPECT_EQ(page.scaling, (ScopeDriveScaling{3000, 100, 2000}));
    EXPECT_EQ(page.adoptedFirmware, 0x3123u);
    EXPECT_EQ(page.channels[3].udiv, 150);
    ASSERT_TRUE(page.rest.has_value());
    EXPECT_TRUE(page.rest->join);
    EXPECT_EQ(page.rest->time2, 500);
    EXPECT_TRUE(shownMessages.empty());
    EXPECT_EQ(log_.take(), std::vector<std::string>{"INFO  NBpageOszilloskop::loadSettingsFile(" + name + ")"});
}

TEST_F(OscilloFileLoadSaveTest, LoadOnlineWarnsOfOtherScalingAndKeepsThePages) {
    const std::string name = dir_.file("a.qof");
    ASSERT_TRUE(saveOscilloFile(name, validFields(), threeChannelsNineValues()));
    FakePage page;
    page.online = true;
    ASSERT_TRUE(loadSettingsFile(name, page));
    // With the port open the page keeps its own scaling. The difference is only warned about, and
    // the load still succeeds.
    EXPECT_EQ(page.scaling, (ScopeDriveScaling{1, 2, 3}));
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_EQ(shownMessages[0].text, kOscilloScalingWarning);
    EXPECT_EQ(shownMessages[0].caption, "Warning");

    shownMessages.clear();
    // The same load with equal scaling must stay silent, so the warning depends on the difference
    // and not on being online.
    page.scaling = {3000, 100, 2000};
    ASSERT_TRUE(loadSettingsFile(name, page));
    EXPECT_TRUE(shownMessages.empty());
}

TEST_F(OscilloFileLoadSaveTest, LoadListTriesEachNameAndLastUsed) {
    const std::string name = dir_.file("b.qof");
    ASSERT_TRUE(saveOscilloFile(name, validFields(), threeChannelsNineValues()));
    log_.take();
    FakePage page;
    // The remembered path ends in a backslash and so names no file; the entry is passed over and
    // the next name in the list is tried.
    page.remembered = dir_.file("none") + "\\";  // no remembered file name
    // Names are separated by semicolons and tried in order until one loads; lastused stands for
    // the file the page remembers.
    ASSERT_TRUE(loadSettingsFile("lastused;" + dir_.file("missing.qof") + ";" + name, page));
    EXPECT_EQ(page.shown, name);
    const std::vector<std::string> lines = log_.take();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "INFO  NBpageOszilloskop::loadSettingsFile(" + dir_.file("missing.qof") + ")");
    EXPECT_EQ(lines[2], "ERROR file not found (" + dir_.file("missing.qof") + ")");  // none for lastused

    // Boxes from the list above are not compared. They are cleared so that the count below belongs
    // to the single missing name.
    shownMessages.clear();
    EXPECT_FALSE(loadSettingsFile(dir_.file("missing.qof"), page));
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_EQ(shownMessages[0].text, "Unable to open file '" + dir_.file("missing.qof") + "' for reading! (No such file or directory)");

    page.remembered = name;
    EXPECT_TRUE(loadSettingsFile("lastused", page));
}

TEST_F(OscilloFileLoadSaveTest, LoadRefusalsLeaveNoTracesAndNameTheFile) {
    const std::string name = dir_.file("c.qof");
    ASSERT_TRUE(saveOscilloFile(name, validFields(), threeChannelsNineValues()));
    // Each row makes the page refuse one selection of a file that is otherwise valid. The log
    // counts channels from 0, unlike the boxes shown on saving. Sources and the trigger register
    // appear in hex, the other choices in decimal, so step type 0x31 is logged as 49.
    struct Case {
        int refusedChannel;
        std::optional<OscilloList> refusedList;
        const char* logLine;
    } cases[] = {
        {2, std::nullopt, "ERROR Unable to read datas from file: index for channel 2 regid \"0x32\" not found!"},
        {-1, OscilloList::timeScale, "ERROR Unable to read datas from file: index for time scale 5000 not found!"},
        {-1, OscilloList::triggerOn, "ERROR Unable to read datas from file: index for trigger on regid \"0x00\" not found!"},
        {-1, OscilloList::triggerEdge, "ERROR Unable to read datas from file: index for trigger edge 1 not found!"},
        {-1, OscilloList::triggerBuf, "ERROR Unable to read datas from file: index for trigger buffer 1000 not found!"},
        {-1, OscilloList::triggerRun, "ERROR Unable to read datas from file: index for trigger run 2 not found!"},
        {-1, OscilloList::triggerPre, "ERROR Unable to read datas from file: index for trigger pre 0 not found!"},
        {-1, OscilloList::stepType, "ERROR Unable to read datas from file: index for step 49 not found!"},
    };
    for (const auto& c : cases) {
        FakePage page;
        page.refusedChannel = c.refusedChannel;
        page.refusedList = c.refusedList;
        shownMessages.clear();
        log_.take();
        EXPECT_FALSE(loadSettingsFile(name, page)) << c.logLine;
        // After a refusal the page must hold no samples and none of the remaining settings, so a
        // half-loaded capture is never shown.
        EXPECT_EQ(page.block.count, 0u);
        EXPECT_FALSE(page.rest.has_value());
        EXPECT_EQ(log_.take().back(), c.logLine);
        // The box gives the logged reason too.
        const std::string prefix = "ERROR Unable to read datas from file: ";
        // The box repeats the logged reason without its final exclamation mark: "index for time
        // scale 5000 not found!" appears in brackets as "index for time scale 5000 not found".
        const std::string reason = std::string(c.logLine).substr(prefix.size());
        ASSERT_EQ(shownMessages.size(), 1u);
        EXPECT_EQ(shownMessages[0].text,
                  "Unable to read datas from file '" + name + "'! (" + reason.substr(0, reason.size() - 1) + ")");
    }

    // A file that is no oscilloscope file at all.
    dir_.write("d.qof", "hello\n");
    FakePage page;
    shownMessages.clear();
    EXPECT_FALSE(loadSettingsFile(dir_.file("d.qof"), page));
    EXPECT_EQ(page.block.count, 0u);
    ASSERT_EQ(shownMessages.size(), 1u);
    // The failure is in the contents and not in a list, so the reason names the header.
    EXPECT_EQ(shownMessages[0].text, "Unable to read datas from file '" + dir_.file("d.qof") + "'! (unable to read header)");
}

// A file over what any oscilloscope file needs (a gigabyte named by mistake, sparse here) is
// refused before it is read: the window is not held, and the box names the file and the bound.
TEST_F(OscilloFileLoadSaveTest, AFileOverTheBoundIsRefusedAtOnce) {
    const std::string name = dir_.file("big.qof");
    ASSERT_TRUE(saveOscilloFile(name, validFields(), threeChannelsNineValues()));
    // Grows the file to 2 to the power of 30 bytes. Its start is still a valid capture, so only
    // the size can be the cause of the refusal.
    std::filesystem::resize_file(name, uint64_t(1) << 30);
    FakePage page;
    shownMessages.clear();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(loadSettingsFile(name, page));
    // Reading a gigabyte first would take time, so the duration is bounded as well; a steady clock
    // keeps changes of the system time out of it.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), busymachine::kSlackSeconds);
    EXPECT_EQ(page.block.count, 0u);
    ASSERT_EQ(shownMessages.size(), 1u);
    EXPECT_EQ(shownMessages[0].text, "Unable to open file '" + name + "' for reading! (larger than " +
                                         std::to_string(kMaxOscilloFileBytes) + " bytes)");
    // The largest capture the page holds, in the text form with the widest values, is within.
    EXPECT_GT(kMaxOscilloFileBytes, 796u + 4999u * std::string("raw=-2147483648\n").size());
}

}  // namespace
