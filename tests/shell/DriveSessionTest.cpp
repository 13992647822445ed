// The connection core in process: the CAN channel on the stand-in adapter library (its bus
// lives in this process), a port that is not there, the close reasons and the recorded
// register image.
#include "shell/DriveSession.h"

#include "drive/MorvexSettingsReg.h"
#include "drive/ParaTab.h"
#include "drive/RegistersInfo.h"
#include "drive/ZolmarLoadSave.h"
#include "settings/MorvexSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedCanBus.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

class DriveSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(bus_.error(), "");
        ::setenv("MORVEX_PCANBASIC", bus_.libraryPath().c_str(), 1);
        // No "regid=" lines: a session installs the built-in table, which defines the drive.
        defineBuiltInRegisters(drive_);
        drive_.define(Regid(0x1b), 16, 0x0456);
        drive_.define(Regid(0x20), 16, 0x1111);
        RegistersInfo::setDefinitionList(&getMorvexSettings().regList);
    }
    void TearDown() override {
        getMorvexSettings().afterClosePortMode = 0;
        setParaTab(nullptr);
        ::unsetenv("MORVEX_PCANBASIC");
    }

    // The registers whose read requests went out since the last call, in order.
    std::vector<int32_t> readRequests() {
        std::vector<int32_t> ids;
        for (const platform::pcan::Frame& frame : bus_.requests())
            if (frame.length == 3 && frame.data[0] == 0x3d) ids.push_back(frame.data[1] | frame.data[2] << 8);
        bus_.clearRequests();
        return ids;
    }

    SimulatedDrive drive_;
    SimulatedCanBus bus_{drive_};
    LogCapture log_;
};

TEST_F(DriveSessionTest, OpensACanChannelAndReadsTheFirmware) {
    DriveSession session(false);
    session.InitPort("PCAN_USBBUS1", 9600);
    ASSERT_EQ(session.connectionState(), DriveSession::kOnline) << log_.text();
    EXPECT_EQ(session.port().firmwareVersion(), 0x456);
    uint16_t value = 0;
    EXPECT_TRUE(session.commandReadRegister(Regid(0x20), value));
    EXPECT_EQ(value, 0x1111);
    EXPECT_NE(log_.text().find("Drive is online (PCAN_USBBUS1, 500000)."), std::string::npos);
    EXPECT_TRUE(session.commandClosePort());
    EXPECT_EQ(session.connectionState(), DriveSession::kOffline);
    EXPECT_NE(log_.text().find("INFO  COM closed because err=, info=commandClosePort\n"), std::string::npos);
}

TEST_F(DriveSessionTest, TheCommandLineMovesRegisterSetsOverCan) {
    TempDir dir(true);
    DriveSession session(false);
    const char* arguments[] = {"morvex", "-portname", "PCAN_USBBUS1", "-openport", "-registersPortToMaps",
                               "-registersMapsToFile", "can.qrf", "-closeport"};
    EXPECT_TRUE(session.runArguments(8, arguments)) << session.errorText();
    RegisterMaps maps;
    EXPECT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("can.qrf"), maps, nullptr), 0);
}

TEST_F(DriveSessionTest, APortThatIsNotThereAndTheFirstCloseReason) {
    DriveSession session(false);
    session.InitPort("/nonexistent/tty", 115200);
    EXPECT_EQ(session.connectionState(), DriveSession::kOffline);
    EXPECT_EQ(session.closeErrorText(), "MyFrame::InitPort unavail");
    EXPECT_EQ(session.closeInfoText(), "");
    session.closeCom("later", "kept only when empty", false);
    EXPECT_EQ(session.closeErrorText(), "MyFrame::InitPort unavail");  // the first reason stays
    EXPECT_EQ(session.closeInfoText(), "kept only when empty");
    EXPECT_EQ(session.connectAttempts(), 1);
}

TEST_F(DriveSessionTest, ASilentDriveIsNotOnline) {
    bus_.setSilent(true);
    DriveSession session(false);
    session.InitPort("PCAN_USBBUS1", 0);
    EXPECT_EQ(session.connectionState(), DriveSession::kOffline);
    EXPECT_EQ(session.closeErrorText().rfind("MyFrame::InitPort !updateAll(true) ", 0), 0U);
    EXPECT_FALSE(session.port().isOpen());
}

