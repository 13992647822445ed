// Reading and writing one register by its identifier text against the simulated drive: the
// exact requests, the texts shown, and the refusals with their boxes.

#include "core/MessageFunction.h"
#include "dialogs/ManualRegisterAccess.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Requests = std::vector<std::string>;

// File-level because recordBox is a plain function and cannot reach the fixture. It outlives each
// test, so SetUp empties it before the next one.
std::vector<std::string> boxes;
// Answers kMessageOk at once, so a refusal never waits for a button. Caption and message are
// joined, which gives texts such as "Error: Wrong value!" to compare against.
int32_t recordBox(const std::string& message, const std::string& caption, int32_t) {
    boxes.push_back(caption + ": " + message);
    return kMessageOk;
}

// Each test gets a fresh simulated drive with the port still closed. Tests that need a connection
// call open() themselves, which lets the refusal test begin offline.
class ManualRegisterAccess : public ::testing::Test {
protected:
    void SetUp() override {
        boxes.clear();
        setMessageFunction(recordBox);
        // Opening the port reads this register as the firmware version. Its value 100 lies inside
        // the firmware=0-4095 range of the definitions below.
        sim.drive.define(Regid(0x1b), 16, 100);
        sim.drive.define(Regid(0x20), 16, 0xffff);
        sim.drive.define(Regid(0x21), 32, 0x12345678);
        sim.drive.define(Regid(0x22), 16, 0);
        sim.drive.define(Regid(0x23), 16, 0);  // two bytes where four are asked
    }
    // Uninstalls recordBox so that it does not stay in place for tests that run later in the same
    // program.
    void TearDown() override { setMessageFunction(nullptr); }
    void open() {
        ASSERT_TRUE(sim.open());
        // Takes the request that opening made off the record, so the next sent() in a test starts
        // with the test's own requests.
        sim.sent(1);
    }

    // The definitions decide width and sign, while the drive decides how many bytes come back.
    // Only 0x23 makes the two disagree.
    TestDefinitions definitions{{"regid=0x20 type=RW is32Bit=0 isSigned=1 firmware=0-4095",
                                 "regid=0x21 type=RW is32Bit=1 isSigned=0 firmware=0-4095",
                                 "regid=0x22 type=RW is32Bit=0 isSigned=0 firmware=0-4095",
                                 "regid=0x23 type=RW is32Bit=1 firmware=0-4095"},
                                false};
    SimulatedPort sim;
};

