#include "drive/RegisterWriteWatch.h"
#include "drive/ZolmarPort.h"
#include "drive/RegisterWriteGenerations.h"
#include "core/MessageFunction.h"
#include "drive/DriveValueFile.h"
#include "drive/MinimumCOMZolmarPort.h"
#include "drive/PCANPort.h"
#include "drive/PortSetup.h"
#include "drive/ZolmarLoadSave.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedCanBus.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/BusyMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Requests = std::vector<std::string>;

Regid indexed(int32_t id, int32_t index) {
    Regid regid(id);
    regid.setIndexed(true);
    regid.setIndex(index);
    return regid;
}

Regid half(int32_t id, int32_t flag) { return Regid(id | flag); }

// Port lines carry the seconds since open ("COM 00000.012345:"); tests compare them as "<t>".
std::string maskClock(std::string log) {
    for (const char* head : {"COM ", "CAN "}) {
        size_t at = 0;
        while ((at = log.find(head, at)) != std::string::npos) {
            at += 4;
            if (log.size() >= at + 13 && log[at + 5] == '.' && log[at + 12] == ':') log.replace(at, 12, "<t>");
        }
    }
    return log;
}

// No request without the drive-access lock: from outside the port, the operations that take
// no lock of their own are reached only through a Transaction, which holds it; not through
// the port, nor through its register logic as a base. Not even a Transaction hands out the
// transport (tests/drive/sealed/ checks the ways that must not compile at all).
template <class Drive>
concept ReadsUnlocked = requires(Drive& drive, int32_t value, uint32_t raw, uint16_t word) {
    drive.readRegister(Regid(1), value, raw, false);
} || requires(Drive& drive, uint16_t word) { drive.read16(Regid(1), word); };
template <class Drive>
concept WritesUnlocked = requires(Drive& drive) { drive.writeRegister(Regid(1), 0, false); } ||
                         requires(Drive& drive) { drive.writeWhole32(Regid(1), 0u); } ||
                         requires(Drive& drive) { drive.writeLow(Regid(1), 0, false); } ||
                         requires(Drive& drive) { drive.write32(Regid(1), 0u); };
template <class Drive>
concept ReachesTheTransport = requires(Drive& drive) { drive.comTransport(); } ||
                              requires(Drive& drive) { drive.canPort(); };
static_assert(!ReadsUnlocked<ZolmarPort> && !WritesUnlocked<ZolmarPort> && !ReachesTheTransport<ZolmarPort>);
static_assert(!ReadsUnlocked<AdvancedZolmarPort> && !WritesUnlocked<AdvancedZolmarPort>);
static_assert(ReadsUnlocked<ZolmarPort::Transaction> && WritesUnlocked<ZolmarPort::Transaction> &&
              !ReachesTheTransport<ZolmarPort::Transaction>);

// The message boxes the port showed, and whether the drive-access lock was free then.
struct Box {
    std::string message, caption;
    int32_t style;
    bool lockFree;
};
std::vector<Box> boxes;
ZolmarPort* boxPort = nullptr;

int32_t recordBox(const std::string& message, const std::string& caption, int32_t style) {
    bool lockFree = boxPort && boxPort->driveLock().status().depth == 0;
    boxes.push_back({message, caption, style, lockFree});
    return 4;
}

const std::initializer_list<std::string> kDefinitions = {
    "regid=0x05 is32Bit=1 isSigned=1 type=RW firmware=0-4095",
    "regid=0x06 is32Bit=1 isSigned=0 type=RW firmware=0-4095",
    "regid=0x1b is32Bit=0 isSigned=0 type=RW firmware=0-4095",
    "regid=0x20 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
    "regid=0x21 is32Bit=0 isSigned=0 type=RO firmware=0-4095",
    "regid=0x30 is32Bit=0 available=0 firmware=0-4095",
    "regid=0x805[0] array=8 is32Bit=0 type=RW firmware=0-4095",
};

class PortFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(link.error(), "");
        boxes.clear();
        boxPort = &port;
        setMessageFunction(recordBox);
        settings.readTimeout = 300;  // the drive always answers; only a loaded machine is slow
        port.setComSettings(&settings);
        port.setWaitCommand(0);
        drive.define(Regid(0x05), 32, 0);
        drive.define(Regid(0x06), 32, 0);
        drive.define(Regid(0x1b), 16, 0x2105);
        drive.define(Regid(0x20), 16, 0);
        log.take();
    }
    void TearDown() override {
        port.close();
        setMessageFunction(nullptr);
        boxPort = nullptr;
    }

    void openPort() {
        ASSERT_EQ(port.open(link.deviceName(), 115200), 0) << port.errorText();
        log.take();
    }
    // The requests the drive received since the last call, once `count` arrived and a
    // little longer, so that one too many would show.
    Requests sent(size_t count) {
        return link.takeRequests(count);
    }
    int32_t read(const Regid& regid) {
        int32_t value = 0;
        uint32_t raw = 0;
        EXPECT_TRUE(port.readRegisterLocked(regid, value, raw, false)) << regid.toString();
        return value;
    }

    LogCapture log;
    TestDefinitions definitions{kDefinitions, true};
    SimulatedDrive drive;
    SimulatedSerialLink link{drive};
    ComSettings settings;
    ZolmarPort port;
};

TEST_F(PortFixture, OpensAndClosesWithTheirLogLines) {
    ASSERT_EQ(port.open(link.deviceName(), 115200), 0);
    EXPECT_TRUE(port.isOpen());
    EXPECT_TRUE(port.inTransaction("", [](ZolmarPort::Transaction& transaction) {
        EXPECT_EQ(transaction.readRequestEnd(), 'X');  // an RS232 line
        EXPECT_FALSE(transaction.canChannelStatus().has_value());
    }));
    EXPECT_EQ(port.portName(), link.deviceName());
    EXPECT_EQ(sent(0), Requests{});  // opening sends nothing
    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(maskClock(log.take()), "INFO  COM <t>: open " + link.deviceName() +
                                         " 115200\n"
                                         "INFO  COM <t>: close\n");
    port.close();  // closing a closed port logs nothing
    EXPECT_EQ(log.take(), "");
}

TEST_F(PortFixture, AFailedOpenIsLoggedAndKeptAsTheFirstError) {
    EXPECT_NE(port.open("/nonexistent/tty", 9600), 0);
    EXPECT_FALSE(port.isOpen());
    const std::string error = "COM fail open /nonexistent/tty. No such file or directory";
    EXPECT_EQ(port.errorText(), error);
    EXPECT_EQ(maskClock(log.take()), "INFO  COM <t>: open /nonexistent/tty 9600\nERROR COM <t>: " + error + "\n");
    EXPECT_NE(port.open("/nonexistent/other", 9600), 0);
    EXPECT_EQ(port.errorText(), error);  // the first error stays
    port.clearErrorText();
    EXPECT_EQ(port.errorText(), "");
}

TEST_F(PortFixture, FirmwareComesFromTheDefaultUntilRegister1BIsRead) {
    port.setDefaultFirmware(0x105);
    ASSERT_EQ(port.open(link.deviceName(), 115200), 0);
    EXPECT_EQ(port.firmwareVersion(), 0x105);
    EXPECT_STREQ(port.versionSource(), "reset");
    EXPECT_EQ(maskClock(log.take()),
              "INFO  firmware version changed from 0 to 261, reset\n"
              "INFO  COM <t>: open " + link.deviceName() + " 115200\n");

    EXPECT_EQ(read(Regid(0x1b)), 0x2105);
    EXPECT_EQ(port.firmwareVersion(), 0x105);
    EXPECT_EQ(log.take(), "");  // same version: nothing logged

    drive.write(Regid(0x1b), 0x2107, 16);
    EXPECT_EQ(read(Regid(0x1b)), 0x2107);
    EXPECT_EQ(port.firmwareVersion(), 0x107);
    EXPECT_STREQ(port.versionSource(), "from drive");
    EXPECT_EQ(port.rawVersionValue(), 0x2107);
    EXPECT_EQ(log.take(), "INFO  firmware version changed from 261 to 263, from drive\n");

    // A change away from a version that was not the default one is unexpected.
    drive.write(Regid(0x1b), 0x2108, 16);
    read(Regid(0x1b));
    EXPECT_EQ(log.take(), "ERROR firmware version changed from 263 to 264, from drive\n");
}

