/*
 * Checks how ScopeRegisterAnswers replies to register reads from the page and the selections
 * instead of from a drive. Setting registers are answered from the current selections and timing,
 * while register 23 takes a sub-command word that asks for one value or for captured data. Data
 * reads share a position that lasts from call to call and even into the next capture, so the order
 * of the reads within a test matters. Message boxes are diverted into a list, which lets a test
 * compare their text.
 */
#include "core/MessageFunction.h"
#include "drive/RegistersInfo.h"
#include "scope/CaptureConfiguration.h"
#include "scope/ScopePageState.h"
#include "scope/ScopeRegisterAnswers.h"
#include "tests/support/TestDefinitions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
// Shared by the whole file because the message function is a plain function without a fixture;
// SetUp empties it so that one test does not see the boxes of another.
std::vector<std::string> boxes;
int32_t recordBox(const std::string& message, const std::string& caption, int32_t) {
    boxes.push_back(caption + ": " + message);
    return kMessageOk;
}
}  // namespace

// Selects two sources, 0x31 on channel index 0 and 0x32 on index 2, leaving a gap at index 1.
// Captured columns are therefore not channel indices: 0x32 is column 1. The timing computed here
// has divider 159 and spacing 2.0, which the tests expect back.
class ScopeRegisterAnswersTest : public ::testing::Test {
protected:
    void SetUp() override {
        boxes.clear();
        setMessageFunction(recordBox);
        registers.setFirmwareVersion(0x456, "test");
        selections.channelSource[0] = Regid(0x31);
        selections.channelSource[2] = Regid(0x32);
        selections.pretrigger = 512;
        selections.microsPerDivision = 500000;
        page.timing.compute('>', 500000, false);
    }
    // The message function outlives the fixture, so it is reset here and later tests do not write
    // into this file's list.
    void TearDown() override { setMessageFunction(nullptr); }

    // A capture of `values` values of two channels: value i = i - 10.
    void captured(uint32_t values) {
        // This is the page's own buffer, filled by index without resizing, so it must already have
        // room for `values` elements. The count is in values, not instants: 1000 values of two
        // channels are 500 instants.
        SampleBlock& block = page.sampleBuffer;
        block.channels = 2;
        block.count = values;
        for (uint32_t i = 0; i < values; ++i) block.values[i] = int32_t(i) - 10;
        page.publish(block);
        page.collectCapturedSources(selections);
        page.updateChannelColumns(selections);
    }

    // Register 0x32 is unsigned: the second column reads unsigned.
    TestDefinitions definitions{{"regid=0x32 is32Bit=0 type=RW isSigned=0 firmware=0-4095",
                                 "regid=0x31 is32Bit=0 type=RW isSigned=1 firmware=0-4095"},
                                false};
    RegistersInfo registers;
    ScopePageState page;
    CaptureSelections selections;
    // Declared last because members are initialised in order of declaration and it is built from
    // the three above. It follows later changes to them, which is why tests can alter the
    // selections and ask again.
    ScopeRegisterAnswers answers{page, selections, registers};
};

