// Which registers were written or doubted since a reading started: the decision by which a
// display drops a reading that would put it back to the value before a write, or show
// another register's value.

#include "drive/RegisterWriteGenerations.h"

#include "drive/ZolmarPort.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace {

Regid indexed(int32_t id, int32_t index) {
    Regid regid(id);
    regid.setIndexed(true);
    regid.setIndex(index);
    return regid;
}

// A reading started, then a write of one register: is a reading of another register stale?
TEST(RegisterWriteGenerations, AReadingIsStaleOnlyAfterAWriteOfItsOwnRegister) {
    struct Case {
        const char* what;
        Regid written;
        Regid read;
        bool stale;
    };
    const Case cases[] = {
        {"the same register", Regid(0x31), Regid(0x31), true},
        {"another register", Regid(0x30), Regid(0x31), false},
        {"the high half of the register read", Regid(0x2031), Regid(0x31), true},
        {"the whole register of a low half read", Regid(0x31), Regid(0x1031), true},
        {"the other half", Regid(0x2031), Regid(0x1031), true},
        {"the same array element", indexed(0x805, 2), indexed(0x805, 2), true},
        {"another array element", indexed(0x805, 3), indexed(0x805, 2), false},
        {"no register", Regid(0), Regid(0), false},
    };
    for (const Case& c : cases) {
        RegisterWriteGenerations writes;
        const StampedReading started = StampedReading::start(writes);
        writes.written(c.written);
        EXPECT_EQ(!started.current(c.read), c.stale) << c.what;
        // A reading that starts after the write is current.
        EXPECT_TRUE(StampedReading::start(writes).current(c.read)) << c.what;
    }
}

// A write asked and still waiting for the drive makes every reading of its register stale,
// even one that started after it was asked (and may have read the drive before the write).
TEST(RegisterWriteGenerations, AReadingIsStaleWhileAWriteOfItsRegisterIsOnItsWay) {
    RegisterWriteGenerations writes;
    writes.asked(Regid(0x31));
    const StampedReading during = StampedReading::start(writes);
    EXPECT_FALSE(during.current(Regid(0x31)));
    EXPECT_TRUE(during.current(Regid(0x30)));
    writes.finished(Regid(0x31));
    EXPECT_FALSE(during.current(Regid(0x31)));
    EXPECT_TRUE(StampedReading::start(writes).current(Regid(0x31)));
}

TEST(RegisterWriteGenerations, AReadingOfSeveralRegistersIsStaleAfterAWriteOfAnyOfThem) {
    RegisterWriteGenerations writes;
    RegidList regids;
    regids.assign(Regid(0x30));
    regids.append(Regid(0x31));
    const StampedReading started = StampedReading::start(writes);
    writes.written(Regid(0x32));
    EXPECT_TRUE(started.current(regids));
    writes.written(Regid(0x31));
    EXPECT_FALSE(started.current(regids));
    // Without a counter (a reading on the window thread itself) nothing is stale.
    EXPECT_TRUE(StampedReading{}.current(regids));
}

// The port counts every way a register is written into the program's counter, before the
// writer lets go of the drive: plain writes, masked bits, a half, the virtual drive's maps,
// from any thread.
class PortWrites : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sim.link.error(), "");
        sim.drive.define(Regid(0x31), 16, 0);
        sim.drive.define(Regid(0x05), 32, 0);
        ASSERT_TRUE(sim.open());
    }
    bool staleAfter(const Regid& read, const std::function<bool()>& write) {
        const StampedReading started = StampedReading::start();
        EXPECT_TRUE(write()) << read.toString();
        return !started.current(read);
    }

    TestDefinitions definitions{{"regid=0x05 is32Bit=1 isSigned=1 type=RW firmware=0-4095",
                                 "regid=0x31 is32Bit=0 isSigned=1 type=RW firmware=0-4095"},
                                true};
    SimulatedPort sim;
};

