// Every display shows its own register's value. A line that delivers some answers twice makes
// a reply read for one request another request's answer, shifted by one, with the request's
// own answer right behind it, or, when that answer is late, after the next request. The refresh cycles go on for seconds against such a line; every
// register holds a value of its own, so a shifted answer would show in a field as another
// register's value, and none ever does.

#include "settings/MorvexSettings.h"
#include "shell/DriveSession.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/RegisterFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// The registers the page shows, each with a value no other one has.
constexpr std::array<int32_t, 10> kRegisters{0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39};
int32_t driveValueOf(size_t index) { return 1100 + int32_t(index) * 37; }

// The whole number a field shows, or none ("", the register's name before its first value).
std::optional<long> shownWhole(const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str() || *end != '\0') return std::nullopt;
    return value;
}

class ShiftedAnswersWindowTest : public SimulatedComWindowTest {
protected:
    ShiftedAnswersWindowTest()
        : SimulatedComWindowTest({"regid=0x30 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                  "regid=0x31 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                  "regid=0x32 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                  "regid=0x33 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                  "regid=0x34 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                  "regid=0x35 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                  "regid=0x36 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                  "regid=0x37 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                  "regid=0x38 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                  "regid=0x39 is32Bit=0 isSigned=1 type=RO firmware=0-4095"}) {}
    void SetUp() override {
        SimulatedComWindowTest::SetUp();
        for (size_t i = 0; i < kRegisters.size(); ++i) drive.define(Regid(kRegisters[i]), 16, uint32_t(driveValueOf(i)));
        describe({"GUI=Drive", "GUIitem=editRead regid=0x30 pos=150,20 size=80,24",
                  "GUIitem=editRead regid=0x31 pos=150,50 size=80,24",
                  "GUIitem=editRead regid=0x32 pos=150,80 size=80,24",
                  "GUIitem=editRead regid=0x33 pos=150,110 size=80,24",
                  "GUIitem=editRead regid=0x34 pos=150,140 size=80,24",
                  "GUIitem=editRead regid=0x35 pos=150,170 size=80,24",
                  "GUIitem=editRead regid=0x36 pos=150,200 size=80,24",
                  "GUIitem=editRead regid=0x37 pos=150,230 size=80,24",
                  "GUIitem=editRead regid=0x38 pos=150,260 size=80,24",
                  "GUIitem=editRead regid=0x39 pos=150,290 size=80,24"});
    }
    void TearDown() override {
        link.setRequestHook(nullptr);
        link.setRepeatAnswers(0, 0);
        link.setLateAnswers(0, 0);
        SimulatedComWindowTest::TearDown();
    }
    static std::string hex(int32_t id) {
        char text[8];
        std::snprintf(text, sizeof text, "%02x", unsigned(id));
        return text;
    }
    ReadOnlyText* field(size_t index) {
        auto* page = dynamic_cast<MorvexSettingsGUIPage*>(frame->pageRecords().at(0).page);
        if (page == nullptr) return nullptr;
        return dynamic_cast<ReadOnlyText*>(page->page().description.elements.at(index)->widget.value);
    }
    // Every field showing a number other than its register's value, as "0x31 shows 1137".
    std::vector<std::string> foreignValues() {
        std::vector<std::string> found;
        for (size_t i = 0; i < kRegisters.size(); ++i) {
            ReadOnlyText* shown = field(i);
            if (shown == nullptr) continue;
            const std::optional<long> value = shownWhole(shown->shownText());
            if (value && *value != driveValueOf(i))
                found.push_back("0x" + hex(kRegisters[i]) + " shows " + shown->shownText());
        }
        return found;
    }
    bool allOwnValuesShown() {
        for (size_t i = 0; i < kRegisters.size(); ++i)
            if (field(i) == nullptr || field(i)->shownText() != std::to_string(driveValueOf(i))) return false;
        return true;
    }
};

TEST_F(ShiftedAnswersWindowTest, NoFieldEverShowsAnotherRegistersValueWhileAnswersComeTwice) {
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(guitest::waitUntil([&] { return allOwnValuesShown(); })) << testing::PrintToString(foreignValues());

    // Every 5th answer comes again, 0 to 60 ms after the first, and every 9th read is answered
    // after its time-out: a reading that took a repeated answer may have its own still coming.
    getMorvexSettings().comReadTimeout = 100;
    link.setLateAnswers(9, 150);
    std::atomic<int32_t> reads{0};
    link.setRequestHook([&](uint32_t code, uint32_t) {
        // Each repeated answer comes 15 ms later than the one before, round 0 to 60 ms.
        if (code == 0x3d) link.setRepeatAnswers(5, (reads++ / 5 % 5) * 15);
        return std::vector<uint16_t>{};
    });

    // Sampled after every pass of the window's event loop, for a few seconds of cycles.
    std::vector<std::string> wrong;
    guitest::waitUntil(
        [&] {
            for (const std::string& found : foreignValues())
                if (std::find(wrong.begin(), wrong.end(), found) == wrong.end()) wrong.push_back(found);
            return false;
        },
        guitest::Deadline(5000));
    EXPECT_GE(reads.load(), 40) << "the cycles read too little to tell";
    EXPECT_TRUE(wrong.empty()) << testing::PrintToString(wrong);
    EXPECT_EQ(frame->session().connectionState(), DriveSession::kOnline) << status(0);

    // A quiet line again: every field ends at its own value.
    link.setRequestHook(nullptr);
    link.setRepeatAnswers(0, 0);
    link.setLateAnswers(0, 0);
    EXPECT_TRUE(guitest::waitUntil([&] { return allOwnValuesShown(); })) << testing::PrintToString(foreignValues());
}

}  // namespace