// Without windows (batch mode) the firmware read tries the configured request end too, as
// a drive that expects it needs; a two-character setting tries nothing.
TEST_F(DriveSessionTest, WithoutWindowsTheFirmwareReadTriesTheConfiguredRequestEnd) {
    SimulatedSerialLink link(drive_);
    ASSERT_EQ(link.error(), "");
    link.setReadTerminator('Y');
    struct Case {
        const char* setting;
        const char* firstRequest;
    } cases[] = {{"Y", "3d001bY"}, {"YZ", "3d001bX"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        getMorvexSettings().comReadRequestEOL = c.setting;
        link.clearRequests();
        DriveSession session(true);
        session.InitPort(link.deviceName(), 115200);
        EXPECT_EQ(session.connectionState(), DriveSession::kOnline);
        ASSERT_FALSE(link.requests().empty());
        EXPECT_EQ(link.requests().front(), c.firstRequest);
        session.closeCom("", "test done", false);
    }
    getMorvexSettings().comReadRequestEOL.clear();
}

// A failed connect names its own error: one left in the port from before is cleared first.
TEST_F(DriveSessionTest, AFailedConnectNamesItsOwnError) {
    bus_.setSilent(true);
    DriveSession session(false);
    session.port().logError("left from an earlier connection");
    session.InitPort("PCAN_USBBUS1", 0);
    EXPECT_EQ(session.closeErrorText().rfind("MyFrame::InitPort !updateAll(true) ", 0), 0U);
    EXPECT_EQ(session.closeErrorText().find("left from an earlier connection"), std::string::npos)
        << session.closeErrorText();
}

TEST_F(DriveSessionTest, TheRegisterImageIsRecordedAndChoosesTheAfterCloseMode) {
    getMorvexSettings().afterClosePortMode = 31;
    DriveSession session(false);
    session.InitPort("PCAN_USBBUS1", 0);
    ASSERT_EQ(session.connectionState(), DriveSession::kOnline);
    RegisterMaps image = session.port().recorder();
    uint32_t firmware = 0;
    EXPECT_TRUE(image.find(Regid(0x1b), firmware));
    session.closeCom("", "OnComChange Offline", true);
    EXPECT_EQ(session.lastAfterCloseMode(), 3);  // tens digit: an orderly close

    session.InitPort("PCAN_USBBUS1", 0);
    session.closeCom("updateRO Posi", "", true);
    EXPECT_EQ(session.lastAfterCloseMode(), 1);  // units digit: a failure
    session.InitPort("PCAN_USBBUS1", 0);
    session.closeCom("", "commandClosePort", false);
    EXPECT_EQ(session.lastAfterCloseMode(), 0);  // not allowed
}

// Over CAN as over RS232: without "regid=" lines the session saves and loads the registers of
// the built-in table, and a 32-bit register the load wrote is answered from the read cache.
TEST_F(DriveSessionTest, TheBuiltInTableDefinesWhatACanSessionSavesAndLoads) {
    TempDir dir(true);
    DriveSession session(false);
    const char* save[] = {"morvex", "-portname", "PCAN_USBBUS1", "-openport", "-registersPortToMaps",
                          "-fileversion", "1.1", "-registersMapsToFile", "can.qrf"};
    ASSERT_TRUE(session.runArguments(9, save)) << session.errorText();
    std::vector<int32_t> expected = {0x1b};
    std::vector<const ParaTabEntry*> readWrite32;
    for (const ParaTabEntry& entry : builtInParaTab()) {
        if (entry.number >= 255 || !ZolmarLoadSave::saveFilter(entry.type, false, false, false)) continue;
        expected.push_back(entry.number);
        if (entry.is32Bit && entry.type == kRegisterTypeReadWrite) readWrite32.push_back(&entry);
    }
    EXPECT_EQ(readRequests(), expected);
    RegisterMaps maps;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("can.qrf"), maps, nullptr), 0);
    EXPECT_EQ(maps.values16.size() + maps.values32.size() + 1, expected.size());  // 0x1b is not saved
    ASSERT_FALSE(readWrite32.empty());
    const ParaTabEntry& wide = *readWrite32.front();
    EXPECT_EQ(maps.types[Regid(wide.number)], uint8_t(kRegisterTypeReadWrite));
    EXPECT_EQ(maps.values32[Regid(wide.number)], builtInRegisterValue(wide.number, true));

    // Changed on the drive, then loaded back from the file.
    drive_.write(Regid(wide.number), 0xdeadbeef, 32);
    ASSERT_TRUE(session.port().readCacheCycle(true));
    const char* load[] = {"morvex", "-loadregisters", "can.qrf"};
    ASSERT_TRUE(session.runArguments(3, load)) << session.errorText();
    EXPECT_EQ(drive_.value(Regid(wide.number)), builtInRegisterValue(wide.number, true));
    bus_.clearRequests();
    int32_t value = 0;
    uint32_t raw = 0;
    ASSERT_TRUE(session.port().readRegisterLocked(Regid(wide.number), value, raw, false));
    EXPECT_EQ(raw, builtInRegisterValue(wide.number, true));
    EXPECT_TRUE(bus_.requests().empty());  // from the cache
    EXPECT_TRUE(session.port().wasWritten(Regid(wide.number)));
    session.port().readCacheCycle(false);
}

}  // namespace
