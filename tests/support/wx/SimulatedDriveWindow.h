#pragma once
// The whole program's main window as ./scripts/run shows it to a user: the shipped examples
// copied into a temporary working folder, morvex-simdrive started there on their register
// definitions and found as COM1, the window started in window mode and shown. While a test
// runs, message boxes are recorded as "(caption) text" and answered OK, and file dialogs
// answer with `answer` (empty: Cancel) and are kept. Tear-down closes the window, ends window
// mode, stops the drive and puts back what the set-up changed.
//
// A test changes the copied configuration before anything starts by overriding
// prepareFolder(). Everything that waits for the window or the drive waits for a state with a
// deadline. Only the shell's window tests link it (they are built knowing morvex-simdrive).

#include "tests/support/SimulatedDriveProcess.h"
#include "tests/support/TempDir.h"
#include "widgets/ShellServices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MyFrame;

class SimulatedDriveWindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The copied examples (the working folder), before the drive and the window start.
    virtual void prepareFolder() {}

    // Closes the window and ends window mode; TearDown does it when the test did not.
    void closeWindow();
    // A menu command as the user chooses it: only once its item is enabled.
    void choose(int32_t menuId);
    // Communication > COM1, then waits until the drive is online.
    void connect();
    // A field of the status line.
    std::string status(int field = 0) const;
    // The message boxes shown so far, oldest first.
    std::vector<std::string> shownBoxes() const;
    // The last file dialog the window asked for (a default request when none).
    FileDialogRequest lastDialog() const;
    // A register of the drive, through the window's port.
    int32_t driveValue(int32_t id);
    void setDriveValue(int32_t id, int32_t value);
    // Saves the window as the screen shows it as `name` in the screenshot folder, and also at
    // the path the environment variable `copyTo` names when set. The pointer is moved off the
    // window's fields first, so that no tool tip hides them.
    void saveFramePicture(const std::string& name, const char* copyTo = nullptr);

    TempDir dir{true};
    std::unique_ptr<SimulatedDriveProcess> drive;
    std::string device;  // the drive's pseudo-terminal
    MyFrame* frame = nullptr;
    std::string answer;  // the file every file dialog answers with; empty: Cancel
    std::vector<FileDialogRequest> dialogs;
};