TEST_F(ManualRegisterAccess, ReadShowsDecimalAndHexadecimalByWidthAndSign) {
    open();
    // A signed 16-bit -1 shows eight hexadecimal digits.
    EXPECT_EQ(manualRead(sim.port, "0x20"), std::optional<std::string>("-1\n(0xffffffff)"));
    EXPECT_EQ(manualRead(sim.port, "0x21"), std::optional<std::string>("305419896\n(0x12345678)"));
    // The identifier may also be decimal: 34 is 0x22. An unsigned 16-bit value shows four
    // hexadecimal digits.
    EXPECT_EQ(manualRead(sim.port, "34"), std::optional<std::string>("0\n(0x0000)"));
    EXPECT_EQ(sim.sent(3), (Requests{"3d0020X", "3d0021X", "3d0022X"}));
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

TEST_F(ManualRegisterAccess, WriteSendsTheValueAndReadsItBack) {
    open();
    EXPECT_EQ(manualWrite(sim.port, "0x22", "0x10"), std::optional<Regid>(Regid(0x22)));
    // A write request is the register in two digits, then the value in four: 0x10 becomes
    // "220010X". The read that follows is the read-back.
    EXPECT_EQ(sim.sent(2), (Requests{"220010X", "3d0022X"}));
    EXPECT_EQ(sim.drive.value(Regid(0x22)), 16U);
    EXPECT_EQ(manualWrite(sim.port, "0x22", "300"), std::optional<Regid>(Regid(0x22)));
    EXPECT_EQ(sim.sent(2), (Requests{"22012cX", "3d0022X"}));
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

TEST_F(ManualRegisterAccess, ValuesAtTheEndsOfTheRegistersRangeAreWritten) {
    open();
    struct Case {
        const char* id;
        const char* value;
        // The value takes four hexadecimal digits for a 16-bit register and eight for a 32-bit
        // one, negatives in two's complement: -32768 gives 8000.
        const char* request;
    } cases[] = {
        {"0x20", "-32768", "208000X"}, {"0x20", "32767", "207fffX"},
        {"0x20", "0xffff", "20ffffX"},  // a pattern of the register's 16 bits: -1
        {"0x22", "65535", "22ffffX"},  {"0x22", "012", "22000cX"},  // decimal, never octal
        {"0x21", "4294967295", "21ffffffffX"}, {"0x21", "0", "2100000000X"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manualWrite(sim.port, c.id, c.value), std::optional<Regid>(Regid::fromText(c.id)));
        // Adding 2 skips the "0x", so "0x20" yields the read-back "3d0020X".
        EXPECT_EQ(sim.sent(2), (Requests{c.request, std::string("3d00") + (c.id + 2) + "X"})) << c.id << " " << c.value;
    }
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

TEST_F(ManualRegisterAccess, RefusalsSendNothing) {
    struct Case {
        bool online;
        const char* id;
        const char* value;  // null: a read
        const char* box;
    };
    // The offline rows must stay first: the loop opens the port at the first online row and never
    // closes it again.
    const Case cases[] = {
        {false, "0x20", nullptr, "Error: Drive is offline!"},
        {false, "0x20", "1", "Error: Drive is offline!"},
        {true, "0x00", nullptr, "Error: Wrong ID register!"},
        {true, "speed", nullptr, "Error: Wrong ID register!"},
        {true, "", "5", "Error: Wrong ID register!"},
        {true, "0x22", "1O", "Error: Wrong value!"},
        {true, "0x22", "", "Error: Wrong value!"},
        // The identifier reads whole, never a prefix of it.
        {true, "0x22x", "5", "Error: Wrong ID register!"},
        {true, "0x22 junk", "5", "Error: Wrong ID register!"},
        // A value reaches the register whole or not at all.
        {true, "0x22", "70000", "Error: Value 70000 does not fit register 0x22 (0..65535)!"},
        {true, "0x22", "-1", "Error: Value -1 does not fit register 0x22 (0..65535)!"},
        {true, "0x22", "0x10000", "Error: Value 65536 does not fit register 0x22 (0..65535)!"},
        {true, "0x20", "32768", "Error: Value 32768 does not fit register 0x20 (-32768..32767)!"},
        {true, "0x20", "-32769", "Error: Value -32769 does not fit register 0x20 (-32768..32767)!"},
        {true, "0x21", "-1", "Error: Value -1 does not fit register 0x21 (0..4294967295)!"},
        {true, "0x21", "4294967296", "Error: Wrong value!"},
        {true, "0x21", "0x100000000", "Error: Wrong value!"},
        {true, "0x22", "012x", "Error: Wrong value!"},
    };
    for (const Case& c : cases) {
        if (c.online && !sim.port.isOpen()) open();
        boxes.clear();
        if (c.value == nullptr) {
            EXPECT_EQ(manualRead(sim.port, c.id), std::nullopt) << c.id;
        } else {
            EXPECT_EQ(manualWrite(sim.port, c.id, c.value), std::nullopt) << c.id << " " << c.value;
        }
        // Comparing the whole list also proves that a refusal shows exactly one box.
        EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.id;
    }
    // The request from opening was already taken, so anything arriving here would come from a
    // refused row.
    EXPECT_FALSE(sim.link.waitForRequests(1, 50));
}

TEST_F(ManualRegisterAccess, AFailedReadIsReportedByThePort) {
    open();
    EXPECT_EQ(manualRead(sim.port, "0x23"), std::nullopt);
    // Only the count is checked: one box for the failure, with no second one from manualRead.
    EXPECT_EQ(boxes.size(), 1U);
}

}  // namespace
