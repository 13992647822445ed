// The Settings page in the main window, as a user meets it: the example configuration with
// the Settings page in its page order and morvex-simdrive on COM1. Connecting fills the page
// from the drive; an EEPROM bank read keeps the buttons disabled while the drive works and
// refreshes the page afterwards, without a message. The picture of the page online is saved
// as settings-page.png (and where MORVEX_SETTINGS_SCREENSHOT names a file).
#include "core/MessageFunction.h"
#include "pages/wx/NBpageEinstellungen.h"
#include "shell/DriveSession.h"
#include "shell/MainWindowLayout.h"
#include "shell/wx/MyApp.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/ExamplesFolder.h"
#include "tests/support/SimulatedDriveProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WxText.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::mutex boxesLock;
std::vector<std::string> boxes;

int32_t recordBox(const std::string& message, const std::string& caption, int32_t /*style*/) {
    std::lock_guard<std::mutex> lock(boxesLock);
    boxes.push_back("(" + caption + ") " + message);
    return kMessageOk;
}

bool saveFramePicture(wxWindow* frame, const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const wxRect rect = frame->GetScreenRect();
    wxBitmap picture(rect.width, rect.height);
    wxMemoryDC memory(picture);
    wxScreenDC screen;
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    memory.SelectObject(wxNullBitmap);
    return picture.SaveFile(toWxString(path), wxBITMAP_TYPE_PNG);
}

// The example settings with the Settings page shown first.
void showSettingsPageFirst(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("pageOrder=", 0) == 0) line = "pageOrder=Settings";
        if (line.rfind("startPage=", 0) == 0) line = "startPage=Settings";
        if (line.rfind("mainWindowPos=", 0) == 0) line = "mainWindowPos=0,0 mainWindowSize=900,720";
        text << line << "\n";
    }
    in.close();
    std::ofstream(path) << text.str();
}

TEST(SettingsPageWindow, ConnectedTheSettingsPageShowsTheDriveAndReadsABank) {
    TempDir dir{true};
    std::filesystem::copy(examplesFolder(), dir.path(), std::filesystem::copy_options::recursive);
    showSettingsPageFirst(dir.file("settings.txt"));
    SimulatedDriveProcess drive(MORVEX_SIMDRIVE, std::vector<std::string>{"drive/registers.txt"});
    const std::string device = drive.firstLine();
    ASSERT_FALSE(device.empty());
    ::setenv("MORVEX_COM1", device.c_str(), 1);
    MyFrame* frame = startWindowMode();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(guitest::showAndWait(frame));
    MessageFunction previous = setMessageFunction(&recordBox);

    auto* page = dynamic_cast<NBpageEinstellungen*>(frame->builtInPage(kPageSettings));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->notebook()->GetCurrentPage() == page; }));
    // Offline every button is disabled.
    EXPECT_FALSE(page->button(SettingsButton::Read0)->IsEnabled());

    ASSERT_TRUE(guitest::waitUntil([&] { return frame->GetMenuBar()->IsEnabled(kMenuCom1); }));
    ASSERT_TRUE(frame->postMenuCommandId(kMenuCom1));
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->session().connectionState() == DriveSession::kOnline; },
                                   guitest::Deadline(10000)));
    ASSERT_TRUE(guitest::waitUntil([&] { return page->nameField()->controlText() == "X1"; }, guitest::Deadline(10000)))
        << page->nameField()->controlText();
    ASSERT_TRUE(guitest::waitUntil([&] { return page->button(SettingsButton::Read0)->IsEnabled(); }));
    EXPECT_FALSE(page->textField(0x59)->controlText().empty());

    // Reading bank 0 (a bank never saved changes nothing): buttons off while the drive
    // works, on again afterwards, and no message.
    ASSERT_TRUE(guitest::clickUntil(page->button(SettingsButton::Read0), [&] { return page->eepromRunning(); }));
    EXPECT_FALSE(page->button(SettingsButton::Save)->IsEnabled());
    ASSERT_TRUE(guitest::waitUntil([&] { return !page->eepromRunning(); }, guitest::Deadline(8000)));
    ASSERT_TRUE(guitest::waitUntil([&] { return page->button(SettingsButton::Save)->IsEnabled(); }));
    EXPECT_EQ(frame->session().connectionState(), DriveSession::kOnline);
    {
        std::lock_guard<std::mutex> lock(boxesLock);
        EXPECT_TRUE(boxes.empty()) << boxes.front();
    }

    wxUIActionSimulator().MouseMove(frame->GetScreenRect().GetBottomRight() - wxPoint(20, 20));
    const auto gone = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    guitest::waitUntil([&] { return std::chrono::steady_clock::now() > gone; });
    EXPECT_TRUE(saveFramePicture(frame, guitest::screenshotFolder() + "/settings-page.png"));
    if (const char* path = std::getenv("MORVEX_SETTINGS_SCREENSHOT")) EXPECT_TRUE(saveFramePicture(frame, path));

    frame->Close(true);
    EXPECT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }));
    endWindowMode();
    setMessageFunction(previous);
    ::unsetenv("MORVEX_COM1");
}

}  // namespace
