// The pages built in code in the main window, against the simulated drive: the notebook holds
// them in the fixed order beside the described pages, the full refresh after connecting fills
// the Bus page, a page the notebook does not show is not read by the cycle, a page never
// shown (whose controls wait until it is shown or asked for) is still filled by the full
// refresh and follows a script's write, and the Home page's link area opens the home link
// once in two seconds and shows the hand cursor.

#include "core/TranslateString.h"
#include "pages/HomeLink.h"
#include "pages/wx/NBpageBus.h"
#include "pages/wx/NBpageEinstellungen.h"
#include "pages/wx/NBpageLogik.h"
#include "pages/wx/NBpageZolmar.h"
#include "scripting/StateMachineShell.h"
#include "shell/DriveSession.h"
#include "shell/MainWindowLayout.h"
#include "drive/ZolmarPort.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/TextCatalogue.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/DriveWorker.h"
#include "widgets/wx/BrowserLaunch.h"
#include "widgets/wx/ComboBoxTools.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/Panels.h"
#include "widgets/wx/ReadWriteBinary.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WxText.h"

#include <wx/notebook.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A test's own catalogue of translations, for the window it opens.
struct CatalogueInUse {
    explicit CatalogueInUse(const TextCatalogue& catalogue) { setTranslationCatalogue(&catalogue); }
    ~CatalogueInUse() { setTranslationCatalogue(nullptr); }
    CatalogueInUse(const CatalogueInUse&) = delete;
    CatalogueInUse& operator=(const CatalogueInUse&) = delete;
};

class BuiltInPagesWindowTest : public SimulatedComWindowTest {
protected:
    BuiltInPagesWindowTest()
        : SimulatedComWindowTest({"regid=0x68 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                  "regid=0x69 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                  "regid=0x73 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                  "regid=0x30 is32Bit=0 isSigned=1 type=RO firmware=0-4095"}) {}
    void SetUp() override {
        SimulatedComWindowTest::SetUp();
        // The built-in pages read registers of every width: the built-in table gives the
        // drive's widths (a 16-bit read of a 32-bit register fails on the word behind it).
        getMorvexSettings().useRegidTable = true;
        drive.define(Regid(0x68), 16, 0x1a0);
        drive.define(Regid(0x69), 16, 0x1a1);
        drive.define(Regid(0x73), 16, 0x1c);
        drive.define(Regid(0x30), 16, 1500);
        starter.defaultBrowser = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        starter.htmlViewer = starter.defaultBrowser;
        setBrowserStarter(&starter);
        homeLinkGuard().reset();
        homeLinkGuard().setClock([this] { return seconds; });
    }
    void TearDown() override {
        SimulatedComWindowTest::TearDown();
        homeLinkGuard().setClock(nullptr);
        homeLinkGuard().reset();
        setBrowserStarter(nullptr);
    }

    // The pages built in code as well, in a window large enough for them.
    void open() { openWindow(wxPoint(0, 0), wxSize(1000, 720)); }
    std::vector<std::string> tabs() {
        std::vector<std::string> titles;
        for (size_t i = 0; i < frame->notebook()->GetPageCount(); ++i)
            titles.push_back(toStdString(frame->notebook()->GetPageText(i)));
        return titles;
    }
    size_t tabOf(wxWindow* page) {
        for (size_t i = 0; i < frame->notebook()->GetPageCount(); ++i)
            if (frame->notebook()->GetPage(i) == page) return i;
        return size_t(-1);
    }
    size_t countOf(const std::string& request) {
        const std::vector<std::string> sent = link.requests();
        return size_t(std::count(sent.begin(), sent.end(), request));
    }
    // The window of the Home and Logic pages, with the Logic input functions "Off" and "Enable".
    void openWithLogicPage() {
        logicCatalogueInUse.emplace(logicCatalogue);
        describe({"pageOrder=Home,Logic"});
        open();
    }
    wxMouseEvent mouseAt(wxEventType type, int x, int y) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        return event;
    }

    BrowserStarter starter;
    std::vector<std::string> opened;
    int64_t seconds = 1000;
    const TextCatalogue logicCatalogue{std::map<std::string, std::string>{{"ComboLogicInput_0", "Off"},
                                                                          {"ComboLogicInput_1", "Enable"}}};
    std::optional<CatalogueInUse> logicCatalogueInUse;
};

// Home first, then the pages of "pageOrder=" that exist, the described pages after them; the
// Bus page is the page built in code, and the frame knows both by their fixed place.
TEST_F(BuiltInPagesWindowTest, TheNotebookHoldsTheBuiltInPagesInTheirOrder) {
    describe({"pageOrder=Home,BUS,Extra", "GUI=Extra", "GUIitem=editRead regid=0x30 pos=150,40 size=80,28"});
    open();
    auto* home = dynamic_cast<NBpageZolmar*>(frame->builtInPage(kPageHome));
    auto* bus = dynamic_cast<NBpageBus*>(frame->builtInPage(kPageBus));
    ASSERT_TRUE(home && bus);
    EXPECT_EQ(tabOf(home), 0u);
    EXPECT_EQ(tabOf(bus), 1u);
    const std::vector<std::string> titles = tabs();
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[0], TranslateString("GUI=Home"));
    EXPECT_EQ(titles[1], TranslateString("GUI=BUS"));
    EXPECT_EQ(frame->notebook()->GetSelection(), 0);
}

