// The main window against the simulated drive, end to end through its menus: connecting on
// COM1 (and once over the stand-in CAN adapter) shows the drive and keeps a described page
// current; a drive that goes silent or hangs up, and a port that is not there, end offline
// with the window answering throughout and every window call on its own thread; register
// files are saved, loaded, imported and shown while the read-only cycle runs; a command file
// runs beside the cycles with its output in the "Command File" window; closing while online
// joins every thread.

#include "core/GlobalExpressionLists.h"
#include "core/WidgetHelperText.h"
#include "drive/DriveValueFile.h"
#include "drive/ZolmarLoadSave.h"
#include "settings/MorvexSettings.h"
#include "shell/CommandFileRunner.h"
#include "shell/ConnectionControl.h"
#include "shell/DriveSession.h"
#include "shell/MainWindowLayout.h"
#include "shell/wx/CommandFileWindow.h"
#include "shell/wx/MyApp.h"
#include "shell/wx/MyFrame.h"
#include "shell/wx/MyFrameConnection.h"
#include "shell/wx/MyFrameTools.h"
#include "tests/support/FakeShellWindow.h"
#include "tests/support/RecordedMessageBoxes.h"
#include "tests/support/SimulatedCanBus.h"
#include "tests/support/SimulatedComDrive.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/DriveWorker.h"
#include "widgets/wx/BlinkingStatusBar.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WxText.h"
#include "tests/support/BusyMachine.h"

#include <wx/menu.h>
#include <wx/statusbr.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <fstream>
#include <thread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string big16(uint32_t value) { return {char((value >> 8) & 0xff), char(value & 0xff)}; }
std::string big32(uint32_t value) { return big16(value >> 16) + big16(value); }
std::string little32(uint32_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes += char((value >> shift) & 0xff);
    return bytes;
}
// A register data file of version 1.0: the 48-byte identifier, then per register its number,
// its size in bytes and its value, each big-endian.
const std::string kFileHeader = std::string("Zolmar Antriebssteuerungen GmbH Drive data V1.0") + '\0';
std::string record16(uint32_t reg, uint32_t value) { return big16(reg) + big16(2) + big16(value); }
std::string record32(uint32_t reg, uint32_t value) { return big16(reg) + big16(4) + big32(value); }

std::vector<std::string> writeRequests(const std::vector<std::string>& requests) {
    std::vector<std::string> writes;
    for (const std::string& request : requests)
        if (request.compare(0, 2, "3d") != 0) writes.push_back(request);
    return writes;
}

// The drive holds back its answer to the next firmware read (0x1B) until the test lets go, at
// the latest after a safety time: work that waits for that read cannot end meanwhile, however
// slow the machine, and a window that waited for it would be stuck until the safety time.
class FirmwareReadHeld {
public:
    explicit FirmwareReadHeld(SimulatedSerialLink& link) : link_(link) {
        link_.setRequestHook([state = state_](uint32_t code, uint32_t value) {
            if (code == 0x3d && value == 0x1b && !state->taken.exchange(true)) {
                std::unique_lock<std::mutex> lock(state->mutex);
                state->holding = !state->letGo;
                state->released.wait_for(lock, std::chrono::seconds(20), [&] { return state->letGo; });
                state->holding = false;
            }
            return std::vector<uint16_t>{};
        });
    }
    ~FirmwareReadHeld() {
        release();
        link_.setRequestHook(nullptr);
    }
    FirmwareReadHeld(const FirmwareReadHeld&) = delete;
    FirmwareReadHeld& operator=(const FirmwareReadHeld&) = delete;

    bool holding() const { return state_->holding.load(); }
    // The read came and its hold is over (let go, or the safety time passed).
    bool over() const { return state_->taken.load() && !state_->holding.load(); }
    void release() {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->letGo = true;
        }
        state_->released.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool letGo = false;
        std::atomic<bool> taken{false};
        std::atomic<bool> holding{false};
    };
    SimulatedSerialLink& link_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class ConnectionWindowTest : public SimulatedComWindowTest {
protected:
    ConnectionWindowTest()
        : SimulatedComWindowTest({"regid=0x30 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                  "regid=0x31 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                  "regid=0x32 is32Bit=1 type=RW firmware=0-4095"}) {}
    void SetUp() override {
        SimulatedComWindowTest::SetUp();
        // A busy test machine can take longer than a drive to answer: these tests are about
        // what follows a missing answer, not about how soon one is missed. The connection
        // takes the process-wide setting (the simulated drive puts it back), not the
        // window's copy.
        settings.comReadTimeout = 500;
        getMorvexSettings().comReadTimeout = settings.comReadTimeout;
        // Only the registers defined here exist, so a saved file holds exactly 0x31 and 0x32.
        drive.define(Regid(0x30), 16, 1500);
        drive.define(Regid(0x31), 16, 1000);
        drive.define(Regid(0x32), 32, 0x00012345);
        describe({"GUI=Drive", "GUIitem=staticText label=\"Belt speed\" pos=20,40 size=120,20",
                  "GUIitem=editRead regid=0x30 pos=150,40 size=80,20",
                  "GUIitem=staticText label=\"Speed set point\" pos=20,70 size=120,20",
                  "GUIitem=editWrite regid=0x31 pos=150,70 size=80,20"});
    }

    bool checked(int id) const { return frame->GetMenuBar()->IsChecked(id); }
    bool enabled(int id) const { return frame->GetMenuBar()->IsEnabled(id); }
    std::string title() const { return toStdString(frame->GetTitle()); }
    // The page's fields in the order of their description.
    template <typename Field>
    Field* field(size_t index) {
        auto* page = dynamic_cast<MorvexSettingsGUIPage*>(frame->pageRecords().at(0).page);
        if (page == nullptr) return nullptr;
        return dynamic_cast<Field*>(page->page().description.elements.at(index)->widget.value);
    }
    ReadOnlyText* beltSpeed() { return field<ReadOnlyText>(1); }
    EditableRegisterField* setPoint() { return field<EditableRegisterField>(3); }
    // Each read-only cycle online reads the drive's status register once.
    size_t statusReads() const {
        std::vector<std::string> requests = link.requests();
        return size_t(std::count(requests.begin(), requests.end(), "3d0040X"));
    }
    bool readOnlyCyclesRun(size_t count) {
        size_t before = statusReads();
        return guitest::waitUntil([&] { return statusReads() >= before + count; }, guitest::Deadline(8000));
    }
    bool boxShown(const std::string& text) const {
        std::vector<std::string> shown = shownBoxes();
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    }
    // The window opened with the preferences naming `channel` at 500 kbit/s over the stand-in
    // adapter library of `bus`, then the CAN window from the menu; null when it did not show.
    DialogCommunicationCAN* openCanWindow(SimulatedCanBus& bus, const std::string& channel) {
        EXPECT_EQ(bus.error(), "");
        ::setenv("MORVEX_PCANBASIC", bus.libraryPath().c_str(), 1);
        preferences.values["CANport"] = channel;
        preferences.values["CANbaud"] = "500000";
        open();
        choose(kMenuParametersCAN);
        if (!guitest::waitUntil([&] { return frame->tools().canDialog() && frame->tools().canDialog()->IsShown(); }))
            return nullptr;
        return frame->tools().canDialog();
    }
    // The menus and the status line as they must stand whenever the window ends offline.
    void expectOffline(const std::string& connectionText) {
        EXPECT_EQ(status(0), connectionText);
        EXPECT_EQ(status(1), "Firmware: -");
        EXPECT_EQ(status(2), "Achse: -");
        EXPECT_TRUE(frame->statusLine()->isBlinking());
        EXPECT_TRUE(checked(kMenuOffline));
        for (int id = kMenuCom1; id < kMenuCom1 + kMenuComPortCount; ++id) EXPECT_FALSE(checked(id)) << id;
        for (int id : {kMenuSaveRegisters, kMenuSerialBoot, kMenuLoadRegisters, kMenuImportDriveFile})
            EXPECT_FALSE(enabled(id)) << id;
        for (int id : {kMenuBaud9600, kMenuBaud115200}) EXPECT_TRUE(enabled(id)) << id;
        EXPECT_EQ(frame->session().connectionState(), DriveSession::kOffline);
    }

    // After a connect asked with the refused rate 300: 500 kbps was kept, stored and told
    // once; then the window goes offline and the stand-in adapter library is forgotten.
    void expectRefusedRateKeptOnceAndGoOffline() {
        EXPECT_EQ(preferences.values["CANbaud"], "500000");
        EXPECT_EQ(shownBoxes(), std::vector<std::string>{
                                    "(Warning) CAN bit rate not offered by the adapter: 300 kbps, 500 kbps kept!"});
        choose(kMenuOffline);
        ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is offline."; }));
        ::unsetenv("MORVEX_PCANBASIC");
    }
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
    ASSERT_NE(beltSpeed(), nullptr);
    ASSERT_NE(setPoint(), nullptr);
    EXPECT_TRUE(guitest::waitUntil([&] { return beltSpeed()->shownText() == "1500"; })) << beltSpeed()->shownText();
    EXPECT_TRUE(guitest::waitUntil([&] { return setPoint()->controlText() == "1000"; })) << setPoint()->controlText();

    // The drive changes a value: a later read-only cycle shows it, the window answering throughout.
    drive.define(Regid(0x30), 16, 1620);
    EXPECT_TRUE(guitest::waitUntil([&] { return beltSpeed()->shownText() == "1620"; }, guitest::Deadline(4000)))
        << beltSpeed()->shownText();
    guitest::saveScreenshot(guitest::screenshotFolder() + "/connected-main-window.png");

    ASSERT_TRUE(frame->postMenuCommandId(kMenuOffline));
    ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is offline."; })) << status(0);
    EXPECT_EQ(frame->session().connectionState(), DriveSession::kOffline);
    EXPECT_TRUE(frame->statusLine()->isBlinking());
    EXPECT_TRUE(checked(kMenuOffline));
    EXPECT_FALSE(checked(kMenuCom1));
    // Offline the cycles read nothing: a change in the drive stays unseen.
    link.clearRequests();
    drive.define(Regid(0x30), 16, 1700);
    guitest::waitUntil([] { return false; }, guitest::Deadline(700));
    EXPECT_EQ(beltSpeed()->shownText(), "1620");
    EXPECT_TRUE(link.requests().empty());
    EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
}

