#include "tests/support/wx/SimulatedDriveWindow.h"

#include "core/GlobalExpressionLists.h"
#include "core/MessageFunction.h"
#include "core/TranslateString.h"
#include "dialogs/wx/RegisterPrinting.h"
#include "drive/ZolmarPort.h"
#include "scripting/StateMachineManager.h"
#include "settings/DescriptionReader.h"
#include "shell/CommandFileRunner.h"
#include "shell/DriveSession.h"
#include "shell/MainWindowLayout.h"
#include "shell/wx/MyApp.h"
#include "shell/wx/MyFrame.h"
#include "shell/wx/MyFrameConnection.h"
#include "tests/support/ExamplesFolder.h"
#include "tests/support/RecordedMessageBoxes.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/DriveWorker.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/BlinkingStatusBar.h"
#include "widgets/wx/UiThread.h"

#include <wx/image.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

MessageFunction boxBeforeTest = nullptr;

// Connecting reads the drive's identity and the pages' registers: on a busy machine that
// takes a while.
constexpr guitest::Deadline kOnlineWait{10000};

}  // namespace

// ---- both ----

void DriveWindowTest::SetUp() {
    MyFrame::setFileDialogRunner([this](FileDialogRequest& request) {
        dialogs.push_back(request);
        request.chosenPath = answer;
        return !answer.empty();
    });
    boxBeforeTest = setMessageFunction(&recordMessageBox);
    printout = dir.file("printout.ps");
    setWindowPrintDestination(PrintDestination{false, printout});
}

void DriveWindowTest::TearDown() {
    closeWindow();
    MyFrame::setFileDialogRunner(nullptr);
    setWindowPrintDestination({});
    setMessageFunction(boxBeforeTest);
    takeRecordedMessageBoxes();
}

void DriveWindowTest::recordBoxes() { setMessageFunction(&recordMessageBox); }

void DriveWindowTest::closeWindow() {
    if (frame == nullptr) return;
    frame->Close(true);
    EXPECT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }));
    frame = nullptr;
}

void DriveWindowTest::choose(int32_t menuId) {
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->GetMenuBar()->IsEnabled(menuId); })) << "menu item " << menuId;
    ASSERT_TRUE(frame->postMenuCommandId(menuId));
}

void DriveWindowTest::connect(int32_t menuId) {
    choose(menuId);
    // The window shows the connection (status line, menu checks, page set) a moment after the
    // session is online.
    const std::string online = TranslateString("Drive is online");
    ASSERT_TRUE(guitest::waitUntil([&] {
        return frame->session().connectionState() == DriveSession::kOnline && status().rfind(online, 0) == 0;
    }, kOnlineWait)) << status();
}

void DriveWindowTest::connect() { connect(kMenuCom1); }

std::string DriveWindowTest::status(int field) const { return frame->statusLine()->fieldText(field); }

std::vector<std::string> DriveWindowTest::shownBoxes() const { return recordedMessageBoxes(); }

FileDialogRequest DriveWindowTest::lastDialog() const { return dialogs.empty() ? FileDialogRequest{} : dialogs.back(); }

void DriveWindowTest::offTheWindowThread(const std::function<void(ZolmarPort&)>& look) {
    // The window thread never asks the drive itself, not even for a test: the look runs on a
    // thread of its own while the window goes on answering, as long as work the test set up
    // on purpose keeps the drive.
    ZolmarPort& port = frame->port();
    std::atomic<bool> done{false};
    std::thread looking([&] {
        look(port);
        port.driveLock().removeThread();
        done = true;
    });
    EXPECT_TRUE(guitest::waitUntil([&] { return done.load(); }, guitest::Deadline(20000)));
    looking.join();
}

int32_t DriveWindowTest::driveValue(int32_t id) {
    bool read = false;
    int32_t value = 0;
    uint32_t raw = 0;
    offTheWindowThread([&](ZolmarPort& port) { read = port.readRegisterLocked(Regid(id), value, raw, false); });
    EXPECT_TRUE(read) << std::hex << "0x" << id;
    return value;
}

void DriveWindowTest::setDriveValue(int32_t id, int32_t value) {
    bool written = false;
    offTheWindowThread([&](ZolmarPort& port) { written = port.writeRegisterLocked(Regid(id), value, false); });
    ASSERT_TRUE(written) << std::hex << "0x" << id;
}