// After connecting the full refresh fills the Bus page (NBT from the BTR read); the cycle reads
// a page's described items only while the notebook shows it.
TEST_F(BuiltInPagesWindowTest, TheBusPageIsFilledOnConnectAndReadOnlyWhileShown) {
    describe({"pageOrder=Home,BUS", "GUI=BUS", "GUIitem=editRead regid=0x30 pos=300,40 size=80,28"});
    open();
    auto* bus = dynamic_cast<NBpageBus*>(frame->builtInPage(kPageBus));
    ASSERT_NE(bus, nullptr);
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_TRUE(guitest::waitUntil([&] { return bus->rxId()->controlText() == "1a0"; })) << bus->rxId()->controlText();
    // The simulated drive's firmware is past 600: BTR shows decimal, and NBT reads it so.
    EXPECT_EQ(bus->btr()->controlText(), "28");
    EXPECT_EQ(bus->nbt()->shownText(), "312.50");

    // Home is shown: several cycles pass (each reads the status register) without a read of
    // the Bus page's described field.
    link.clearRequests();
    ASSERT_TRUE(guitest::waitUntil([&] { return countOf("3d0040X") >= 3; }, guitest::Deadline(10000)));
    EXPECT_EQ(countOf("3d0030X"), 0u);

    frame->notebook()->SetSelection(tabOf(bus));
    EXPECT_TRUE(guitest::waitUntil([&] { return countOf("3d0030X") >= 1; }, guitest::Deadline(10000)));
    ReadOnlyText* described = bus->describedLists().readOnlyTexts.front();
    EXPECT_TRUE(guitest::waitUntil([&] { return described->shownText() == "1500"; })) << described->shownText();

    if (const char* path = std::getenv("MORVEX_BUS_PAGE_SCREENSHOT")) {
        guitest::waitUntil([] { return false; }, guitest::Deadline(300));
        EXPECT_TRUE(guitest::saveWindowPicture(frame, path));
    }
}

