#include <fstream>
#include "drive/DriveValueFile.h"
#include "drive/ZolmarLoadSave.h"
#include "drive/ZolmarPort.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "core/TextFunctions.h"
#include "core/WidgetHelperText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Requests = std::vector<std::string>;

std::string identifier(const char* version) {
    return std::string("Zolmar Antriebssteuerungen GmbH ") + version + std::string(1, '\0');
}

// Register sets moved between the drive, maps and files through the port, against the
// simulated drive on a pseudo-terminal.
class ZolmarLoadSaveDrive : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(link.error(), "");
        for (auto [id, width, value] : {std::tuple{0x01, 16, 0x0101u}, {0x05, 32, 0x05050505u},
                                        {0x20, 16, 0xfff0u}, {0x21, 16, 0x2121u}})
            drive.define(Regid(id), width, value);
        settings.readTimeout = 1000;  // the drive always answers; only a loaded machine is slow
        port.setComSettings(&settings);
        port.setWaitCommand(0);
        ASSERT_EQ(port.open(link.deviceName(), 115200), 0);
        log.take();
    }
    void TearDown() override { port.close(); }

    Requests sent(size_t count) {
        return link.takeRequests(count);
    }

    LogCapture log;
    TestDefinitions definitions{{"regid=0x01 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                 "regid=0x05 is32Bit=1 type=RW firmware=0-4095",
                                 "regid=0x20 is32Bit=0 type=RW firmware=0-4095",
                                 "regid=0x21 is32Bit=0 type=RO firmware=0-4095",
                                 "regid=0x22 is32Bit=0 type=RW firmware=0-4095"},
                                false};
    SimulatedDrive drive;
    SimulatedSerialLink link{drive};
    ComSettings settings;
    ZolmarPort port;
    TempDir dir;
};

TEST_F(ZolmarLoadSaveDrive, MapsToDriveWritesTheReadWriteRegistersTwice) {
    RegisterMaps maps;
    maps.values16[Regid(0x01)] = 0x1111;
    maps.values16[Regid(0x21)] = 0x2222;  // read-only: read into maps, never written
    maps.values32[Regid(0x05)] = 0x12345678;
    EXPECT_EQ(ZolmarLoadSave::registersFromMapsToDrive(port, maps, 0), 0);
    EXPECT_EQ(sent(4), (Requests{"011111X", "0512345678X", "011111X", "0512345678X"}));
    EXPECT_EQ(drive.value(Regid(0x21)), 0x2121u);
}

// The high half of a register the drive keeps in 16 bits has nowhere to go: it is left out
// and named, so that a load is never reported whole without it. Halves that have bits are
// written.
TEST_F(ZolmarLoadSaveDrive, MapsToDriveNamesAHighHalfWithoutBits) {
    RegisterMaps maps;
    maps.values16[Regid(0x01)] = 0x1111;
    maps.values16[Regid(0x20 | Regid::kHighHalf)] = 0x7777;
    maps.values16[Regid(0x05 | Regid::kHighHalf)] = 0x1234;
    std::string problem;
    EXPECT_EQ(ZolmarLoadSave::registersFromMapsToDrive(port, maps, 0, &problem), 0);
    EXPECT_EQ(problem, "not written, the drive keeps these registers in 16 bits without a high half: 0x20 H");
    EXPECT_EQ(drive.value(Regid(0x20)), 0xfff0u);
    EXPECT_EQ(drive.value(Regid(0x05)), 0x12340505u);
    EXPECT_EQ(drive.value(Regid(0x01)), 0x1111u);

    maps.values16.erase(Regid(0x20 | Regid::kHighHalf));
    problem.clear();
    EXPECT_EQ(ZolmarLoadSave::registersFromMapsToDrive(port, maps, 0, &problem), 0);
    EXPECT_EQ(problem, "");
}