// Each row changes the selections, asks for one register and puts the selections back, so rows do
// not affect each other. A false `ok` means the register gets no answer, as for an empty edge or a
// trigger level that is no number.
TEST_F(ScopeRegisterAnswersTest, SettingRegistersAnswerWhatACaptureStartWouldWrite) {
    struct Case {
        int32_t id;
        std::function<void(CaptureSelections&)> change;
        bool ok;
        int32_t value;
        bool isUnsigned;
    };
    auto none = [](CaptureSelections&) {};
    // 513 is the pretrigger 512 plus 1 for two sources. For register 20, entry 1 points at channel
    // index 1: switched off it answers 0, but with its selection emptied it gives no answer. Entry
    // 9 takes the separate trigger register instead of a channel.
    const std::vector<Case> cases = {
        {16, none, true, 513, true},  // two sources at 50 %
        {16, [](CaptureSelections& s) { s.pretrigger.reset(); }, true, 0, true},
        {16, [](CaptureSelections& s) { s.channelSource.fill(Regid(0)); }, true, 0, true},
        {18, [](CaptureSelections& s) { s.triggerLevel = "-200"; }, true, -200, false},
        {18, [](CaptureSelections& s) { s.triggerLevel = ""; }, true, 0, false},
        {18, [](CaptureSelections& s) { s.triggerLevel = "abc"; }, false, 0, false},
        {19, [](CaptureSelections& s) { s.edge = 6; }, true, 6, true},
        {19, [](CaptureSelections& s) { s.edge.reset(); }, false, 0, false},
        {20, none, true, 0x31, true},  // "Chan 1"
        {20, [](CaptureSelections& s) { s.triggerEntry = 1; }, true, 0, true},  // "--Off--"
        {20, [](CaptureSelections& s) { s.triggerEntry = 1; s.channelSource[1].reset(); }, false, 0, false},
        {20, [](CaptureSelections& s) { s.triggerEntry = 9; s.triggerRegister = Regid(0x2025); }, true, 0x2025, true},
        {20, [](CaptureSelections& s) { s.triggerEntry.reset(); }, false, 0, false},
        {22, none, true, 159, true},
        {27, none, true, 0x456, true},
        {23, none, false, 0, false},
        {17, none, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CaptureSelections saved = selections;
        c.change(selections);
        int32_t value = -1;
        uint32_t raw = 0;
        bool isUnsigned = false;
        EXPECT_EQ(answers.answerSettingRegister(Regid(c.id), value, raw, isUnsigned), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
            // The raw word holds the same bits as the value, so -200 is expected as 0xFFFFFF38.
            EXPECT_EQ(raw, uint32_t(c.value));
            EXPECT_EQ(isUnsigned, c.isUnsigned);
        }
        selections = saved;
    }
    // A negative divider is answered as 0, since the register must not receive -1 as a huge
    // unsigned number.
    page.timing.divider = -1;
    int32_t value = 0;
    uint32_t raw = 0;
    bool isUnsigned = false;
    ASSERT_TRUE(answers.answerSettingRegister(Regid(22), value, raw, isUnsigned));
    EXPECT_EQ(value, 0);
}

TEST_F(ScopeRegisterAnswersTest, Register23QueriesAnswerOneValue) {
    captured(1000);
    struct Case {
        uint32_t word;
        int32_t count;
        int32_t value;
    };
    // 0x400C gives the spacing in thousandths, so 2.0 reads 2000. 0xC000 plus a channel index
    // gives that channel's source: index 2 is 0x32, and index 1, which is off, gives 0. 0x4009 has
    // no answer and returns a count of 0.
    for (const Case& c : std::vector<Case>{{0x4001, 1, 1000},
                                           {0x4005, 1, 0},
                                           {0x400A, 1, 500000},
                                           {0x400B, 1, 159},
                                           {0x400C, 1, 2000},
                                           {0xC002, 1, 0x32},
                                           {0xC001, 1, 0},
                                           {0x4009, 0, 0}}) {
        int32_t word = -1;
        EXPECT_EQ(answers.answerCaptureRegister(Regid(23), c.word, &word, 1), c.count) << std::hex << c.word;
        if (c.count == 1) { EXPECT_EQ(word, c.value) << std::hex << c.word; }
    }
    // An emptied selection differs from a channel that is off: it returns 0 values and shows a
    // box. Comparing the whole list also shows that no earlier query in this test raised one.
    selections.channelSource[5].reset();
    int32_t word = 0;
    EXPECT_EQ(answers.answerCaptureRegister(Regid(23), 0xC005, &word, 1), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Error: Nothing selected in Channel 5!"});
    EXPECT_EQ(answers.answerCaptureRegister(Regid(22), 0x4001, &word, 1), 0);
    EXPECT_EQ(answers.answerCaptureRegister(Regid(23), 0x4001, nullptr, 1), 0);
}

TEST_F(ScopeRegisterAnswersTest, DataReadsContinueWhereTheLastEndedWithEachColumnsSign) {
    captured(1000);
    std::vector<int32_t> words(100);
    ASSERT_EQ(answers.answerCaptureRegister(Regid(23), 100, words.data(), 100), 100);
    // Column 0 (0x31, signed) keeps -10; column 1 (0x32, unsigned) reads -9 as 0xfff7.
    EXPECT_EQ(words[0], -10);
    // Value 1 belongs to the unsigned column, so -9 is cut to 16 bits: 65536 - 9 = 65527 = 0xfff7.
    EXPECT_EQ(words[1], 0xfff7);
    EXPECT_EQ(words[99], 89);
    // 0x8064 is 0x8000 plus a count of 100. The high bit continues from the stored position, here
    // value 100, which holds 100 - 10 = 90; a plain count starts again at value 0.
    ASSERT_EQ(answers.answerCaptureRegister(Regid(23), 0x8064, words.data(), 100), 100);
    EXPECT_EQ(words[0], 90);
    EXPECT_EQ(words[99], 189);
    // A count that does not match the sub-command gives nothing and keeps the position.
    EXPECT_EQ(answers.answerCaptureRegister(Regid(23), 0x8064, words.data(), 50), 0);
    // Value 200 holds 190. Had the refused read of 50 moved the position, this would give 240.
    ASSERT_EQ(answers.answerCaptureRegister(Regid(23), 0x8001, words.data(), 1), 1);
    EXPECT_EQ(words[0], 190);
}

// The position survives a new capture. After 990 values were read, a continued read in a capture
// of 100 values starts beyond its end and must return 0 instead of reading old buffer contents.
TEST_F(ScopeRegisterAnswersTest, AReadPositionLeftFromALongerCaptureGivesNothing) {
    captured(1000);
    std::vector<int32_t> words(0x3fff);
    ASSERT_EQ(answers.answerCaptureRegister(Regid(23), 990, words.data(), 990), 990);
    captured(100);
    EXPECT_EQ(answers.answerCaptureRegister(Regid(23), 0x8000 | 50, words.data(), 50), 0);
    // The end of a capture cuts the count.
    ASSERT_EQ(answers.answerCaptureRegister(Regid(23), 80, words.data(), 80), 80);
    // The plain read of 80 restarted at value 0, leaving the position at 80, so only 100 - 80 = 20
    // of the 50 values remain.
    EXPECT_EQ(answers.answerCaptureRegister(Regid(23), 0x8000 | 50, words.data(), 50), 20);
    // Nothing captured: no data.
    page.numberOfChannelsCaptured = 0;
    EXPECT_EQ(answers.answerCaptureRegister(Regid(23), 10, words.data(), 10), 0);
}