// Pages the user never chose, built in code or described: the connect builds none of them
// and reads none of their registers (building them all kept the window from the user for a
// third of a second). Each is built at its first showing and filled then with the drive's
// values, a write that came meanwhile included; once built, a script's write of its register
// reaches the described one (the Bus page takes no notices).
TEST_F(BuiltInPagesWindowTest, APageNeverShownIsBuiltAndFilledAtItsFirstShowingAndFollowsAScriptsWriteThen) {
    describe({"pageOrder=Home,BUS,Extra", "GUI=Extra", "GUIitem=editWrite regid=0x68 pos=150,40 size=80,28"});
    open();
    auto* extra = dynamic_cast<MorvexSettingsGUIPage*>(frame->pageRecords().at(2).page);
    ASSERT_NE(extra, nullptr);
    wxWindow* busWindow = frame->notebook()->GetPage(1);
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(guitest::waitUntil([] { return !getDriveWorker()->busy(); }, guitest::Deadline(10000)));
    guitest::pumpEvents();
    EXPECT_FALSE(frame->pageControlsBuilt(busWindow));
    EXPECT_FALSE(frame->pageControlsBuilt(extra));
    EXPECT_EQ(countOf("3d0068X"), 0u);
    EXPECT_EQ(countOf("3d0073X"), 0u);
    EXPECT_EQ(frame->notebook()->GetSelection(), 0);

    // A write while the page has no controls: its first showing reads the drive's value.
    drive.write(Regid(0x68), 0x1b0, 16);
    std::thread script([] { stateMachineShell().notifyRegisterWritten(Regid(0x68)); });
    script.join();
    guitest::pumpEvents();

    ASSERT_TRUE(guitest::clickOnTab(frame->notebook(), 1));
    auto* bus = dynamic_cast<NBpageBus*>(busWindow);
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->pageControlsBuilt(busWindow); }));
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE(guitest::waitUntil([&] { return bus->rxId()->controlText() == "1b0"; })) << bus->rxId()->controlText();
    EXPECT_EQ(bus->btr()->controlText(), "28");

    ASSERT_TRUE(guitest::clickOnTab(frame->notebook(), 2));
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->pageControlsBuilt(extra); }));
    auto* field = dynamic_cast<EditableRegisterField*>(extra->page().description.elements.at(0)->widget.value);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(guitest::waitUntil([&] { return field->controlText() == "432"; })) << field->controlText();

    ASSERT_TRUE(guitest::clickOnTab(frame->notebook(), 0));
    drive.write(Regid(0x68), 0x1c0, 16);
    std::thread again([] { stateMachineShell().notifyRegisterWritten(Regid(0x68)); });
    again.join();
    EXPECT_TRUE(guitest::waitUntil([&] { return field->controlText() == "448"; })) << field->controlText();
    EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
}

// A connection made by a command file refreshes on the file's worker, which finds a page whose
// controls are not built yet and passes it by: the page asked for later (here by the test, as
// the Info window asks for the Diagnostics page) is built and filled on the drive worker.
TEST_F(BuiltInPagesWindowTest, AConnectionOnACommandFilesWorkerFillsAPageNeverShownOnceItIsBuilt) {
    describe({"pageOrder=Home,BUS"});
    open();
    dir.write("open.cmd", "-portname COM1\n-openport\n");
    answer = dir.file("open.cmd");
    ASSERT_TRUE(frame->postMenuCommandId(kMenuExecuteCommandFile));
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->session().connectionState() == DriveSession::kOnline; },
                                   guitest::Deadline(10000)));
    auto* bus = dynamic_cast<NBpageBus*>(frame->builtInPage(kPageBus));
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE(guitest::waitUntil([&] { return bus->rxId()->controlText() == "1a0"; })) << bus->rxId()->controlText();
    EXPECT_EQ(bus->btr()->controlText(), "28");
    EXPECT_EQ(frame->notebook()->GetSelection(), 0);
    EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
}

