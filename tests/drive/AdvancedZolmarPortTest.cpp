/*
 * Checks the register reads and writes of AdvancedZolmarPort down to the request text they put on
 * a simulated serial line. TestPort supplies the read, message box and translation hooks, and the
 * fixture gives it a MinimumCOMZolmarPort transport opened on the simulated link. A typical test
 * sets a register's content on the drive, calls the port, then compares the requests taken from
 * the link, the value left on the drive and the boxes recorded. The register definitions are
 * shared through a static pointer, set before the port opens and cleared afterwards. Taking
 * requests or log text empties what was collected, so one step's output must be taken before the
 * next step is checked.
 */
#include "drive/AdvancedZolmarPort.h"
#include "core/TextFunctions.h"
#include "drive/MinimumCOMZolmarPort.h"
#include "drive/MorvexSettingsRegList.h"
#include "drive/ParaTab.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TransportRead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Requests = std::vector<std::string>;

// The register logic with the hooks the port fills in: reads are the request and its reply
// on the transport (the port's proof of the line is tested with the port), boxes are
// recorded, translations come from a small catalogue.
class TestPort : public AdvancedZolmarPort {
public:
    // One recorded call of showMessage. The defaulted comparison lets a test match text, caption
    // and style in a single expectation.
    struct Box {
        std::string message, caption;
        int32_t style;
        bool operator==(const Box&) const = default;
    };

    using AdvancedZolmarPort::setTransport;
    // The single steps, tested here on their own; the port keeps them behind its lock.
    using AdvancedZolmarPort::readRegister;
    using AdvancedZolmarPort::write16;
    using AdvancedZolmarPort::write32;
    using AdvancedZolmarPort::writeHigh;
    using AdvancedZolmarPort::writeLow;
    using AdvancedZolmarPort::writeRegister;

    // Grows with each showMessage call and is not emptied by the port, so tests that run several
    // steps clear it in between.
    std::vector<Box> boxes;
    // Maps source text to its translation. Empty at the start, which makes translate hand back the
    // source text.
    std::map<std::string, std::string> catalogue;