// A write field is read once, after the connect. When bytes on the line make that reading
// doubtful (here the drive sends its answer twice), the field asks once more instead of
// keeping its register's name until the next connect.
TEST_F(ConnectionWindowTest, AWriteFieldWhoseReadingAtTheConnectWasDoubtedAsksAgain) {
    open();
    std::atomic<bool> repeated{false};
    link.setRequestHook([&](uint32_t code, uint32_t value) {
        const bool first = code == 0x3d && value == 0x31 && !repeated.exchange(true);
        link.setRepeatAnswers(first ? 1 : 0, 0);
        return std::vector<uint16_t>{};
    });
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_TRUE(guitest::waitUntil([&] { return setPoint()->controlText() == "1000"; })) << setPoint()->controlText();
    EXPECT_TRUE(repeated.load());
    link.setRequestHook(nullptr);
    link.setRepeatAnswers(0, 0);
}

// The connect's fill reads 0x30, then 0x31 last. The line delivers 0x30's answer a second time
// after 0x31 was asked, and 0x31's own answer comes a little later: 0x31's read takes 0x30's
// value, and only the drain after it (which waits for stray bytes here) finds 0x31's answer.
// The write field, read only at the connect, must never show 0x30's value, but its own from
// a fresh read.
TEST_F(ConnectionWindowTest, AFieldOfTheConnectsFillNeverShowsTheValueOfARegisterReadBeforeIt) {
    const int32_t savedFlush = getMorvexSettings().comFlushBeforeCommand;
    getMorvexSettings().comFlushBeforeCommand = 20;
    open();
    std::atomic<int32_t> shifted{0};
    link.setRequestHook([&](uint32_t code, uint32_t value) {
        const bool first = code == 0x3d && (value == 0x30 || value == 0x31) && shifted.load() < 2;
        if (first && value == 0x30 && shifted.load() == 0) {
            link.setRepeatAnswers(1, 40);
            shifted = 1;
        } else if (first && value == 0x31 && shifted.load() == 1) {
            link.setRepeatAnswers(0, 0);
            link.setLateAnswers(1, 10);
            shifted = 2;
        } else {
            link.setRepeatAnswers(0, 0);
            link.setLateAnswers(0, 0);
        }
        return std::vector<uint16_t>{};
    });
    ASSERT_TRUE(frame->postMenuCommandId(kMenuCom1));
    // Sampled after every pass of the window's event loop, from the connect on.
    bool wrong = false;
    const bool shown = guitest::waitUntil(
        [&] {
            if (setPoint() == nullptr) return false;
            wrong = wrong || setPoint()->controlText() == "1500";
            return setPoint()->controlText() == "1000" && status(0) == "Drive is online (COM1, 9600).";
        },
        guitest::Deadline(10000));
    EXPECT_TRUE(shown) << setPoint()->controlText() << " " << status(0);
    EXPECT_EQ(shifted.load(), 2);
    EXPECT_FALSE(wrong) << "0x31's field showed 0x30's value";
    link.setRequestHook(nullptr);
    link.setRepeatAnswers(0, 0);
    link.setLateAnswers(0, 0);
    getMorvexSettings().comFlushBeforeCommand = savedFlush;
}

// A drive that stops answering goes offline on the 13th failed read-only cycle in a row; one
// that hangs up the line likewise. The refresh worker finds the failure, the window's part of
// the close runs on the window's thread, and the window answers input all the while.
TEST_F(ConnectionWindowTest, ADriveThatFallsSilentOrHangsUpGoesOfflineAfterTheCountedFailures) {
    // The silence is to show within a few cycles.
    getMorvexSettings().comReadTimeout = 50;
    open();
    for (bool hangUp : {false, true}) {
        SCOPED_TRACE(hangUp ? "hang-up" : "silent");
        ASSERT_NO_FATAL_FAILURE(connect());
        ASSERT_TRUE(readOnlyCyclesRun(1));
        log.take();
        link.clearRequests();
        if (hangUp)
            link.hangUp();
        else
            link.setSilent(true);
        // The loop runs the condition after every pass: a window that waited for the failing
        // reads would run it only once the drive was given up. A silent drive is borne for
        // twelve cycles, so the loop must have run while failures were counted and the drive was
        // still online. (The gap between passes is no verdict on a busy machine unless it is
        // of the order of a hang.)
        auto last = std::chrono::steady_clock::now();
        auto longestGap = std::chrono::steady_clock::duration::zero();
        bool ranWhileFailing = false;
        bool offline = guitest::waitUntil(
            [&] {
                auto now = std::chrono::steady_clock::now();
                longestGap = std::max(longestGap, now - last);
                last = now;
                ranWhileFailing = ranWhileFailing || (frame->session().connectionState() == DriveSession::kOnline &&
                                                      !link.unansweredRequests().empty());
                return frame->session().connectionState() == DriveSession::kOffline &&
                       status(0) == "Drive is offline.";
            },
            guitest::Deadline(30000));
        ASSERT_TRUE(offline) << status(0) << "\n" << log.text();
        if (!hangUp) { EXPECT_TRUE(ranWhileFailing) << "the window did not answer while the reads failed"; }
        EXPECT_LT(longestGap, busymachine::kSlack);
        guitest::pumpEvents();
        expectOffline("Drive is offline.");
        EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
        EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
        if (!hangUp) {
            // Twelve failures are borne, the thirteenth closes; the first close reason stays.
            // The read-only cycle and the drive status bar's cycle count their failures
            // together, and either may be the one that closes: at least twelve reads went
            // unanswered before the close (how many more depends on timing).
            std::vector<std::string> failed = link.unansweredRequests();
            EXPECT_GE(failed.size(), size_t(ConnectionControl::kCommErrorLimit)) << testing::PrintToString(failed);
            const std::string reason = frame->session().closeErrorText();
            const std::string info = frame->session().closeInfoText();
            // Each text of the first close reason is kept once set: after the status bar's
            // close (no info), a later close by the read-only cycle may still give the info.
            if (reason == "updateRO STATUS") { EXPECT_EQ(info, "MyFrame::updateReadOnly"); }
            else EXPECT_EQ(reason, "updateStatusBar Errors");
            EXPECT_TRUE(info == "MyFrame::updateReadOnly" || info.empty()) << info;
            EXPECT_NE(log.text().find("INFO  COM closed because err=" + reason + ", info="), std::string::npos)
                << log.text();
            guitest::saveScreenshot(guitest::screenshotFolder() + "/silent-drive-offline.png");
            link.setSilent(false);
        } else {
            // The cycle that meets the closed line first closes: the read-only one or the
            // drive status bar's.
            EXPECT_TRUE(log.text().find("info=MyFrame::updateReadOnly") != std::string::npos ||
                        log.text().find("err=updateStatusBar Errors") != std::string::npos ||
                        log.text().find("info=updateStatusBar wasOnline") != std::string::npos)
                << log.text();
        }
    }
}

