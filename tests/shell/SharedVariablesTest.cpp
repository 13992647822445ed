// The mirror between the shared variables and the window's state: what is published (and
// which values are rewritten only when they changed, so that a script's own assignment
// survives until the state moves), and what scripts set taking effect in the settings and the
// port, with "readAllFromDrive" asking for one full refresh and reading back 0.

#include "shell/SharedVariables.h"

#include "core/ExpressionItemList.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "widgets/DriveWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class SharedVariablesTest : public testing::Test {
protected:
    int32_t number(const char* name) {
        int32_t value = -99;
        EXPECT_NE(list.getNumber(name, value), nullptr) << name;
        return value;
    }
    std::string text(const char* name) {
        std::string value = "<none>";
        list.getString(name, value);
        return value;
    }
    ExpressionItemList list;
    SharedVariables shared{list};
    MorvexSettings settings;
    ZolmarPort port;
};

TEST_F(SharedVariablesTest, PublishesTheStateAndRewritesOnlyWhatChanged) {
    SharedVariables::State state;
    state.secondsSinceStart = 12.5;
    state.online = true;
    state.firmware = 1110;
    state.currentPageName = "Drive";
    state.registerFileName = "/tmp/drive.qrf";
    state.registerFileLoads = 2;
    state.registerFileSaves = 1;
    state.driveConnections = 3;
    shared.publish(state);
    double seconds = 0;
    list.getDouble("tApp", seconds);
    EXPECT_DOUBLE_EQ(seconds, 12.5);
    EXPECT_EQ(number("driveOnline"), 1);
    EXPECT_EQ(number("internalFirmware"), 1110);
    EXPECT_EQ(text("currentPageName"), "Drive");
    EXPECT_EQ(text("registerFileName"), "/tmp/drive.qrf");
    EXPECT_EQ(number("registerFileLoads"), 2);
    EXPECT_EQ(number("registerFileSaves"), 1);
    EXPECT_EQ(number("driveConnections"), 3);

    // A script overwrote them; the unchanged state leaves its values, the file's are rewritten.
    for (const char* name : {"driveOnline", "internalFirmware", "driveConnections", "registerFileLoads"})
        list.setNumber(name, 77);
    list.setString("currentPageName", "mine");
    state.secondsSinceStart = 13.0;
    shared.publish(state);
    EXPECT_EQ(number("driveOnline"), 77);
    EXPECT_EQ(number("internalFirmware"), 77);
    EXPECT_EQ(number("driveConnections"), 77);
    EXPECT_EQ(text("currentPageName"), "mine");
    EXPECT_EQ(number("registerFileLoads"), 2);
    list.getDouble("tApp", seconds);
    EXPECT_DOUBLE_EQ(seconds, 13.0);

    state.online = false;
    state.currentPageName = "";
    shared.publish(state);
    EXPECT_EQ(number("driveOnline"), 0);
    EXPECT_EQ(text("currentPageName"), "");
}

// The oscilloscope page's scaling values are published while the page exists, each only
// when it changed.
TEST_F(SharedVariablesTest, TheOscilloscopesScalingValuesArePublished) {
    SharedVariables::State state;
    shared.publish(state);
    int32_t ignored = 0;
    EXPECT_EQ(list.getNumber("oscillo_speedRPMmax", ignored), nullptr) << "no page, no variable";
    state.oscillo = {3000, 480, 200};
    shared.publish(state);
    const std::pair<const char*, int32_t> published[] = {
        {"oscillo_speedRPMmax", 3000}, {"oscillo_current200percent", 480}, {"oscillo_iDevice", 200}};
    for (const auto& [name, value] : published) EXPECT_EQ(number(name), value) << name;
    list.setNumber("oscillo_iDevice", 5);
    state.oscillo->speedRPMmax = 6000;
    shared.publish(state);
    EXPECT_EQ(number("oscillo_speedRPMmax"), 6000);
    EXPECT_EQ(number("oscillo_iDevice"), 5) << "unchanged: a script's value stays";
}