    // Returns 0 on success and 1 on failure, the convention the port's write16 and write32 follow
    // too. The output is assigned after a successful answer and is otherwise left alone, which the
    // failure tests rely on.
    int read16(const Regid& regid, uint16_t& value) override {
        int32_t word = 0;
        if (!transport() || !askTransport(*transport(), regid, word, false)) return 1;
        // Keeps the low 16 bits as an unsigned pattern, so a word that arrived as -1 becomes
        // 0xffff; the signed reading is made later, by readRegister.
        value = uint16_t(word);
        return 0;
    }
    // Same contract as read16, but the final true asks the transport for a 32-bit answer.
    int read32(const Regid& regid, uint32_t& value) override {
        int32_t whole = 0;
        if (!transport() || !askTransport(*transport(), regid, whole, true)) return 1;
        value = uint32_t(whole);
        return 0;
    }

protected:
    // Answers at once with a fixed value, so a test neither blocks on a dialog nor depends on a
    // user's choice.
    int32_t showMessage(const std::string& message, const std::string& caption, int32_t style) override {
        boxes.push_back({message, caption, style});
        return 4;
    }
    std::string translate(const std::string& text) const override {
        auto it = catalogue.find(text);
        return it == catalogue.end() ? text : it->second;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TestPort. The style is printed in hex to be comparable with the 0x210 and 0x104 in the
// expectations.
void PrintTo(const TestPort::Box& box, std::ostream* out) {
    *out << "{\"" << box.message << "\", \"" << box.caption << "\", 0x" << std::hex << box.style << "}";
}

// An empty map handed to the definition parser, since no definition here refers to a units list.
const UnitsNameMap kNoUnitsLists;

// The registers of the tests, on the drive and in the definitions alike.
struct TestRegister {
    int32_t id;
    // The width the simulated drive holds the register in. It has to agree with is32Bit in the
    // definition beside it, because the two go to different objects.
    int32_t width;
    const char* definition;  // the rest of its "regid=" line
};
// Pairs that differ in one property: 0x05 and 0x06 in signedness at 32 bits, 0x20 and 0x21 at 16
// bits, 0x40 and 0x41 in the promotion of a 16-bit write. 0x30 is marked unavailable, and 0x123
// needs more than two hex digits in a request.
const TestRegister kRegisters[] = {
    {0x05, 32, "is32Bit=1 isSigned=1"},
    {0x06, 32, "is32Bit=1 isSigned=0"},
    {0x1b, 16, "is32Bit=0 isSigned=0 type=RO"},
    {0x20, 16, "is32Bit=0 isSigned=1"},
    {0x21, 16, "is32Bit=0 isSigned=0"},
    {0x30, 16, "is32Bit=0 available=0"},
    {0x40, 32, "is32Bit=1 isHighLow=1 promoteHighLow=mask"},
    {0x41, 32, "is32Bit=1 isHighLow=1 promoteHighLow=duplicate"},
    {0x42, 16, "is32Bit=0 isHighLow=1 promoteHighLow=mask"},  // halves on a 16-bit register
    {0x123, 16, "is32Bit=0 isSigned=1"},
};

// Members are built in the order declared and destroyed in reverse. The drive therefore precedes
// the link built from it, and the data and settings whose addresses the transport receives outlive
// the port.
class AdvancedZolmarPortTest : public ::testing::Test {
protected:
    // Definitions and drive registers must be in place before the port opens, because opening
    // already reads register 0x1b.
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_EQ(link.error(), "");
        RegistersInfo::setDefinitionList(&definitions);
        setParaTab(&builtInParaTab());
        for (const TestRegister& r : kRegisters) {
            // Builds one definition line, for example "regid=0x05 is32Bit=1 isSigned=1
            // firmware=0-4095". The wide firmware range covers the versions used below, such as
            // 0x105 (261) and 0x222 (546).
            definitions.addFromLine(stringPrintf("regid=0x%02x ", uint32_t(r.id)) + r.definition + " firmware=0-4095",
                                    kNoUnitsLists);
            drive.define(Regid(r.id), r.width, 0);
        }
        // Replaces the 0 given by the loop. The port takes the low 12 bits as the firmware
        // version, so 0x2105 yields 0x105.
        drive.define(Regid(0x1b), 16, 0x2105);
        data.waitCommand = 0;
        // Room for a busy machine: only the tests of a silent drive wait this long.
        settings.readTimeout = 400;
        port.setTransport(std::make_unique<MinimumCOMZolmarPort>(&data, &settings));
        ASSERT_EQ(port.open(link.deviceName(), 115200), 0);
        // Discards the read of 0x1b made by open, so that later counts cover the test's own
        // requests.
        sent(1);
        // Opening may also have logged the version change; dropping that keeps later log
        // comparisons exact.
        log.take();
    }
    // The transport goes first, while the definitions are still set. The static pointer must then
    // be cleared, or it would dangle once this fixture's definition list is destroyed.
    void TearDown() override {
        port.setTransport(nullptr);
        RegistersInfo::setDefinitionList(nullptr);
        setParaTab(nullptr);
    }

    // The requests the drive received since the last call, once `count` of them arrived
    // and a little longer, so that one too many would show.
    Requests sent(size_t count) {
        return link.takeRequests(count);
    }

    LogCapture log;
    MorvexSettingsRegList definitions;
    SimulatedDrive drive;
    SimulatedSerialLink link{drive};
    ComSettings settings;
    MinimumZolmarPortData data;
    TestPort port;
};

// Builds an identifier whose own width takes precedence over the defined one: 0x05 is 32 bits
// wide, yet with an override of 16 a write of 0x77 goes out as "050077X".
Regid withWidth(int32_t id, int32_t width) {
    Regid regid(id);
    regid.setWidthOverride(width);
    return regid;
}

// Runs a table of operations from a known register content and checks request text, order and
// final content. A read request is "3d" and four hex digits of the identifier; a write is the
// identifier followed by four or eight digits of value.
TEST_F(AdvancedZolmarPortTest, EachOperationSendsItsExactRequests) {
    int32_t value = 0;
    uint32_t raw = 0;
    struct Case {
        const char* what;
        // The whole register, used to set and check the drive's content; the operation itself may
        // address a half, such as 0x1005 or 0x2005 for 0x05.
        int32_t id;
        uint32_t before;  // the register's value before the operation
        // The lambdas capture the port and the locals above by reference, so they must run within
        // this test.
        std::function<bool()> operation;
        Requests requests;
        uint32_t after;
    };
    // Writing a half reads the register first to keep the other half: 0x12345678 with low half
    // 0xbeef becomes 0x1234beef. A masked write clears the mask, then sets the bits: 0x0f with
    // mask 0xc and bits 0x4 gives 0x03 | 0x04 = 0x07. The and/or write gives (0x0f & 0xf0) | 0x100
    // = 0x100. A masked write of a half reads twice, once for the half's old value and once for
    // the other half.
    const Case cases[] = {
        {"16-bit write", 0x20, 0, [&] { return port.writeRegister(0x20, 0x1234, true); }, {"201234X"}, 0x1234},
        {"16-bit write keeps the low bits", 0x20, 0, [&] { return port.writeRegister(0x20, 0x12345, true); },
         {"202345X"}, 0x2345},
        {"16-bit write of -1", 0x21, 0, [&] { return port.writeRegister(0x21, -1, true); }, {"21ffffX"}, 0xffff},
        {"32-bit write", 0x05, 0, [&] { return port.writeRegister(0x05, 0x10002, true); }, {"0500010002X"},
         0x10002},
        {"32-bit write of -2", 0x05, 0, [&] { return port.writeRegister(0x05, -2, true); }, {"05fffffffeX"},
         0xfffffffe},
        {"extended write", 0x123, 0, [&] { return port.writeRegister(0x123, 0x55, true); }, {"01230055X"}, 0x55},
        {"width override", 0x05, 0, [&] { return port.writeRegister(withWidth(0x05, 16), 0x77, true); },
         {"050077X"}, 0x77},
        {"16-bit read", 0x20, 7, [&] { return port.readRegister(0x20, value, raw, true); }, {"3d0020X"}, 7},
        {"32-bit read", 0x05, 7, [&] { return port.readRegister(0x05, value, raw, true); }, {"3d0005X"}, 7},
        {"low half read", 0x05, 7, [&] { return port.readRegister(0x1005, value, raw, true); }, {"3d0005X"}, 7},
        {"high half read", 0x05, 7, [&] { return port.readRegister(0x2005, value, raw, true); }, {"3d0005X"}, 7},
        {"extended read", 0x123, 7, [&] { return port.readRegister(0x123, value, raw, true); }, {"3d0123X"}, 7},
        {"low half write", 0x05, 0x12345678, [&] { return port.writeRegister(0x1005, 0xbeef, true); },
         {"3d0005X", "051234beefX"}, 0x1234beef},
        {"high half write", 0x05, 0xabcd, [&] { return port.writeRegister(0x2005, 0x1234, true); },
         {"3d0005X", "051234abcdX"}, 0x1234abcd},
        {"writeLow of a whole regid", 0x06, 0xffff0000, [&] { return port.writeLow(0x06, 0x1111, true); },
         {"3d0006X", "06ffff1111X"}, 0xffff1111},
        {"writeHigh of a whole regid", 0x06, 0xffff, [&] { return port.writeHigh(0x06, 0x2222, true); },
         {"3d0006X", "062222ffffX"}, 0x2222ffff},
        {"masked write", 0x20, 0x0f, [&] { return port.writeBitsMasked(0x20, 0x4, 0xc, true); },
         {"3d0020X", "200007X"}, 0x07},
        {"and/or write", 0x20, 0x0f, [&] { return port.writeAndOr(0x20, 0xf0, 0x100, true); },
         {"3d0020X", "200100X"}, 0x100},
        {"masked write of a half", 0x05, 0x000f0000,
         [&] { return port.writeBitsMasked(0x2005, 0x4, 0xc, true); }, {"3d0005X", "3d0005X", "0500070000X"},
         0x00070000},
        {"masked 32-bit write", 0x06, 0xff00ff00u,
         [&] { return port.writeBitsMasked(0x06, 0x00010001, 0x00ff00ff, true); }, {"3d0006X", "06ff01ff01X"},
         0xff01ff01},
        {"write with read-back", 0x20, 0,
         [&] {
             // The argument is both input and output, and the read cases above have already stored
             // 7 in this shared local, so it is set when the operation runs.
             value = 0x1234;
             return port.writeAndVerify(0x20, value, true, true);
         },
         {"201234X", "3d0020X"}, 0x1234},
        {"write and sleep", 0x20, 0, [&] { return port.writeAndSleep(0x20, 3, 1); }, {"200003X"}, 3},
        {"write low half with mask promotion", 0x40, 0xabcd0000, [&] { return port.write16(0x40, 0x1234) == 0; },
         {"3d0040X", "40abcd1234X"}, 0xabcd1234},
        {"write with duplicate promotion", 0x41, 0, [&] { return port.write16(0x41, 0x1234) == 0; },
         {"4112341234X"}, 0x12341234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes the width from the definition made in SetUp and resets the content, so a case does
        // not depend on what earlier ones wrote.
        drive.define(Regid(c.id), drive.width(Regid(c.id)), c.before);
        EXPECT_TRUE(c.operation());
        EXPECT_EQ(sent(c.requests.size()), c.requests);
        EXPECT_EQ(drive.value(Regid(c.id)), c.after);
        EXPECT_EQ(port.boxes.size(), 0u);
    }
}

// The raw output is the unsigned bit pattern; the value output is its signed reading, except for
// halves of unsigned registers.
TEST_F(AdvancedZolmarPortTest, ReadsGiveTheSignedValueAndTheRawContent) {
    struct Case {
        int32_t regid;
        uint32_t content;
        int32_t value;
        uint32_t raw;
    };
    // For 0x1ffff the low half is 0xffff, which is -1 in the signed 0x05 but 65535 in the unsigned
    // 0x06. For 0x80000000 the high half is 0x8000, so -32768 or 32768. Whole registers ignore the
    // signedness.
    const Case cases[] = {
        {0x1005, 0x1ffff, -1, 0xffff},            // low half of a signed register
        {0x1006, 0x1ffff, 0xffff, 0xffff},        // of an unsigned one
        {0x2005, 0x80000000, -32768, 0x8000},     // high half, signed
        {0x2006, 0x80000000, 0x8000, 0x8000},     // high half, unsigned
        {0x2005, 0x7fff0000, 0x7fff, 0x7fff},
        {0x05, 0xfffffffe, -2, 0xfffffffe},       // whole 32-bit register
        {0x06, 0xfffffffe, -2, 0xfffffffe},       // the same bits, whatever the signedness
        {0x20, 0x8001, -32767, 0x8001},           // 16-bit signed
        {0x21, 0xffff, -1, 0xffff},               // 16-bit unsigned: the value is still signed
        {0x21, 0x7fff, 0x7fff, 0x7fff},
        {0x123, 0xfffe, -2, 0xfffe},              // extended register
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Regid(c.regid).toString());
        // The drive knows whole registers only, so 0x2005 has to be stripped to 0x05 before its
        // content is set.
        Regid whole(Regid(c.regid).idWithoutHalf());
        drive.define(whole, drive.width(whole), c.content);
        // A starting number that no case expects, so an output left unwritten is noticed.
        int32_t value = 12345;
        uint32_t raw = 12345;
        EXPECT_TRUE(port.readRegister(c.regid, value, raw, true));
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(raw, c.raw);
    }
    // One request per case: reading a half costs a single read of the whole register.
    EXPECT_EQ(sent(std::size(cases)).size(), std::size(cases));
}

// Identifier 0 and a register unavailable by its definition count as success, so callers need no
// special case; outputs keep their old content.
TEST_F(AdvancedZolmarPortTest, SkippedRegistersSucceedWithoutARequest) {
    // The drive does hold 0x30, so a write that slipped through would change the 5 checked at the
    // end.
    drive.define(Regid(0x30), 16, 5);
    for (int32_t id : {0, 0x30}) {
        SCOPED_TRACE(id);
        int32_t value = 77;
        uint32_t raw = 88;
        EXPECT_TRUE(port.isSkipped(id));
        EXPECT_TRUE(port.readRegister(id, value, raw, true));
        EXPECT_EQ(value, 77);
        EXPECT_EQ(raw, 88u);
        EXPECT_TRUE(port.writeRegister(id, 1, true));
        EXPECT_TRUE(port.writeAndOr(id, 0, 1, true));
        EXPECT_TRUE(port.writeBitsMasked(id, 1, 1, true));
        EXPECT_TRUE(port.writeAndVerify(id, value, false, true));
        EXPECT_EQ(value, 77);
        EXPECT_TRUE(port.writeAndSleep(id, 1, 0));
    }
    // The high half of a register defined as 16 bits wide does not exist either.
    EXPECT_TRUE(port.isSkipped(0x2020));
    // The low half of a 16-bit register is the register itself, so it remains reachable.
    EXPECT_FALSE(port.isSkipped(0x1020));
    EXPECT_EQ(sent(0), Requests{});
    EXPECT_EQ(drive.value(0x30), 5u);
    EXPECT_EQ(port.boxes.size(), 0u);
}

// The version follows reads of 0x1b, and a log line appears when the number changes; the raw value
// keeps the upper four bits that the version drops.
TEST_F(AdvancedZolmarPortTest, ReadingRegister1BTracksTheFirmwareVersion) {
    // Opening read it already.
    EXPECT_EQ(port.firmwareVersion(), 0x105);
    EXPECT_EQ(port.rawVersionValue(), 0x2105);
    EXPECT_STREQ(port.versionSource(), RegistersInfo::kSourceFromDrive);

    int32_t value = 0;
    uint32_t raw = 0;
    EXPECT_TRUE(port.readRegister(0x1b, value, raw, true));
    EXPECT_EQ(log.take(), "");  // unchanged: nothing logged

    drive.define(Regid(0x1b), 16, 0x3106);
    // Sets the same number under another source, which logs nothing; the next read then brings
    // 0x106, logged in decimal as 261 to 262.
    port.setFirmwareVersion(0x105, RegistersInfo::kSourceReset);
    EXPECT_TRUE(port.readRegister(0x101b, value, raw, true));  // the low half counts too
    EXPECT_EQ(port.firmwareVersion(), 0x106);
    EXPECT_EQ(port.rawVersionValue(), 0x3106);
    EXPECT_EQ(log.take(), "INFO  firmware version changed from 261 to 262, from drive\n");

    drive.define(Regid(0x1b), 16, 0x2107);
    EXPECT_TRUE(port.readRegister(0x1b, value, raw, true));
    EXPECT_EQ(port.firmwareVersion(), 0x107);
    EXPECT_EQ(log.take(), "INFO  firmware version changed from 262 to 263, from drive\n");

    // Other registers leave it alone.
    drive.define(Regid(0x20), 16, 0x0fff);
    EXPECT_TRUE(port.readRegister(0x20, value, raw, true));
    EXPECT_EQ(port.firmwareVersion(), 0x107);
    EXPECT_EQ(port.rawVersionValue(), 0x2107);
    EXPECT_EQ(log.take(), "");
}

// Without an open port the operations return failure and show no box, even with the error flag
// set, and leave the outputs untouched.
TEST_F(AdvancedZolmarPortTest, OpenReadsTheFirmwareAndClosedPortsFailQuietly) {
    EXPECT_TRUE(port.hasTransport());
    EXPECT_TRUE(port.isOpen());
    drive.define(Regid(0x1b), 16, 0x2222);
    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.open(link.deviceName(), 115200), 0);
    EXPECT_EQ(sent(1), Requests{"3d001bX"});
    EXPECT_EQ(port.firmwareVersion(), 0x222);
    EXPECT_EQ(log.take(), "INFO  firmware version changed from 261 to 546, from drive\n");