// The connect's reads run while the window answers, "Connecting…" in the status line: a drive
// silent at the connect fails it with its message; Offline chosen meanwhile and a close of the
// window end the connect at once. Before, the window thread waited inside the menu command
// for every firmware attempt (a read time-out each), so nothing else ran for seconds.
TEST_F(ConnectionWindowTest, TheWindowAnswersWhileAConnectReadsAndAGivenUpConnectEndsAtOnce) {
    {
        // The drive holds its answer to the connect's first read back, that read's time-out far
        // away: the menu command returns, and the window serves its queue, while the read waits;
        // Offline chosen then gives the connect up, which ends after that read: no second
        // attempt, no read of the page's registers, never online.
        getMorvexSettings().comReadTimeout = 60000;
        open();
        link.clearRequests();
        log.take();
        FirmwareReadHeld held(link);
        wxCommandEvent com1(wxEVT_MENU, kMenuCom1);
        frame->GetEventHandler()->ProcessEvent(com1);
        EXPECT_FALSE(held.over()) << "the menu command waited for the connect's read";
        EXPECT_EQ(status(0), "Connecting…");
        ASSERT_TRUE(guitest::waitUntil([&] { return held.holding(); })) << joinStrings(link.requests(), " ");
        EXPECT_TRUE(guitest::servedWhile([&] { return held.holding(); }));
        wxCommandEvent offline(wxEVT_MENU, kMenuOffline);
        frame->GetEventHandler()->ProcessEvent(offline);
        EXPECT_TRUE(held.holding()) << "the Offline command waited for the connect's read";
        held.release();
        // The close's part on the window comes after the worker's, handed over.
        ASSERT_TRUE(guitest::waitUntil(
            [&] { return !getDriveWorker()->busy() && status(0) == "Drive is offline." && status(1) == "Firmware: -"; },
            guitest::Deadline(10000)))
            << status(0) << " | " << status(1);
        guitest::pumpEvents();
        expectOffline("Drive is offline.");
        const std::vector<std::string> requests = link.requests();
        EXPECT_EQ(std::count(requests.begin(), requests.end(), "3d001bX"), 1) << joinStrings(requests, " ");
        for (const char* fill : {"3d0030X", "3d0031X", "3d0040X"})
            EXPECT_EQ(std::count(requests.begin(), requests.end(), fill), 0) << fill << ": " << joinStrings(requests, " ");
        EXPECT_EQ(log.text().find("Drive is online"), std::string::npos) << log.text();
    }
    enum class Then { Fails, Offline, OtherPort, Close };
    // Each firmware attempt waits a read time-out (the simulated drive puts the setting back).
    getMorvexSettings().comReadTimeout = 600;
    for (Then then : {Then::Fails, Then::Offline, Then::OtherPort, Then::Close}) {
        SCOPED_TRACE(int(then));
        if (frame == nullptr) open();
        link.setSilent(true);
        log.take();
        ASSERT_TRUE(frame->postMenuCommandId(kMenuCom1));
        ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "Connecting…"; })) << status(0);
        EXPECT_NE(frame->session().connectionState(), DriveSession::kOnline);
        if (then == Then::Fails) {
            // The reason stands in the window, whole, not only in the log.
            const std::string failed =
                "Drive comm failed (COM1, 9600). COM fail read 0/1 3d001bX, Timed out after reading 0 of 2 bytes";
            ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == failed; }, guitest::Deadline(30000)))
                << status(0);
            guitest::pumpEvents();
            expectOffline(failed);
        } else if (then == Then::Offline) {
            ASSERT_TRUE(frame->postMenuCommandId(kMenuOffline));
            ASSERT_TRUE(guitest::waitUntil([&] { return !getDriveWorker()->busy(); }, guitest::Deadline(10000)));
            guitest::pumpEvents();
            // The connect given up names no failure of its own.
            expectOffline("Drive is offline.");
            EXPECT_EQ(log.text().find("Drive is online"), std::string::npos) << log.text();
            // Nothing of it is left: the next connect goes online.
            link.setSilent(false);
            ASSERT_NO_FATAL_FAILURE(connect());
            EXPECT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is online (COM1, 9600)."; })) << status(0);
        } else if (then == Then::OtherPort) {
            // COM2 is a drive that answers: it goes online, and the connect to COM1 given up
            // meanwhile changes neither the status line nor the menu's check mark.
            SimulatedSerialLink other{drive};
            ::setenv("MORVEX_COM2", other.deviceName().c_str(), 1);
            ASSERT_TRUE(frame->postMenuCommandId(kMenuCom1 + 1));
            ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is online (COM2, 9600)."; },
                                           guitest::Deadline(10000)))
                << status(0);
            ASSERT_TRUE(guitest::waitUntil([&] { return !getDriveWorker()->busy(); }, guitest::Deadline(10000)));
            guitest::pumpEvents();
            EXPECT_EQ(status(0), "Drive is online (COM2, 9600).");
            EXPECT_EQ(frame->session().connectionState(), DriveSession::kOnline);
            EXPECT_TRUE(checked(kMenuCom1 + 1));
            EXPECT_FALSE(checked(kMenuCom1));
            EXPECT_FALSE(checked(kMenuOffline));
            choose(kMenuOffline);
            ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is offline."; })) << status(0);
            ::setenv("MORVEX_COM2", "/nonexistent/tty", 1);
        } else {
            guitest::saveScreenshot(guitest::screenshotFolder() + "/connecting.png");
            frame->Close(true);
            ASSERT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }, guitest::Deadline(15000)));
            frame = nullptr;
        }
        EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
        EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
        link.setSilent(false);
    }
}

// A drive that answers every 9th read 300 ms late (past the read time-out) still connects,
// again and again: each read of the connect is asked once more after the late answer came.
// Before, the connect's one late read failed it with "Drive comm failed".
TEST_F(ConnectionWindowTest, ADriveThatAnswersSomeReadsLateStillConnects) {
    // The late answer comes well inside the quiet wait before the second request, and the
    // time-out leaves a loaded machine room for the answers in time (the simulated drive puts
    // the setting back).
    getMorvexSettings().comReadTimeout = 200;
    open();
    link.setLateAnswers(9, 300);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        log.take();
        choose(kMenuCom1);
        ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is online (COM1, 9600)."; },
                                       guitest::Deadline(15000)))
            << status(0) << "\n" << log.text();
        EXPECT_EQ(status(1), "Firmware: 1110");
        EXPECT_EQ(status(2), "Achse: AX01");
        EXPECT_TRUE(guitest::waitUntil([&] { return setPoint()->controlText() == "1000"; })) << setPoint()->controlText();
        choose(kMenuOffline);
        ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is offline."; })) << status(0);
    }
    link.setLateAnswers(0, 0);
    EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
}

// A device on COM1 that sends 0x55 without pause (a wrong device, a wrong baud rate), from the
// first request or after ten good answers: the connect fails, or the connection closes, with
// the flood named in the status line soon, the window answering throughout. Before, the
// drain before the next request never ended: the window hung for good (a flood mid-session
// ended in SIGSEGV once the drain's count overflowed).
TEST_F(ConnectionWindowTest, ADeviceThatSendsWithoutPauseIsNamedAndLetGo) {
    open();
    for (int32_t goodAnswers : {0, 10}) {
        SCOPED_TRACE(goodAnswers);
        SimulatedSerialLink flooding{drive};
        flooding.setFloodAfter(goodAnswers);
        ::setenv("MORVEX_COM1", flooding.deviceName().c_str(), 1);
        auto last = std::chrono::steady_clock::now();
        const auto chosen = last;
        auto longestGap = std::chrono::steady_clock::duration::zero();
        ASSERT_TRUE(frame->postMenuCommandId(kMenuCom1));
        const bool named = guitest::waitUntil(
            [&] {
                // The loop runs the condition after every pass: a long gap means the window hung.
                auto now = std::chrono::steady_clock::now();
                longestGap = std::max(longestGap, now - last);
                last = now;
                return frame->session().connectionState() == DriveSession::kOffline &&
                       status(0).find("COM1 sends without pause: ") != std::string::npos;
            },
            guitest::Deadline(15000));
        ASSERT_TRUE(named) << status(0) << "\n" << log.text();
        // The drain gives a flood up a read time-out (500 ms) past its wait; the window hung for
        // good before. Only a hang is a verdict here: a busy machine stretches the rest.
        EXPECT_LT(std::chrono::steady_clock::now() - chosen, std::chrono::milliseconds(500) + busymachine::kSlack);
        EXPECT_LT(longestGap, busymachine::kSlack);
        EXPECT_TRUE(flooding.flooding());
        EXPECT_TRUE(status(0).ends_with(" ms")) << status(0);
        guitest::pumpEvents();
        // The field is as wide as its text: the reason is read whole (before, the field kept its
        // third of the line and showed "COM1 sends without pause: 4").
        wxRect field;
        ASSERT_TRUE(frame->statusLine()->GetFieldRect(0, field));
        EXPECT_GE(field.width, frame->statusLine()->GetTextExtent(toWxString(status(0))).x) << status(0);
        if (goodAnswers == 0) saveFramePicture("flooding-connect-failed.png");
        EXPECT_TRUE(checked(kMenuOffline));
        // The connect's first read fails quietly; a flood that starts during the refresh of
        // the pages meets a field's read, whose failure has its box as with any drive.
        if (goodAnswers == 0) { EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front(); }
        if (goodAnswers > 0) guitest::saveScreenshot(guitest::screenshotFolder() + "/flooding-drive-offline.png");
    }
    ::setenv("MORVEX_COM1", link.deviceName().c_str(), 1);
}