TEST_F(PortFixture, EachThreadHasItsOwnReadCache) {
    openPort();
    drive.write(Regid(0x20), 7, 16);
    ASSERT_TRUE(port.readCacheCycle(true));
    EXPECT_EQ(read(Regid(0x20)), 7);
    EXPECT_EQ(read(Regid(0x20)), 7);
    EXPECT_EQ(sent(1), Requests{"3d0020X"});
    EXPECT_EQ(port.cacheHits(), 1);

    // Another thread has no cache: it asks the drive every time.
    std::thread other([&] {
        EXPECT_EQ(read(Regid(0x20)), 7);
        EXPECT_EQ(read(Regid(0x20)), 7);
        EXPECT_EQ(port.cacheHits(), 0);
        EXPECT_FALSE(port.readCacheCycle(false));
    });
    other.join();
    EXPECT_EQ(sent(2), (Requests{"3d0020X", "3d0020X"}));

    // A regid that does not allow caching always reads the drive.
    Regid uncached(0x20);
    uncached.setCacheAllowed(false);
    read(uncached);
    EXPECT_EQ(sent(1), Requests{"3d0020X"});

    // The end of the cycle empties the cache, and until the next cycle every read asks the
    // drive, also after a write (the drive may keep another value than the one written).
    ASSERT_TRUE(port.readCacheCycle(false));
    drive.write(Regid(0x20), 8, 16);
    EXPECT_EQ(read(Regid(0x20)), 8);
    EXPECT_EQ(read(Regid(0x20)), 8);
    EXPECT_EQ(sent(2), (Requests{"3d0020X", "3d0020X"}));
    // A write has no answer: the read behind it is what shows the drive took it, and it must
    // go to the drive rather than come from the written value.
    ASSERT_TRUE(port.writeRegisterLocked(Regid(0x20), 9, false));
    EXPECT_EQ(read(Regid(0x20)), 9);
    EXPECT_EQ(sent(2), (Requests{"200009X", "3d0020X"}));
    drive.write(Regid(0x20), 5, 16);
    EXPECT_EQ(read(Regid(0x20)), 5);
    EXPECT_EQ(sent(1), Requests{"3d0020X"});
}

// A check box writes its bit with a read-modify-write that asks the drive afresh. Another
// thread's cycle that read the register before must not keep the old value for a display
// that reads after the write: that display would show the state from before the click.
TEST_F(PortFixture, AFreshWriteEndsTheOldValueInEveryCycle) {
    openPort();
    drive.write(Regid(0x20), 1, 16);
    drive.write(Regid(0x06), 0x11112222, 32);
    ASSERT_TRUE(port.readCacheCycle(true));
    EXPECT_EQ(read(Regid(0x20)), 1);
    EXPECT_EQ(read(half(0x06, Regid::kLowHalf)), 0x2222);

    std::thread clicker([&] {
        Regid fresh(0x20);
        fresh.setCacheAllowed(false);
        EXPECT_TRUE(port.writeBitsMasked(fresh, 0, 1, false));
        Regid freshHalf = half(0x06, Regid::kHighHalf);
        freshHalf.setCacheAllowed(false);
        EXPECT_TRUE(port.writeRegisterLocked(freshHalf, 0x3333, false));
    });
    clicker.join();
    EXPECT_EQ(sent(6), (Requests{"3d0020X", "3d0006X", "3d0020X", "200000X", "3d0006X", "0633332222X"}));
    EXPECT_EQ(read(Regid(0x20)), 0);
    EXPECT_EQ(read(Regid(0x06)), 0x33332222);
    EXPECT_EQ(sent(2), (Requests{"3d0020X", "3d0006X"}));
}

// Work on a thread of its own hears of each write the drive took there, with what a read of
// the register now gives. A display shows such a write only while it is its register's last:
// then its cycle holds the value and reads nothing from the drive.
TEST_F(PortFixture, AWatchedWriteIsShownOnlyWhileItIsItsRegistersLast) {
    openPort();
    drive.write(Regid(0x06), 0x11112222, 32);
    std::vector<TakenWrite> heard;
    std::thread work([&] {
        const RegisterWriteWatch watch([&](const TakenWrite& write) { heard.push_back(write); });
        EXPECT_TRUE(port.writeRegisterLocked(Regid(0x20), 7, false));
        EXPECT_TRUE(port.writeRegisterLocked(Regid(0x20), -9, false));
        EXPECT_TRUE(port.writeRegisterLocked(half(0x06, Regid::kLowHalf), 0x1234, false));
        {
            const RegisterWriteWatch quiet({});
            EXPECT_TRUE(port.writeRegisterLocked(Regid(0x21), 1, false));
        }
    });
    work.join();
    EXPECT_TRUE(port.writeRegisterLocked(Regid(0x21), 2, false));  // no watch on this thread
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].regid, Regid(0x20));
    EXPECT_EQ(heard[1].value, -9);
    EXPECT_EQ(heard[1].raw, 0xfff7u);
    // A half is told as its whole register, which the drive took whole.
    EXPECT_EQ(heard[2].regid, Regid(0x06));
    EXPECT_EQ(heard[2].raw, 0x11111234u);

    EXPECT_EQ(sent(6), (Requests{"200007X", "20fff7X", "3d0006X", "0611111234X", "210001X", "210002X"}));
    ASSERT_TRUE(port.readCacheCycle(true));
    EXPECT_FALSE(port.showTakenWrite(heard[0]));
    EXPECT_TRUE(port.showTakenWrite(heard[1]));
    EXPECT_TRUE(port.showTakenWrite(heard[2]));
    EXPECT_EQ(read(Regid(0x20)), -9);
    EXPECT_EQ(sent(0), Requests{});
    EXPECT_EQ(read(half(0x06, Regid::kLowHalf)), 0x1234);
    EXPECT_EQ(read(Regid(0x06)), 0x11111234);
    EXPECT_EQ(sent(0), Requests{});
    ASSERT_TRUE(port.readCacheCycle(false));

    // A later write of the register, from anywhere, makes it old news.
    EXPECT_TRUE(port.writeRegisterLocked(Regid(0x20), 3, false));
    EXPECT_FALSE(port.showTakenWrite(heard[1]));
}

TEST_F(PortFixture, WritesUpdateEveryCacheAtTheRegistersWidth) {
    openPort();
    ASSERT_TRUE(port.readCacheCycle(true));
    int32_t value = 0;
    uint32_t raw = 0;
    std::thread other([&] { ASSERT_TRUE(port.readCacheCycle(true)); });
    other.join();

    // A negative value of a 16-bit register reads back as 16 bits, from the cache.
    ASSERT_TRUE(port.writeRegisterLocked(Regid(0x20), -5, false));
    ASSERT_TRUE(port.readRegisterLocked(Regid(0x20), value, raw, false));
    EXPECT_EQ(value, -5);
    EXPECT_EQ(raw, 0xfffbu);
    ASSERT_TRUE(port.writeRegisterLocked(Regid(0x1b), 0x12345, false));  // unsigned 16 bits
    ASSERT_TRUE(port.readRegisterLocked(Regid(0x1b), value, raw, false));
    EXPECT_EQ(raw, 0x2345u);
    ASSERT_TRUE(port.writeRegisterLocked(Regid(0x05), -5, false));  // 32 bits
    ASSERT_TRUE(port.readRegisterLocked(Regid(0x05), value, raw, false));
    EXPECT_EQ(value, -5);
    EXPECT_EQ(raw, 0xfffffffbu);
    EXPECT_EQ(sent(3), (Requests{"20fffbX", "1b2345X", "05fffffffbX"}));
    // What the cache holds is what the drive holds.
    port.readCacheCycle(true, true);
    ASSERT_TRUE(port.readRegisterLocked(Regid(0x20), value, raw, false));
    EXPECT_EQ(value, -5);
    EXPECT_EQ(raw, 0xfffbu);
    EXPECT_EQ(sent(1), Requests{"3d0020X"});

    // A half keeps its register's signedness; the other half is read, the whole written.
    drive.write(Regid(0x06), 0x11112222, 32);
    ASSERT_TRUE(port.writeRegisterLocked(half(0x06, Regid::kLowHalf), -1, false));
    EXPECT_EQ(sent(2), (Requests{"3d0006X", "061111ffffX"}));
    EXPECT_EQ(drive.value(Regid(0x06)), 0x1111ffffu);
    link.clearRequests();
    ASSERT_TRUE(port.readRegisterLocked(half(0x06, Regid::kLowHalf), value, raw, false));
    EXPECT_EQ(value, 0xffff);  // unsigned register
    EXPECT_EQ(raw, 0xffffu);
    EXPECT_EQ(sent(0), Requests{});
}

