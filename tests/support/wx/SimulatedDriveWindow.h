#pragma once
// The shell's window tests of the main window against a simulated drive, as the user works
// with it. Two fixtures share one base:
// - SimulatedDriveWindowTest: the whole program as ./scripts/run shows it, the shipped
//   examples copied into a temporary working folder, morvex-simdrive started there on their
//   register definitions and found as COM1, the window started in window mode. A test changes
//   the copied configuration before anything starts by overriding prepareFolder().
// - SimulatedComWindowTest: a window built from settings the test describes, against the
//   simulated drive of the test process on COM1 (SimulatedComDrive: the test reaches the
//   drive's registers and the exact requests it received), with the log captured and the
//   preferences in memory.
// While a test runs, message boxes are recorded as "(caption) text" and answered OK, file
// dialogs answer with `answer` (empty: Cancel) and are kept, and the window's printouts go
// into the PostScript file `printout` without a print dialog. Tear-down closes the window and
// puts back everything the set-up changed. Everything that waits for the window or the drive
// waits for a state with a deadline. Only the shell's window tests link it.

#include "settings/MorvexSettings.h"
#include "tests/support/HeldDrive.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryPreferences.h"
#include "tests/support/SimulatedComDrive.h"
#include "tests/support/SimulatedDriveProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "widgets/ShellServices.h"

#include <wx/gdicmn.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class MyFrame;
class ZolmarPort;

// What both fixtures share: the working folder, the recorded boxes and dialogs, the user's way
// through the menus, and the window's own work that writes registers.
class DriveWindowTest : public testing::Test {
protected:
    // `folderIsCurrent`: the temporary folder is also the current working folder.
    explicit DriveWindowTest(bool folderIsCurrent) : dir(folderIsCurrent) {}
    void SetUp() override;
    void TearDown() override;

    // Closes the window and waits until it has gone; TearDown does it when the test did not.
    virtual void closeWindow();
    // A menu command as the user chooses it: only once its item is enabled.
    void choose(int32_t menuId);
    // Connects through the menu (COM1 unless told otherwise) and waits until the drive is
    // online and the window shows it.
    void connect(int32_t menuId);
    void connect();
    // A field of the status line as stored (offline the line blinks, and a blanked field shows
    // nothing on the screen for a moment).
    std::string status(int field = 0) const;
    // The message boxes shown so far, oldest first.
    std::vector<std::string> shownBoxes() const;
    // The last file dialog the window asked for (a default request when none).
    FileDialogRequest lastDialog() const;
    // A register of the drive, through the window's port, read or written off the window
    // thread (offTheWindowThread).
    int32_t driveValue(int32_t id);
    void setDriveValue(int32_t id, int32_t value);
    // Runs the test's own `look` at the drive on a thread of its own and waits, with a
    // deadline, while the window goes on answering.
    void offTheWindowThread(const std::function<void(ZolmarPort&)>& look);
    // Saves the window as the screen shows it as `name` in the screenshot folder, and also at
    // the path the environment variable `copyTo` names when set. The pointer is moved off the
    // window's fields first, so that no tool tip hides them.
    void saveFramePicture(const std::string& name, const char* copyTo = nullptr);
    // Records the boxes again after something installed a box of its own.
    void recordBoxes();

    // Work the window runs on threads of its own, from files written into `dir`:
    // a register or line script (by its ending) without its end box,
    void runScript(const std::string& file, const std::string& lines);
    // a command file without its end box,
    void runCommandFile(const std::string& lines);
    // a state machine whose one state runs `statements` once, ticked until it has,
    void runMachine(const std::string& statements);
    // and the register file a button's "loadFile=" action asks for.
    void loadFileAction(const std::string& registerFile);

    TempDir dir;
    MyFrame* frame = nullptr;
    std::string answer;  // the file every file dialog answers with; empty: Cancel
    std::string printout;  // the file the window's printouts go into
    std::vector<FileDialogRequest> dialogs;
};

class SimulatedDriveWindowTest : public DriveWindowTest {
protected:
    SimulatedDriveWindowTest() : DriveWindowTest(true) {}
    void SetUp() override;
    void TearDown() override;
    // Also ends window mode.
    void closeWindow() override;
    // Stops the belt and waits until the drive has switched its power stage off: an enabled
    // drive takes no register set, script, command file or EEPROM bank.
    void standStill();

    // The copied examples (the working folder), before the drive and the window start.
    virtual void prepareFolder() {}

    std::unique_ptr<SimulatedDriveProcess> drive;
    std::string device;  // the drive's pseudo-terminal
};

class SimulatedComWindowTest : public DriveWindowTest {
protected:
    // The drive's definitions are the registers every connection reads (firmware, status,
    // axis name) and `moreDefinitions`.
    explicit SimulatedComWindowTest(std::initializer_list<std::string> moreDefinitions);
    void SetUp() override;
    void TearDown() override;

    // Adds lines of a description to `settings`, as the settings file gives them.
    void describe(std::initializer_list<const char*> lines);
    // Builds the window from `settings`, shows it and waits until it is on the screen.
    void openWindow(const wxPoint& position, const wxSize& size);
    // The described pages alone when the settings name no page order (the pages built in
    // code have window tests of their own).
    void open();
    // Whether every window call of the connection control came on the user-interface thread
    // (the window logs any that did not).
    bool windowCallsOnItsThread();
    // Keeps the drive to itself for `milliseconds`, as an EEPROM store does: a request on the
    // drive worker's short lane that holds the drive-access lock the whole time. Returns once
    // the lock is held and the store's write has reached the drive, so that the requests
    // recorded after it are the test's own.
    void holdDriveLikeAStore(int milliseconds = 2000);
    // The same hold until the test lets go (releaseDrive(), or the test's end), at the latest
    // after `safetyMs` (tests/support/HeldDrive.h). A click that returns while
    // driveStillHeld() did not wait for the drive.
    void holdDriveUntilReleased(int safetyMs = 20000);
    bool driveStillHeld() const;
    void releaseDrive();

    TestDefinitions definitions;
    SimulatedComDrive com{50};
    SimulatedDrive& drive = com.drive;
    SimulatedSerialLink& link = com.link;
    LogCapture log;
    MemoryPreferences preferences;
    MorvexSettings settings;

private:
    std::unique_ptr<HeldDrive> driveHold_;
    bool savedUseRegidTable_ = true;
};