    port.close();
    int32_t value = 5;
    uint32_t raw = 6;
    EXPECT_FALSE(port.readRegister(0x20, value, raw, true));
    EXPECT_FALSE(port.writeRegister(0x20, 1, true));
    EXPECT_FALSE(port.writeAndOr(0x20, 0, 1, true));
    EXPECT_FALSE(port.writeAndVerify(0x20, value, true, true));
    EXPECT_FALSE(port.writeRegisterAndOffline(0x20, 1));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(sent(0), Requests{});
    EXPECT_EQ(port.boxes.size(), 0u);
    // A failed open must leave the port closed, not half open.
    EXPECT_NE(port.open("/nonexistent/tty", 115200), 0);
    EXPECT_FALSE(port.isOpen());

    // From here there is no transport at all, a different state from a closed one: open returns -1
    // and the single writes return 1.
    port.setTransport(nullptr);
    EXPECT_FALSE(port.hasTransport());
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.open(link.deviceName(), 115200), -1);
    EXPECT_EQ(port.write16(0x20, 1), 1);
    EXPECT_EQ(port.write32(0x05, 1), 1);
    EXPECT_FALSE(port.readRegister(0x20, value, raw, true));
    port.close();  // nothing to close
}

// The write has to reach the drive before the port closes, hence the check of both the request and
// the stored value.
TEST_F(AdvancedZolmarPortTest, WriteThenOfflineClosesThePort) {
    EXPECT_TRUE(port.writeRegisterAndOffline(0x20, 0x42));
    EXPECT_EQ(sent(1), Requests{"200042X"});
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(drive.value(0x20), 0x42u);
}

