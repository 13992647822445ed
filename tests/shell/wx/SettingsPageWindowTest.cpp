// The Settings page in the main window, as a user meets it: the example configuration with
// the Settings page in its page order and morvex-simdrive on COM1. Connecting fills the page
// from the drive; an EEPROM bank read keeps the buttons disabled while the drive works and
// refreshes the page afterwards, without a message. The picture of the page online is saved
// as settings-page.png (and where MORVEX_SETTINGS_SCREENSHOT names a file).
#include "pages/wx/NBpageEinstellungen.h"
#include "shell/DriveSession.h"
#include "shell/MainWindowLayout.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WxText.h"

#include <wx/notebook.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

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

class SettingsPageWindow : public SimulatedDriveWindowTest {
protected:
    void prepareFolder() override { showSettingsPageFirst(dir.file("settings.txt")); }
};

TEST_F(SettingsPageWindow, ConnectedTheSettingsPageShowsTheDriveAndReadsABank) {
    auto* page = dynamic_cast<NBpageEinstellungen*>(frame->builtInPage(kPageSettings));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->notebook()->GetCurrentPage() == page; }));
    // Offline every button is disabled.
    EXPECT_FALSE(page->button(SettingsButton::Read0)->IsEnabled());

    ASSERT_NO_FATAL_FAILURE(connect());
    // While the belt turns the drive is enabled and the bank buttons stay off.
    ASSERT_TRUE(guitest::waitUntil([&] { return (driveValue(0x40) & 1) != 0; }, guitest::Deadline(10000)));
    EXPECT_TRUE(guitest::waitUntil([&] { return !page->button(SettingsButton::Read0)->IsEnabled(); }));
    ASSERT_NO_FATAL_FAILURE(standStill());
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
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();

    saveFramePicture("settings-page.png", "MORVEX_SETTINGS_SCREENSHOT");
}

}  // namespace