// The window closed while Load registers runs: the load stops between two registers and the
// log says how much of the file reached the drive, as batch mode says it. Before, a close left
// no word of it (the failure's box was for a window that had gone).
TEST_F(ConnectionWindowTest, ACloseDuringALoadLogsHowMuchReachedTheDrive) {
    std::string file = kFileHeader;
    for (uint32_t id = 0x60; id < 0x78; ++id) {
        definitions.add(stringPrintf("regid=0x%x is32Bit=0 type=RW firmware=0-4095", unsigned(id)));
        drive.define(Regid(int32_t(id)), 16, 0);
        file += record16(id, 7);
    }
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    dir.write("load.qrf", file);
    answer = dir.file("load.qrf");
    ASSERT_TRUE(readOnlyCyclesRun(1));
    // The load's 48 writes last: the close comes amid them.
    offTheWindowThread([](ZolmarPort& port) { port.setWaitCommand(30); });
    link.clearRequests();
    choose(kMenuLoadRegisters);
    // The window's events run meanwhile: the menu command starts the load.
    ASSERT_TRUE(guitest::waitUntil([&] {
        const std::vector<std::string> requests = link.requests();
        return std::find(requests.begin(), requests.end(), "600007X") != requests.end();
    }, guitest::Deadline(20000))) << joinStrings(link.requests(), " ");
    choose(kMenuExit);
    ASSERT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }, guitest::Deadline(20000)));
    frame = nullptr;
    EXPECT_NE(drive.value(Regid(0x77)), 7U) << "the load ran to its end";
    EXPECT_NE(log.text().find(" of 24 registers of " + dir.file("load.qrf") +
                              " reached the drive before the load ended; the drive now holds part of it\n"),
              std::string::npos)
        << log.text();
}

// SIGTERM as a device starts sending without pause in the middle of a session: the window
// closes within 3 s. Before, the close joined the refresh thread, which never left its drain.
TEST_F(ConnectionWindowTest, ASignalEndsTheWindowWhileTheDeviceFloods) {
    const std::unique_ptr<platform::ShutdownSignals> signals = closeMainWindowOnSignals();
    ASSERT_TRUE(signals->installed());  // else the signal would end the test program
    open();
    SimulatedSerialLink flooding{drive};
    flooding.setFloodAfter(10);
    ::setenv("MORVEX_COM1", flooding.deviceName().c_str(), 1);
    ASSERT_TRUE(frame->postMenuCommandId(kMenuCom1));
    ASSERT_TRUE(guitest::waitUntil([&] { return flooding.flooding(); }, guitest::Deadline(15000))) << log.text();
    const auto signalled = std::chrono::steady_clock::now();
    kill(getpid(), SIGTERM);
    ASSERT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }, guitest::Deadline(15000)));
    frame = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, busymachine::kSlack);
    ::setenv("MORVEX_COM1", link.deviceName().c_str(), 1);
}

// COM2 names a port that is not there: chosen offline, and chosen while online on COM1.
TEST_F(ConnectionWindowTest, APortThatIsNotThereLeavesTheWindowOffline) {
    const std::string unavailable = "Com port unavailable (COM2, 9600). COM fail open COM2. No such file or directory";
    open();
    ASSERT_TRUE(frame->postMenuCommandId(kMenuCom1 + 1));
    ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == unavailable; })) << status(0);
    guitest::pumpEvents();
    expectOffline(unavailable);
    EXPECT_TRUE(shownBoxes().empty());
    EXPECT_EQ(frame->session().closeErrorText(), "MyFrame::InitPort unavail");

    // Chosen while online on COM1: the first pass closes, the command comes back and fails.
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(frame->postMenuCommandId(kMenuCom1 + 1));
    ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == unavailable; })) << status(0);
    guitest::pumpEvents();
    expectOffline(unavailable);
    EXPECT_NE(log.text().find("info=OnComChange Online Reconnect"), std::string::npos) << log.text();
    EXPECT_TRUE(shownBoxes().empty());
    EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
}

// Serial Boot writes its command, the drive is gone, and the window says so and ends offline.
TEST_F(ConnectionWindowTest, SerialBootTakesTheDriveOffline) {
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(readOnlyCyclesRun(1));
    choose(kMenuSerialBoot);
    ASSERT_TRUE(guitest::waitUntil([&] { return !shownBoxes().empty(); }));
    EXPECT_EQ(shownBoxes(),
              std::vector<std::string>{"(Information) Drive set into serial boot modus and Morvex has gone offline!"});
    ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is offline."; })) << status(0);
    guitest::pumpEvents();
    expectOffline("Drive is offline.");
    // The boot write has no answer: the drive may read it after the port has closed.
    std::vector<std::string> requests;
    EXPECT_TRUE(guitest::waitUntil([&] {
        requests = link.requests();
        return std::find(requests.begin(), requests.end(), "b00000X") != requests.end();
    })) << joinStrings(requests, " ");
    EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
}

// Offline, Serial Boot and another port chosen while the drive is kept busy (an EEPROM store):
// the menu command returns at once, the port closes after the store (Serial Boot's command
// first), and the window ends offline or on the other port. (The window thread waited for the
// store inside the command.)
TEST_F(ConnectionWindowTest, ConnectionCommandsDuringAStoreAnswerAtOnceAndCloseAfterIt) {
    open();
    struct Case {
        const char* name;
        int32_t menuId;
        const char* status;
        const char* boot;  // the request Serial Boot sends, or null
    };
    const Case cases[] = {
        {"Offline", kMenuOffline, "Drive is offline.", nullptr},
        {"Serial Boot", kMenuSerialBoot, "Drive is offline.", "b00000X"},
        {"COM1 again", kMenuCom1, "Drive is online (COM1, 9600).", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(connect());
        ASSERT_TRUE(guitest::waitUntil([&] { return frame->GetMenuBar()->IsEnabled(c.menuId); }));
        ASSERT_NO_FATAL_FAILURE(holdDriveUntilReleased());
        link.clearRequests();
        wxCommandEvent command(wxEVT_MENU, c.menuId);
        frame->GetEventHandler()->ProcessEvent(command);
        EXPECT_TRUE(driveStillHeld());  // the command returned without waiting for the store
        EXPECT_TRUE(frame->port().isOpen());  // still, until the store is through
        releaseDrive();
        if (c.menuId != kMenuCom1)
            ASSERT_TRUE(guitest::waitUntil([&] { return frame->session().connectionState() == DriveSession::kOffline; },
                                           guitest::Deadline(8000)));
        if (c.menuId == kMenuCom1)  // connected again: the firmware read once more
            ASSERT_TRUE(guitest::waitUntil([&] {
                const std::vector<std::string> requests = link.requests();
                return std::find(requests.begin(), requests.end(), "3d001bX") != requests.end() &&
                       frame->session().connectionState() == DriveSession::kOnline;
            }, guitest::Deadline(8000)));
        ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == c.status; }, guitest::Deadline(8000))) << status(0);
        if (c.boot != nullptr) {
            ASSERT_TRUE(guitest::waitUntil([&] { return boxShown("(Information) Drive set into serial boot modus and Morvex has gone offline!"); }));
            std::vector<std::string> requests;
            EXPECT_TRUE(guitest::waitUntil([&] {
                requests = link.requests();
                return std::find(requests.begin(), requests.end(), c.boot) != requests.end();
            })) << joinStrings(requests, " ");
        }
        if (c.menuId == kMenuCom1) {
            EXPECT_TRUE(checked(kMenuCom1));
            choose(kMenuOffline);
            ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is offline."; }, guitest::Deadline(8000)));
        } else {
            guitest::pumpEvents();
            expectOffline("Drive is offline.");
        }
    }
    // COM1 and then Offline while the store runs: the user's last word holds.
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(holdDriveLikeAStore());
    for (int32_t menuId : {kMenuCom1, kMenuOffline}) {
        wxCommandEvent command(wxEVT_MENU, menuId);
        frame->GetEventHandler()->ProcessEvent(command);
    }
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->session().connectionState() == DriveSession::kOffline; },
                                   guitest::Deadline(8000)));
    // A late connect would be queued behind the store: once the store is over and the drive
    // worker has nothing left to do, it would have run.
    ASSERT_TRUE(guitest::waitUntil(
        [&] { return frame->port().driveLock().status().depth == 0 && !getDriveWorker()->busy(); },
        guitest::Deadline(10000)));
    guitest::pumpEvents();
    expectOffline("Drive is offline.");
    EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
}