// A transfer updates the read caches and the written set as a locked write does, for 16- and
// 32-bit registers alike: a later read is answered from the cache with the new value.
TEST_F(ZolmarLoadSaveDrive, MapsToDriveUpdatesTheReadCachesAndTheWrittenSet) {
    ASSERT_TRUE(port.readCacheCycle(true));
    RegisterMaps maps;
    maps.values16[Regid(0x20)] = 0x1234;
    maps.values32[Regid(0x05)] = 0x12345678;
    EXPECT_EQ(ZolmarLoadSave::registersFromMapsToDrive(port, maps, 0), 0);
    sent(4);
    struct Case {
        Regid regid;
        int32_t value;
    };
    for (const Case& c : {Case{Regid(0x20), 0x1234}, Case{Regid(0x05), 0x12345678}}) {
        EXPECT_TRUE(port.wasWritten(c.regid)) << c.regid.toString();
        int32_t value = 0;
        uint32_t raw = 0;
        ASSERT_TRUE(port.readRegisterLocked(c.regid, value, raw, false));
        EXPECT_EQ(value, c.value) << c.regid.toString();
    }
    EXPECT_EQ(sent(0), Requests{});  // both reads came from the cache
    port.readCacheCycle(false);
}

TEST_F(ZolmarLoadSaveDrive, ATypeByteMayHoldARegisterBackButNeverReleaseOne) {
    RegisterMaps maps;
    maps.values16[Regid(0x01)] = 0x1111;
    maps.types[Regid(0x01)] = 1;  // the file says RO: not written
    maps.values16[Regid(0x21)] = 0x2222;
    maps.types[Regid(0x21)] = 3;  // the file says RW, the program says RO: not written
    maps.values16[Regid(0x20)] = 0x3333;
    maps.types[Regid(0x20)] = 3;  // both say RW
    EXPECT_EQ(ZolmarLoadSave::registersFromMapsToDrive(port, maps, 0), 0);
    EXPECT_EQ(sent(2), (Requests{"203333X", "203333X"}));
}

// A transfer lasts: each write holds the drive lock on its own, so another thread's request
// (a Stop, the user's write) goes out between two of its registers instead of after all.
TEST_F(ZolmarLoadSaveDrive, MapsToDriveGivesTheLockUpBetweenItsWrites) {
    // Slow requests so that the reader below tries to come between them.
    port.setWaitCommand(2);
    RegisterMaps maps;
    for (int32_t id : {0x01, 0x20, 0x22}) maps.values16[Regid(id)] = uint16_t(id);
    maps.values32[Regid(0x05)] = 5;
    std::atomic<bool> started{false}, done{false};
    std::thread reader([&] {
        while (!done) {
            int32_t value = 0;
            uint32_t raw = 0;
            port.readRegisterLocked(Regid(0x21), value, raw, false);
            started = true;
        }
    });
    while (!started) std::this_thread::yield();
    link.clearRequests();
    int result = ZolmarLoadSave::registersFromMapsToDrive(port, maps, 0);
    done = true;
    reader.join();
    EXPECT_EQ(result, 0);
    // The other thread's reads come between the eight writes, which keep their order.
    Requests requests = link.requests();
    std::vector<std::string> writes;
    size_t first = requests.size(), last = 0;
    for (size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].rfind("3d", 0) == 0) continue;
        writes.push_back(requests[i]);
        first = std::min(first, i);
        last = i;
    }
    EXPECT_EQ(writes, (Requests{"010001X", "200020X", "220022X", "0500000005X", "010001X", "200020X", "220022X",
                                "0500000005X"}));
    EXPECT_GT(last - first, 7u) << joinStrings(requests, " ");
}

// A load cut short names the register it failed at, with how much reached the drive first.
TEST_F(ZolmarLoadSaveDrive, MapsToDriveReportsTheFailedWidthAndRegister) {
    // A silent drive takes plain writes, which wait for no answer; the write of a half reads
    // the other half first and fails.
    RegisterMaps cut;
    cut.values16[Regid(0x01)] = 1;
    cut.values16[Regid(0x05 | Regid::kLowHalf)] = 2;
    link.setSilent(true);
    std::string problem;
    EXPECT_EQ(ZolmarLoadSave::registersFromMapsToDrive(port, cut, 0, &problem), 2);
    link.setSilent(false);
    EXPECT_EQ(problem, "1 of 2 registers reached the drive before the load ended; the drive now holds part of it; "
                       "register 0x05 L was not written");

    RegisterMaps maps;
    maps.values16[Regid(0x01)] = 1;
    link.hangUp();
    problem.clear();
    EXPECT_EQ(ZolmarLoadSave::registersFromMapsToDrive(port, maps, 0, &problem), 2);
    EXPECT_EQ(problem, "register 0x01 was not written");
    RegisterMaps maps32;
    maps32.values32[Regid(0x05)] = 1;
    problem.clear();
    EXPECT_EQ(ZolmarLoadSave::registersFromMapsToDrive(port, maps32, 0, &problem), 3);
    EXPECT_EQ(problem, "register 0x05 was not written");
}