TEST_F(PortFixture, BothHalvesOfARegisterComeFromOneReadPerCycle) {
    openPort();
    drive.write(Regid(0x06), 0x11112222, 32);
    drive.write(Regid(0x05), 0xfffe8000, 32);
    ASSERT_TRUE(port.readCacheCycle(true));
    // Halves and the whole register, in any order, from one request per register; each half
    // keeps its register's signedness.
    struct Case {
        Regid regid;
        int32_t value;
        uint32_t raw;
    };
    const Case cases[] = {
        {half(0x06, Regid::kLowHalf), 0x2222, 0x2222u},   {half(0x06, Regid::kHighHalf), 0x1111, 0x1111u},
        {Regid(0x06), 0x11112222, 0x11112222u},           {half(0x05, Regid::kHighHalf), -2, 0xfffeu},
        {half(0x05, Regid::kLowHalf), -32768, 0x8000u},   {Regid(0x05), int32_t(0xfffe8000), 0xfffe8000u},
    };
    for (const Case& c : cases) {
        int32_t value = 0;
        uint32_t raw = 0;
        ASSERT_TRUE(port.readRegisterLocked(c.regid, value, raw, false)) << c.regid.toString();
        EXPECT_EQ(value, c.value) << c.regid.toString();
        EXPECT_EQ(raw, c.raw) << c.regid.toString();
    }
    EXPECT_EQ(sent(2), (Requests{"3d0006X", "3d0005X"}));

    // A half written in the cycle keeps the other half from the cycle's reading and both
    // halves answer with what was written.
    ASSERT_TRUE(port.writeRegisterLocked(half(0x06, Regid::kHighHalf), 0x3333, false));
    EXPECT_EQ(sent(1), Requests{"0633332222X"});
    EXPECT_EQ(read(half(0x06, Regid::kHighHalf)), 0x3333);
    EXPECT_EQ(read(half(0x06, Regid::kLowHalf)), 0x2222);
    // The whole register written: its halves follow.
    ASSERT_TRUE(port.writeRegisterLocked(Regid(0x06), 0x0a0b0c0d, false));
    EXPECT_EQ(read(half(0x06, Regid::kLowHalf)), 0x0c0d);
    EXPECT_EQ(read(half(0x06, Regid::kHighHalf)), 0x0a0b);
    EXPECT_EQ(sent(1), Requests{"060a0b0c0dX"});

    // After the cycle every half asks the drive again, so a read-back after a write shows
    // what the drive kept, not what was written.
    ASSERT_TRUE(port.readCacheCycle(false));
    drive.write(Regid(0x06), 0x44445555, 32);
    EXPECT_EQ(read(half(0x06, Regid::kHighHalf)), 0x4444);
    EXPECT_EQ(read(half(0x06, Regid::kLowHalf)), 0x5555);
    EXPECT_EQ(sent(2), (Requests{"3d0006X", "3d0006X"}));
    ASSERT_TRUE(port.writeRegisterLocked(half(0x06, Regid::kLowHalf), 0x1234, false));
    EXPECT_EQ(sent(2), (Requests{"3d0006X", "0644441234X"}));  // the write reached the drive
    drive.write(Regid(0x06), 0x44449999, 32);                   // which keeps another value
    EXPECT_EQ(read(half(0x06, Regid::kLowHalf)), 0x9999);
    EXPECT_EQ(sent(1), Requests{"3d0006X"});

    // A thread without a cycle of its own never answers from another thread's cache.
    ASSERT_TRUE(port.readCacheCycle(true));
    EXPECT_EQ(read(half(0x06, Regid::kLowHalf)), 0x9999);
    std::thread other([&] {
        EXPECT_EQ(read(half(0x06, Regid::kLowHalf)), 0x9999);
        EXPECT_EQ(read(half(0x06, Regid::kHighHalf)), 0x4444);
    });
    other.join();
    EXPECT_EQ(sent(3), (Requests{"3d0006X", "3d0006X", "3d0006X"}));
}

TEST_F(PortFixture, TheHalvesOfA16BitRegisterShareItsOneReadPerCycle) {
    // 0xCF has no definition here: the built-in table makes it a 16-bit register whose
    // halves both exist.
    const Regid low = half(0xCF, Regid::kLowHalf), high = half(0xCF, Regid::kHighHalf), whole(0xCF);
    ASSERT_FALSE(port.is32Bit(whole));
    drive.define(whole, 16, 0x8001);
    openPort();
    ASSERT_TRUE(port.readCacheCycle(true));
    // A half of a 16-bit register reads as the register itself (the word, signed), so the
    // halves and the register come from one request.
    for (const Regid& regid : {low, high, whole}) {
        int32_t value = 0;
        uint32_t raw = 0;
        ASSERT_TRUE(port.readRegisterLocked(regid, value, raw, false)) << regid.toString();
        EXPECT_EQ(value, -32767) << regid.toString();
        EXPECT_EQ(raw, 0x8001u) << regid.toString();
    }
    EXPECT_EQ(sent(1), Requests{"3d00cfX"});

    // Written in the cycle: the low half writes the word, the high half leaves it as it was;
    // every form then answers with what the drive took, without asking again.
    ASSERT_TRUE(port.writeRegisterLocked(low, 0x0042, false));
    EXPECT_EQ(sent(1), Requests{"cf0042X"});
    EXPECT_EQ(drive.value(whole), 0x0042u);
    ASSERT_TRUE(port.writeRegisterLocked(high, 0x7777, false));
    EXPECT_EQ(sent(1), Requests{"cf0042X"});
    for (const Regid& regid : {high, low, whole}) EXPECT_EQ(read(regid), 0x42) << regid.toString();
    EXPECT_EQ(sent(0), Requests{});

    // After the cycle each half asks the drive again.
    ASSERT_TRUE(port.readCacheCycle(false));
    drive.write(whole, 0x0101, 16);
    EXPECT_EQ(read(high), 0x0101);
    EXPECT_EQ(read(low), 0x0101);
    EXPECT_EQ(sent(2), (Requests{"3d00cfX", "3d00cfX"}));
}

TEST_F(PortFixture, RemembersTheWrittenRegisters) {
    openPort();
    EXPECT_FALSE(port.wasWritten(Regid(0x20)));
    ASSERT_TRUE(port.writeRegisterLocked(Regid(0x20), 1, false));
    ASSERT_TRUE(port.writeRegisterLocked(half(0x06, Regid::kHighHalf), 1, false));
    EXPECT_TRUE(port.wasWritten(Regid(0x06)));  // the whole register
    EXPECT_TRUE(port.takeWrittenRegister(Regid(0x20)));
    EXPECT_FALSE(port.takeWrittenRegister(Regid(0x20)));
    EXPECT_TRUE(port.takeWrittenRegister(half(0x06, Regid::kLowHalf)));
    // Registers the port skips are not written.
    ASSERT_TRUE(port.writeRegisterLocked(Regid(0x30), 1, false));
    EXPECT_FALSE(port.wasWritten(Regid(0x30)));
    // Every write (but of the read-request register) empties the title text.
    port.setTitleText("printed");
    ASSERT_TRUE(port.writeRegisterLocked(Regid(0x20), 2, false));
    EXPECT_EQ(port.titleText(), "");
}

