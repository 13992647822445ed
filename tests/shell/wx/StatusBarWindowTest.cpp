// The main window with the drive status bar and the Monitor page, as a user sees them: the
// example configuration with Monitor rows added, connected to morvex-simdrive on COM1. The
// status cycle shows the drive's speed, current, LEDs, warnings and errors; the Test box
// commands a speed and stops it; the Monitor page shows its rows. The picture of the window
// is saved for the documentation when MORVEX_STATUS_BAR_SCREENSHOT names a file.

#include "drive/ZolmarPort.h"
#include "pages/wx/DriveStatusBar.h"
#include "shell/MenuCommands.h"
#include "pages/wx/NBpageMonitor.h"
#include "shell/DriveSession.h"
#include "shell/MainWindowLayout.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/ShellServices.h"
#include "widgets/wx/BlinkingStatusBar.h"
#include "widgets/wx/Gauges.h"
#include "widgets/wx/Leds.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WxText.h"

#include <wx/image.h>
#include <wx/notebook.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// What the example configuration gets for this test: the Monitor page first, three rows on
// it (the example's fourth row left out), texts for two warning and error bits, and one described display of the following error
// on the Monitor page and on the status bar.
const char* const kAddedSettings = R"(
pageOrder=Monitor
startPage=Monitor
translation="GUI=Monitor"="Monitor"
translation="Text reg 0x47"="Motor temperature"
translation=MONITOR_0_REGISTER=0x30
translation=MONITOR_0_PERCENT100=20000
translation=MONITOR_0_UNIT=rpm
translation=MONITOR_0_MARKER=80
translation=MONITOR_1_REGISTER=0x3a
translation=MONITOR_1_PERCENT100=200
translation=MONITOR_1_UNIT=inc
translation=MONITOR_1_MARKER=50
translation=MONITOR_2_REGISTER=0x47
translation=MONITOR_2_PERCENT100=800
translation=MONITOR_2_UNIT="deg C"
translation=MONITOR_2_MARKER=75
translation=MONITOR_3_REGISTER=0
translation=WARNING_0="Motor warm"
translation=ERROR_1="Overvoltage"
GUI=Monitor
GUIitem=editRead regid=0x3a pos=600,300 size=80,20 descWidth=0 unitsWidth=0
GUI=Feedback
GUIitem=editRead regid=0x3a pos=180,30 size=80,20 descWidth=0 unitsWidth=0
)";

class StatusBarWindowTest : public SimulatedDriveWindowTest {
protected:
    void prepareFolder() override { std::ofstream(dir.file("settings.txt"), std::ios::app) << kAddedSettings; }
    std::string text(wxWindow* window) const { return toStdString(window->GetLabel()); }
};