// This class answers -1 to block reads and sends nothing.
TEST_F(AdvancedZolmarPortTest, BlockReadsAreLeftToThePort) {
    int32_t words[4] = {};
    EXPECT_EQ(port.writeNbitRead16(0x20, 1, words, 4), -1);
    EXPECT_EQ(port.writeNbitRead32(0x05, 1, words, 4), -1);
    EXPECT_EQ(sent(0), Requests{});
}

// With a silent drive a read fails after the 400 ms timeout. The box depends on the error flag,
// and its text names the half as L or H.
TEST_F(AdvancedZolmarPortTest, FailedReadsShowTheReadErrorBoxOnce) {
    link.setSilent(true);
    int32_t value = 5;
    uint32_t raw = 6;
    EXPECT_FALSE(port.readRegister(0x20, value, raw, false));
    EXPECT_EQ(port.boxes.size(), 0u);
    EXPECT_FALSE(port.readRegister(0x1005, value, raw, true));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(raw, 6u);
    const TestPort::Box readError{"Fehler beim Lesen des Registers 0x05 L!", "Error", 0x210};
    EXPECT_EQ(port.boxes, std::vector<TestPort::Box>{readError});

    // A half write whose read of the other half fails writes nothing.
    port.boxes.clear();
    // The text and caption are looked up separately, and the register name is appended after
    // translation, so catalogue keys contain no register.
    port.catalogue = {{"Fehler beim Lesen des Registers", "Register read failed"}, {"Error", "Fault"}};
    // Addresses the low half, but the box names H because the read of the half to be kept is what
    // failed.
    EXPECT_FALSE(port.writeRegister(0x1005, 1, true));
    EXPECT_EQ(port.boxes, (std::vector<TestPort::Box>{{"Register read failed 0x05 H!", "Fault", 0x210}}));
    port.boxes.clear();
    EXPECT_FALSE(port.writeBitsMasked(0x20, 1, 1, true));
    EXPECT_FALSE(port.writeAndOr(0x20, 1, 1, false));
    EXPECT_EQ(port.boxes.size(), 1u);
    // Five reads and no write: an operation that must combine old and new bits stops when the old
    // ones cannot be read.
    EXPECT_EQ(sent(5), (Requests{"3d0020X", "3d0005X", "3d0005X", "3d0020X", "3d0020X"}));
}