// The pages a connect fills are read on the drive worker, those built after its refresh too:
// a key typed into the shown page while the drive is kept in the middle of such a fill (an
// EEPROM store asked just as the Logic page's first register was read) is answered while the
// store still holds the drive.
TEST_F(BuiltInPagesWindowTest, AKeyDuringTheConnectsPageFillIsAnsweredWhileTheDriveIsHeld) {
    describe({"pageOrder=Home,Extra,Logic", "GUI=Extra", "GUIitem=editWrite regid=0x68 pos=150,40 size=80,28"});
    open();
    MorvexSettingsGUIPage* extra = nullptr;
    for (const PageRecord& record : frame->pageRecords())
        if (auto* described = dynamic_cast<MorvexSettingsGUIPage*>(record.page)) extra = described;
    ASSERT_NE(extra, nullptr);
    ASSERT_TRUE(guitest::clickOnTab(frame->notebook(), tabOf(extra)));
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->notebook()->GetCurrentPage() == extra; }));
    ZolmarPort* port = &frame->port();
    std::atomic<bool> storeAsked{false};
    link.setRequestHook([&storeAsked, port](uint32_t code, uint32_t value) {
        if (code == 0x3d && value == 0xbe && !storeAsked.exchange(true))
            postToInstalledDriveWorker([port] { port->writeAndSleep(Regid(0x84), 0, 2000); });
        return std::vector<uint16_t>{};
    });
    auto requestsAfterStore = [this] {
        const std::vector<std::string> sent = link.requests();
        const auto store = std::find(sent.begin(), sent.end(), "840000X");
        return store == sent.end() ? 0u : size_t(sent.end() - store - 1);
    };
    ASSERT_NO_FATAL_FAILURE(connect());
    auto* field = dynamic_cast<EditableRegisterField*>(extra->page().description.elements.at(0)->widget.value);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(guitest::waitUntil([&] { return field->controlText() == "416"; })) << field->controlText();
    // The Logic page, never shown, is built once asked for, then filled.
    ASSERT_NE(frame->builtInPage(kPageLogic), nullptr);
    ASSERT_TRUE(guitest::waitUntil([&] { return countOf("840000X") >= 1; }, guitest::Deadline(10000)));

    guitest::clickOn(field);
    guitest::typeText("7");
    ASSERT_TRUE(guitest::waitUntil([&] { return field->controlText() != "416"; }));
    // Nothing went to the drive after the store yet: it still held the drive.
    EXPECT_EQ(requestsAfterStore(), 0u);
    // The fill goes on once the store gave the drive up.
    EXPECT_TRUE(guitest::waitUntil([&] { return countOf("3d00c3X") >= 1; }, guitest::Deadline(10000)));
    link.setRequestHook(nullptr);
}

