// The main window connected to the simulated drive on a pseudo-terminal through its
// Communication menu: the status line names the drive, a described page shows the drive's
// values after the full refresh and follows a change in the drive on a later read-only
// cycle, Offline closes the port, and closing the window while online joins every thread.

#include "core/GlobalExpressionLists.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"
#include "shell/ConnectionControl.h"
#include "shell/DriveSession.h"
#include "shell/MainWindowLayout.h"
#include "shell/wx/MyFrame.h"
#include "shell/wx/MyFrameConnection.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/BlinkingStatusBar.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include <wx/image.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace {

constexpr uint32_t kAxisName = 0x31305841;  // "AX01", lowest byte first

class ConnectionWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(link.error(), "");
        ::setenv("MORVEX_COM1", link.deviceName().c_str(), 1);
        wxInitAllImageHandlers();
        installToolkitUiSink();
        startImageCache();
        MorvexSettings& global = getMorvexSettings();
        saved = {global.comWaitCommand, global.comReadTimeout, global.comReadTimeoutPerChar};
        global.comWaitCommand = 0;
        global.comReadTimeout = 50;
        global.comReadTimeoutPerChar = 1;
        global.afterClosePortMode = 0;
        defineBuiltInRegisters(drive);
        drive.define(Regid(0x1b), 16, 0x0456);
        drive.define(Regid(0x40), 32, 0);
        drive.define(Regid(0xf8), 32, kAxisName);
        drive.define(Regid(0x30), 16, 1500);
        drive.define(Regid(0x31), 16, 1000);

        DescriptionReader reader(settings, getGlobalExpressionItemList());
        int32_t number = 0;
        for (const char* line : {"GUI=Drive", "GUIitem=staticText label=\"Belt speed\" pos=20,40 size=120,20",
                                 "GUIitem=editRead regid=0x30 pos=150,40 size=80,20",
                                 "GUIitem=staticText label=\"Speed set point\" pos=20,70 size=120,20",
                                 "GUIitem=editWrite regid=0x31 pos=150,70 size=80,20"})
            reader.interpretLine(line, "settings.txt", ++number);
    }
    void TearDown() override {
        if (frame != nullptr) {
            frame->Close(true);
            EXPECT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }));
        }
        stopImageCache();
        removeToolkitUiSink();
        MorvexSettings& global = getMorvexSettings();
        global.comWaitCommand = saved[0];
        global.comReadTimeout = saved[1];
        global.comReadTimeoutPerChar = saved[2];
        ::unsetenv("MORVEX_COM1");
    }

    void open() {
        frame = new MyFrame(settings, "", wxPoint(20, 20), wxSize(640, 420));
        frame->start();
        ASSERT_TRUE(guitest::showAndWait(frame));
    }
    // The stored texts: offline the line blinks, and a blanked field shows nothing for a moment.
    std::string status(int field) const { return frame->statusLine()->fieldText(field); }
    bool checked(int id) const { return frame->GetMenuBar()->IsChecked(id); }
    // The page's fields in the order of their description.
    template <typename Field>
    Field* field(size_t index) {
        auto* page = dynamic_cast<MorvexSettingsGUIPage*>(frame->pageRecords().at(0).page);
        if (page == nullptr) return nullptr;
        return dynamic_cast<Field*>(page->page().description.elements.at(index)->widget.value);
    }

    TestDefinitions definitions{{"regid=0x30 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                 "regid=0x31 is32Bit=0 isSigned=1 type=RW firmware=0-4095"},
                                false};
    SimulatedDrive drive;
    SimulatedSerialLink link{drive};
    MorvexSettings settings;
    std::array<int32_t, 3> saved{};
    MyFrame* frame = nullptr;
};

TEST_F(ConnectionWindowTest, ConnectingThroughTheMenuShowsTheDriveAndKeepsThePageCurrent) {
    open();
    ASSERT_EQ(frame->pageRecords().size(), 1U);
    EXPECT_EQ(status(0), "Drive is offline.");

    ASSERT_TRUE(frame->postMenuCommandId(kMenuCom1));
    ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is online (COM1, 9600)."; })) << status(0);
    EXPECT_FALSE(frame->statusLine()->isBlinking());
    EXPECT_EQ(toStdString(frame->GetStatusBar()->GetStatusText(0)), "Drive is online (COM1, 9600).");
    EXPECT_EQ(status(1), "Firmware: 1110");
    EXPECT_EQ(status(2), "Achse: AX01");
    EXPECT_TRUE(checked(kMenuCom1));
    EXPECT_FALSE(checked(kMenuOffline));
    EXPECT_EQ(frame->session().connectionState(), DriveSession::kOnline);

    // The full refresh after connecting filled both fields.
    auto* actual = field<ReadOnlyText>(1);
    auto* setPoint = field<EditableRegisterField>(3);
    ASSERT_NE(actual, nullptr);
    ASSERT_NE(setPoint, nullptr);
    EXPECT_TRUE(guitest::waitUntil([&] { return actual->shownText() == "1500"; })) << actual->shownText();
    EXPECT_EQ(setPoint->controlText(), "1000");

    // The drive changes a value: a later read-only cycle shows it, the window answering throughout.
    drive.define(Regid(0x30), 16, 1620);
    EXPECT_TRUE(guitest::waitUntil([&] { return actual->shownText() == "1620"; }, guitest::Deadline(4000)))
        << actual->shownText();
    guitest::saveScreenshot(guitest::screenshotFolder() + "/connected-main-window.png");

    ASSERT_TRUE(frame->postMenuCommandId(kMenuOffline));
    ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is offline."; })) << status(0);
    EXPECT_EQ(frame->session().connectionState(), DriveSession::kOffline);
    EXPECT_TRUE(frame->statusLine()->isBlinking());
    EXPECT_TRUE(checked(kMenuOffline));
    EXPECT_FALSE(checked(kMenuCom1));
    // Offline the cycles read nothing: a change in the drive stays unseen.
    drive.define(Regid(0x30), 16, 1700);
    guitest::waitUntil([] { return false; }, guitest::Deadline(700));
    EXPECT_EQ(actual->shownText(), "1620");
}

// Closing while online and cycling: the threads end and the port closes before the windows go.
TEST_F(ConnectionWindowTest, ClosingWhileOnlineEndsTheCyclesFirst) {
    open();
    ASSERT_TRUE(frame->postMenuCommandId(kMenuCom1));
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->session().connectionState() == DriveSession::kOnline; }));
    guitest::waitUntil([] { return false; }, guitest::Deadline(600));  // a read-only cycle or two
    frame->Close(true);
    EXPECT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }));
    frame = nullptr;
}

}  // namespace