TEST_F(SharedVariablesTest, AbsentVariablesLeaveTheSettingsAndAskForNothing) {
    settings.comFair = true;
    settings.versionRegisterFile = 1.1;
    settings.systemUnits = 0;
    const SharedVariables::Requests requests = shared.apply(settings, port);
    EXPECT_FALSE(requests.updateAll);
    EXPECT_FALSE(requests.unitsChanged);
    EXPECT_TRUE(settings.comFair);
    EXPECT_DOUBLE_EQ(settings.versionRegisterFile, 1.1);
    EXPECT_FALSE(port.debug());
}

TEST_F(SharedVariablesTest, WhatAScriptSetsReachesTheSettingsAndThePort) {
    list.setNumber("COMDebug", 1);
    list.setNumber("COMTiming", 1);
    list.setNumber("COMFair", 0);
    list.setNumber("systemUnits", 1);
    list.setNumber("readAllFromDrive", 1);
    list.setNumber("verboseRegisterFile", 0);
    list.setDouble("versionRegisterFile", 1.1);
    list.setNumber("inFieldUnits", 2);
    SharedVariables::Requests requests = shared.apply(settings, port);
    EXPECT_TRUE(requests.updateAll);
    EXPECT_TRUE(requests.unitsChanged);
    EXPECT_TRUE(settings.comDebug);
    EXPECT_TRUE(port.debug());
    EXPECT_TRUE(settings.comTiming);
    EXPECT_TRUE(port.timing());
    EXPECT_FALSE(settings.comFair);
    EXPECT_EQ(port.driveLock().debugThread().rfind("ena=0", 0), 0u) << port.driveLock().debugThread();
    EXPECT_EQ(settings.systemUnits, 1);
    EXPECT_FALSE(settings.verboseRegisterFile);
    EXPECT_DOUBLE_EQ(settings.versionRegisterFile, 1.1);
    EXPECT_EQ(settings.inFieldUnits, 2);
    EXPECT_EQ(number("readAllFromDrive"), 0);

    // Taken once: the next phase asks for nothing more.
    requests = shared.apply(settings, port);
    EXPECT_FALSE(requests.updateAll);
    EXPECT_FALSE(requests.unitsChanged);
}

// The window applies the variables after every refresh cycle. A switch that keeps its value
// asks nothing of the port: the window must not wait for the drive-access lock, which a
// transfer from a silent drive holds for a register's read timeout after another.
TEST_F(SharedVariablesTest, UnchangedSwitchesDoNotWaitForTheDrive) {
    list.setNumber("COMTiming", 1);
    shared.apply(settings, port);
    ASSERT_TRUE(port.timing());

    std::atomic<bool> release{false};
    std::atomic<bool> holding{false};
    std::thread transfer([&] {
        port.inTransaction("transfer", [&](ZolmarPort::Transaction&) {
            holding = true;
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    while (!holding.load()) std::this_thread::yield();
    std::atomic<bool> applied{false};
    std::thread window([&] {
        shared.apply(settings, port);
        applied = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!applied.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(applied.load());
    release = true;
    transfer.join();
    window.join();
    EXPECT_TRUE(port.timing());
}

// A changed switch goes to the drive worker: the window does not wait while the drive is kept
// (an EEPROM store), and the port takes the switch after it.
TEST_F(SharedVariablesTest, AChangedTimingSwitchDoesNotWaitForTheDrive) {
    DriveWorker worker(&port.driveLock());
    setDriveWorker(&worker);
    std::atomic<bool> release{false};
    std::atomic<bool> holding{false};
    std::thread store([&] {
        port.inTransaction("store", [&](ZolmarPort::Transaction&) {
            holding = true;
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        port.driveLock().removeThread();
    });
    while (!holding.load()) std::this_thread::yield();
    list.setNumber("COMTiming", 1);
    std::atomic<bool> applied{false};
    std::thread window([&] {
        shared.apply(settings, port);
        applied = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!applied.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(applied.load());
    EXPECT_FALSE(port.timing());
    release = true;
    store.join();
    window.join();
    setDriveWorker(nullptr);
    worker.stopAndJoin();  // runs what was asked
    EXPECT_TRUE(port.timing());
    EXPECT_TRUE(settings.comTiming);
}

}  // namespace