TEST_F(StatusBarWindowTest, TheStatusBarAndTheMonitorPageFollowTheDrive) {
    auto* bar = dynamic_cast<DriveStatusBar*>(frame->driveStatusBar());
    ASSERT_NE(bar, nullptr) << "the drive status bar replaces the plain panel";
    auto* monitor = dynamic_cast<NBpageMonitor*>(frame->notebook()->GetPage(0));
    ASSERT_NE(monitor, nullptr) << "the Monitor page comes first";
    ASSERT_EQ(monitor->items().size(), 3u);
    EXPECT_FALSE(bar->testButton('+')->IsEnabled()) << "offline the Test buttons are off";

    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_TRUE(guitest::waitUntil([&] { return bar->testButton('+')->IsEnabled(); }));

    // The belt stopped first: a standing motor keeps the speed and current written below.
    setDriveValue(0x31, 0);
    ASSERT_TRUE(guitest::waitUntil([&] { return driveValue(0x30) == 0 && driveValue(0x5f) == 0; }, guitest::Deadline(20000)))
        << driveValue(0x30);
    // The drive's state as the bar reads it: scale 3000 rpm, 80 A device current, 0xD9 1000.
    setDriveValue(0xce, 3000);
    setDriveValue(0xc6, 80);
    setDriveValue(0xd9, 1000);
    setDriveValue(0x34, 26214);  // the speed limit: 80 %
    setDriveValue(0x5f, 300);
    setDriveValue(0xa8, 8000);
    setDriveValue(0x40, 0x0003);
    setDriveValue(0x8f, 0x00010002);
    frame->session().port().clearErrorText();
    getShellServices()->postUpdateAll();
    ASSERT_TRUE(guitest::waitUntil([&] { return bar->speedScale() == 3000; }, guitest::Deadline(10000)));
    ASSERT_TRUE(guitest::waitUntil([&] { return text(bar->currentText()) == " 4.80"; }, guitest::Deadline(10000)))
        << text(bar->currentText());
    EXPECT_EQ(bar->currentGauge()->value(), 60);
    EXPECT_TRUE(guitest::waitUntil([&] { return text(bar->speedText()) == " 732"; })) << text(bar->speedText());
    EXPECT_EQ(bar->speedGauge()->value(), 24);
    EXPECT_DOUBLE_EQ(bar->speedGauge()->mark(), 80.0);
    ASSERT_TRUE(guitest::waitUntil([&] { return toStdString(bar->errorsBox()->GetValue()) == "Overvoltage\n"; }))
        << toStdString(bar->errorsBox()->GetValue());
    EXPECT_EQ(toStdString(bar->warningsBox()->GetValue()), "Motor warm\n");
    EXPECT_TRUE(guitest::waitUntil([&] { return bar->ledLists[1]->led(1)->shownOn(); }));

    // A speed commanded from the Test box reaches the drive in raw units (300 rpm are 20480
    // at 4096 per 60 rpm), and "O" stops it again.
    ASSERT_NE(bar->selectedTestType(), nullptr);
    ASSERT_EQ(bar->selectedTestType()->type.regid, Regid(0x31));
    bar->testValueEntry()->ChangeValue("300");
    guitest::clickOn(bar->testButton('+'));
    ASSERT_TRUE(guitest::waitUntil([&] { return driveValue(0x31) == 20480; })) << driveValue(0x31);
    guitest::clickOn(bar->testButton('O'));
    ASSERT_TRUE(guitest::waitUntil([&] { return driveValue(0x31) == 0; })) << driveValue(0x31);
    guitest::clickOn(bar->testButton('-'));
    ASSERT_TRUE(guitest::waitUntil([&] { return driveValue(0x31) == -20480; })) << driveValue(0x31);
    guitest::clickOn(bar->testButton('O'));
    ASSERT_TRUE(guitest::waitUntil([&] { return driveValue(0x31) == 0; })) << driveValue(0x31);

    // Dest and Calib, with the torque type chosen (not in rpm), go back to the
    // speed type with its units: Calib writes 0 to 0x78, Dest the position to 0x6E, and a
    // speed typed then is one in rpm (100 rpm are 6827 at 4096 per 60 rpm). Clear errors
    // writes -1 to 0x8E.
    for (char button : {'C', 'D'}) {
        SCOPED_TRACE(button);
        bar->testTypeBox()->SetSelection(0);
        wxCommandEvent chosen(wxEVT_COMBOBOX, bar->testTypeBox()->GetId());
        chosen.SetEventObject(bar->testTypeBox());
        bar->testTypeBox()->GetEventHandler()->ProcessEvent(chosen);
        ASSERT_EQ(bar->selectedTestType()->type.regid, Regid(0x90));
        ASSERT_NE(text(bar->testUnitsLabel()), "rpm");
        setDriveValue(0x78, 5);
        setDriveValue(0x6e, 5);
        guitest::clickOn(bar->testButton(button));
        ASSERT_TRUE(guitest::waitUntil([&] { return driveValue(button == 'C' ? 0x78 : 0x6e) == 0; }));
        EXPECT_EQ(bar->selectedTestType()->type.regid, Regid(0x31));
        EXPECT_EQ(text(bar->testUnitsLabel()), "rpm");
        EXPECT_EQ(toStdString(bar->testValueEntry()->GetValue()), "0.0");  // rpm with one decimal
    }
    bar->testValueEntry()->ChangeValue("100");
    guitest::clickOn(bar->testButton('+'));
    ASSERT_TRUE(guitest::waitUntil([&] { return driveValue(0x31) == 6827; })) << driveValue(0x31);
    guitest::clickOn(bar->testButton('O'));
    ASSERT_TRUE(guitest::waitUntil([&] { return driveValue(0x31) == 0; })) << driveValue(0x31);
    setDriveValue(0x8e, 0);
    guitest::clickOn(bar->clearErrorsButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return (driveValue(0x8e) & 0xffff) == 0xffff; })) << driveValue(0x8e);

    // The Monitor page's rows follow the drive (its temperature moves by itself): each row
    // shows its value in the register's units, the bar its magnitude.
    frame->notebook()->SetSelection(0);
    MonitorItem* speed = monitor->items()[0];
    MonitorItem* temperature = monitor->items()[2];
    ASSERT_TRUE(guitest::waitUntil([&] {
        return toStdString(temperature->valueText()->GetValue()).ends_with(" deg C") && temperature->value() > 0;
    }, guitest::Deadline(10000))) << toStdString(temperature->valueText()->GetValue());
    EXPECT_TRUE(toStdString(speed->valueText()->GetValue()).ends_with(" rpm"))
        << toStdString(speed->valueText()->GetValue());
    // Each row shows its value whole.
    for (MonitorItem* item : monitor->items()) {
        wxTextCtrl* value = item->valueText();
        EXPECT_LE(value->GetTextExtent(value->GetValue()).x + 4, value->GetClientSize().x)
            << toStdString(value->GetValue());
        EXPECT_LT(value->GetRect().GetRight(), item->GetPosition().x);
    }

    // The described displays of the following error on the Monitor page and on the bar are
    // read online: the drive moves the value by itself, and they follow it.
    ASSERT_EQ(monitor->describedLists().readOnlyTexts.size(), 1u);
    ASSERT_EQ(bar->describedLists().readOnlyTexts.size(), 1u);
    for (ReadOnlyText* shown : {monitor->describedLists().readOnlyTexts.front(),
                                bar->describedLists().readOnlyTexts.front()}) {
        EXPECT_TRUE(shown->IsShownOnScreen());
        for (int change = 0; change < 2; ++change) {
            const std::string before = shown->shownText();
            EXPECT_TRUE(guitest::waitUntil([&] { return !shown->shownText().empty() && shown->shownText() != before; },
                                           guitest::Deadline(10000)))
                << before;
        }
    }

    // The Monitor page stands on its picture, away from its rows.
    const wxImage picture(toWxString(dir.file("images/blank_1-page.png")));
    ASSERT_TRUE(picture.IsOk());
    const wxPoint free(700, 500);
    const wxColour painted = guitest::screenPixel(monitor, free);
    ASSERT_TRUE(painted.IsOk());
    EXPECT_NEAR(painted.Red(), picture.GetRed(free.x, free.y), 2);
    EXPECT_NEAR(painted.Green(), picture.GetGreen(free.x, free.y), 2);
    EXPECT_NEAR(painted.Blue(), picture.GetBlue(free.x, free.y), 2);

    // The bar's LEDs stand only in their groups: none at the top of the bar.
    const wxImage led(toWxString(dir.file("images/led_green.png")));
    ASSERT_TRUE(led.IsOk());
    const wxColour green(led.GetRed(led.GetWidth() / 2, led.GetHeight() / 2),
                         led.GetGreen(led.GetWidth() / 2, led.GetHeight() / 2),
                         led.GetBlue(led.GetWidth() / 2, led.GetHeight() / 2));
    int greenPixels = 0;
    for (int y = 0; y < 20; y += 2)
        for (int x = 0; x < bar->GetClientSize().x; x += 2)
            if (guitest::screenPixel(bar, wxPoint(x, y)) == green) ++greenPixels;
    EXPECT_EQ(greenPixels, 0);

    EXPECT_TRUE(shownBoxes().empty()) << ::testing::PrintToString(shownBoxes());

    saveFramePicture("status-bar.png", "MORVEX_STATUS_BAR_SCREENSHOT");

    // Offline no value stands as the drive's: the numbers "-", the gauges empty, no LED lit.
    ASSERT_TRUE(frame->postMenuCommandId(kMenuOffline));
    ASSERT_TRUE(guitest::waitUntil([&] {
        return text(bar->speedText()) == " -" && text(bar->currentText()) == " -" && !bar->ledLists[1]->led(1)->shownOn();
    }, guitest::Deadline(10000))) << text(bar->speedText());
    EXPECT_EQ(bar->speedGauge()->value(), 0);
    EXPECT_EQ(bar->currentGauge()->value(), 0);
    EXPECT_EQ(toStdString(bar->warningsBox()->GetValue()), "");
    EXPECT_EQ(toStdString(bar->errorsBox()->GetValue()), "");
    saveFramePicture("status-bar-offline.png");
}

}  // namespace