// A write's notice that comes while the drive is kept busy (an EEPROM store): the controls of
// the register read it again once the store is through, and the window thread does not wait
// for those reads meanwhile.
TEST_F(ConnectionWindowTest, ANoticeDuringAStoreIsFollowedAfterItWithoutTheWindowWaiting) {
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NE(setPoint(), nullptr);
    ASSERT_TRUE(guitest::waitUntil([&] { return setPoint()->controlText() == "1000"; }));
    drive.define(Regid(0x31), 16, 1234);  // the drive took a value the field has not seen
    ASSERT_NO_FATAL_FAILURE(holdDriveUntilReleased());
    frame->notifyRegisterWritten(Regid(0x31), nullptr);
    EXPECT_TRUE(driveStillHeld());  // the notice returned without waiting for the store
    EXPECT_TRUE(guitest::servedWhile([&] { return driveStillHeld(); }));
    releaseDrive();
    EXPECT_TRUE(guitest::waitUntil([&] { return setPoint()->controlText() == "1234"; }, guitest::Deadline(8000)))
        << setPoint()->controlText();
}

// The rate chosen in the Baudrate menu is the one of the next connection.
TEST_F(ConnectionWindowTest, TheBaudrateMenuChoosesTheRateOfTheNextConnection) {
    open();
    choose(kMenuBaud115200);
    ASSERT_TRUE(guitest::waitUntil([&] { return preferences.values["Baudrate"] == "115200"; }));
    EXPECT_FALSE(checked(kMenuBaud9600));
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_EQ(status(0), "Drive is online (COM1, 115200).");
    EXPECT_FALSE(enabled(kMenuBaud9600));
    EXPECT_FALSE(enabled(kMenuBaud115200));
}

// Save the drive to a file and load it back, import an old drive file: all through the File
// menu with the read-only cycle running, the drive receiving exactly the file's writes.
TEST_F(ConnectionWindowTest, RegisterFilesAreSavedLoadedAndImportedBesideTheRefresh) {
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(readOnlyCyclesRun(1));

    answer = dir.file("drive.qrf");
    choose(kMenuSaveRegisters);
    ASSERT_TRUE(guitest::waitUntil([&] { return title().find(" - drive.qrf") != std::string::npos; }));
    ASSERT_EQ(dialogs.size(), 1U);
    EXPECT_EQ(dialogs[0].kind, FileDialogRequest::Kind::Save);
    EXPECT_EQ(dialogs[0].wildcard, "Register File (*.qrf)|*.qrf;*.QRF");
    // Every register of the definitions in order, the read-only ones too ("verboseRegisterFile=").
    EXPECT_EQ(readFileBytes(dir.file("drive.qrf")),
              kFileHeader + record16(0x1b, SimulatedComDrive::kFirmware) + record16(0x30, 1500) +
                  record16(0x31, 1000) + record32(0x32, 0x00012345) + record32(0x40, 0) +
                  record32(0xf8, SimulatedComDrive::kAxisName));
    EXPECT_EQ(preferences.values["RegisterDataFilename"], "drive.qrf");

    // The drive forgets its set; loading the file writes it back, twice over, and the page
    // shows the drive's value again after the full refresh.
    drive.define(Regid(0x31), 16, 7);
    drive.define(Regid(0x32), 32, 9);
    frame->postUpdateAll();
    ASSERT_TRUE(guitest::waitUntil([&] { return setPoint()->controlText() == "7"; })) << setPoint()->controlText();
    link.clearRequests();
    choose(kMenuLoadRegisters);
    ASSERT_TRUE(guitest::waitUntil([&] { return drive.value(Regid(0x32)) == 0x00012345U; }));
    ASSERT_TRUE(guitest::waitUntil([&] { return setPoint()->controlText() == "1000"; })) << setPoint()->controlText();
    std::vector<std::string> twice = {"3103e8X", "3200012345X", "3103e8X", "3200012345X"};
    EXPECT_EQ(writeRequests(link.requests()), twice);
    EXPECT_EQ(dialogs.back().kind, FileDialogRequest::Kind::Open);
    // After a load the window title is the file's name alone.
    EXPECT_TRUE(guitest::waitUntil([&] { return title() == "drive.qrf"; })) << title();

    // An old drive file: a version word, then 256 values; only read-write registers are taken.
    std::string old = little32(1);
    for (int32_t reg = 0; reg < kDriveValueCount; ++reg) old += little32(reg == 0x31 ? 0x0222 : reg == 0x30 ? 77 : 0);
    dir.write("old.qvd", old);
    answer = dir.file("old.qvd");
    ASSERT_TRUE(readOnlyCyclesRun(1));
    link.clearRequests();
    choose(kMenuImportDriveFile);
    ASSERT_TRUE(guitest::waitUntil([&] { return setPoint()->controlText() == "546"; })) << setPoint()->controlText();
    EXPECT_EQ(drive.value(Regid(0x30)), 1500U);
    EXPECT_EQ(dialogs.back().wildcard, "Drive Files (*.qvd)|*.qvd;*.QVD");
    // The title follows when the import's work has ended, which may be after the refresh shows it.
    EXPECT_TRUE(guitest::waitUntil([&] { return title().find(" - old.qvd") != std::string::npos; })) << title();

    // The cycles went on throughout, and no request was ever cut into by another thread's.
    EXPECT_TRUE(readOnlyCyclesRun(2));
    EXPECT_EQ(frame->session().connectionState(), DriveSession::kOnline);
    EXPECT_EQ(link.malformedRequests(), std::vector<std::string>{});
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
    EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
}