void DriveWindowTest::saveFramePicture(const std::string& name, const char* copyTo) {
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

void DriveWindowTest::runScript(const std::string& file, const std::string& lines) {
    dir.write(file, lines);
    frame->executeScriptFile(dir.file(file), false);
}

void DriveWindowTest::runCommandFile(const std::string& lines) {
    dir.write("commands.txt", lines);
    ASSERT_TRUE(frame->connection().runner().start(dir.file("commands.txt"), false));
}

void DriveWindowTest::runMachine(const std::string& statements) {
    dir.write("write.sm", "state init\n" + statements + "  done = 1\nend state\n");
    ASSERT_TRUE(frame->runMenuAction("add write " + dir.file("write.sm"), true));
    StateMachineManager* machine = frame->machines().at(0);
    ASSERT_NE(machine, nullptr);
    double done = 0;
    ASSERT_TRUE(guitest::waitUntil([&] {
        frame->runMenuAction("tick write 100", true);
        machine->script().variables().getDouble("done", done);
        return done == 1.0;
    })) << machine->script().errorText();
}

void DriveWindowTest::loadFileAction(const std::string& registerFile) {
    frame->postRegisterFileRequest(false, "registers=" + registerFile);
}

// ---- the whole program on morvex-simdrive ----

void SimulatedDriveWindowTest::SetUp() {
    DriveWindowTest::SetUp();
    std::filesystem::copy(examplesFolder(), dir.path(), std::filesystem::copy_options::recursive);
    // The drive runs as a program of its own under the sanitizers: on a busy machine its
    // answer can take longer than the shipped 100 ms read time-out, and on a machine running
    // several window tests on two cores, longer than a second.
    std::ofstream(dir.file("settings.txt"), std::ios::app) << "\nCOMReadTimeout=3000\n";
    prepareFolder();
    if (HasFatalFailure()) return;
    // Started as ./scripts/run starts it: in the examples folder, on their definitions.
    drive = std::make_unique<SimulatedDriveProcess>(MORVEX_SIMDRIVE, std::vector<std::string>{"drive/registers.txt"});
    device = drive->firstLine();
    ASSERT_FALSE(device.empty()) << "morvex-simdrive named no device";
    ::setenv("MORVEX_COM1", device.c_str(), 1);
    frame = startWindowMode();
    ASSERT_NE(frame, nullptr);
    // Window mode installs the window's own box; the test's record takes its place.
    recordBoxes();
    ASSERT_TRUE(guitest::showAndWait(frame));
}

void SimulatedDriveWindowTest::TearDown() {
    DriveWindowTest::TearDown();
    drive.reset();
    ::unsetenv("MORVEX_COM1");
}

void SimulatedDriveWindowTest::closeWindow() {
    if (frame == nullptr) return;
    DriveWindowTest::closeWindow();
    endWindowMode();
    // Ending window mode put back the default box; the test may still look for boxes.
    recordBoxes();
}

void SimulatedDriveWindowTest::standStill() {
    setDriveValue(0x31, 0);
    ASSERT_TRUE(guitest::waitUntil([&] { return (driveValue(0x40) & 1) == 0; }, guitest::Deadline(20000)))
        << "the drive stays enabled";
}

// ---- a described window on the drive of the test process ----

SimulatedComWindowTest::SimulatedComWindowTest(std::initializer_list<std::string> moreDefinitions)
    : DriveWindowTest(false),
      definitions({"regid=0x1b is32Bit=0 type=RO firmware=0-4095", "regid=0x40 is32Bit=1 type=RO firmware=0-4095",
                   "regid=0xf8 is32Bit=1 type=RO firmware=0-4095"},
                  false) {
    for (const std::string& line : moreDefinitions) definitions.add(line);
}

void SimulatedComWindowTest::SetUp() {
    DriveWindowTest::SetUp();
    // What window mode starts for the window.
    wxInitAllImageHandlers();
    installToolkitUiSink();
    startImageCache();
    // Only the registers the test defines exist: a saved register file holds just those.
    savedUseRegidTable_ = getMorvexSettings().useRegidTable;
    getMorvexSettings().useRegidTable = false;
    ASSERT_EQ(link.error(), "");
}

void SimulatedComWindowTest::TearDown() {
    releaseDrive();
    DriveWindowTest::TearDown();
    stopImageCache();
    removeToolkitUiSink();
    getMorvexSettings().useRegidTable = savedUseRegidTable_;
}

void SimulatedComWindowTest::describe(std::initializer_list<const char*> lines) {
    DescriptionReader reader(settings, getGlobalExpressionItemList());
    int32_t number = 0;
    for (const char* line : lines) reader.interpretLine(line, "settings.txt", ++number);
}

void SimulatedComWindowTest::openWindow(const wxPoint& position, const wxSize& size) {
    frame = new MyFrame(settings, "", position, size);
    frame->start();
    ASSERT_TRUE(guitest::showAndWait(frame));
}

void SimulatedComWindowTest::open() {
    if (settings.pageOrder.empty()) settings.pageOrder = "defined";
    openWindow(wxPoint(20, 20), wxSize(640, 420));
}

bool SimulatedComWindowTest::windowCallsOnItsThread() {
    return log.text().find("off the user-interface thread") == std::string::npos;
}

void SimulatedComWindowTest::holdDriveLikeAStore(int milliseconds) {
    ZolmarPort* port = &frame->port();
    // The store of bank 0 (register 0x84); a drive without that register stays quiet as long.
    static const std::string kStore = "840000X";
    auto stores = [this] {
        const std::vector<std::string> requests = link.requests();
        return std::count(requests.begin(), requests.end(), kStore);
    };
    const auto before = stores();
    ASSERT_TRUE(postToInstalledDriveWorker([port, milliseconds] { port->writeAndSleep(Regid(0x84), 0, milliseconds); }));
    ASSERT_TRUE(guitest::waitUntil([&] { return port->driveLock().status().depth > 0 && stores() > before; }));
}

void SimulatedComWindowTest::holdDriveUntilReleased(int safetyMs) {
    releaseDrive();
    ZolmarPort* port = &frame->port();
    driveHold_ = std::make_unique<HeldDrive>(*port, std::chrono::milliseconds(safetyMs));
    HeldDrive* hold = driveHold_.get();
    link.clearRequests();
    ASSERT_TRUE(postToInstalledDriveWorker(hold->work()));
    ASSERT_TRUE(guitest::waitUntil([&] { return hold->holding() && port->driveLock().status().depth > 0; }));
    ASSERT_TRUE(guitest::waitUntil([&] {
        const std::vector<std::string> requests = link.requests();
        return std::count(requests.begin(), requests.end(), "840000X") > 0;
    }));
}

bool SimulatedComWindowTest::driveStillHeld() const { return driveHold_ && driveHold_->holding(); }

void SimulatedComWindowTest::releaseDrive() { driveHold_.reset(); }
