// The Help menu's windows, the CAN parameters window and the mail window, shown for real.

#include "dialogs/wx/CanParametersDialog.h"
#include "dialogs/wx/HelpWindows.h"
#include "dialogs/wx/SettingsMailDialog.h"
#include "tests/support/LogCapture.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/WxText.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

namespace {

// Gives each test a frame that is already on screen to serve as the parent of its windows. The
// windows are created with new and removed with Destroy(), the toolkit's way to delete a window,
// which lets events still on their way to it be handled first.
class HelpCanMailWindows : public ::testing::Test {
protected:
    HelpCanMailWindows() : frame(new wxFrame(nullptr, wxID_ANY, "frame")) { guitest::showAndWait(frame); }
    ~HelpCanMailWindows() override { frame->Destroy(); }

    wxFrame* frame;
    LogCapture log;
};

}  // namespace

TEST_F(HelpCanMailWindows, TheAboutBoxShowsItsTextBesideNoIcon) {
    auto* about = new AboutDialog(frame, "Morvex", "Morvex\n\nVersion: V3.03.67\nVisit: https://morvex.example", "");
    about->Show(true);
    // Show() can return before the window is on the screen, so the test waits for it instead of
    // checking once.
    ASSERT_TRUE(guitest::waitUntil([&] { return about->IsShownOnScreen(); }));
    EXPECT_EQ(about->textControl()->GetPosition(), wxPoint(8, 8));
    EXPECT_EQ(toStdString(about->textControl()->GetValue()),
              "Morvex\n\nVersion: V3.03.67\nVisit: https://morvex.example");
    // The width is a fixed number, but the height depends on the fonts of the machine, so no more
    // than a positive value can be expected.
    EXPECT_EQ(about->layout().textWidth, 500);
    EXPECT_GT(about->layout().textHeight, 0);
    EXPECT_EQ(about->GetParent(), frame);
    about->Destroy();
}

TEST_F(HelpCanMailWindows, TheInfoWindowShowsAndLogsItsText) {
    // The function shows the window itself; no Show() call follows. The same text goes to the log
    // under "Menu Info:".
    DialogScrollingTextWidget* info = createInfoWindow(frame, "line one\nline two\n");
    ASSERT_TRUE(guitest::waitUntil([&] { return info->IsShownOnScreen(); }));
    EXPECT_NE(toStdString(info->textField()->GetValue()).find("line two"), std::string::npos);
    EXPECT_NE(log.text().find("INFO  Menu Info:\nline one\nline two\n"), std::string::npos);
    info->Destroy();
}

// Bit rates are kept in bit/s but shown in thousands, so 250000 reads "250". Identifiers are shown
// in lower-case hex without a prefix; the receive identifier is not set here, so "126" is the
// default of the record.
TEST_F(HelpCanMailWindows, TheCanWindowShowsTheRecordAndTakesOnlyValidTexts) {
    auto* dialog = new DialogCommunicationCAN(frame, 1);
    CANParameters can;
    can.bitRate = 250000;
    can.txId = 0x18FF1234;
    can.txExtended = 1;
    dialog->setValues(can, "PCAN_USBBUS6");
    EXPECT_EQ(dialog->portCombo()->GetCount(), 16u);
    EXPECT_EQ(toStdString(dialog->portCombo()->GetValue()), "PCAN_USBBUS6");
    EXPECT_EQ(toStdString(dialog->bitRateField()->GetValue()), "250");
    EXPECT_EQ(toStdString(dialog->txIdField()->GetValue()), "18ff1234");
    EXPECT_TRUE(dialog->txExtendedCheck()->GetValue());
    EXPECT_EQ(toStdString(dialog->rxIdField()->GetValue()), "126");

    dialog->portCombo()->SetValue("PCAN_USBBUS3");
    // ChangeValue() sets the text without sending a text event, unlike SetValue(). "1000" has to
    // come back as 1000000, and "7ff" is the largest 11-bit identifier.
    dialog->bitRateField()->ChangeValue("1000");
    dialog->rxIdField()->ChangeValue("7ff");
    CANParameters read = can;
    std::string channel;
    EXPECT_TRUE(dialog->getValues(read, channel));
    EXPECT_EQ(channel, "PCAN_USBBUS3");
    EXPECT_EQ(read.bitRate, 1000000);
    EXPECT_EQ(read.rxId, 0x7ffu);

    // The first text is too large for a 32-bit bit rate, and 800 is one above 7ff. `read` is used
    // again on purpose: it must still hold the values of the successful call, so a refused entry
    // never reaches the record.
    dialog->bitRateField()->ChangeValue("99999999999");
    dialog->rxIdField()->ChangeValue("800");
    EXPECT_FALSE(dialog->getValues(read, channel));
    EXPECT_EQ(read.bitRate, 1000000);
    EXPECT_EQ(read.rxId, 0x7ffu);

    // Closing only hides the window: its texts wait for the next connect.
    dialog->Show(true);
    ASSERT_TRUE(guitest::waitUntil([&] { return dialog->IsShown(); }));
    dialog->Close();
    EXPECT_FALSE(dialog->IsShown());
    // A hidden dialog still exists, so it has to be destroyed explicitly.
    dialog->Destroy();
}

TEST_F(HelpCanMailWindows, TheMailWindowStartsWithTheDraftAndHandsBackWhatWasTyped) {
    MailDraft draft{"a@b.c", "Morvex Settings 2026-12-13 17:05:09", "MorvexSettings_2026-12-13_17-05-09.qrf",
                    "Attached are the settings"};
    auto* dialog = new DialogEmail(frame, draft);
    EXPECT_EQ(toStdString(dialog->toField()->GetValue()), "a@b.c");
    EXPECT_EQ(toStdString(dialog->fileNameField()->GetValue()), "MorvexSettings_2026-12-13_17-05-09.qrf");
    dialog->toField()->ChangeValue("other@b.c");
    // draft() builds its result from the fields, so the typed recipient appears in it while the
    // untouched subject and message come back equal to the ones given.
    MailDraft typed = dialog->draft();
    EXPECT_EQ(typed.recipient, "other@b.c");
    EXPECT_EQ(typed.subject, draft.subject);
    EXPECT_EQ(typed.message, draft.message);
    dialog->Destroy();
}