TEST_F(AdvancedZolmarPortTest, FailedWritesShowTheWriteErrorBox) {
    link.hangUp();
    EXPECT_FALSE(port.writeRegister(0x20, 1, false));
    EXPECT_EQ(port.boxes.size(), 0u);
    EXPECT_FALSE(port.writeRegister(0x05, 1, true));
    EXPECT_EQ(port.boxes,
              (std::vector<TestPort::Box>{{"Fehler beim Beschreiben des Registers 0x05!", "Error", 0x210}}));
    // The single-step writes report failure through their result alone; like writeAndSleep below,
    // they add no box, so the count stays at one.
    EXPECT_EQ(port.write16(0x20, 1), 1);
    EXPECT_EQ(port.write32(0x05, 1), 1);
    EXPECT_FALSE(port.writeAndSleep(0x20, 1, 0));
    EXPECT_EQ(port.boxes.size(), 1u);
}

// A definition that gives a 16-bit register halves and the "mask" promotion once sent the
// 16-bit write round write16 -> writeLow -> writeRegister -> write16 for ever.
TEST_F(AdvancedZolmarPortTest, HalvesOnA16BitRegisterDoNotLoopTheWritePath) {
    // Mask promotion does not apply to a 16-bit register, so this is one plain write with no read
    // before it.
    EXPECT_EQ(port.write16(0x42, 0x1234), 0);
    EXPECT_EQ(sent(1), Requests{"421234X"});
    EXPECT_TRUE(port.writeRegister(0x42, 0x5678, true));
    EXPECT_EQ(sent(1), Requests{"425678X"});
    // Its low half is the register itself; its high half does not exist.
    EXPECT_TRUE(port.writeRegister(0x1042, 0x9abc, true));
    EXPECT_EQ(sent(1), Requests{"429abcX"});
    EXPECT_EQ(drive.value(0x42), 0x9abcu);
    EXPECT_EQ(port.boxes.size(), 0u);

    // The same definition on a 32-bit register writes the low half alone; a 16-bit width
    // override makes it no 32-bit register.
    drive.define(Regid(0x40), 32, 0xabcd0000);
    EXPECT_EQ(port.write16(0x40, 0x5678), 0);
    EXPECT_EQ(sent(2), (Requests{"3d0040X", "40abcd5678X"}));
    // Compare with the call above: the override turns the same register into a plain 16-bit write,
    // with no read and four digits of value.
    EXPECT_TRUE(port.writeRegister(withWidth(0x40, 16), 0x1234, true));
    EXPECT_EQ(sent(1), Requests{"401234X"});
}