// Damaged register files through File > Load registers: each is refused whole with the place
// of its damage named, and the drive receives no write. Then the drive falls silent in the
// middle of File > Save registers over the file saved before: that file stays byte for byte,
// and the registers read go beside it.
TEST_F(ConnectionWindowTest, DamagedFilesReachNoDriveAndASaveThatLosesTheDriveKeepsTheOldFile) {
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(readOnlyCyclesRun(1));
    std::string saved = kFileHeader;
    saved[32 + 14] = '1';  // version 1.1: a type byte after each record
    for (int i = 0; i < 30; ++i) saved += record16(0x31, 100 + i) + std::string(1, '\3');
    std::string lengthThree = saved, badType = saved;
    lengthThree[48 + 3] = 3;
    badType[48 + 7 * 10 + 6] = 0x08;
    struct Case {
        std::string name, bytes, problem;
    };
    // The text form with a good first register line (0x31 is read-write here) and a bad last one.
    const std::string text = "identifier=Drive data V1.0\nregid=\"0x31\" value=77 size=2\n";
    const Case cases[] = {{"length3.qrf", lengthThree, ", offset 48: value length 3, not 2 or 4"},
                          {"cut.qrf", saved.substr(0, saved.size() - 2), ", offset 251: record cut short"},
                          {"type.qrf", badType, ", offset 118: type byte 0x08 is no access type"},
                          {"header.qrf", kFileHeader, ", offset 48: no register record after the header"},
                          {"prefix.qrf", text + "regid=\"0x31\" value=12abc size=2",
                           ", line 3: value=12abc is no 32-bit unsigned number"},
                          {"regid.qrf", text + "regid=\"0x31x\" value=5 size=2", ", line 3: regid=\"0x31x\": scanned beyond"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write(c.name, c.bytes);
        answer = dir.file(c.name);
        const size_t boxes = shownBoxes().size();
        link.clearRequests();
        choose(kMenuLoadRegisters);
        ASSERT_TRUE(guitest::waitUntil([&] { return shownBoxes().size() > boxes; }));
        const std::string expected = "(Error) Error loading file!\n" + dir.file(c.name) + c.problem;
        EXPECT_EQ(shownBoxes()[boxes].substr(0, expected.size()), expected);
        ASSERT_TRUE(readOnlyCyclesRun(1));  // the full refresh after the load came and went
        EXPECT_EQ(writeRequests(link.requests()), std::vector<std::string>{});
    }
    EXPECT_EQ(drive.value(Regid(0x31)), 1000U);

    answer = dir.file("drive.qrf");
    choose(kMenuSaveRegisters);
    ASSERT_TRUE(guitest::waitUntil([&] { return title().find(" - drive.qrf") != std::string::npos; }));
    const std::string complete = readFileBytes(dir.file("drive.qrf"));
    // Only the save reads register 0x32: the drive falls silent there.
    link.setRequestHook([this](uint32_t code, uint32_t value) {
        if (code == 0x3d && value == 0x32) link.setSilent(true);
        return std::vector<uint16_t>{};
    });
    const size_t boxes = shownBoxes().size();
    choose(kMenuSaveRegisters);
    ASSERT_TRUE(guitest::waitUntil([&] { return shownBoxes().size() > boxes; }, guitest::Deadline(20000)));
    link.setRequestHook(nullptr);
    link.setSilent(false);
    // The box names the silence when it ended the save before its last registers.
    const std::string box = shownBoxes()[boxes];
    const std::string first = "(Error) Error reading register 0x32 from the Drive!\n";
    const std::string silence = "the drive does not answer: nothing received for ";
    const std::string rest = "Registers not read: 0x32, 0x40, 0xf8\nThe old file was kept: " + dir.file("drive.qrf") +
                             "\nThe registers read were saved in: " + dir.file("drive.incomplete.qrf");
    EXPECT_TRUE(box == first + rest ||
                (box.starts_with(first + silence) && box.ends_with(" s\n" + rest)))
        << box;
    EXPECT_EQ(readFileBytes(dir.file("drive.qrf")), complete);
    EXPECT_EQ(readFileBytes(dir.file("drive.incomplete.qrf")),
              kFileHeader + record16(0x1b, SimulatedComDrive::kFirmware) + record16(0x30, 1500) + record16(0x31, 1000));
    EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
}

// A register file in file view: its values on the page, "File is shown.", its name in the
// title, and not one request to the drive.
TEST_F(ConnectionWindowTest, FileViewShowsAFileWithoutTouchingTheDrive) {
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(guitest::waitUntil([&] { return beltSpeed()->shownText() == "1500"; }));
    choose(kMenuOffline);
    ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is offline."; }));
    dir.write("view.qrf", kFileHeader + record16(0x1b, 0x0456) + record16(0x30, 2748) + record16(0x31, 257));
    answer = dir.file("view.qrf");
    link.clearRequests();
    choose(kMenuViewFile);
    ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "File is shown."; })) << status(0);
    ASSERT_TRUE(guitest::waitUntil([&] { return beltSpeed()->shownText() == "2748"; })) << beltSpeed()->shownText();
    // The read-only cycle and the file's fill show their fields in turns of their own.
    EXPECT_TRUE(guitest::waitUntil([&] { return setPoint()->controlText() == "257"; })) << setPoint()->controlText();
    EXPECT_TRUE(guitest::waitUntil([&] { return title().find(" - view.qrf") != std::string::npos; })) << title();
    EXPECT_TRUE(checked(kMenuViewFile));
    EXPECT_FALSE(checked(kMenuOffline));
    EXPECT_TRUE(frame->statusLine()->isBlinking());
    EXPECT_EQ(frame->session().connectionState(), DriveSession::kOffline);
    guitest::waitUntil([] { return false; }, guitest::Deadline(700));  // a read-only cycle's time
    EXPECT_TRUE(link.requests().empty());
    guitest::saveScreenshot(guitest::screenshotFolder() + "/file-view.png");

    // A malformed file: the message, and the shown file stays.
    dir.write("bad.qrf", "nonsense");
    answer = dir.file("bad.qrf");
    choose(kMenuViewFile);
    ASSERT_TRUE(guitest::waitUntil([&] { return !shownBoxes().empty(); }));
    EXPECT_EQ(shownBoxes(), std::vector<std::string>{"(Error) Error loading registers!\n" + dir.file("bad.qrf") +
                                                     ", offset 0: header shorter than 48 bytes"});
    EXPECT_EQ(beltSpeed()->shownText(), "2748");
    EXPECT_TRUE(link.requests().empty());
}

// "afterClosePortMode=" 31 with the window's own five-second timer: connecting again within
// it keeps the new connection; after an orderly close the drive's recorded image is shown as
// a file and saved under the automatic name, without a request to the drive.
TEST_F(ConnectionWindowTest, AfterAnOrderlyCloseTheRecordedImageIsShownAndSaved) {
    getMorvexSettings().afterClosePortMode = 31;
    preferences.values["RegisterDataDirectory"] = dir.path();
    open();
    ConnectionControl& control = frame->connection().control();
    ASSERT_NO_FATAL_FAILURE(connect());
    choose(kMenuOffline);
    ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is offline."; }));
    EXPECT_TRUE(control.afterClosePending());
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_FALSE(control.afterClosePending());
    guitest::waitUntil([] { return false; }, guitest::Deadline(5500));  // past the first close's time
    EXPECT_EQ(status(0), "Drive is online (COM1, 9600).");
    EXPECT_FALSE(frame->port().isVirtual());

    choose(kMenuOffline);
    // The menu command is posted: the refresh cycles ask the drive until the port has closed.
    ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is offline."; }));
    link.clearRequests();
    ASSERT_TRUE(guitest::waitUntil([&] { return std::ifstream(dir.file("after close save")).good(); },
                                   guitest::Deadline(10000)));
    // The file is written before the window shows it.
    EXPECT_TRUE(guitest::waitUntil([&] { return status(0) == "File is shown."; })) << status(0);
    EXPECT_TRUE(checked(kMenuViewFile));
    EXPECT_TRUE(guitest::waitUntil([&] { return title().find(" - after close save") != std::string::npos; }))
        << title();
    EXPECT_EQ(beltSpeed()->shownText(), "1500");
    RegisterMaps saved;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("after close save"), saved, nullptr), 0);
    EXPECT_EQ(saved.values16[Regid(0x31)], 1000U);
    EXPECT_EQ(saved.values32[Regid(0x32)], 0x00012345U);
    // Read-only registers stay out: the recorded image holds no values of theirs to save.
    EXPECT_EQ(saved.values32.count(Regid(0xf8)), 0U);
    EXPECT_TRUE(link.requests().empty()) << joinStrings(link.requests(), " ");
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
    EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
}

// "Execute command file..." while the refresh cycles run: the file's output in the "Command
// File" window, a second start refused while it runs, its register set saved from the drive,
// and the cycles going on after it.
TEST_F(ConnectionWindowTest, ACommandFileRunsFromTheMenuBesideTheRefresh) {
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(readOnlyCyclesRun(1));
    dir.write("save.cmd", "-registersPortToMaps\n-registersMapsToFile " + dir.file("out.qrf") + "\n-sleepms 3000\n");
    answer = dir.file("save.cmd");
    choose(kMenuExecuteCommandFile);
    CommandFileWindow* output = frame->connection().commandFileWindow();
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(guitest::waitUntil([&] { return output->IsShown() && output->text().find("-sleepms") != std::string::npos; }))
        << output->text();
    ASSERT_EQ(dialogs.size(), 1U);
    EXPECT_EQ(dialogs[0].message, "Execute command file");
    EXPECT_EQ(dialogs[0].wildcard, "Command File (*.cmd)|*.cmd;*.CMD|All Files (*)|*");
    EXPECT_TRUE(frame->connection().runner().running());

    // A second start while the first runs: refused, without a dialog.
    ASSERT_TRUE(frame->postMenuCommandId(kMenuExecuteCommandFile));
    ASSERT_TRUE(guitest::waitUntil([&] { return !shownBoxes().empty(); }));
    EXPECT_EQ(shownBoxes(), std::vector<std::string>{"(Error) A command file is still running."});
    EXPECT_EQ(dialogs.size(), 1U);
    EXPECT_TRUE(readOnlyCyclesRun(1));  // the cycles go on beside it

    ASSERT_TRUE(guitest::waitUntil([&] { return boxShown("(Info) Command file ok, " + dir.file("save.cmd")); },
                                   guitest::Deadline(10000)));
    EXPECT_FALSE(frame->connection().runner().running());
    // The batch operations save the read-write registers only.
    EXPECT_EQ(readFileBytes(dir.file("out.qrf")), kFileHeader + record16(0x31, 1000) + record32(0x32, 0x00012345));
    EXPECT_NE(output->text().find("ZolmarCommandLine::runCommandFile, line:-registersPortToMaps"), std::string::npos)
        << output->text();
    guitest::saveScreenshot(guitest::screenshotFolder() + "/command-file-from-menu.png");

    // After it the page still follows the drive.
    drive.define(Regid(0x30), 16, 1810);
    EXPECT_TRUE(guitest::waitUntil([&] { return beltSpeed()->shownText() == "1810"; }, guitest::Deadline(4000)));
    EXPECT_EQ(link.malformedRequests(), std::vector<std::string>{});
    EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
}