TEST_F(ZolmarLoadSaveDrive, DriveToMapsReadsEachRegisterByItsWidth) {
    static std::string printed;
    printed.clear();
    ZolmarLoadSave::setProgressOutput([](const std::string& text) { printed += text; });
    RegisterMaps maps;
    maps.values16[Regid(0x77)] = 1;
    std::vector<Regid> regids{Regid(0x01), Regid(0x05), Regid(0x20), Regid(0x01)};
    EXPECT_EQ(ZolmarLoadSave::registersFromDriveToMaps(port, regids, maps, 8), 0);
    EXPECT_EQ(maps.values16.size(), 2u);
    EXPECT_EQ(maps.values16.at(Regid(0x01)), 0x0101);
    EXPECT_EQ(maps.values16.at(Regid(0x20)), 0xfff0);
    EXPECT_EQ(maps.values32.at(Regid(0x05)), 0x05050505u);
    EXPECT_EQ(printed, "RRRRRRRR\n");

    link.setSilent(true);
    regids = {Regid(0x01 | Regid::kLowHalf), Regid(0x20)};
    EXPECT_EQ(ZolmarLoadSave::registersFromDriveToMaps(port, regids, maps, 0), 0x1001);
    ZolmarLoadSave::setProgressOutput(nullptr);
}

TEST_F(ZolmarLoadSaveDrive, SavesStraightFromTheDrive) {
    std::vector<Regid> regids{Regid(0x01), Regid(0x05)};
    ASSERT_EQ(ZolmarLoadSave::saveRegistersToFile(port, dir.file("drive.qrf"), regids, 1.1), 0);
    const char records[] = {0x00, 0x01, 0x00, 0x02, 0x01, 0x01, 0x03,
                            0x00, 0x05, 0x00, 0x04, 0x05, 0x05, 0x05, 0x05, 0x03};
    EXPECT_EQ(dir.read("drive.qrf"), identifier("Drive data V1.1") + std::string(records, sizeof records));

    ASSERT_EQ(ZolmarLoadSave::saveRegistersToFile(port, dir.file("drive.TXT"), regids, 1.1), 0);
    EXPECT_EQ(dir.read("drive.TXT"),
              "identifier=Drive data V1.0\n"
              "regid=\"0x01\" value=0x101 size=2 type=RW isSigned=0 isHighLow=0\n"
              "regid=\"0x05\" value=0x5050505 size=4 type=RW isSigned=1 isHighLow=0\n");
    // The text form reads back the same.
    RegisterMaps maps;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("drive.TXT"), maps, nullptr), 0);
    EXPECT_EQ(maps.values16.at(Regid(0x01)), 0x0101);
    EXPECT_EQ(maps.values32.at(Regid(0x05)), 0x05050505u);

    // A register that cannot be read is left out and named; a save that read nothing keeps the
    // old file. The results never look like a register id.
    std::vector<Regid> missing;
    std::string before = dir.read("drive.qrf");
    link.setSilent(true);
    EXPECT_EQ(ZolmarLoadSave::saveRegistersToFile(port, dir.file("drive.qrf"), regids, 1.0, &missing),
              ZolmarLoadSave::kSaveNothingRead);
    EXPECT_EQ(missing, regids);
    EXPECT_EQ(dir.read("drive.qrf"), before);
    link.setSilent(false);
    port.close();
    EXPECT_EQ(ZolmarLoadSave::saveRegistersToFile(port, dir.file("closed.qrf"), regids, 1.0),
              ZolmarLoadSave::kSavePortClosed);
    EXPECT_EQ(ZolmarLoadSave::saveRegistersToTextFile(port, dir.file("closed.txt"), regids),
              ZolmarLoadSave::kSavePortClosed);
    EXPECT_FALSE(std::ifstream(dir.file("closed.qrf")).good());
}

