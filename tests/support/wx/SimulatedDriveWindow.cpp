#include "tests/support/wx/SimulatedDriveWindow.h"

#include "core/MessageFunction.h"
#include "shell/DriveSession.h"
#include "shell/MainWindowLayout.h"
#include "shell/wx/MyApp.h"
#include "shell/wx/MyFrame.h"
#include "drive/ZolmarPort.h"
#include "tests/support/ExamplesFolder.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/BlinkingStatusBar.h"

#include <wx/menu.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

// The message function is a plain function, so the record is the program's; a box can come
// from any thread of the window.
std::mutex boxesLock;
std::vector<std::string> boxes;

int32_t recordBox(const std::string& message, const std::string& caption, int32_t /*style*/) {
    std::lock_guard<std::mutex> lock(boxesLock);
    boxes.push_back("(" + caption + ") " + message);
    return kMessageOk;
}

MessageFunction boxBeforeTest = nullptr;

// Connecting reads the drive's identity and the pages' registers: on a busy machine that
// takes a while.
constexpr guitest::Deadline kOnlineWait{10000};

}  // namespace

void SimulatedDriveWindowTest::SetUp() {
    std::filesystem::copy(examplesFolder(), dir.path(), std::filesystem::copy_options::recursive);
    prepareFolder();
    if (HasFatalFailure()) return;
    // Started as ./scripts/run starts it: in the examples folder, on their definitions.
    drive = std::make_unique<SimulatedDriveProcess>(MORVEX_SIMDRIVE, std::vector<std::string>{"drive/registers.txt"});
    device = drive->firstLine();
    ASSERT_FALSE(device.empty()) << "morvex-simdrive named no device";
    ::setenv("MORVEX_COM1", device.c_str(), 1);
    MyFrame::setFileDialogRunner([this](FileDialogRequest& request) {
        request.chosenPath = answer;
        dialogs.push_back(request);
        return !answer.empty();
    });
    boxBeforeTest = setMessageFunction(&recordBox);
    frame = startWindowMode();
    ASSERT_NE(frame, nullptr);
    // Window mode installs the window's own box; the test's record takes its place.
    setMessageFunction(&recordBox);
    ASSERT_TRUE(guitest::showAndWait(frame));
}

void SimulatedDriveWindowTest::TearDown() {
    closeWindow();
    MyFrame::setFileDialogRunner(nullptr);
    setMessageFunction(boxBeforeTest);
    drive.reset();
    ::unsetenv("MORVEX_COM1");
    std::lock_guard<std::mutex> lock(boxesLock);
    boxes.clear();
}

void SimulatedDriveWindowTest::closeWindow() {
    if (frame == nullptr) return;
    frame->Close(true);
    EXPECT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }));
    frame = nullptr;
    endWindowMode();
}

void SimulatedDriveWindowTest::choose(int32_t menuId) {
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->GetMenuBar()->IsEnabled(menuId); })) << "menu item " << menuId;
    ASSERT_TRUE(frame->postMenuCommandId(menuId));
}

void SimulatedDriveWindowTest::connect() {
    choose(kMenuCom1);
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->session().connectionState() == DriveSession::kOnline; },
                                   kOnlineWait))
        << status();
}

std::string SimulatedDriveWindowTest::status(int field) const { return frame->statusLine()->fieldText(field); }

std::vector<std::string> SimulatedDriveWindowTest::shownBoxes() const {
    std::lock_guard<std::mutex> lock(boxesLock);
    return boxes;
}

FileDialogRequest SimulatedDriveWindowTest::lastDialog() const {
    return dialogs.empty() ? FileDialogRequest{} : dialogs.back();
}

int32_t SimulatedDriveWindowTest::driveValue(int32_t id) {
    int32_t value = 0;
    uint32_t raw = 0;
    EXPECT_TRUE(frame->port().readRegisterLocked(Regid(id), value, raw, false)) << std::hex << "0x" << id;
    return value;
}

void SimulatedDriveWindowTest::setDriveValue(int32_t id, int32_t value) {
    ASSERT_TRUE(frame->port().writeRegisterLocked(Regid(id), value, false)) << std::hex << "0x" << id;
}

void SimulatedDriveWindowTest::saveFramePicture(const std::string& name, const char* copyTo) {
    wxUIActionSimulator().MouseMove(frame->GetScreenRect().GetBottomRight() - wxPoint(40, 60));
    // Only the picture waits for a tool tip to go; nothing is asserted on time.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    guitest::waitUntil([&] { return std::chrono::steady_clock::now() > gone; });
    EXPECT_TRUE(guitest::saveWindowPicture(frame, guitest::screenshotFolder() + "/" + name));
    const char* path = copyTo != nullptr ? std::getenv(copyTo) : nullptr;
    if (path != nullptr) {
        EXPECT_TRUE(guitest::saveWindowPicture(frame, path));
    }
}
