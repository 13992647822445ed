// The status bar's Test box: the number entered and the value written for it, which the
// register must hold whole (a 32-bit entry is never taken for its pattern).

#include "pages/TestBoxEntry.h"

#include "core/MessageFunction.h"
#include "drive/RegistersInfo.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestDefinitions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> boxes;
// A plain function has no fixture to write to, so the messages go to the file-level list. The
// caption is put in front, which is why the expected texts start with "Error: ".
int32_t recordBox(const std::string& message, const std::string& caption, int32_t) {
    boxes.push_back(caption + ": " + message);
    return kMessageOk;
}

// Replaces the message box with the recorder and defines one register for each range under test:
// 0x6e signed 32-bit, 0x65 unsigned 32-bit, 0x31 signed 16-bit.
class TestBoxEntry : public ::testing::Test {
protected:
    void SetUp() override {
        boxes.clear();
        setMessageFunction(recordBox);
    }
    // Takes the recorder out again so that it does not stay installed for tests that run later in
    // the same program.
    void TearDown() override { setMessageFunction(nullptr); }

    LogCapture log;
    TestDefinitions definitions{{"regid=0x6e is32Bit=1 isSigned=1 type=RW firmware=0-4095",
                                 "regid=0x65 is32Bit=1 isSigned=0 type=RW firmware=0-4095",
                                 "regid=0x31 is32Bit=0 isSigned=1 type=RW firmware=0-4095"},
                                false};
    RegistersInfo info;
};

TEST_F(TestBoxEntry, TheValueWrittenIsTheNumberEnteredOrNothing) {
    struct Case {
        int32_t id;
        const char* entered;
        // The sign is turned after the text is read, so the range must be checked on the result:
        // "-2147483648" is a valid entry for 0x6e, but negated it is one above the maximum and
        // refused.
        bool negate;                   // the "-" button
        // Holds the register's 32 bits as a signed number: 4294967295 entered for 0x65 is
        // 0xFFFFFFFF and appears here as -1, although an entered -1 is refused for that register.
        std::optional<int32_t> written;  // none: refused
        const char* box;
    } cases[] = {
        {0x6e, "2147483647", false, INT32_MAX, ""},
        {0x6e, "-2147483648", false, INT32_MIN, ""},
        {0x6e, "2147483648", false, std::nullopt, "Error: Value 2147483648 does not fit register 0x6e (-2147483648..2147483647)!"},
        {0x6e, "4294967295", false, std::nullopt, "Error: Value 4294967295 does not fit register 0x6e (-2147483648..2147483647)!"},
        {0x6e, "-2147483648", true, std::nullopt, "Error: Value 2147483648 does not fit register 0x6e (-2147483648..2147483647)!"},
        {0x6e, "5", true, -5, ""},
        {0x65, "4294967295", false, -1, ""},
        {0x65, "-1", false, std::nullopt, "Error: Value -1 does not fit register 0x65 (0..4294967295)!"},
        {0x65, "5", true, std::nullopt, "Error: Value -5 does not fit register 0x65 (0..4294967295)!"},
        {0x31, "32767", false, 32767, ""},
        {0x31, "-32768", false, -32768, ""},
        {0x31, "40000", false, std::nullopt, "Error: Value 40000 does not fit register 0x31 (-32768..32767)!"},
        {0x6e, "12abc", false, std::nullopt, "Error: Pos: Falsche Eingabe (keine Nummer)!"},
        // Past both 32-bit ranges: refused with the register's range, not as "no number".
        {0x6e, "4294967296", false, std::nullopt, "Error: Value 4294967296 does not fit register 0x6e (-2147483648..2147483647)!"},
        {0x6e, "-99999999999", false, std::nullopt, "Error: Value -99999999999 does not fit register 0x6e (-2147483648..2147483647)!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entered);
        boxes.clear();
        std::optional<int32_t> written;
        // The entry stays 64-bit until the range check, so negating -2147483648 cannot overflow.
        // When reading gives nothing, the second step is skipped and written stays empty, the same
        // result as a refusal by testValueToWrite.
        if (const std::optional<int64_t> entered = readTestEntry(c.entered, Regid(c.id), info, nullptr, "Pos: "))
            written = testValueToWrite(c.negate ? -*entered : *entered, Regid(c.id), info);
        EXPECT_EQ(written, c.written);
        // An empty text in the table means that no box may appear at all.
        EXPECT_EQ(boxes.empty() ? std::string() : boxes.front(), c.box);
        // One refusal must give one message, not one from each of the two steps.
        EXPECT_LE(boxes.size(), 1u);
    }
}

}  // namespace
