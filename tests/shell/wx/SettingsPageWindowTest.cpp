// The Settings page in the main window, as a user meets it: the example configuration with
// the Settings page in its page order and morvex-simdrive on COM1. Connecting fills the page
// from the drive; an EEPROM bank read keeps the buttons disabled while the drive works and
// refreshes the page afterwards, without a message; Help > Info during an EEPROM store opens
// at once. The picture of the page online is saved as settings-page.png (and where
// MORVEX_SETTINGS_SCREENSHOT names a file).
#include "drive/ZolmarPort.h"
#include "pages/wx/DriveStatusBar.h"
#include "pages/wx/NBpageEinstellungen.h"
#include "shell/DriveSession.h"
#include "shell/MainWindowLayout.h"
#include "shell/wx/MyFrame.h"
#include "shell/wx/MyFrameTools.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WxText.h"

#include <wx/notebook.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The example settings with the Settings page shown first (and the pages of `morePages`
// after it).
void showSettingsPageFirst(const std::string& path, const std::string& morePages = "") {
    std::ifstream in(path);
    std::stringstream text;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("pageOrder=", 0) == 0) line = "pageOrder=Settings" + morePages;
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

// With the Diagnosis page too: Help > Info then closes with its communication statistics.
class SettingsAndDiagnosisWindow : public SimulatedDriveWindowTest {
protected:
    void prepareFolder() override { showSettingsPageFirst(dir.file("settings.txt"), ",Diagnose"); }
};

// Help > Info a moment after the user started an EEPROM store (Write 0): the drive stays busy
// for two seconds and the store holds the drive-access lock the whole time. The Info window,
// whose text carries the port's statistics, opens at once all the same: the window never
// waits for the drive.
TEST_F(SettingsAndDiagnosisWindow, InfoAnswersAtOnceWhileTheDriveStoresItsParameters) {
    auto* page = dynamic_cast<NBpageEinstellungen*>(frame->builtInPage(kPageSettings));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(frame->builtInPage(kPageDiagnose), nullptr);
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(standStill());  // the banks are offered only while the drive stands
    ASSERT_TRUE(guitest::waitUntil([&] { return page->button(SettingsButton::Write0)->IsEnabled(); },
                                   guitest::Deadline(10000)));

    ASSERT_TRUE(guitest::clickUntil(page->button(SettingsButton::Write0), [&] { return page->eepromRunning(); }));
    // The store has reached the drive and holds the lock; the user opens the Help menu.
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->port().driveLock().status().depth > 0; }));
    const auto clicked = std::chrono::steady_clock::now();
    guitest::waitUntil([&] { return std::chrono::steady_clock::now() - clicked > std::chrono::milliseconds(200); });
    ASSERT_TRUE(page->eepromRunning());

    frame->tools().showInfo();
    EXPECT_TRUE(page->eepromRunning());  // the box came without waiting for the store
    ASSERT_NE(frame->tools().infoWindow(), nullptr);
    const std::string info = toStdString(frame->tools().infoWindow()->textField()->GetValue());
    EXPECT_NE(info.find("COM: 1st error="), std::string::npos) << info;
    EXPECT_NE(info.find("  access mutex ena="), std::string::npos) << info;

    ASSERT_TRUE(guitest::waitUntil([&] { return !page->eepromRunning(); }, guitest::Deadline(8000)));
    EXPECT_EQ(frame->session().connectionState(), DriveSession::kOnline);
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

// The Test box "+" a moment after the user started an EEPROM store (Write 0), which keeps the
// drive to itself for two seconds: the click is answered at once, the store goes on, and the
// speed reaches the drive after it, then "O" stops it. (The window thread waited for the store
// inside the click, the "+" going out two seconds after it.)
TEST_F(SettingsAndDiagnosisWindow, TheTestBoxPlusDuringAnEepromStoreAnswersAtOnceAndGoesOutAfterTheStore) {
    auto* page = dynamic_cast<NBpageEinstellungen*>(frame->builtInPage(kPageSettings));
    ASSERT_NE(page, nullptr);
    auto* bar = dynamic_cast<DriveStatusBar*>(frame->driveStatusBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(standStill());
    ASSERT_TRUE(guitest::waitUntil([&] { return page->button(SettingsButton::Write0)->IsEnabled(); },
                                   guitest::Deadline(10000)));
    ASSERT_TRUE(guitest::waitUntil([&] { return bar->testButton('+')->IsEnabled(); }));
    ASSERT_NE(bar->selectedTestType(), nullptr);
    ASSERT_EQ(bar->selectedTestType()->type.regid, Regid(0x31));
    bar->testValueEntry()->ChangeValue("300");

    ASSERT_TRUE(guitest::clickUntil(page->button(SettingsButton::Write0), [&] { return page->eepromRunning(); }));
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->port().driveLock().status().depth > 0; }));
    const auto stored = std::chrono::steady_clock::now();
    guitest::waitUntil([&] { return std::chrono::steady_clock::now() - stored > std::chrono::milliseconds(200); });
    ASSERT_TRUE(page->eepromRunning());

    guitest::clickOn(bar->testButton('+'));
    EXPECT_TRUE(page->eepromRunning());  // the click returned without waiting for the store

    ASSERT_TRUE(guitest::waitUntil([&] { return !page->eepromRunning(); }, guitest::Deadline(8000)));
    ASSERT_TRUE(guitest::waitUntil([&] { return driveValue(0x31) != 0; }, guitest::Deadline(8000)));
    guitest::clickOn(bar->testButton('O'));
    ASSERT_TRUE(guitest::waitUntil([&] { return driveValue(0x31) == 0; }, guitest::Deadline(8000))) << driveValue(0x31);
    EXPECT_EQ(frame->session().connectionState(), DriveSession::kOnline);
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

}  // namespace