// A write the line did not take is a failure, whichever way it went: not counted as written,
// not in the read caches, and the first error names it.
TEST_F(PortFixture, AWriteTheLineDidNotTakeIsAFailure) {
    using Write = std::function<bool(ZolmarPort&)>;
    const struct Case {
        const char* name;
        Regid regid;
        Write write;
    } cases[] = {
        {"16-bit", Regid(0x20), [](ZolmarPort& p) { return p.writeRegisterLocked(Regid(0x20), 7, false); }},
        {"32-bit", Regid(0x05), [](ZolmarPort& p) { return p.writeRegisterLocked(Regid(0x05), 7, false); }},
        {"in a transaction", Regid(0x20),
         [](ZolmarPort& p) {
             bool ok = false;
             p.inTransaction("",
                             [&](ZolmarPort::Transaction& drive) { ok = drive.writeRegister(Regid(0x20), 7, false); });
             return ok;
         }},
        {"all 32 bits", Regid(0x06),
         [](ZolmarPort& p) {
             bool ok = false;
             p.inTransaction("", [&](ZolmarPort::Transaction& drive) { ok = drive.writeWhole32(Regid(0x06), 7); });
             return ok;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedSerialLink line(drive);
        ASSERT_EQ(port.open(line.deviceName(), 115200), 0);
        ASSERT_TRUE(port.readCacheCycle(true));
        EXPECT_EQ(read(c.regid), 0);
        port.clearErrorText();
        line.hangUp();
        EXPECT_FALSE(c.write(port));
        EXPECT_FALSE(port.wasWritten(c.regid));
        EXPECT_EQ(read(c.regid), 0);  // the cached reading, not the value that never went out
        EXPECT_EQ(port.errorText().rfind("COM fail write ", 0), 0u) << port.errorText();
        ASSERT_TRUE(port.readCacheCycle(false));
        port.close();
    }
}

TEST_F(PortFixture, ReadBackWarningIsShownAfterTheLockIsReleased) {
    openPort();
    int32_t value = 0x12345;  // the drive keeps 16 bits of it
    EXPECT_TRUE(port.writeAndVerify(Regid(0x20), value, true, true));
    EXPECT_EQ(value, 0x2345);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Value changed by the Drive (74565 (0x12345) -> 9029 (0x2345))! id=0x20");
    EXPECT_EQ(boxes[0].caption, "Warning");
    EXPECT_TRUE(boxes[0].lockFree);

    value = 0x1234;
    EXPECT_TRUE(port.writeAndVerify(Regid(0x20), value, false, true));
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(PortFixture, FailuresAreReportedWithTheFirstErrorText) {
    int32_t value = 0;
    uint32_t raw = 0;
    // Closed: no request; with showErr the box.
    EXPECT_FALSE(port.readRegisterLocked(Regid(0x20), value, raw, true));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Drive is not online!");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_TRUE(boxes[0].lockFree);
    EXPECT_FALSE(port.checkOnline(false));
    EXPECT_EQ(boxes.size(), 1u);

    openPort();
    boxes.clear();
    link.setSilent(true);
    EXPECT_FALSE(port.readRegisterLocked(Regid(0x20), value, raw, true));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Fehler beim Lesen des Registers 0x20!");
    EXPECT_TRUE(boxes[0].lockFree);
    const std::string first = "COM fail read 0/1 3d0020X, Timed out after reading 0 of 2 bytes, ";
    EXPECT_EQ(port.errorText(), first);
    EXPECT_EQ(port.transportData().failedReads, 1);
    EXPECT_EQ(port.transportData().firstFailedRegid.toString(), "0x20");
    EXPECT_FALSE(port.readRegisterLocked(Regid(0x05), value, raw, false));
    EXPECT_EQ(port.errorText(), first);
    EXPECT_EQ(port.transportData().failedReads, 2);
    // The first failed read is kept, every one is counted.
    EXPECT_EQ(port.transportData().firstFailedRegid.toString(), "0x20");
    EXPECT_FALSE(port.transportData().firstFailedIs32);
    EXPECT_EQ(maskClock(log.take()), "ERROR COM <t>: " + first +
                                         "\n"
                                         "ERROR COM <t>: COM fail read 0/2 3d0005X, Timed out after reading 0 of "
                                         "4 bytes, \n");
    // An open starts the count again; a 32-bit read kept as the first says so.
    openPort();
    EXPECT_FALSE(port.readRegisterLocked(Regid(0x05), value, raw, false));
    EXPECT_EQ(port.transportData().failedReads, 1);
    EXPECT_EQ(port.transportData().firstFailedRegid.toString(), "0x05");
    EXPECT_TRUE(port.transportData().firstFailedIs32);
    log.take();
}

// Bytes that arrive where no reply is due prove the line out of step: the read whose request
// the drain ran before fails, the reading before it is doubted, and the next read is in step.
// Before, the read after the drain took its reply as proven.
TEST_F(PortFixture, StrayBytesAreDrainedAndLogged) {
    openPort();
    port.setFlushBeforeCommand(5);
    const StampedReading started = StampedReading::start();
    ASSERT_TRUE(port.readCacheCycle(true));
    read(Regid(0x20));
    link.sendNow("\x01\x02");
    ASSERT_TRUE(link.waitForUnreadBytes(2, 5000));
    int32_t value = 7;
    uint32_t raw = 0;
    EXPECT_FALSE(port.readRegisterLocked(Regid(0x1b), value, raw, false));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(maskClock(log.take()),
              "ERROR COM <t>: read flushed, previous read=3d0020X->0000, flushed bytes=2 data=01 02 , "
              "this regid=0x1b, why=ZolmarPort::_ReadInternal\n");
    EXPECT_EQ(port.transportData().failedReads, 1);
    // Neither reading is current for a display that started before.
    EXPECT_TRUE(registerWriteGenerations().doubtedSince(Regid(0x20), started.since));
    EXPECT_FALSE(started.current(Regid(0x20)));
    EXPECT_FALSE(started.current(Regid(0x1b)));
    EXPECT_FALSE(registerWriteGenerations().doubtedSince(Regid(0x24), started.since));
    EXPECT_EQ(read(Regid(0x1b)), 0x2105);
    // The cycle no longer holds the doubted reading: the drive is asked again.
    link.clearRequests();
    read(Regid(0x20));
    EXPECT_EQ(sent(1), Requests{"3d0020X"});
    port.readCacheCycle(false);
}

// Without a drain wait (the default), a reply longer than the register's width leaves its
// rest on the line; the next read still gets its own reply, and the rest is logged.
// A reply longer than asked (the drive answers 32 bits, the definition says 16): the bytes
// behind it could as well be the reply of another request, so the read fails and they are
// drained, even without a drain wait; the next reads are in step.
TEST_F(PortFixture, AReplyWithBytesBehindItFailsAndTheBytesAreDrained) {
    drive.define(Regid(0x20), 32, 0x2f300015);
    openPort();
    ASSERT_EQ(port.transportData().flushBeforeCommand, 0);
    int32_t value = 0;
    uint32_t raw = 0;
    EXPECT_FALSE(port.readRegisterLocked(Regid(0x20), value, raw, false));
    EXPECT_EQ(read(Regid(0x1b)), 0x2105);
    EXPECT_EQ(read(Regid(0x1b)), 0x2105);
    EXPECT_EQ(maskClock(log.take()),
              "ERROR COM <t>: COM fail read 3d0020X, 2 stray bytes after the reply 0015\n"
              "ERROR COM <t>: read flushed, previous read=->, flushed bytes=2 data=30 2f , "
              "this regid=0x20, why=ZolmarPort::_ReadInternal\n"
              "INFO  firmware version changed from 0 to 261, from drive\n");
    EXPECT_EQ(port.transportData().failedReads, 1);
}

// A drive that answers some reads after the time-out: every read either fails or gives the
// value of the register it asked for, never the late answer to an earlier request. Before, a
// late answer was read as the next request's reply, and each value after it was another
// register's.
TEST_F(PortFixture, ALateAnswerIsNeverTakenAsAnotherRequestsReply) {
    struct Register {
        Regid regid;
        uint32_t value;
    };
    const Register registers[] = {{Regid(0x20), 0x2020}, {Regid(0x21), 0x2121}, {Regid(0x1b), 0x2105},
                                  {indexed(0x805, 1), 0x0851}, {indexed(0x805, 2), 0x0852}};
    for (const Register& r : registers) drive.define(r.regid, 16, r.value);
    settings.readTimeout = 60;
    openPort();
    for (int32_t delayMs : {90, 200}) {
        SCOPED_TRACE(delayMs);
        link.setLateAnswers(4, delayMs);
        int failed = 0, right = 0;
        for (int i = 0; i < 40; ++i) {
            const Register& r = registers[i % 5];
            int32_t value = -1;
            uint32_t raw = 0;
            if (!port.readRegisterLocked(r.regid, value, raw, false)) {
                ++failed;
                continue;
            }
            EXPECT_EQ(raw, r.value) << "read " << i << " of " << r.regid.toString();
            ++right;
        }
        EXPECT_GT(failed, 0);  // the late answers were late
        EXPECT_GT(right, 10);  // most reads still succeed, also on a busy machine
        link.setLateAnswers(0, 0);
        // The last late answer is on the line before the next round starts.
        ASSERT_TRUE(link.waitUntilAnswered(10000));
        port.proveLastReading();
    }
    log.take();
}

// The command wait comes before every request, the reply wait between a read request and its
// reply.
TEST_F(PortFixture, AReadWaitsBeforeItsRequestAndBeforeItsReply) {
    openPort();
    port.setWaitCommand(40);
    port.setWaitReply(40);
    port.setFlushAfterWrite(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read(Regid(0x1b)), 0x2105);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(80));
    log.take();
}

// A drive that starts sending without pause (a wrong device, a wrong baud rate), at the first
// request or after some good answers: every read fails within its bound and names the flood,
// a block read ends within its bound; the port closes at once. Before, the drain before the
// next request never ended (and its count overflowed after 2 GiB into a copy outside its
// buffer).
TEST_F(PortFixture, ALineThatKeepsSendingFailsEveryReadWithinItsBound) {
    for (int32_t goodAnswers : {0, 3}) {
        SCOPED_TRACE(goodAnswers);
        SimulatedSerialLink flooding{drive};
        flooding.setFloodAfter(goodAnswers);
        ASSERT_EQ(port.open(flooding.deviceName(), 115200), 0) << port.errorText();
        for (int32_t i = 0; i < goodAnswers; ++i) EXPECT_EQ(read(Regid(0x1b)), 0x2105);
        EXPECT_EQ(port.floodText(), "");
        const std::string named = flooding.deviceName() + " sends without pause: ";
        for (int attempt = 0; attempt < 3; ++attempt) {
            int32_t value = 0;
            uint32_t raw = 0;
            const auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(port.readRegisterLocked(Regid(0x20), value, raw, false));
            // A block read has no end mark to tell its words from the noise; it ends in time.
            int32_t words[4] = {};
            port.writeNbitRead16(Regid(0x10), 0, words, 4);
            // Two drains of at most the wait, the read time-out and a busy machine's room.
            EXPECT_LT(std::chrono::steady_clock::now() - start, busymachine::kSlack);
            EXPECT_EQ(port.floodText().compare(0, named.size(), named), 0) << port.floodText();
        }
        EXPECT_NE(port.errorText().find(named), std::string::npos) << port.errorText();
        const auto closing = std::chrono::steady_clock::now();
        port.close();
        EXPECT_LT(std::chrono::steady_clock::now() - closing, busymachine::kSlack);
        port.clearErrorText();
    }
    log.take();
}

// Under ReaskFailedReads a failed read is asked once more, after the line fell quiet: a late
// answer (past the read time-out) then does not fail the read, nor the one after it (the late
// answer is not taken for the second request's reply). Without it the read fails at once; a
// silent drive is asked exactly twice.
TEST_F(PortFixture, AFailedReadIsAskedOnceMoreAfterTheLineFellQuietWhenAsked) {
    struct Case {
        const char* name;
        bool reask;
        bool silent;
        bool readOk;
        size_t asked;
    };
    for (const Case& c : {Case{"late, asked again", true, false, true, 2}, Case{"late, not asked again", false, false, false, 1},
                          Case{"silent, asked again", true, true, false, 2}}) {
        SCOPED_TRACE(c.name);
        SimulatedSerialLink line{drive};
        // The second read is answered 450 ms late, past the 300 ms read time-out.
        line.setLateAnswers(2, 450);
        ASSERT_EQ(port.open(line.deviceName(), 115200), 0) << port.errorText();
        EXPECT_EQ(read(Regid(0x1b)), 0x2105);
        line.setSilent(c.silent);
        std::optional<ZolmarPort::ReaskFailedReads> reask;
        if (c.reask) reask.emplace();
        int32_t value = 0;
        uint32_t raw = 0;
        EXPECT_EQ(port.readRegisterLocked(Regid(0x20), value, raw, false), c.readOk);
        const std::vector<std::string> requests = line.requests();
        EXPECT_EQ(size_t(std::count(requests.begin(), requests.end(), "3d0020X")), c.asked)
            << testing::PrintToString(requests);
        // The line is in step again: the next read is the next request's reply.
        if (c.readOk) { EXPECT_EQ(read(Regid(0x1b)), 0x2105); }
        reask.reset();
        port.close();
        port.clearErrorText();
        log.take();
    }
}

// A drive that answers a read 220 to 350 ms late, past the 110 ms read time-out: under
// ReaskFailedReads the late answer is drained, the log says it came late, and the read is
// asked again once the line fell quiet behind it, with the drive's value. Before, an answer in
// the last part of the drain's window was called a flood ("sends without pause: 2 bytes in
// 400 ms") and the read was never asked again.
TEST_F(PortFixture, AReadAnsweredLateIsAskedAgainAndNoFlood) {
    settings.readTimeout = 100;
    drive.write(Regid(0x20), 0x1234, 16);
    for (int32_t lateMs : {220, 260, 300, 350}) {
        SCOPED_TRACE(lateMs);
        SimulatedSerialLink line{drive};
        line.setLateAnswers(2, lateMs);  // the read of 0x20 below
        ASSERT_EQ(port.open(line.deviceName(), 115200), 0) << port.errorText();
        EXPECT_EQ(read(Regid(0x1b)), 0x2105);
        log.take();
        ZolmarPort::ReaskFailedReads reask;
        EXPECT_EQ(read(Regid(0x20)), 0x1234);
        EXPECT_EQ(port.floodText(), "");
        const std::vector<std::string> requests = line.requests();
        EXPECT_EQ(std::count(requests.begin(), requests.end(), "3d0020X"), 2) << testing::PrintToString(requests);
        const std::string logged = log.take();
        EXPECT_NE(logged.find("COM read 3d0020X answered late: 2 bytes after the read's time-out"), std::string::npos)
            << logged;
        EXPECT_EQ(logged.find("without pause"), std::string::npos) << logged;
        port.close();
        port.clearErrorText();
        log.take();
    }
}

// After a read that timed out, awaitLateAnswer waits for the answer the drive still owes and
// removes it: the read asked again then gets its own reply, and the line is in step behind it.
TEST_F(PortFixture, AnAnswerStillOwedIsAwaitedAndRemoved) {
    settings.readTimeout = 100;
    drive.write(Regid(0x20), 0x1234, 16);
    SimulatedSerialLink line{drive};
    line.setLateAnswers(2, 600);  // the first read of 0x20, far past the 110 ms time-out
    ASSERT_EQ(port.open(line.deviceName(), 115200), 0) << port.errorText();
    EXPECT_EQ(read(Regid(0x1b)), 0x2105);
    int32_t value = 0;
    uint32_t raw = 0;
    EXPECT_FALSE(port.readRegisterLocked(Regid(0x20), value, raw, false));
    EXPECT_TRUE(port.awaitLateAnswer());
    line.setLateAnswers(0, 0);
    // Nothing more is owed.
    EXPECT_FALSE(port.awaitLateAnswer());
    EXPECT_EQ(read(Regid(0x20)), 0x1234);
    EXPECT_EQ(read(Regid(0x1b)), 0x2105);
    port.close();
    port.clearErrorText();
    log.take();
}

// A read's error stands as the line's unrecovered error until that register is read again
// with its reply (an error outside a read: until any read is); the first error of all stays
// in errorText. Before, a time-out that the next read recovered stood among the drive's
// errors until the user cleared them.
TEST_F(PortFixture, AnErrorStandsUntilAReadRecoversIt) {
    openPort();
    // Only the first read of 0x20 goes unanswered.
    std::atomic<int> readsOf20{0};
    link.setRequestHook([&](uint32_t code, uint32_t value) {
        link.setSilent(code == 0x3d && value == 0x20 && ++readsOf20 == 1);
        return std::vector<uint16_t>{};
    });
    int32_t value = 0;
    uint32_t raw = 0;
    EXPECT_FALSE(port.readRegisterLocked(Regid(0x20), value, raw, false));
    const std::string timedOut = port.unrecoveredErrorText();
    EXPECT_NE(timedOut.find("3d0020X"), std::string::npos) << timedOut;
    EXPECT_EQ(port.errorText(), timedOut);
    // Another register's read does not recover 0x20's.
    EXPECT_EQ(read(Regid(0x1b)), 0x2105);
    EXPECT_EQ(port.unrecoveredErrorText(), timedOut);
    EXPECT_EQ(read(Regid(0x20)), 0);
    EXPECT_EQ(port.unrecoveredErrorText(), "");
    EXPECT_EQ(port.errorText(), timedOut);
    link.setRequestHook(nullptr);

    port.logError("outside any read");
    EXPECT_EQ(port.unrecoveredErrorText(), "outside any read");
    EXPECT_EQ(read(Regid(0x1b)), 0x2105);
    EXPECT_EQ(port.unrecoveredErrorText(), "");
    port.logError("cleared by the user");
    port.clearErrorText();
    EXPECT_EQ(port.unrecoveredErrorText(), "");
    EXPECT_EQ(port.errorText(), "");
    log.take();
}

// A device that flooded and then stopped leaves its bytes waiting on the line: the next open
// throws them away, the log counts them, and the drive answers at once. Before, each of the
// next connects read 4096 of them and failed as "sends without pause: 4096 bytes in 0 ms".
TEST_F(PortFixture, AnOpenThrowsAwayWhatAFloodLeftWaiting) {
    SimulatedSerialLink line{drive};
    line.setFloodAfter(0, 200);
    ASSERT_EQ(port.open(line.deviceName(), 115200), 0) << port.errorText();
    int32_t value = 0;
    uint32_t raw = 0;
    EXPECT_FALSE(port.readRegisterLocked(Regid(0x1b), value, raw, false));
    EXPECT_NE(port.floodText(), "");
    port.close();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (line.flooding() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(line.flooding());
    log.take();

    ASSERT_EQ(port.open(line.deviceName(), 115200), 0) << port.errorText();
    EXPECT_EQ(read(Regid(0x1b)), 0x2105);
    EXPECT_EQ(port.floodText(), "");
    const std::string logged = maskClock(log.take());
    EXPECT_NE(logged.find("INFO  COM <t>: threw away "), std::string::npos) << logged;
    EXPECT_NE(logged.find(" bytes waiting at the open\n"), std::string::npos) << logged;
}

// The waits for the drive-access lock of the operations that change the port itself end at the
// lock's deadline too, logged with the holder, the operation not done. Before, they waited
// as long as the holder kept the lock.
TEST_F(PortFixture, PortChangesWaitForTheLockNoLongerThanItsDeadline) {
    openPort();
    port.setLockDeadline(0.2);
    // The holder keeps the lock until every change has returned: each one gave up on its own.
    std::atomic<bool> holding{false}, released{false};
    std::thread holder([&] {
        port.inTransaction("a stuck holder", [&](ZolmarPort::Transaction&) {
            holding = true;
            while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"ZolmarPort::setTiming", [&] { port.setTiming(true); }},
        {"ZolmarPort::changeData", [&] { port.setWaitCommand(5); }},
        {"ZolmarPort::offlineMaps", [&] { port.offlineMaps(); }},
        {"ZolmarPort::close", [&] { port.close(); }},
    };
    for (const auto& [label, change] : changes) {
        SCOPED_TRACE(label);
        change();
        const std::string logged = log.take();
        EXPECT_NE(logged.find(std::string("(held by \"a stuck holder\"): \"") + label + "\" not done"),
                  std::string::npos)
            << logged;
    }
    EXPECT_TRUE(port.isOpen());  // the close was not done
    released = true;
    holder.join();
    port.setLockDeadline(ZolmarPort::kLockDeadlineSeconds);
}

TEST_F(PortFixture, DebugLinesTraceWritesAndReads) {
    port.setDebug(true);
    openPort();
    drive.write(Regid(0x05), 0xfffffffe, 32);
    read(Regid(0x20));
    read(Regid(0x05));
    ASSERT_TRUE(port.writeRegisterLocked(Regid(0x20), 3, false));
    EXPECT_EQ(maskClock(log.take()),
              "DEBUG COM <t>: write 3d0020X\n"
              "DEBUG COM <t>: read 0000 0 0\n"
              "DEBUG COM <t>: write 3d0005X\n"
              "DEBUG COM <t>: read fffffffe -2 4294967294\n"
              "DEBUG COM <t>: write 200003X\n");
}

// A block read's trace shows up to eight words; " ..." follows only when words were left out.
TEST_F(PortFixture, BlockReadTraceMarksOnlyWordsLeftOut) {
    port.setDebug(true);
    openPort();
    struct Case {
        int count;
        const char* words;
    };
    const Case cases[] = {
        {3, "3 x 2 bytes 0001 0002 0003\n"},
        {4, "4 x 2 bytes 0001 0002 0003 0004\n"},
        {5, "5 x 2 bytes 0001 0002 0003 0004 ...\n"},
        {8, "8 x 2 bytes 0001 0002 0003 0004 0005 0006 0007 0008\n"},
        {9, "9 x 2 bytes 0001 0002 0003 0004 0005 0006 0007 0008 ...\n"},
    };
    for (const Case& c : cases) {
        link.setRequestHook([&c](uint32_t code, uint32_t) {
            std::vector<uint16_t> reply;
            for (int i = 1; code == 0x20 && i <= c.count; ++i) reply.push_back(uint16_t(i));
            return reply;
        });
        int32_t words[9] = {};
        EXPECT_EQ(port.writeNbitRead16(Regid(0x20), 1, words, c.count), c.count);
        EXPECT_EQ(maskClock(log.take()), std::string("DEBUG COM <t>: write 200001X\nDEBUG COM <t>: read ") + c.words)
            << c.count;
    }
}

TEST_F(PortFixture, BlockReadsAfterAWrite) {
    openPort();
    int32_t words[3] = {1, 2, 3};
    // An unavailable register: n zeros and the count n, without a request.
    EXPECT_EQ(port.writeNbitRead16(Regid(0x30), 1, words, 3), 3);
    EXPECT_EQ(words[0] | words[1] | words[2], 0);
    EXPECT_EQ(sent(0), Requests{});
    // The drive answers a read request of a 32-bit register with two words.
    drive.write(Regid(0x05), 0x00020001, 32);
    EXPECT_EQ(port.writeNbitRead16(Regid(0x3d), 0x05, words, 2), 2);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], 2);
    EXPECT_EQ(sent(1), Requests{"3d0005X"});
    port.close();
    EXPECT_EQ(port.writeNbitRead16(Regid(0x3d), 0x05, words, 2), 0);
}

// A block read on a line that repeats, delays or splits answers: a block it accepts holds the
// drive's own words, never another request's answer with the block shifted behind it. A
// block whose reply has bytes behind it fails; stray bytes found before its request are
// drained until the line is quiet, and the reply after them counts once nothing follows it.
// Either way the next block read is in step.
TEST_F(PortFixture, ABlockReadIsNeverAcceptedWithShiftedWords) {
    const std::vector<uint16_t> block = {0xb001, 0xb002, 0xb003};
    std::thread sender;
    struct Case {
        const char* name;
        int32_t waitCommand;
        std::function<void()> fault;  // set before the single read of 0x1b that comes first
        bool readFirst;               // whether that single read comes first
        bool proven;                  // the block read must succeed
    };
    const Case cases[] = {
        {"answer repeated 5 ms later, no command wait", 0, [&] { link.setRepeatAnswers(1, 5); }, true, false},
        {"answer repeated 30 ms later", 0, [&] { link.setRepeatAnswers(1, 30); }, true, false},
        {"answer repeated within the command wait", 60, [&] { link.setRepeatAnswers(1, 5); }, true, true},
        {"answer later than the read's time-out and the quiet wait", 0, [&] { link.setLateAnswers(1, 600); }, true,
         false},
        {"stray bytes whose rest comes after the drain", 0,
         [&] {
             link.setAnswerDelayMs(30);
             link.sendNow("\x01");
             ASSERT_TRUE(link.waitForUnreadBytes(1, 5000));  // waiting at the port
             // The fault's own shape: the rest comes a little later.
             sender = std::thread([&] {
                 std::this_thread::sleep_for(std::chrono::milliseconds(15));
                 link.sendNow("\x02");
             });
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openPort();
        link.setRequestHook([&](uint32_t code, uint32_t value) {
            return code == 0x20 && value == 3 ? block : std::vector<uint16_t>{};
        });
        port.setWaitCommand(c.waitCommand);
        c.fault();
        if (c.readFirst) {
            int32_t value = 0;
            uint32_t raw = 0;
            port.readRegisterLocked(Regid(0x1b), value, raw, false);
        }
        int32_t words[3] = {};
        const int got = port.writeNbitRead16(Regid(0x20), 3, words, 3);
        if (c.proven) { EXPECT_EQ(got, 3); }
        if (got == 3) { EXPECT_EQ(std::vector<uint16_t>(words, words + 3), block); }
        if (sender.joinable()) sender.join();
        link.setRepeatAnswers(0, 0);
        link.setLateAnswers(0, 0);
        link.setAnswerDelayMs(0);
        // Every late answer and copy is on the line before the next block read.
        ASSERT_TRUE(link.waitUntilAnswered(10000));
        int32_t after[3] = {};
        EXPECT_EQ(port.writeNbitRead16(Regid(0x20), 3, after, 3), 3);
        EXPECT_EQ(std::vector<uint16_t>(after, after + 3), block);
        port.close();
        link.setRequestHook(nullptr);
    }
}

// A re-asked read whose reply the line spoils again (the drive's answer came, with a copy of it
// behind) is asked once more: the drive answers, the line failed. The third reply is clean.
TEST_F(PortFixture, AReaskedReadThatTheDriveAnswersIsAskedAgainUntilItsReplyIsClean) {
    SimulatedSerialLink line{drive};
    ASSERT_EQ(port.open(line.deviceName(), 115200), 0) << port.errorText();
    EXPECT_EQ(read(Regid(0x1b)), 0x2105);
    int asked = 0;
    line.setRequestHook([&](uint32_t code, uint32_t value) {
        if (code == 0x3d && value == 0x20) {
            ++asked;
            line.setLateAnswers(asked == 1 ? 1 : 0, 450);   // past the 300 ms read time-out
            line.setRepeatAnswers(asked == 2 ? 1 : 0, 30);  // a copy right behind the reply
        }
        return std::vector<uint16_t>{};
    });
    ZolmarPort::ReaskFailedReads reask;
    int32_t value = 0;
    uint32_t raw = 0;
    EXPECT_TRUE(port.readRegisterLocked(Regid(0x20), value, raw, false));
    EXPECT_EQ(value, int32_t(drive.value(Regid(0x20))));
    EXPECT_EQ(asked, 3);
    line.setRequestHook(nullptr);
    ASSERT_TRUE(line.waitUntilAnswered(10000));  // the copy behind the second reply too
    port.proveLastReading();
    EXPECT_EQ(read(Regid(0x1b)), 0x2105);
    port.close();
    port.clearErrorText();
    log.take();
}

// A line that delivers an answer twice hands the copy over as the next read's reply. When that
// read's own answer is quick it follows as stray bytes and refutes the reading; when it comes
// after the read's time-out, nothing but the reply's bytes (the previous reply's again) tells.
// On a line that has been out of step such a read is asked once more, and what it gives is its
// own register's value or nothing; two registers that really hold the same value read as they
// are, for one request more. A line that never was out of step pays no request for them.
TEST_F(PortFixture, AReplyThatRepeatsThePreviousOneIsNeverTakenAsAnotherRegistersValue) {
    settings.readTimeout = 100;
    struct Case {
        const char* name;
        uint32_t valueOf20;
        bool repeated;       // 0x1b's answer comes a second time, 30 ms after the first
        bool ownAnswerLate;  // 0x20's answers come 150 ms late, past the time-out
        bool outOfStepBefore;
        // A quick answer right behind the copy refutes the reply when the reader sees it there;
        // seen only later, the copy is asked again and the quick answer is the second request's
        // reply, or refutes it: either way, what is read is 0x20's own value (none: either).
        std::optional<bool> readOk;
        size_t asked;  // requests for 0x20
        size_t askedAtMost;
    };
    // With 0x20's own answer late, the read asked again may get that late answer, its own
    // register's value, or nothing: on a busy machine the late answer can beat the second
    // request's time-out.
    for (const Case& c : {Case{"a copy of 0x1b's answer, 0x20's own late", 0x1234, true, true, true, std::nullopt, 2, 2},
                          Case{"a copy of 0x1b's answer, 0x20's own quick", 0x1234, true, false, true, std::nullopt, 1, 2},
                          Case{"equal values on a line that was out of step", 0x2105, false, false, true, true, 2, 2},
                          Case{"equal values on a line never out of step", 0x2105, false, false, false, true, 1, 1}}) {
        SCOPED_TRACE(c.name);
        drive.write(Regid(0x20), c.valueOf20, 16);
        openPort();
        if (c.outOfStepBefore) {
            link.sendNow("\x01");
            ASSERT_TRUE(link.waitForUnreadBytes(1, 5000));
            port.proveLastReading();  // drains the stray byte
            EXPECT_EQ(read(Regid(0x05)), 0);  // the first reply after it is checked with a wait
        }
        link.setRequestHook([&](uint32_t code, uint32_t value) {
            if (code == 0x3d && value == 0x1b) link.setRepeatAnswers(c.repeated ? 1 : 0, 30);
            if (code == 0x3d && value == 0x20) {
                link.setRepeatAnswers(0, 0);
                link.setLateAnswers(c.ownAnswerLate ? 1 : 0, 150);
            }
            return std::vector<uint16_t>{};
        });
        EXPECT_EQ(read(Regid(0x1b)), 0x2105);
        int32_t value = 0;
        uint32_t raw = 0;
        const bool ok = port.readRegisterLocked(Regid(0x20), value, raw, false);
        if (c.readOk) { EXPECT_EQ(ok, *c.readOk); }
        if (ok) { EXPECT_EQ(value, int32_t(c.valueOf20)); }
        link.setRequestHook(nullptr);
        link.setLateAnswers(0, 0);
        ASSERT_TRUE(link.waitUntilAnswered(10000));  // the late answers are in
        const std::vector<std::string> requests = link.requests();
        const size_t asked = size_t(std::count(requests.begin(), requests.end(), "3d0020X"));
        EXPECT_GE(asked, c.asked) << testing::PrintToString(requests);
        EXPECT_LE(asked, c.askedAtMost) << testing::PrintToString(requests);
        // Once the late answers are in and drained, the line is in step again.
        port.proveLastReading();
        EXPECT_EQ(read(Regid(0x1b)), 0x2105);
        EXPECT_EQ(read(Regid(0x20)), int32_t(c.valueOf20));
        port.close();
        port.clearErrorText();
        link.takeRequests(0);
    }
}

TEST_F(PortFixture, WriteAndOfflineClosesEvenWhenTheWriteFails) {
    openPort();
    EXPECT_TRUE(port.writeRegisterAndOffline(Regid(0x20), 9));
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(sent(1), Requests{"200009X"});
    EXPECT_EQ(drive.value(Regid(0x20)), 9u);

    openPort();
    link.hangUp();
    EXPECT_FALSE(port.writeRegisterAndOffline(Regid(0x20), 10));
    EXPECT_FALSE(port.isOpen());
}

TEST_F(PortFixture, TimingAndRecorder) {
    openPort();
    port.setTiming(true);
    port.setRecordThread(WrapSemaphore::currentThreadId());
    ASSERT_TRUE(port.readCacheCycle(true));
    read(Regid(0x20));
    read(Regid(0x20));  // a cache hit is not timed
    read(Regid(0x05));
    ASSERT_TRUE(port.writeRegisterLocked(Regid(0x1b), 0x2106, false));
    PortStatistics statistics = port.statistics();
    EXPECT_EQ(statistics.read16.duration.count, 1);
    EXPECT_EQ(statistics.read32.duration.count, 1);
    EXPECT_EQ(statistics.write16.wait.count, 1);
    EXPECT_GT(statistics.read16.duration.last, 0.0);
    EXPECT_EQ(statistics.watchedRead.wait.count, 0);

    RegisterMaps recorded = port.recorder();
    EXPECT_EQ(recorded.values16.size(), 2u);  // 0x20 and 0x1b
    EXPECT_EQ(recorded.values16.at(Regid(0x1b)), 0x2106);
    EXPECT_EQ(recorded.values32.count(Regid(0x05)), 1u);
    std::thread other([&] { read(Regid(0x21)); });
    other.join();
    EXPECT_EQ(port.recorder().values16.count(Regid(0x21)), 0u);

    port.setTiming(false);
    port.setTiming(true);  // on again: the records start afresh
    EXPECT_EQ(port.statistics().read16.duration.count, 0);
}

TEST(RunningStatisticTest, KeepsMinMaxAndMean) {
    RunningStatistic statistic;
    for (double x : {0.2, 0.1, 0.3}) statistic.add(x);
    EXPECT_EQ(statistic.count, 3);
    EXPECT_DOUBLE_EQ(statistic.min, 0.1);
    EXPECT_DOUBLE_EQ(statistic.max, 0.3);
    EXPECT_DOUBLE_EQ(statistic.mean, 0.2);
    EXPECT_DOUBLE_EQ(statistic.last, 0.3);
}

// ---- the virtual drive ----

TEST_F(PortFixture, TheVirtualDriveServesMaps) {
    // Maps as a file gives them: an indexed element comes with its index.
    TempDir dir;
    const std::string header = std::string("Zolmar Antriebssteuerungen GmbH Drive data V1.0") + '\0';
    const char records[] = {0x00, 0x20, 0x00, 0x02, 0x12, 0x34, 0x00, 0x05, 0x00, 0x04, 0x00,
                            0x01, 0x00, 0x02, (char)0x83, 0x05, 0x00, 0x02, 0x00, 0x07};
    dir.write("offline.qrf", header + std::string(records, sizeof records));
    RegisterMaps maps;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("offline.qrf"), maps, nullptr), 0);

    port.openVirtual(maps, 0x2105);
    EXPECT_TRUE(port.isOpen());
    EXPECT_TRUE(port.isVirtual());
    EXPECT_EQ(port.portName(), "");
    EXPECT_EQ(port.firmwareVersion(), 0x105);

    int32_t value = 0;
    uint32_t raw = 0;
    bool missing = true;
    ASSERT_TRUE(port.readRegisterLocked(Regid(0x20), value, raw, false, &missing));
    EXPECT_EQ(value, 0x1234);
    EXPECT_FALSE(missing);
    ASSERT_TRUE(port.readRegisterLocked(Regid(0x05), value, raw, false, &missing));
    EXPECT_EQ(raw, 0x10002u);  // only in the 32-bit map
    ASSERT_TRUE(port.readRegisterLocked(half(0x05, Regid::kHighHalf), value, raw, false, &missing));
    EXPECT_EQ(raw, 1u);
    ASSERT_TRUE(port.readRegisterLocked(indexed(0x805, 3), value, raw, false, &missing));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(missing);
    ASSERT_TRUE(port.readRegisterLocked(indexed(0x805, 4), value, raw, false, &missing));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(missing);
    ASSERT_TRUE(port.readRegisterLocked(Regid(0x06), value, raw, false, &missing));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(missing);

    // Writes go into the maps; nothing reaches the drive.
    ASSERT_TRUE(port.writeRegisterLocked(Regid(0x20), 0x55, false));
    ASSERT_TRUE(port.writeRegisterLocked(indexed(0x805, 4), 9, false));
    ASSERT_TRUE(port.writeRegisterLocked(half(0x05, Regid::kLowHalf), 0xabcd, false));
    RegisterMaps offline = port.offlineMaps();
    EXPECT_EQ(offline.values16.at(Regid(0x20)), 0x55);
    EXPECT_EQ(offline.values16.at(indexed(0x805, 4)), 9);
    EXPECT_EQ(offline.values32.at(Regid(0x05)), 0x1abcdu);
    EXPECT_FALSE(port.writeAndSleep(Regid(0x20), 1, 0));
    int32_t verified = 0x77;
    EXPECT_TRUE(port.writeAndVerify(Regid(0x20), verified, false, true));
    EXPECT_EQ(port.offlineMaps().values16.at(Regid(0x20)), 0x77);
    int32_t words[2] = {5, 5};
    EXPECT_EQ(port.writeNbitRead16(Regid(0x20), 1, words, 2), 0);
    EXPECT_TRUE(port.writeRegisterAndOffline(Regid(0x20), 1));
    EXPECT_TRUE(port.isOpen());  // not closed in virtual mode
    EXPECT_EQ(sent(0), Requests{});

    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.offlineMaps().values16.at(Regid(0x20)), 0x77);  // the maps stay
}

// ---- CAN ----

// Points MORVEX_PCANBASIC at the stand-in library for the life of a test.
class LibraryFile {
public:
    explicit LibraryFile(const std::string& path) { ::setenv("MORVEX_PCANBASIC", path.c_str(), 1); }
    ~LibraryFile() { ::unsetenv("MORVEX_PCANBASIC"); }
};

TEST_F(PortFixture, ACanChannelNameOpensTheCanTransport) {
    SimulatedCanBus bus(drive);
    ASSERT_EQ(bus.error(), "");
    LibraryFile library(bus.libraryPath());
    CANParameters parameters;
    parameters.bitRate = 250000;
    port.setCanParameters(&parameters);

    ASSERT_EQ(port.open("pcan_usbbus1", 9600), 0) << port.errorText();
    EXPECT_TRUE(port.inTransaction("", [](ZolmarPort::Transaction& transaction) {
        EXPECT_EQ(transaction.canChannelStatus(), std::optional<uint32_t>(0u));  // a CAN channel, status OK
        EXPECT_EQ(transaction.readRequestEnd(), -1);
        EXPECT_FALSE(transaction.setReadRequestEnd('Y'));
    }));
    EXPECT_EQ(maskClock(log.take()),
              "INFO  COM <t>: open pcan_usbbus1 9600\n"
              "INFO  COM <t>: PCAN.Open CANport?1 status 0x0\n");
    EXPECT_EQ(bus.calls().at(0), "CAN_Initialize(0x51, 0x011c, 0, 0, 0)");  // the parameters' bit rate

    EXPECT_EQ(read(Regid(0x1b)), 0x2105);
    EXPECT_EQ(port.firmwareVersion(), 0x105);
    ASSERT_TRUE(port.writeRegisterLocked(Regid(0x05), 0x12345678, false));
    EXPECT_EQ(drive.value(Regid(0x05)), 0x12345678u);
    EXPECT_EQ(read(Regid(0x05)), 0x12345678);

    bus.setSilent(true);
    int32_t value = 0;
    uint32_t raw = 0;
    EXPECT_FALSE(port.readRegisterLocked(Regid(0x20), value, raw, false));
    // The CAN transport keeps the request text only with debug lines on.
    EXPECT_EQ(port.errorText(), "COM fail read 0/1 , Timed out after reading 0 of 2 bytes, ");
    log.take();
    port.close();
    // The transport's error text is still there when it closes.
    EXPECT_EQ(maskClock(log.take()),
              "INFO  COM <t>: close\n"
              "ERROR COM <t>: close error: Timed out after reading 0 of 2 bytes, \n");
    EXPECT_EQ(bus.calls().back(), "CAN_Uninitialize(0x51)");
}

TEST_F(PortFixture, ACanChannelThatCannotOpenIsReported) {
    SimulatedCanBus bus(drive);
    LibraryFile library(bus.libraryPath());
    bus.setInitializeStatus(platform::pcan::kIllegalOperation);
    CANParameters parameters;
    port.setCanParameters(&parameters);
    EXPECT_NE(port.open("PCAN_USBBUS1", 0), 0);
    EXPECT_EQ(port.errorText().rfind("COM fail open PCAN_USBBUS1. MinimumCANZolmarPort::open PCANPort::open PCAN "
                                     "Initialize failed",
                                     0),
              0u)
        << port.errorText();
}

// ---- set-up before opening ----

TEST_F(PortFixture, PreparePortSetsTimingByTransport) {
    PortParameterRecords records;
    EXPECT_EQ(records.canChannel, "PCAN_USBBUS6");
    PortSetupSettings setup;
    setup.comWaitCommand = 7;
    setup.canWaitCommand = -1;
    setup.comWaitReply = 3;
    setup.canFlushBeforeCommand = 1;
    setup.comFlushBeforeCommand = 4;
    setup.comFlushAfterWrite = true;
    setup.comReadTimeout = 40;
    setup.comWriteTimeoutPerChar = -1;
    setup.comTiming = true;

    preparePort(port, records, setup, "COM2");
    EXPECT_EQ(port.transportData().waitCommand, 7);
    EXPECT_EQ(port.transportData().waitReply, 3);
    EXPECT_EQ(port.transportData().flushBeforeCommand, 4);
    EXPECT_TRUE(port.transportData().flushAfterWrite);
    EXPECT_EQ(records.com.readTimeout, 40);
    EXPECT_EQ(records.com.writeTimeoutPerChar, 10);  // negative keeps the record's value
    EXPECT_EQ(records.com.stopBits, 2);
    EXPECT_TRUE(port.timing());

    preparePort(port, records, setup, "PCAN_USBBUS6");
    EXPECT_EQ(port.transportData().waitCommand, 20);
    EXPECT_EQ(port.transportData().waitReply, 0);
    EXPECT_EQ(port.transportData().flushBeforeCommand, 1);
    EXPECT_FALSE(port.transportData().flushAfterWrite);

    setup.canReadTimeoutMs = 50;
    setup.canReadTimeoutPerWordMs = 2;
    applyCanTimeouts(records.can, setup);
    EXPECT_DOUBLE_EQ(records.can.readTimeout, 0.05);
    EXPECT_DOUBLE_EQ(records.can.readTimeoutPerWord, 0.002);
}

}  // namespace