// A command file that opens the port runs the connection on its worker: the status texts and
// the page's values appear as from the menu, and the window's part still runs on its thread.
TEST_F(ConnectionWindowTest, ACommandFileOpensAndClosesThePortOnItsWorker) {
    open();
    dir.write("open.cmd", "-portname COM1\n-openport\n");
    dir.write("close.cmd", "-closeport\n");
    answer = dir.file("open.cmd");
    ASSERT_TRUE(frame->postMenuCommandId(kMenuExecuteCommandFile));
    ASSERT_TRUE(guitest::waitUntil([&] { return boxShown("(Info) Command file ok, " + dir.file("open.cmd")); },
                                   guitest::Deadline(10000)))
        << status(0);
    EXPECT_EQ(frame->session().connectionState(), DriveSession::kOnline);
    EXPECT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is online (COM1, 9600)."; })) << status(0);
    EXPECT_EQ(status(1), "Firmware: 1110");
    EXPECT_EQ(status(2), "Achse: AX01");
    EXPECT_TRUE(guitest::waitUntil([&] { return setPoint()->controlText() == "1000"; })) << setPoint()->controlText();
    drive.define(Regid(0x30), 16, 1660);
    // The next read-only cycle shows it; on a loaded machine a cycle may take seconds.
    EXPECT_TRUE(guitest::waitUntil([&] { return beltSpeed()->shownText() == "1660"; }, guitest::Deadline(15000)))
        << beltSpeed()->shownText();

    answer = dir.file("close.cmd");
    ASSERT_TRUE(frame->postMenuCommandId(kMenuExecuteCommandFile));
    ASSERT_TRUE(guitest::waitUntil([&] { return boxShown("(Info) Command file ok, " + dir.file("close.cmd")); },
                                   guitest::Deadline(10000)));
    EXPECT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is offline."; })) << status(0);
    EXPECT_EQ(frame->session().connectionState(), DriveSession::kOffline);
    EXPECT_EQ(frame->session().closeInfoText(), "commandClosePort");
    EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
}

// ConnectCAN: the adapter library is loaded at run time, here the stand-in with the drive on
// its bus; the channel is the one the preferences name.
TEST_F(ConnectionWindowTest, ConnectCanThroughTheMenuShowsTheDriveOnTheBus) {
    SimulatedCanBus bus(drive);
    ASSERT_EQ(bus.error(), "");
    ::setenv("MORVEX_PCANBASIC", bus.libraryPath().c_str(), 1);
    preferences.values["CANport"] = "PCAN_USBBUS1";
    open();
    ASSERT_NO_FATAL_FAILURE(connect(kMenuConnectCAN));
    EXPECT_EQ(status(0), "Drive is online (PCAN_USBBUS1, 500000).");
    EXPECT_EQ(status(1), "Firmware: 1110");
    EXPECT_EQ(status(2), "Achse: AX01");
    EXPECT_TRUE(checked(kMenuConnectCAN));
    EXPECT_FALSE(checked(kMenuOffline));
    EXPECT_TRUE(guitest::waitUntil([&] { return beltSpeed()->shownText() == "1500"; })) << beltSpeed()->shownText();
    drive.define(Regid(0x30), 16, 1640);
    EXPECT_TRUE(guitest::waitUntil([&] { return beltSpeed()->shownText() == "1640"; }, guitest::Deadline(4000)));
    EXPECT_TRUE(link.requests().empty());  // nothing went to the serial line

    choose(kMenuOffline);
    ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is offline."; }));
    EXPECT_FALSE(checked(kMenuConnectCAN));
    std::vector<std::string> calls = bus.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "CAN_Uninitialize(0x51)"), calls.end());
    EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
    ::unsetenv("MORVEX_PCANBASIC");
}

// ConnectCAN where the adapter's library is missing: the status line names the failure with
// the short form of its reason, the firmware and axis fields keep their texts in the line, and
// the whole reason is the line's tool tip and in the log. (Before, the whole reason of some 190
// characters widened field 0 far past the line: it showed nothing and the other fields went.)
TEST_F(ConnectionWindowTest, ConnectCanWithoutTheAdapterLibraryKeepsTheStatusLineReadable) {
    ::setenv("MORVEX_PCANBASIC", "/nonexistent/libpcanbasic.so", 1);
    preferences.values["CANport"] = "PCAN_USBBUS6";
    open();
    choose(kMenuConnectCAN);
    const std::string failed = "Com port unavailable (PCAN_USBBUS6, 500000).";
    const std::string shown = failed + " Unable to load the library /nonexistent/libpcanbasic.so!!";
    ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == shown; })) << status(0);
    guitest::pumpEvents();
    expectOffline(shown);
    EXPECT_TRUE(shownBoxes().empty());

    BlinkingStatusBar* line = frame->statusLine();
    const std::string whole = toStdString(line->GetToolTipText());
    EXPECT_EQ(whole.rfind(failed + " COM fail open PCAN_USBBUS6. ", 0), 0u) << whole;
    EXPECT_TRUE(whole.ends_with("PCAN Initialize failed: PCAN: Unable to load the library /nonexistent/libpcanbasic.so!!"))
        << whole;
    EXPECT_NE(log.text().find(whole), std::string::npos) << log.text();
    for (int field = 0; field < 3; ++field) {
        SCOPED_TRACE(field);
        wxRect rect;
        ASSERT_TRUE(line->GetFieldRect(field, rect));
        EXPECT_GT(rect.width, 0);
        EXPECT_LE(rect.GetRight(), line->GetClientSize().x);
        // The size grip (as high as the line) stands over the end of the last field.
        const int covered = field == 2 ? line->GetClientSize().y : 0;
        if (field > 0) {
            EXPECT_GE(rect.width - covered, line->GetTextExtent(toWxString(status(field))).x);
        }
    }
    saveFramePicture("can-adapter-library-missing.png");

    // The next text of the field stands for nothing longer: the tool tip goes with it.
    ::unsetenv("MORVEX_PCANBASIC");
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_EQ(status(0), "Drive is online (COM1, 9600).");
    EXPECT_EQ(toStdString(line->GetToolTipText()), "");
}

// The window's guard behind windowCallsOnItsThread: a call from a worker is logged and still
// reaches the menu, on the window's thread.
TEST_F(ConnectionWindowTest, AWindowCallFromAWorkerIsLoggedAndHandedOver) {
    open();
    MyFrameConnection& window = frame->connection();
    ASSERT_TRUE(enabled(kMenuBaud9600));
    std::thread([&] { window.enableMenuItem(kMenuBaud9600, false); }).join();
    EXPECT_TRUE(enabled(kMenuBaud9600));
    EXPECT_TRUE(guitest::waitUntil([&] { return !enabled(kMenuBaud9600); }));
    EXPECT_FALSE(windowCallsOnItsThread());
    EXPECT_NE(log.text().find("ERROR MyFrameConnection::enableMenuItem off the user-interface thread"),
              std::string::npos);
}

// Closing while online, cycling and running a long command file: the command file is cut
// short, the threads end and the port closes before the windows go, all at once.
TEST_F(ConnectionWindowTest, ClosingWhileOnlineEndsTheWorkersFirst) {
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(readOnlyCyclesRun(1));
    dir.write("long.cmd", "-sleepms 600000\n");
    answer = dir.file("long.cmd");
    choose(kMenuExecuteCommandFile);
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->connection().runner().running(); }));
    auto started = std::chrono::steady_clock::now();
    frame->Close(true);
    EXPECT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }));
    // Far below the command file's sleep; the margin is for a busy machine tearing the
    // sanitized window down beside other window tests.
    EXPECT_LT(std::chrono::steady_clock::now() - started, busymachine::kSlack);
    frame = nullptr;
    guitest::pumpEvents();
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
    EXPECT_NE(log.text().find("INFO  COM closed because err=, info=OnClose"), std::string::npos) << log.text();
}