// Writing 0x12345 to a 16-bit register stores 0x2345, so the read-back differs and a warning is
// due. Its translated format is used only when it takes exactly four plain integers.
TEST_F(AdvancedZolmarPortTest, ReadBackWarnsWithACheckedFormat) {
    const std::string builtIn = "Value changed by the Drive (74565 (0x12345) -> 9029 (0x2345))! id=0x20";
    struct Case {
        const char* translation;  // null: no catalogue entry
        std::string message;
    };
    // A conversion that does not match its argument is undefined behaviour in printf formatting,
    // so strings, floats, %n, length modifiers, star widths, positions, a wrong count or a stray
    // percent sign fall back to the built-in text. %o passes as an integer: 9029 is 21505 in
    // octal.
    const Case cases[] = {
        {nullptr, builtIn},
        {"Wert vom Antrieb geaendert (%d (0x%X) -> %d (0x%04x))!",
         "Wert vom Antrieb geaendert (74565 (0x12345) -> 9029 (0x2345))! id=0x20"},
        {"%u [%X] -> %i [%o] 100%%", "74565 [12345] -> 9029 [21505] 100% id=0x20"},  // integers all
        {"Changed to %s", builtIn},
        {"%d (0x%x) -> %d", builtIn},
        {"%d (0x%x) -> %d (0x%x) %d", builtIn},
        {"%d (0x%x) -> %d (0x%x)%n", builtIn},
        {"%ld (0x%lx) -> %ld (0x%lx)", builtIn},
        {"%*d (0x%x) -> %d (0x%x)", builtIn},
        {"%2$d (0x%x) -> %d (0x%x)", builtIn},
        {"%f (0x%x) -> %d (0x%x)", builtIn},
        {"%d (0x%x) -> %d (0x%x) %", builtIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.translation ? c.translation : "none");
        port.catalogue.clear();
        if (c.translation) port.catalogue[AdvancedZolmarPort::kValueChangedFormat] = c.translation;
        // The caption is translated on its own, so it stays "Warnung" even where the format is
        // refused.
        port.catalogue["Warning"] = "Warnung";
        port.boxes.clear();
        int32_t value = 0x12345;
        // The third argument is the result to return when the drive changed the value; the
        // reference then holds what was read back.
        EXPECT_FALSE(port.writeAndVerify(0x20, value, false, true));
        EXPECT_EQ(value, 0x2345);
        ASSERT_EQ(port.boxes.size(), 1u);
        EXPECT_EQ(port.boxes[0], (TestPort::Box{c.message, "Warnung", 0x104}));
    }
    // Drains the write and the read-back made by each case.
    sent(2 * std::size(cases));
}