// A fill whose read of a Logic row went unanswered (late, and late again when asked once
// more) leaves that row with no value: no function chosen and the level pair disabled, not
// AL. A function chosen then reads the register on the drive worker first and writes it with
// the drive's own level: AH (bit 15) stays set.
TEST_F(BuiltInPagesWindowTest, ALogicRowTheFillCouldNotReadHasNoValueAndWritesWithTheDrivesLevel) {
    drive.define(Regid(0xBE), 16, 0x8000);
    openWithLogicPage();
    std::atomic<int> lateReads{0};
    link.setRequestHook([&lateReads](uint32_t code, uint32_t value) {
        // Past the 50 ms read time-out.
        if (code == 0x3d && value == 0xbe && lateReads.load() < 2) {
            ++lateReads;
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
        }
        return std::vector<uint16_t>{};
    });
    // The Logic page, never shown, is built once asked for after the connect, then filled.
    ASSERT_NO_FATAL_FAILURE(connect());
    auto* logic = dynamic_cast<NBpageLogik*>(frame->builtInPage(kPageLogic));
    ASSERT_NE(logic, nullptr);
    ASSERT_TRUE(guitest::waitUntil([&] { return lateReads.load() >= 1; }, guitest::Deadline(10000)));
    // The fill has given up on the row once the drive worker has nothing left to do.
    ASSERT_TRUE(guitest::waitUntil([] { return !getDriveWorker()->busy(); }, guitest::Deadline(10000)));
    guitest::pumpEvents();
    link.setRequestHook(nullptr);
    NBpageLogik::InputRow& limit1 = logic->inputRows()[0];
    ASSERT_EQ(limit1.spec->regid, 0xBE);
    EXPECT_EQ(limit1.function->GetSelection(), wxNOT_FOUND);
    EXPECT_FALSE(limit1.al->IsEnabled());
    EXPECT_FALSE(limit1.ah->IsEnabled());
    EXPECT_FALSE(limit1.lastRead.has_value());

    link.clearRequests();
    const int32_t enable = comboBoxFindValue(limit1.function, 1);
    ASSERT_GE(enable, 0);
    limit1.function->SetSelection(enable);
    wxCommandEvent chosen(wxEVT_COMBOBOX, limit1.function->GetId());
    chosen.SetEventObject(limit1.function);
    limit1.function->GetEventHandler()->ProcessEvent(chosen);
    ASSERT_TRUE(guitest::waitUntil([&] { return drive.value(Regid(0xBE)) == 0x8001u; }, guitest::Deadline(10000)))
        << std::hex << drive.value(Regid(0xBE));
    std::vector<std::string> writes;
    for (const std::string& request : link.requests())
        if (request.rfind("be", 0) == 0) writes.push_back(request);
    EXPECT_EQ(writes, (std::vector<std::string>{"be8001X"}));
    EXPECT_TRUE(guitest::waitUntil([&] { return limit1.ah->IsEnabled() && limit1.ah->GetValue() && limit1.lastRead == 0x8001u; }));
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

// A script's write of a Logic row's register shows in the row at once, with the value the
// drive took (no refresh reads the rows again).
TEST_F(BuiltInPagesWindowTest, ALogicRowFollowsAScriptsWriteOfItsRegister) {
    drive.define(Regid(0xBE), 16, 0);
    openWithLogicPage();
    auto* logic = dynamic_cast<NBpageLogik*>(frame->builtInPage(kPageLogic));
    ASSERT_NE(logic, nullptr);
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(guitest::clickOnTab(frame->notebook(), tabOf(logic)));
    NBpageLogik::InputRow& limit1 = logic->inputRows()[0];
    ASSERT_TRUE(guitest::waitUntil([&] { return limit1.lastRead == 0u && limit1.al->GetValue(); }));
    runScript("logic.qsf", "SETREGISTER 0xBE 0x8001\nSLEEP 60000\n");
    EXPECT_TRUE(guitest::waitUntil([&] { return limit1.lastRead == 0x8001u; }));
    EXPECT_EQ(limit1.function->GetSelection(), comboBoxFindValue(limit1.function, 1));
    EXPECT_TRUE(limit1.ah->GetValue());
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

// A tab clicked shows its page with the keyboard focus on the page's selected field, not on
// the first control the toolkit gives it (a drop-down there would take the next arrow key and
// write to the drive): on the Logic page Var1, or the Var field selected when the page was
// left; on the Settings page its default field. A Down key then writes nothing.
TEST_F(BuiltInPagesWindowTest, AShownPageGivesTheFocusToItsSelectedField) {
    describe({"pageOrder=Home,Logic,Settings"});
    open();
    auto* logic = dynamic_cast<NBpageLogik*>(frame->builtInPage(kPageLogic));
    auto* settingsPage = dynamic_cast<NBpageEinstellungen*>(frame->builtInPage(kPageSettings));
    ASSERT_TRUE(logic && settingsPage);
    ASSERT_NO_FATAL_FAILURE(connect());
    struct Visit {
        wxWindow* page;
        wxWindow* focused;        // where the focus is expected
        wxWindow* selectedFirst;  // a field the user selects on an earlier visit (none: none)
    };
    for (const Visit& visit : {Visit{logic, logic->varField(1), nullptr}, Visit{logic, logic->varField(2), logic->varField(2)},
                               Visit{settingsPage, settingsPage->textField(0x59), nullptr}}) {
        SCOPED_TRACE(toStdString(frame->notebook()->GetPageText(tabOf(visit.page))));
        if (visit.selectedFirst != nullptr) {
            ASSERT_TRUE(guitest::clickOnTab(frame->notebook(), tabOf(visit.page)));
            ASSERT_TRUE(guitest::waitUntil([&] { return frame->notebook()->GetCurrentPage() == visit.page; }));
            guitest::clickOn(visit.selectedFirst);
            ASSERT_TRUE(guitest::waitUntil([&] { return wxWindow::FindFocus() == visit.selectedFirst; }));
        }
        ASSERT_TRUE(guitest::clickOnTab(frame->notebook(), 0));
        ASSERT_TRUE(guitest::waitUntil([&] { return frame->notebook()->GetSelection() == 0; }));
        ASSERT_TRUE(guitest::clickOnTab(frame->notebook(), tabOf(visit.page)));
        ASSERT_TRUE(guitest::waitUntil([&] { return frame->notebook()->GetCurrentPage() == visit.page; }));
        // The focus settles after the toolkit's own move: wait until the status register was
        // read twice more, then it must stand on the field.
        link.clearRequests();
        ASSERT_TRUE(guitest::waitUntil([&] { return countOf("3d0040X") >= 2; }, guitest::Deadline(10000)));
        wxWindow* focus = wxWindow::FindFocus();
        EXPECT_EQ(focus, visit.focused) << (focus ? toStdString(focus->GetName()) : "none");

        link.clearRequests();
        guitest::pressKey(WXK_DOWN);
        ASSERT_TRUE(guitest::waitUntil([&] { return countOf("3d0040X") >= 2; }, guitest::Deadline(10000)));
        for (const std::string& request : link.requests()) EXPECT_EQ(request.rfind("3d", 0), 0u) << request;
    }
}

// Changes of a Logic input row during an EEPROM store answer at once: AH, AL and AH again go
// out after the store, in that order, and the row shows what the drive holds.
TEST_F(BuiltInPagesWindowTest, ALogicRowChangedDuringAStoreAnswersAtOnceAndGoesOutInOrderAfterIt) {
    drive.define(Regid(0xBE), 16, 0);
    describe({"pageOrder=Home,Logic"});
    open();
    auto* logic = dynamic_cast<NBpageLogik*>(frame->builtInPage(kPageLogic));
    ASSERT_NE(logic, nullptr);
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(guitest::clickOnTab(frame->notebook(), tabOf(logic)));
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->notebook()->GetCurrentPage() == logic; }));
    NBpageLogik::InputRow& limit1 = logic->inputRows()[0];
    ASSERT_EQ(limit1.spec->regid, 0xBE);
    ASSERT_TRUE(guitest::waitUntil([&] { return limit1.al->GetValue(); }));
    link.clearRequests();
    ASSERT_NO_FATAL_FAILURE(holdDriveUntilReleased());
    for (wxRadioButton* level : {limit1.ah, limit1.al, limit1.ah}) guitest::clickOn(level);
    EXPECT_TRUE(driveStillHeld());  // the clicks returned without waiting for the store
    releaseDrive();

    auto writes = [&] {
        std::vector<std::string> sent;
        for (const std::string& request : link.requests())
            if (request.rfind("be", 0) == 0) sent.push_back(request);
        return sent;
    };
    ASSERT_TRUE(guitest::waitUntil([&] { return writes().size() >= 3; }, guitest::Deadline(10000))) << writes().size();
    EXPECT_EQ(writes(), (std::vector<std::string>{"be8000X", "be0000X", "be8000X"}));
    EXPECT_EQ(drive.value(Regid(0xBE)), 0x8000u);
    EXPECT_TRUE(guitest::waitUntil([&] { return limit1.ah->GetValue() && limit1.lastRead == 0x8000u; }));
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