// A reading that stray bytes touched is stale for a display and doubted for a transfer; a
// write makes a reading stale but does not doubt it; the last taken write is each register's.
TEST(RegisterWriteGenerations, ADoubtedReadingIsStaleAndATakenWriteIsItsRegistersLast) {
    RegisterWriteGenerations ledger;
    const StampedReading started = StampedReading::start(ledger);
    ledger.written(Regid(0x30));
    EXPECT_FALSE(started.current(Regid(0x30)));
    EXPECT_FALSE(ledger.doubtedSince(Regid(0x30), started.since));
    ledger.doubted(Regid(0x2031));  // a half's reading doubts its register
    EXPECT_FALSE(started.current(Regid(0x31)));
    EXPECT_TRUE(ledger.doubtedSince(Regid(0x31), started.since));
    EXPECT_FALSE(ledger.doubtedSince(Regid(0x32), started.since));
    EXPECT_FALSE(ledger.doubtedSince(Regid(0x31), ledger.now()));

    const uint64_t first = ledger.taken(Regid(0x31), 1);
    EXPECT_TRUE(ledger.lastTaken(Regid(0x31), first));
    const uint64_t other = ledger.taken(Regid(0x32), 1);
    EXPECT_TRUE(ledger.lastTaken(Regid(0x31), first));
    EXPECT_FALSE(ledger.lastTaken(Regid(0x31), other));
    ledger.taken(Regid(0x31), 2);
    EXPECT_FALSE(ledger.lastTaken(Regid(0x31), first));
}

// The written set answers which registers were written and with what: a half counts as its
// whole register but takes no serial from it (its whole register's own write went before), an
// array element is its own entry, and a register taken out is no longer written.
TEST(RegisterWriteGenerations, TheWrittenSetHoldsEachRegistersLastValueWritten) {
    RegisterWriteGenerations ledger;
    const uint64_t whole = ledger.taken(Regid(0x05), 0x00010002);
    EXPECT_EQ(ledger.taken(Regid(0x2005), 7), 0u);
    EXPECT_TRUE(ledger.lastTaken(Regid(0x05), whole));
    ledger.taken(indexed(0x805, 2), -4);

    const struct Case {
        const char* what;
        Regid asked;
        std::optional<int32_t> value;
    } cases[] = {
        {"the whole register after its half's write", Regid(0x05), 7},
        {"the other half", Regid(0x1005), 7},
        {"the array element written", indexed(0x805, 2), -4},
        {"another array element", indexed(0x805, 3), std::nullopt},
        {"the array's plain register", Regid(0x805), std::nullopt},
        {"a register never written", Regid(0x06), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ledger.writtenValue(c.asked), c.value) << c.what;

    EXPECT_TRUE(ledger.takeWritten(Regid(0x1005)));
    EXPECT_FALSE(ledger.writtenValue(Regid(0x05)).has_value());
    EXPECT_FALSE(ledger.takeWritten(Regid(0x05)));
    ledger.clearWritten();
    EXPECT_FALSE(ledger.writtenValue(indexed(0x805, 2)).has_value());
    // Emptying the set leaves the serials: a watch still knows its write was the last.
    EXPECT_TRUE(ledger.lastTaken(Regid(0x05), whole));
}

TEST_F(PortWrites, EveryWriteOfTheRegisterMakesAnEarlierReadingStale) {
    ZolmarPort& port = sim.port;
    EXPECT_TRUE(staleAfter(Regid(0x31), [&] { return port.writeRegisterLocked(Regid(0x31), 7, false); }));
    EXPECT_TRUE(staleAfter(Regid(0x31), [&] { return port.writeBitsMasked(Regid(0x31), 0x4, 0x4, false); }));
    EXPECT_TRUE(staleAfter(Regid(0x31), [&] { return port.writeAndOr(Regid(0x31), 0xff, 0x1, false); }));
    EXPECT_TRUE(staleAfter(Regid(0x05), [&] { return port.writeHighLocked(Regid(0x2005), 1, false); }));
    EXPECT_TRUE(staleAfter(Regid(0x31), [&] {
        bool ok = false;
        std::thread script([&] { ok = port.writeRegisterLocked(Regid(0x31), 9, false); });
        script.join();
        return ok;
    }));
    EXPECT_FALSE(staleAfter(Regid(0x31), [&] { return port.writeRegisterLocked(Regid(0x05), 1, false); }));
    // A read is no write.
    EXPECT_FALSE(staleAfter(Regid(0x31), [&] {
        int32_t value = 0;
        uint32_t raw = 0;
        return port.readRegisterLocked(Regid(0x31), value, raw, false);
    }));
}

TEST_F(PortWrites, TheVirtualDrivesWritesCountToo) {
    sim.port.close();
    RegisterMaps maps;
    sim.port.openVirtual(maps, 0x456);
    EXPECT_TRUE(staleAfter(Regid(0x31), [&] { return sim.port.writeRegisterLocked(Regid(0x31), 3, false); }));
}

}  // namespace