// A save its caller stops after the first register (the program is closing) writes nothing:
// not the registers read where no file stood, which a save with failed reads would write,
// and nothing beside a file that stands there.
TEST_F(ZolmarLoadSaveDrive, ASaveStoppedByItsCallerWritesNothing) {
    const std::vector<Regid> regids{Regid(0x01), Regid(0x05)};
    dir.write("old.qrf", "the old file");
    dir.write("old.txt", "the old file");
    for (const char* name : {"new.qrf", "new.txt", "old.qrf", "old.txt"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        const bool stood = std::ifstream(path).good();
        size_t calls = 0;
        auto stopAtOnce = [&calls](size_t, size_t) { return ++calls < 1; };
        const bool text = std::string(name).ends_with(".txt");
        EXPECT_EQ(text ? ZolmarLoadSave::saveRegistersToTextFile(port, path, regids, nullptr, stopAtOnce)
                       : ZolmarLoadSave::saveRegistersToFile(port, path, regids, 1.1, nullptr, stopAtOnce),
                  ZolmarLoadSave::kSaveCancelled);
        EXPECT_EQ(calls, 1u);  // stopped between the two registers
        if (stood)
            EXPECT_EQ(dir.read(name), "the old file");
        else
            EXPECT_FALSE(std::ifstream(path).good());
        EXPECT_FALSE(std::ifstream(ZolmarLoadSave::incompleteFileName(path)).good());
    }
}

// A save from a drive that answers some reads late or twice: the file it writes, whole or
// partial, holds only the drive's values, and every register it leaves out is named missing.
// Before, a late answer could be kept as another register's reading (a register held the
// firmware's value in the partial file) while that register was not named missing.
TEST_F(ZolmarLoadSaveDrive, ASaveAgainstLateOrRepeatedAnswersHoldsTheDrivesValuesAndNamesTheRest) {
    // The firmware register among the others, read 9th: the first answer a fault delays.
    std::vector<Regid> regids;
    auto valueOf = [](int32_t id) { return uint16_t(id == 0x1b ? 0x0105 : 0x0100 + id * 0x101); };
    std::vector<int32_t> ids;
    for (int32_t id = 0x40; id < 0x60; ++id) ids.push_back(id);
    ids.insert(ids.begin() + 8, {0x1b, 0xb5});
    for (int32_t id : ids) {
        drive.define(Regid(id), 16, valueOf(id));
        definitions.add(stringPrintf("regid=0x%02x is32Bit=0 type=RW firmware=0-4095", id));
        regids.push_back(Regid(id));
    }
    port.close();
    settings.readTimeout = 50;
    ASSERT_EQ(port.open(link.deviceName(), 115200), 0);
    port.setWaitCommand(20);  // as the program's own default
    struct Case {
        const char* name;
        std::function<void()> fault;
    };
    const Case cases[] = {
        {"every 9th read 220 ms late", [&] { link.setLateAnswers(9, 220); }},
        {"every 5th answer again 30 ms later", [&] { link.setRepeatAnswers(5, 30); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = dir.file("drive.qrf");
        ::unlink(name.c_str());
        ::unlink(ZolmarLoadSave::incompleteFileName(name).c_str());
        c.fault();
        std::vector<Regid> missing;
        const int32_t result = ZolmarLoadSave::saveRegistersToFile(port, name, regids, 1.1, &missing);
        link.setLateAnswers(0, 0);
        link.setRepeatAnswers(0, 0);
        ASSERT_TRUE(result == ZolmarLoadSave::kSaveComplete || result == ZolmarLoadSave::kSavePartly) << result;
        RegisterMaps maps;
        ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(
                      result == ZolmarLoadSave::kSaveComplete ? name : ZolmarLoadSave::incompleteFileName(name), maps,
                      nullptr),
                  0);
        for (const auto& [regid, value] : maps.values16) EXPECT_EQ(value, valueOf(regid.id())) << regid.toString();
        // Each register is either in the file or named missing, never both.
        for (const Regid& regid : regids) {
            const bool saved = maps.values16.count(regid) != 0;
            const bool named = std::find(missing.begin(), missing.end(), regid) != missing.end();
            EXPECT_NE(saved, named) << regid.toString();
        }
        ASSERT_TRUE(port.isOpen());
    }
}

// The last register's answer comes after its read and the read asked again have both timed
// out: no later request catches it, so the save waits for it (the drive is not yet silent),
// asks once more and completes. Before, the register was left out and the save was partial.
TEST_F(ZolmarLoadSaveDrive, ALateAnswerToTheLastRegisterIsWaitedFor) {
    std::vector<Regid> regids;
    for (int32_t id = 0x40; id < 0x48; ++id) {
        drive.define(Regid(id), 16, uint32_t(0x0100 + id));
        definitions.add(stringPrintf("regid=0x%02x is32Bit=0 type=RW firmware=0-4095", id));
        regids.push_back(Regid(id));
    }
    port.close();
    settings.readTimeout = 50;
    ASSERT_EQ(port.open(link.deviceName(), 115200), 0);
    std::atomic<bool> delayed{false};
    // The drive answers in order: the hook holds its first answer to the last register, and
    // every request behind it.
    link.setRequestHook([&](uint32_t code, uint32_t value) {
        if (code == 0x3d && value == 0x47 && !delayed.exchange(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return std::vector<uint16_t>{};
    });
    std::vector<Regid> missing;
    const std::string name = dir.file("drive.qrf");
    EXPECT_EQ(ZolmarLoadSave::saveRegistersToFile(port, name, regids, 1.1, &missing), ZolmarLoadSave::kSaveComplete);
    link.setRequestHook({});
    EXPECT_TRUE(missing.empty());
    RegisterMaps maps;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(name, maps, nullptr), 0);
    EXPECT_EQ(maps.values16.size(), regids.size());
    for (const auto& [regid, value] : maps.values16) EXPECT_EQ(value, 0x0100 + regid.id()) << regid.toString();
}

TEST_F(ZolmarLoadSaveDrive, SavesTheCollectedRegisters) {
    ASSERT_EQ(ZolmarLoadSave::saveDriveRegistersToFile(port, dir.file("all.qrf"), false, 1.0, false, false), 0);
    RegisterMaps maps;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("all.qrf"), maps, nullptr), 0);
    // The RW registers 0x01, 0x05, 0x20 and 0x22 (0x22 reads 0 from the drive).
    EXPECT_EQ(maps.values16.size() + maps.values32.size(), 4u);
    EXPECT_EQ(maps.values16.at(Regid(0x22)), 0);
}

TEST_F(ZolmarLoadSaveDrive, LoadRegisterFileToDriveWritesEachReadWriteRegisterTwice) {
    RegisterMaps maps;
    maps.values16[Regid(0x20)] = 0xfffe;
    maps.values16[Regid(0x21)] = 0x2222;
    maps.values32[Regid(0x05)] = 0x01020304;
    ASSERT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir.file("load.qrf"), maps, 1.0, nullptr), 0);
    EXPECT_EQ(loadRegisterFileToDrive(port, dir.file("load.qrf"), false), 0);
    EXPECT_EQ(sent(4), (Requests{"20fffeX", "0501020304X", "20fffeX", "0501020304X"}));
    // A negative 16-bit value written from a file reads back at 16 bits.
    ASSERT_TRUE(port.readCacheCycle(true));
    ASSERT_TRUE(port.writeRegisterLocked(Regid(0x20), int16_t(0xfffe), false));
    int32_t value = 0;
    uint32_t raw = 0;
    ASSERT_TRUE(port.readRegisterLocked(Regid(0x20), value, raw, false));
    EXPECT_EQ(raw, 0xfffeu);

    EXPECT_EQ(loadRegisterFileToDrive(port, dir.file("missing.qrf"), false), 1);
    dir.write("future.qvd", std::string("\x02\x00\x00\x00", 4) + std::string(1024, '\0'));
    EXPECT_EQ(loadRegisterFileToDrive(port, dir.file("future.qvd"), true), 1);
    link.hangUp();
    EXPECT_EQ(loadRegisterFileToDrive(port, dir.file("load.qrf"), false), 2);
}

}  // namespace