// One register-written notice reads each register at most once, however many controls of the
// shown pages follow it: a bit of 0x5A written reads 0x5A no more (the seven other bit pairs
// follow with the value the notice carries); 0x59 written reads the speed scale 0xCE once for
// the Settings and Position pages and the drive status bar.
TEST_F(BuiltInPagesWindowTest, ANoticeReadsEachRegisterOnce) {
    describe({"pageOrder=Settings,Speed,Position"});
    open();
    auto* settingsPage = dynamic_cast<NBpageEinstellungen*>(frame->builtInPage(kPageSettings));
    ASSERT_NE(settingsPage, nullptr);
    ASSERT_NO_FATAL_FAILURE(connect()) << log.text();
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->notebook()->GetCurrentPage() == settingsPage; }));
    ASSERT_EQ(settingsPage->readWriteBinaries.size(), 8u);
    // The reads of `read` after the write request that starts with `write`, once the drive
    // was asked for its status twice more (the notice has passed by then).
    auto readsAfterWrite = [&](const std::string& write, const std::string& read) {
        link.clearRequests();
        return [&, write, read] {
            EXPECT_TRUE(guitest::waitUntil([&] { return countOf("3d0040X") >= 2; }, guitest::Deadline(10000)));
            const std::vector<std::string> sent = link.requests();
            auto written = std::find_if(sent.begin(), sent.end(), [&](const std::string& r) { return r.rfind(write, 0) == 0; });
            EXPECT_NE(written, sent.end()) << ::testing::PrintToString(sent);
            return std::count(written, sent.end(), read);
        };
    };

    auto bitReads = readsAfterWrite("5a", "3d005aX");
    guitest::clickOn(settingsPage->readWriteBinaries.at(0)->rightButton());
    EXPECT_EQ(bitReads(), 0);

    ReadWriteText* motor = settingsPage->textField(0x59);
    auto scaleReads = readsAfterWrite("59", "3d00ceX");
    motor->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return motor->HasFocus(); }));
    // An Enter within 0.25 s of the focus belongs to the focus change and is dropped.
    ASSERT_TRUE(guitest::waitUntil([&] { return settingsPage->selectionWatch.elapsed() > 0.3; }));
    motor->ChangeValue("7");
    guitest::pressKey(WXK_RETURN);
    EXPECT_EQ(scaleReads(), 1);
}