// The units system changes while the drive is online (a script sets "systemUnits"): the write
// field reads the drive again on the drive worker, never on the window thread (the test
// program fails a port call made there), and shows the drive's value in the new units.
class UnitsWindowTest : public SimulatedComWindowTest {
protected:
    UnitsWindowTest()
        : SimulatedComWindowTest({"regid=0x33 is32Bit=0 isSigned=1 type=RW units=speed firmware=0-4095"}) {}
    void SetUp() override {
        SimulatedComWindowTest::SetUp();
        MorvexSettings& global = getMorvexSettings();  // the store the unit lookup reads
        savedUnits_ = global.units;
        global.units = {MorvexSettingsUnits("units=speed text=rpm system=0"),
                        MorvexSettingsUnits("units=speed text=rps system=1 decimals=1 floatdivisor=10")};
        global.systemUnits = 0;
        settings.systemUnits = 0;
        getGlobalExpressionItemList().setSharedNumber("systemUnits", 0, false);
        drive.define(Regid(0x33), 16, 1500);
        describe({"GUI=Drive", "GUIitem=editWrite regid=0x33 pos=150,70 size=80,24"});
    }
    void TearDown() override {
        SimulatedComWindowTest::TearDown();
        getGlobalExpressionItemList().setSharedNumber("systemUnits", 0, false);
        getMorvexSettings().systemUnits = 0;
        getMorvexSettings().units = savedUnits_;
    }
    EditableRegisterField* speed() {
        auto* page = dynamic_cast<MorvexSettingsGUIPage*>(frame->pageRecords().at(0).page);
        if (page == nullptr) return nullptr;
        return dynamic_cast<EditableRegisterField*>(page->page().description.elements.at(0)->widget.value);
    }

private:
    std::vector<MorvexSettingsUnits> savedUnits_;
};

TEST_F(UnitsWindowTest, AUnitsChangeWhileOnlineShowsTheDrivesValueInTheNewUnits) {
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NE(speed(), nullptr);
    ASSERT_TRUE(guitest::waitUntil([&] { return speed()->controlText() == "1500"; })) << speed()->controlText();
    // The drive's value changes without a notice: only a read shows it.
    drive.write(Regid(0x33), 2500, 16);
    getMorvexSettings().systemUnits = 1;
    getGlobalExpressionItemList().setSharedNumber("systemUnits", 1, false);
    EXPECT_TRUE(guitest::waitUntil([&] { return speed()->controlText() == "250.0"; })) << speed()->controlText();
    EXPECT_EQ(frame->session().connectionState(), DriveSession::kOnline) << status(0);
}

}  // namespace

// The CAN parameters window: what it holds counts from the next ConnectCAN on, is stored in
// the preferences, and a text that does not read keeps the stored value.
TEST_F(ConnectionWindowTest, TheCanWindowsValuesReachTheAdapterAndThePreferences) {
    SimulatedCanBus bus(drive);
    DialogCommunicationCAN* can = openCanWindow(bus, "PCAN_USBBUS3");
    ASSERT_NE(can, nullptr);
    EXPECT_EQ(toStdString(can->portCombo()->GetValue()), "PCAN_USBBUS3");
    EXPECT_EQ(toStdString(can->bitRateField()->GetValue()), "500");
    can->portCombo()->SetValue("PCAN_USBBUS1");
    can->bitRateField()->ChangeValue("250");
    can->txIdField()->ChangeValue("fff");  // more than 11 bits: the stored 0x124 stays
    ASSERT_NO_FATAL_FAILURE(connect(kMenuConnectCAN));
    EXPECT_EQ(status(0), "Drive is online (PCAN_USBBUS1, 250000).");
    EXPECT_EQ(preferences.values["CANport"], "PCAN_USBBUS1");
    EXPECT_EQ(preferences.values["CANbaud"], "250000");
    EXPECT_EQ(preferences.values["CANtxID"], "0x124");
    EXPECT_NE(log.text().find("WARN  CAN parameters: TxID (fff) is not a 11-bit identifier"), std::string::npos);
    // The menu item shows and hides the one window.
    choose(kMenuParametersCAN);
    EXPECT_TRUE(guitest::waitUntil([&] { return !can->IsShown(); }));
    choose(kMenuOffline);
    ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is offline."; }));
    ::unsetenv("MORVEX_PCANBASIC");
}

// A bit rate the adapter does not run is refused when ConnectCAN takes the window's values,
// told as such (once, also when the connect first closes a connection over COM1 and comes
// back), and neither stored nor tried: the connect goes on at the kept rate.
TEST_F(ConnectionWindowTest, ABitRateTheAdapterDoesNotOfferIsRefusedAndTold) {
    SimulatedCanBus bus(drive);
    DialogCommunicationCAN* can = openCanWindow(bus, "PCAN_USBBUS1");
    ASSERT_NE(can, nullptr);
    can->bitRateField()->ChangeValue("300");
    ASSERT_NO_FATAL_FAILURE(connect(kMenuConnectCAN));
    EXPECT_EQ(status(0), "Drive is online (PCAN_USBBUS1, 500000).");
    expectRefusedRateKeptOnceAndGoOffline();
}

TEST_F(ConnectionWindowTest, ABitRateRefusedWhileOnlineOverComIsToldOnce) {
    SimulatedCanBus bus(drive);
    DialogCommunicationCAN* can = openCanWindow(bus, "PCAN_USBBUS1");
    ASSERT_NE(can, nullptr);
    ASSERT_NO_FATAL_FAILURE(connect());
    can->bitRateField()->ChangeValue("300");
    choose(kMenuConnectCAN);
    ASSERT_TRUE(guitest::waitUntil([&] { return status(0) == "Drive is online (PCAN_USBBUS1, 500000)."; },
                                   guitest::Deadline(15000)))
        << status(0);
    EXPECT_EQ(status(0), "Drive is online (PCAN_USBBUS1, 500000).");
    expectRefusedRateKeptOnceAndGoOffline();
}

// Mail of the settings: the register file is saved as File > Save registers saves it and
// handed to the desktop's mail program with one argument per option; refusals send nothing.
TEST_F(ConnectionWindowTest, MailOfTheSettingsAttachesTheSavedRegisters) {
    // A stand-in mail program: writes its arguments and the attachment's bytes beside it.
    dir.write("bin/xdg-email",
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/arguments\"\n"
              "while [ $# -gt 2 ]; do shift; done; cp \"$1\" \"$(dirname \"$0\")/attachment\"\n");
    ::chmod(dir.file("bin/xdg-email").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.file("bin") + ":" + path).c_str(), 1);
    MailDraft typed{"service@drives.example", "Settings", "../Axis 1.qrf", "Attached"};
    int dialogs = 0;
    MyFrameTools::setMailDialogRunner([&](wxWindow*, MailDraft& draft) {
        ++dialogs;
        draft = typed;
        return true;
    });
    open();
    frame->tools().mailSettings(nullptr);  // offline
    EXPECT_TRUE(boxShown("(Error) Drive is not online!"));
    EXPECT_EQ(lastRecordedMessageBoxStyle(), kMessageIconHand | kMessageCancel);  // the program's error style

    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(readOnlyCyclesRun(1));
    // The save waits for a drive kept by a store: the window answers the user's keys meanwhile.
    ASSERT_NO_FATAL_FAILURE(holdDriveLikeAStore(4000));
    frame->tools().mailSettings(nullptr);
    guitest::clickOn(setPoint());
    guitest::typeText("42");
    bool sentBeforeTheKeys = false;
    ASSERT_TRUE(guitest::waitUntil([&] {
        sentBeforeTheKeys = boxShown("(Mail send) Mail send succesful!");
        return setPoint()->controlText().find("42") != std::string::npos;
    })) << setPoint()->controlText();
    EXPECT_FALSE(sentBeforeTheKeys);
    ASSERT_TRUE(guitest::waitUntil([&] { return boxShown("(Mail send) Mail send succesful!"); }, guitest::Deadline(15000)));
    const std::string arguments = readFileBytes(dir.file("bin/arguments"));
    const std::string attachment = arguments.substr(arguments.find("--attach\n") + 9,
                                                    arguments.find("\nservice@") - arguments.find("--attach\n") - 9);
    EXPECT_EQ(arguments, "--utf8\n--subject\nSettings\n--body\nAttached\n--attach\n" + attachment +
                             "\nservice@drives.example\n");
    EXPECT_EQ(attachment.substr(attachment.rfind('/')), "/Axis 1.qrf");
    EXPECT_EQ(preferences.values["EmailRecipient"], "service@drives.example");

    answer = dir.file("saved.qrf");
    choose(kMenuSaveRegisters);
    ASSERT_TRUE(guitest::waitUntil([&] { return title().find(" - saved.qrf") != std::string::npos; }));
    EXPECT_EQ(readFileBytes(dir.file("bin/attachment")), readFileBytes(dir.file("saved.qrf")));

    typed.recipient = "a@b.c?attach=/etc/passwd";
    frame->tools().mailSettings(nullptr);
    EXPECT_TRUE(boxShown("(Error) Recipient is not a plain mail address!"));
    EXPECT_EQ(dialogs, 3);
    MyFrameTools::setMailDialogRunner(nullptr);
    ::setenv("PATH", path.c_str(), 1);
}