// The read-back is brought to the register's signedness before it is compared with the written
// value.
TEST_F(AdvancedZolmarPortTest, ReadBackComparesHalvesAndUnsignedRegistersAsUnsigned) {
    struct Case {
        int32_t regid;
        int32_t written;
        bool same;
        int32_t readBack;
    };
    // Register 0x21 reads 0xffff back as -1, which is taken as 65535 and matches; the signed 0x20
    // keeps -1, which differs from the 65535 written. For 0x10001 the 16-bit register keeps 1, so
    // that is a real change.
    const Case cases[] = {
        {0x21, 0xffff, true, 0xffff},    // unsigned 16-bit: read as -1, compared unsigned
        {0x20, 0xffff, false, -1},       // signed 16-bit: -1 is another value
        {0x20, -1, true, -1},
        {0x1006, 0xffff, true, 0xffff},  // unsigned half
        {0x1005, -1, true, -1},          // signed half
        {0x06, -1, true, -1},            // whole 32-bit registers keep all bits
        {0x21, 0x10001, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Regid(c.regid).toString() + " " + std::to_string(c.written));
        port.boxes.clear();
        int32_t value = c.written;
        EXPECT_EQ(port.writeAndVerify(c.regid, value, false, true), c.same);
        EXPECT_EQ(value, c.readBack);
        EXPECT_EQ(port.boxes.size(), c.same ? 0u : 1u);
        // Without showErr no box, and the caller's result when changed.
        port.boxes.clear();
        // The first call replaced the value with the read-back, so the written one must be
        // restored.
        value = c.written;
        // Passing true as the result for a changed value makes the call succeed in matching and
        // differing cases alike.
        EXPECT_EQ(port.writeAndVerify(c.regid, value, true, false), true);
        EXPECT_EQ(port.boxes.size(), 0u);
    }
}

}  // namespace