// A release inside the area opens the link; another within the two seconds does not; one
// three whole seconds later does. Outside the area nothing opens. The cursor changes once on
// entering and goes back on leaving.
TEST_F(BuiltInPagesWindowTest, TheHomeLinkOpensOnceInTwoSecondsAndShowsTheHandCursor) {
    settings.homeURL = "https://home.example/start";
    open();
    auto* home = dynamic_cast<NBpageZolmar*>(frame->builtInPage(kPageHome));
    ASSERT_NE(home, nullptr);

    wxMouseEvent outside = mouseAt(wxEVT_LEFT_UP, 70, 100);
    home->ProcessWindowEvent(outside);
    EXPECT_TRUE(opened.empty());

    wxMouseEvent click = mouseAt(wxEVT_LEFT_UP, 71, 61);
    home->ProcessWindowEvent(click);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://home.example/start"}));
    seconds += 2;
    home->ProcessWindowEvent(click);
    EXPECT_EQ(opened.size(), 1u) << "two whole seconds later is still refused";
    seconds += 1;
    home->ProcessWindowEvent(click);
    EXPECT_EQ(opened.size(), 2u);

    wxMouseEvent in = mouseAt(wxEVT_MOTION, 100, 100);
    home->ProcessWindowEvent(in);
    EXPECT_TRUE(home->handCursorShown());
    EXPECT_TRUE(home->GetCursor().IsOk());
    wxMouseEvent out = mouseAt(wxEVT_MOTION, 300, 300);
    home->ProcessWindowEvent(out);
    EXPECT_FALSE(home->handCursorShown());
    EXPECT_FALSE(home->GetCursor().IsOk());

    // An empty link switches the area off.
    settings.homeURL.clear();
    seconds += 10;
    home->ProcessWindowEvent(click);
    home->ProcessWindowEvent(in);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_FALSE(home->handCursorShown());
}

// A described item of the Bus page whose "visible=" follows the drive's connection appears
// after connecting (showing the drive's value) and leaves when the drive goes offline, as on a
// described page.
TEST_F(BuiltInPagesWindowTest, ABusPageItemConditionedOnDriveOnlineFollowsTheConnection) {
    describe({"pageOrder=Home,BUS", "GUI=BUS",
              "GUIitem=staticBox label=Online pos=300,10 size=200,80 visible=\"driveOnline==1\"",
              "GUIitem=editRead regid=0x30 pos=10,30 size=80,28 parent=Online"});
    open();
    auto* bus = dynamic_cast<NBpageBus*>(frame->builtInPage(kPageBus));
    ASSERT_NE(bus, nullptr);
    frame->notebook()->SetSelection(tabOf(bus));
    auto* box = dynamic_cast<StaticBoxWidget*>(bus->describedItems().elements.at(0)->widget.value);
    auto* field = dynamic_cast<ReadOnlyText*>(bus->describedItems().elements.at(1)->widget.value);
    ASSERT_TRUE(box && field);
    EXPECT_TRUE(guitest::waitUntil([&] { return !box->isVisible() && !field->IsShown(); }, guitest::Deadline(8000)))
        << "shown while offline";

    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_TRUE(guitest::waitUntil([&] { return box->isVisible() && field->IsShown(); }, guitest::Deadline(8000)));
    EXPECT_TRUE(guitest::waitUntil([&] { return field->shownText() == "1500"; })) << field->shownText();
    if (const char* path = std::getenv("MORVEX_BUS_ITEM_SCREENSHOT")) {
        guitest::waitUntil([] { return false; }, guitest::Deadline(300));
        EXPECT_TRUE(guitest::saveWindowPicture(frame, path));
    }

    ASSERT_TRUE(frame->postMenuCommandId(kMenuOffline));
    EXPECT_TRUE(guitest::waitUntil([&] { return !box->isVisible() && !field->IsShown(); }, guitest::Deadline(8000)));
}

}  // namespace
