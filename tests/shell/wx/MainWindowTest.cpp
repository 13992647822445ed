// The main window read back from its windows: menus with ids, check marks and enabled states
// for the settings at hand, the notebook in the configured page order, the title, page
// conditions swapping pages in their slot, menu commands by text and number, a catalogue
// translating the menus, and a close that joins every worker before a window goes.
#include "core/FileUtil.h"
#include "core/GlobalExpressionLists.h"
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/ProgramClose.h"
#include "core/TextFunctions.h"
#include "shell/InitInfoStore.h"
#include "shell/wx/FilePreferences.h"
#include "tests/support/LogCapture.h"
#include "core/TranslateString.h"
#include "drive/ZolmarPort.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"
#include "shell/MorvexApp.h"
#include "shell/Preferences.h"
#include "shell/wx/LanguageCatalogues.h"
#include "pages/wx/BuiltInPage.h"
#include "pages/wx/DriveStatusBar.h"
#include "scope/wx/NBpageOszilloskop.h"
#include "shell/wx/MyFrame.h"
#include "shell/wx/StartupProgress.h"
#include "shell/wx/MyFrameConnection.h"
#include "shell/wx/MyFrameTools.h"
#include "tests/support/RecordedMessageBoxes.h"
#include "tests/support/RecordingLauncher.h"
#include "widgets/wx/BrowserLaunch.h"
#include "widgets/wx/Panels.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "widgets/RegisterDependentLabels.h"
#include "widgets/WindowScaling.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/WindowThreadWatch.h"
#include "scripting/StateMachineShell.h"
#include "shell/ProgramStateMachineShell.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/BlinkingStatusBar.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/DialogWidget.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/MessageBoxDialog.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"
#include "tests/support/BusyMachine.h"

#include <wx/image.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/stattext.h>


#include <wx/choicdlg.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace {

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        wxInitAllImageHandlers();
        installToolkitUiSink();
        startImageCache();
        // File commands run here answer their dialogs as cancelled instead of waiting for a user.
        MyFrame::setFileDialogRunner([](FileDialogRequest&) { return false; });
        // The notebook holds the described pages alone unless a test names pages built in code
        // ("feedback" is no notebook page).
        settings.pageOrder = "feedback";
    }
    void TearDown() override {
        closeFrame();
        MyFrame::setFileDialogRunner(nullptr);
        stopImageCache();
        removeToolkitUiSink();
    }

    // A settings store from description lines, as the settings file would give them.
    void describe(const std::vector<std::string>& lines) {
        DescriptionReader reader(settings, getGlobalExpressionItemList());
        int32_t number = 0;
        for (const std::string& line : lines) reader.interpretLine(line, "settings.txt", ++number);
    }

    MyFrame* open() {
        frame = new MyFrame(settings, "", wxPoint(20, 20), wxSize(700, 500));
        frame->start();
        EXPECT_TRUE(guitest::showAndWait(frame));
        return frame;
    }

    void closeFrame() {
        if (frame == nullptr) return;
        frame->Close(true);
        EXPECT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }));
        frame = nullptr;
    }

    // The tabs of the Home and Bus pages and of the described pages, in notebook order (other
    // pages built in code left out, so that the cases hold whichever of them exist).
    std::vector<std::string> builtInAndDescribedTabs() const {
        std::vector<std::string> titles;
        for (size_t i = 0; i < frame->notebook()->GetPageCount(); ++i) {
            wxWindow* page = frame->notebook()->GetPage(i);
            auto* builtIn = dynamic_cast<BuiltInPage*>(page);
            if (builtIn != nullptr && builtIn != frame->builtInPage(kPageHome) && builtIn != frame->builtInPage(kPageBus))
                continue;
            if (page == static_cast<wxWindow*>(frame->oscilloscopePage())) continue;
            titles.push_back(toStdString(frame->notebook()->GetPageText(i)));
        }
        return titles;
    }
    std::vector<std::string> tabs() const {
        std::vector<std::string> titles;
        for (size_t i = 0; i < frame->notebook()->GetPageCount(); ++i) {
            titles.push_back(toStdString(frame->notebook()->GetPageText(i)));
        }
        return titles;
    }

    wxWindow* pageWindow(const std::string& recordName, int which = 0) const {
        for (const PageRecord& record : frame->pageRecords()) {
            if (record.name == recordName && which-- == 0) return record.page;
        }
        return nullptr;
    }

    MorvexSettings settings;
    MyFrame* frame = nullptr;
};

// "id" with "c" when checked, "d" when disabled, ">" for a submenu; "-" for a separator.
std::string menuDump(wxMenu* menu) {
    std::string text;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (!text.empty()) text += " ";
        if (item->IsSeparator()) {
            text += "-";
            continue;
        }
        text += std::to_string(item->GetId());
        if (item->IsCheckable() && item->IsChecked()) text += "c";
        if (!item->IsEnabled()) text += "d";
        if (item->GetSubMenu() != nullptr) text += ">";
    }
    return text;
}

std::string menuTitles(wxMenuBar* bar) {
    std::string text;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
        text += (text.empty() ? "" : ",") + toStdString(bar->GetMenuLabelText(i));
    }
    return text;
}

TEST_F(MainWindowTest, DefaultMenusStatusLineAndPlaces) {
    open();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(menuTitles(bar), "File,Communication,Help");
    EXPECT_EQ(menuDump(bar->GetMenu(0)), "14d 15d 21d - 16d 17d - 20d 29d - 1");
    EXPECT_EQ(menuDump(bar->GetMenu(1)), "3c - 4 5 6 7 8 9 10 11 - 22> - 12 - 13d 27 28");
    EXPECT_EQ(menuDump(frame->menuByName("baudrate")), getPreferredBaudrate() == 9600 ? "23c 24" : "23 24c");
    EXPECT_EQ(menuDump(bar->GetMenu(2)), "19 2 26 - 18");
    EXPECT_EQ(toStdString(bar->GetMenu(1)->FindItem(4)->GetItemLabel()), "COM1\tAlt-1");
    EXPECT_EQ(toStdString(bar->GetMenu(0)->FindItem(1)->GetItemLabel()), "E&xit\tAlt-X");
    EXPECT_EQ(frame->menuByName("FILE"), bar->GetMenu(0));
    EXPECT_EQ(frame->menuByName("Manual"), nullptr);
    EXPECT_EQ(frame->menuByName("Extras"), nullptr);

    wxStatusBar* line = frame->GetStatusBar();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetName(), "status_line");
    ASSERT_EQ(line->GetFieldsCount(), 3);
    EXPECT_EQ(frame->statusLine()->fieldText(0), "Drive is offline.");
    EXPECT_EQ(frame->statusLine()->fieldText(1), "Firmware: -");
    EXPECT_EQ(frame->statusLine()->fieldText(2), "Achse: -");

    // The drive status bar's place is on the left of the notebook.
    wxWindow* left = wxWindow::FindWindowByName("DriveStatusBar", frame);
    ASSERT_NE(left, nullptr);
    EXPECT_LT(left->GetPosition().x, frame->notebook()->GetPosition().x);
    EXPECT_EQ(frame->notebook()->GetName(), "notebook");
    EXPECT_EQ(getShellServices(), frame);
    EXPECT_TRUE(onUiThread());
    std::atomic<int> onWorker{-1};
    std::thread([&] { onWorker = onUiThread() ? 1 : 0; }).join();
    EXPECT_EQ(onWorker.load(), 0);
    guitest::saveScreenshot(guitest::screenshotFolder() + "/main-window-default.png");
}

TEST_F(MainWindowTest, HelpModesAndExtrasPlaceReadFromTheWindow) {
    struct Case {
        std::vector<std::string> lines;
        std::string titles;
        std::string help;
        std::string manuals;  // empty: no Manuals submenu
    };
    const std::vector<Case> cases = {
        {{"helpMenuMode=1", "helpMenuFolderMode=2", "helpOnline=https://example.org/manual"},
         "File,Communication,Help", "19 32 33 34 - 2 26 - 18", ""},
        {{"helpMenuMode=2", "helpMenuFolderMode=0"}, "File,Communication,Help", "30> - 2 26 - 18", "31 32"},
        {{"menuExtras=1"}, "Extras,File,Communication,Help", "19 2 26 - 18", ""},
        {{"menuExtras=4"}, "File,Communication,Help,Extras", "19 2 26 - 18", ""},
        {{"menuExtras=5"}, "File,Communication,Help", "19 2 26 - 18", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front());
        settings.helpMenuMode = 0;
        settings.helpMenuFolderMode = 0;
        settings.helpOnline.clear();
        settings.menuExtras = 0;
        describe(c.lines);
        open();
        EXPECT_EQ(menuTitles(frame->GetMenuBar()), c.titles);
        EXPECT_EQ(menuDump(frame->menuByName("Help")), c.help);
        wxMenu* manuals = frame->menuByName("Manual");
        EXPECT_EQ(manuals != nullptr, !c.manuals.empty());
        if (manuals != nullptr) {
            EXPECT_EQ(menuDump(manuals), c.manuals);
        }
        wxMenu* extras = frame->menuByName("Extras");
        EXPECT_EQ(extras != nullptr, c.titles.find("Extras") != std::string::npos);
        if (extras != nullptr) {
            EXPECT_EQ(extras->GetMenuItemCount(), 0u);
        }
        closeFrame();
    }
}

TEST_F(MainWindowTest, NotebookFollowsThePageOrderAndStartPage) {
    describe({"GUI=Beta", "GUIitem=staticText label=b pos=10,10 size=50,20", "GUI=Alpha", "GUI=Home"});
    struct Case {
        std::string pageOrder;
        std::string startPage;
        std::vector<std::string> tabs;
        int selection;
    };
    const std::vector<Case> cases = {
        // The pages built in code that this program has come first in the list's order (the
        // default list starts with Home); the described pages follow.
        {"", "Alpha", {"GUI=Home", "GUI=BUS", "GUI=Beta", "GUI=Alpha"}, 0},  // appended pages are never the start page
        {"Home,BUS", "", {"GUI=Home", "GUI=BUS", "GUI=Beta", "GUI=Alpha"}, 0},
        {"BUS,Home", "", {"GUI=BUS", "GUI=Home", "GUI=Beta", "GUI=Alpha"}, 0},
        // The defined order is the order of the "GUI=" blocks, Home's included.
        {"defined", "Alpha", {"GUI=Beta", "GUI=Alpha", "GUI=Home"}, 1},
        {"defined", "GUI=Alpha", {"GUI=Beta", "GUI=Alpha", "GUI=Home"}, 1},
        {"Defined", "", {"GUI=Beta", "GUI=Alpha"}, 0},
        {"Alpha,feedback", "", {"GUI=Beta", "GUI=Alpha"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pageOrder=" + c.pageOrder + " startPage=" + c.startPage);
        settings.pageOrder = c.pageOrder;
        settings.startPage = c.startPage;
        open();
        EXPECT_EQ(builtInAndDescribedTabs(), c.tabs);
        EXPECT_EQ(frame->notebook()->GetSelection(), c.selection);
        // Pages not in the notebook are frozen, so no refresh touches them.
        auto listed = [&](const char* tab) { return std::find(c.tabs.begin(), c.tabs.end(), tab) != c.tabs.end(); };
        EXPECT_EQ(settings.page(kPageHome).frozen, !listed("GUI=Home"));
        EXPECT_EQ(settings.page(kPageBus).frozen, !listed("GUI=BUS"));
        closeFrame();
    }
}

TEST_F(MainWindowTest, TitleWithAndWithoutVersion) {
    open();
    EXPECT_EQ(frame->GetTitle(), "Morvex V3.03.67");
    frame->setTitleText("drive.qrf");
    EXPECT_EQ(frame->GetTitle(), "Morvex V3.03.67 - drive.qrf");
    // Printouts take the text from the port, which forgets it at the next register write.
    EXPECT_EQ(frame->port().titleText(), "drive.qrf");
    closeFrame();

    describe({"title=\"Axis X1\"", "showVersionInTitle=0"});
    open();
    EXPECT_EQ(frame->GetTitle(), "Axis X1 ");
    frame->setTitleText("drive.qrf");
    EXPECT_EQ(frame->GetTitle(), "Axis X1  - drive.qrf");
}

TEST_F(MainWindowTest, PageConditionsSwapPagesAndKeepTheOthersInPlace) {
    describe({"variable=testService=0", "GUI=A", "GUI=Service condition=\"testService==1\"", "GUI=C",
              "GUI=Drive condition=\"testService==1\"", "GUI=Drive condition=\"testService==0\""});
    settings.pageOrder = "feedback";  // the described pages only
    open();
    // The two Drive pages share one slot; the one whose condition holds is shown.
    EXPECT_EQ(tabs(), (std::vector<std::string>{"GUI=A", "GUI=C", "GUI=Drive"}));
    EXPECT_EQ(frame->notebook()->GetPage(2), pageWindow("Drive", 1));
    frame->notebook()->SetSelection(1);
    wxWindow* pageC = pageWindow("C");
    ASSERT_EQ(frame->notebook()->GetCurrentPage(), pageC);

    getGlobalExpressionItemList().setNumber("testService", 1);
    frame->postEvalVisible();
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->notebook()->GetPageCount() == 4; }));
    EXPECT_EQ(tabs(), (std::vector<std::string>{"GUI=A", "GUI=Service", "GUI=C", "GUI=Drive"}));
    EXPECT_EQ(frame->notebook()->GetPage(3), pageWindow("Drive", 0));
    EXPECT_EQ(frame->notebook()->GetCurrentPage(), pageC);
    EXPECT_FALSE(pageWindow("Drive", 1)->IsShown());

    getGlobalExpressionItemList().setNumber("testService", 0);
    frame->postEvalVisible();
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->notebook()->GetPageCount() == 3; }));
    EXPECT_EQ(tabs(), (std::vector<std::string>{"GUI=A", "GUI=C", "GUI=Drive"}));
    EXPECT_EQ(frame->notebook()->GetPage(2), pageWindow("Drive", 1));
    EXPECT_EQ(frame->notebook()->GetCurrentPage(), pageC);
    EXPECT_FALSE(pageWindow("Service")->IsShown());
}

TEST_F(MainWindowTest, MenuCommandsByTextAndNumber) {
    open();
    std::vector<int> ids;
    frame->Bind(wxEVT_MENU, [&](wxCommandEvent& event) {
        ids.push_back(event.GetId());
        if (event.GetId() != kMenuExit) event.Skip();
    });
    EXPECT_TRUE(postMenuCommand("Help->&About..."));
    EXPECT_TRUE(postMenuCommand("\"Communication->Offline\\tAlt-O\""));
    EXPECT_TRUE(postMenuCommand("26"));
    EXPECT_TRUE(postMenuCommand("File->E&xit\\tAlt-X"));  // caught above: the window stays
    EXPECT_FALSE(postMenuCommand("41"));
    EXPECT_FALSE(postMenuCommand("Edit->&About..."));
    EXPECT_FALSE(postMenuCommand("File->No such item"));
    EXPECT_FALSE(postMainFrameMenuId(0));
    ASSERT_TRUE(guitest::waitUntil([&] { return ids.size() >= 4; }));
    guitest::pumpEvents();
    EXPECT_EQ(ids, (std::vector<int>{kMenuAbout, kMenuOffline, kMenuInfo, kMenuExit}));
    EXPECT_NE(getMainFrame(), nullptr);
}

// The window binds every command of the table: each handler but a submenu's has a function.
TEST_F(MainWindowTest, EveryCommandOfTheTableHasItsHandler) {
    open();
    for (const MenuCommand& command : menuCommands()) {
        EXPECT_EQ(bool(frame->menuHandler(command.handler)), command.handler != MenuHandler::kSubmenu) << command.id;
    }
}

// A language whose system locale is not installed is still translated from its catalogue;
// the port items keep their labels and numbers keep their decimal point.
TEST_F(MainWindowTest, CatalogueTranslatesMenusButNotPortItems) {
    TempDir dir(true);
    mkdir(dir.file("lang").c_str(), 0755);
    mkdir(dir.file("lang/eo").c_str(), 0755);  // a language whose system locale is rarely installed
    dir.write("Morvex.po",
              "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
              "msgid \"&File\"\nmsgstr \"&Fichier\"\n\n"
              "msgid \"&Load registers...\\tAlt-L\"\nmsgstr \"&Charger les registres...\\tAlt-L\"\n\n"
              "msgid \"Drive is offline.\"\nmsgstr \"Variateur hors ligne.\"\n\n"
              "msgid \"COM1\\tAlt-1\"\nmsgstr \"PORT1\\tAlt-1\"\n\n"
              "msgid \"9600\"\nmsgstr \"neuf mille\"\n");
    const std::string compile = "msgfmt -o '" + dir.file("lang/eo/Morvex.mo") + "' '" + dir.file("Morvex.po") + "'";
    ASSERT_EQ(std::system(compile.c_str()), 0);

    MorvexSettings& global = getMorvexSettings();
    global.languageFilePath = "lang/";
    global.languageFilePrefix = "Morvex;<optional>Extra";
    global.translateStringMode = 0;
    setLanguageChooser([](const std::vector<std::string>& codes, const std::vector<std::string>&, const std::string&) {
        return codes.empty() ? std::string() : codes.front();
    });
    selectLanguageAtStartUp();
    setLanguageChooser(nullptr);
    EXPECT_FALSE(wxLocale::IsAvailable(wxLANGUAGE_ESPERANTO)) << "the system has the locale: the test proves less";
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(stringPrintf("%.1f", 2.5), "2.5");
    EXPECT_EQ(TranslateString("&File"), "&Fichier");

    open();
    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_EQ(toStdString(bar->GetMenuLabelText(0)), "Fichier");
    EXPECT_EQ(toStdString(bar->GetMenu(0)->FindItem(kMenuLoadRegisters)->GetItemLabel()),
              "&Charger les registres...\tAlt-L");
    EXPECT_EQ(toStdString(bar->GetMenu(1)->FindItem(4)->GetItemLabel()), "COM1\tAlt-1");
    EXPECT_EQ(toStdString(frame->menuByName("Baudrate")->FindItem(kMenuBaud9600)->GetItemLabel()), "9600");
    EXPECT_EQ(frame->statusLine()->fieldText(0), "Variateur hors ligne.");
    // A menu command names its item before translation.
    EXPECT_TRUE(postMenuCommand("File->&Load registers...\\tAlt-L"));
    closeFrame();
    endProgramLanguage();
    EXPECT_EQ(TranslateString("&File"), "&File");

    // Catalogues loaded anew answer with their own texts, never with remembered ones.
    dir.write("Morvex.po", "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                           "msgid \"&File\"\nmsgstr \"&Datei\"\n");
    ASSERT_EQ(std::system(compile.c_str()), 0);
    setLanguageChooser([](const std::vector<std::string>& codes, const std::vector<std::string>&, const std::string&) {
        return codes.empty() ? std::string() : codes.front();
    });
    selectLanguageAtStartUp();
    setLanguageChooser(nullptr);
    EXPECT_EQ(TranslateString("&File"), "&Datei");
    EXPECT_EQ(TranslateString("Drive is offline."), "Drive is offline.");
    endProgramLanguage();
}

int messagesShown = 0;
int32_t countMessages(const std::string&, const std::string&, int32_t) {
    ++messagesShown;
    return kMessageOk;
}

// Change Language stores the choice; only a different language asks for a restart.
TEST_F(MainWindowTest, ChangeLanguageAsksForRestartOnlyWhenTheLanguageChanges) {
    TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setPreferencesName("morvex-language-test");
    installFilePreferences();
    std::string answer = "de";
    int asked = 0;
    setLanguageChooser([&](const std::vector<std::string>&, const std::vector<std::string>&, const std::string&) {
        ++asked;
        return answer;
    });
    MessageFunction previous = setMessageFunction(countMessages);
    messagesShown = 0;
    open();

    ASSERT_TRUE(postMenuCommand("Help->&Change Language..."));
    ASSERT_TRUE(guitest::waitUntil([&] { return asked == 1; }));
    EXPECT_EQ(languageFromConfig(), "de");
    EXPECT_EQ(messagesShown, 1);
    ASSERT_TRUE(postMenuCommand("18"));  // the same language again
    ASSERT_TRUE(guitest::waitUntil([&] { return asked == 2; }));
    EXPECT_EQ(messagesShown, 1);
    answer.clear();  // cancelled: the default, the current language, stays
    ASSERT_TRUE(postMenuCommand("18"));
    ASSERT_TRUE(guitest::waitUntil([&] { return asked == 3; }));
    EXPECT_EQ(messagesShown, 1);
    EXPECT_EQ(languageFromConfig(), "de");

    setMessageFunction(previous);
    setLanguageChooser(nullptr);
    closeFrame();
    removeFilePreferences();
}

// The language dialog itself: 200 x 150 is less than GTK needs for the message, the list and
// the buttons; the dialog is never made smaller than its contents (a list squeezed below its
// scroll bar was a GTK critical, which fails the test).
TEST_F(MainWindowTest, TheLanguageDialogIsNeverSmallerThanItsContents) {
    // The dialog of a start-up, before any main window: a window that an earlier test of this
    // process closed left the program closing, and a closing program answers every box unseen.
    endProgramClose();
    TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setPreferencesName("morvex-language-dialog-test");
    installFilePreferences();
    setLanguageChooser(nullptr);
    wxSize shown, needed;
    bool closed = false;
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxSingleChoiceDialog*>(window);
            if (dialog == nullptr || !dialog->IsShownOnScreen() || closed) continue;
            shown = dialog->GetSize();
            needed = dialog->GetBestSize();
            closed = true;
            dialog->EndModal(wxID_CANCEL);
        }
    });
    closer.Start(50);
    EXPECT_EQ(chooseLanguage("en"), "en");  // cancelled: the default
    closer.Stop();
    ASSERT_TRUE(closed);
    EXPECT_GE(shown.x, std::max(200, needed.x));
    EXPECT_GE(shown.y, std::max(150, needed.y));
    removeFilePreferences();
}

// Log lines from the action language go through the main window; warnings logged while
// start-up collects them are queued once for the Info window.
TEST_F(MainWindowTest, LogTextAndStartUpWarnings) {
    LogCapture log;
    getLogFile().setLineCallback(initInfoLogCallback, 0);
    open();
    frame->postLog("belt stopped\\tby operator\\nsecond line");
    ASSERT_TRUE(guitest::waitUntil([&] { return log.text().find("second line") != std::string::npos; }));
    EXPECT_NE(log.text().find("belt stopped\tby operator\nsecond line\n"), std::string::npos);

    setInitInfoCollecting(true);
    logPrintf("  warn drive answers late\n");
    EXPECT_TRUE(frame->postInitInfo(false));
    EXPECT_FALSE(frame->postInitInfo(false));
    getLogFile().setLineCallback(nullptr, 0);
}

// An error mid-session is for the log and Help > Info: no window opens by itself, so none
// takes the keyboard from where the user types. Before, the first log line of the action
// language after an error opened the Info window, and a state machine's error did too.
TEST_F(MainWindowTest, AnErrorMidSessionOpensNoWindow) {
    TempDir dir;
    dir.write("bad.sm", "state init\ngoto\nend state\n");
    open();
    guitest::pumpEvents();
    // The session begins: what start-up collected (here the pictures the test does not have)
    // is behind it.
    LogCapture log;
    getInitInfoStore().takeChanged();
    const DialogScrollingTextWidget* const startUpInfo = frame->tools().infoWindow();
    getLogFile().setLineCallback(initInfoLogCallback, 0);
    setInitInfoCollecting(true);
    logPrintf("ERROR a read of the drive failed\n");
    frame->postLog("the next line");
    frame->runMenuAction("add bad " + dir.file("bad.sm"), true);
    ASSERT_TRUE(guitest::waitUntil([&] {
        return log.text().find("the next line") != std::string::npos &&
               log.text().find("ERROR StateMachineManager name=bad") != std::string::npos;
    })) << log.text();
    guitest::waitUntil([] { return false; }, guitest::Deadline(300));
    EXPECT_EQ(frame->tools().infoWindow(), startUpInfo);
    EXPECT_EQ(log.text().find("INFO  Menu Info:"), std::string::npos) << log.text();
    // The Help menu still lists what was collected.
    EXPECT_NE(getInitInfoStore().lines().size(), 0u);
    getLogFile().setLineCallback(nullptr, 0);
}

// Closing stops and joins the workers while every window still exists.
TEST_F(MainWindowTest, CloseJoinsWorkersBeforeAnyWindowGoes) {
    open();
    std::atomic<bool> stop{false};
    std::atomic<int> ticks{0};
    std::thread worker([&] {
        while (!stop.load()) {
            ticks++;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    bool windowsAliveAtStop = false;
    frame->workers().add("test worker", [&] {
        windowsAliveAtStop = getMainFrame() != nullptr && frame->notebook() != nullptr &&
                             !frame->IsBeingDeleted() && frame->notebook()->GetParent() == frame;
        stop = true;
        worker.join();
    });
    ASSERT_TRUE(guitest::waitUntil([&] { return ticks.load() > 0; }));
    EXPECT_TRUE(postMainFrameMenuId(kMenuExit));
    ASSERT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }));
    frame = nullptr;
    EXPECT_TRUE(windowsAliveAtStop);
    EXPECT_FALSE(worker.joinable());
    EXPECT_EQ(getShellServices(), nullptr);
}

// The status line is the blinking bar: texts from any thread reach their field, and the
// frame's menu help never writes over the drive state.
TEST_F(MainWindowTest, StatusLineTakesFieldTextsFromAnyThread) {
    open();
    BlinkingStatusBar* line = frame->statusLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(frame->GetStatusBar(), line);
    EXPECT_EQ(frame->GetStatusBarPane(), -1);
    EXPECT_EQ(line->fieldText(0), "Drive is offline.");
    std::thread([&] {
        frame->setStatusField(1, "Firmware: 1.2.3");
        frame->setStatusField(2, "Achse: X1");
        frame->setStatusField(3, "no such field");
    }).join();
    ASSERT_TRUE(guitest::waitUntil([&] { return line->fieldText(2) == "Achse: X1"; }));
    EXPECT_EQ(line->fieldText(1), "Firmware: 1.2.3");
    EXPECT_EQ(line->fieldText(1), "Firmware: 1.2.3");
    EXPECT_EQ(line->GetFieldsCount(), 3);
}

// The progress dialogs and the message box follow the settings while the window exists and
// leave nothing behind when it closes.
TEST_F(MainWindowTest, ProgressDialogsAndMessageBoxFollowTheSettings) {
    struct Case {
        std::vector<std::string> lines;
        bool connectDialog;
        bool ownMessageBox;
    };
    const std::vector<Case> cases = {
        {{}, false, false},
        {{"progressConnect=1", "progressWithText=1", "messageBoxDialog=1"}, true, true},
        {{"messageBoxDialog=2"}, false, true},
    };
    const MessageFunction before = setMessageFunction(&standardMessageBox);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.empty() ? "defaults" : c.lines.front());
        MorvexSettings local;  // each case from its own settings
        DescriptionReader reader(local, getGlobalExpressionItemList());
        for (const std::string& line : c.lines) reader.interpretLine(line, "settings.txt", 1);
        frame = new MyFrame(local, "", wxPoint(20, 20), wxSize(700, 500));
        frame->start();
        ASSERT_TRUE(guitest::showAndWait(frame));
        DialogProgress* shared = mainProgressDialog();
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->GetTitle(), "Shared progress");
        EXPECT_FALSE(shared->IsShown());
        EXPECT_EQ(frame->connectProgress() != nullptr, c.connectDialog);
        if (frame->connectProgress() != nullptr) {
            EXPECT_EQ(frame->connectProgress()->dialog()->GetTitle(), "Connect progress");
            EXPECT_FALSE(frame->connectProgress()->dialog()->IsShown());
            EXPECT_TRUE(frame->connectProgress()->showsText());
        }
        MessageBoxDialog* own = MessageBoxDialog::current();
        EXPECT_EQ(own != nullptr, c.ownMessageBox);
        if (own != nullptr) {
            EXPECT_EQ(own->GetParent(), frame);
            // A worker's message goes to the list without waiting for anybody.
            int32_t answer = 0;
            std::thread([&] { answer = messageFunction("belt stopped", "Information", kMessageOk); }).join();
            EXPECT_EQ(answer, kMessageYes);
            ASSERT_TRUE(guitest::waitUntil([&] { return own->messages().size() == 1; }));
        }
        closeFrame();
        guitest::pumpEvents();
        EXPECT_EQ(mainProgressDialog(), nullptr);
        EXPECT_EQ(MessageBoxDialog::current(), nullptr);
        EXPECT_EQ(setMessageFunction(&standardMessageBox), &standardMessageBox);
    }
    setMessageFunction(before);
}

// Scripts reach the window through its state-machine shell: a file pick is answered on the
// user-interface thread with the dialog the request asks for, and so are the file requests
// of pages; without the window the scripts' default shell is back.
TEST_F(MainWindowTest, ScriptFilePicksAreAnsweredByTheWindow) {
    std::vector<FileDialogRequest> shown;
    std::atomic<bool> allOnUiThread{true};
    MyFrame::setFileDialogRunner([&](FileDialogRequest& request) {
        allOnUiThread = allOnUiThread && onUiThread();
        shown.push_back(request);
        request.chosenPath = "/tmp/chosen-" + std::to_string(shown.size());
        return shown.size() != 2;  // the second is cancelled
    });
    StateMachineShell* defaultShell = &stateMachineShell();
    open();
    ASSERT_NE(&stateMachineShell(), defaultShell);

    auto registers = std::make_shared<ScriptFileRequest>(ScriptFileRequest::Kind::kSaveRegisterFile, "Save", "");
    auto data = std::make_shared<ScriptFileRequest>(ScriptFileRequest::Kind::kLoadFile, "Data", "/tmp");
    std::thread([&] {
        EXPECT_TRUE(stateMachineShell().postFileDialogRequest(registers));
        EXPECT_TRUE(stateMachineShell().postFileDialogRequest(data));
    }).join();
    ASSERT_TRUE(guitest::waitUntil([&] { return data->state() == ScriptFileRequest::kCancelled; }));
    EXPECT_EQ(registers->state(), ScriptFileRequest::kAccepted);
    EXPECT_EQ(registers->chosenFileName(), "/tmp/chosen-1");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, FileDialogRequest::Kind::Save);
    EXPECT_EQ(shown[0].wildcard, kRegisterFileFilter);
    EXPECT_EQ(shown[1].kind, FileDialogRequest::Kind::Open);
    EXPECT_EQ(shown[1].defaultDirectory, "/tmp");

    FileDialogRequest pageRequest;
    pageRequest.message = "Load table";
    frame->postFileDialogRequest(pageRequest);
    ASSERT_TRUE(guitest::waitUntil([&] { return pageRequest.answered; }));
    EXPECT_TRUE(pageRequest.accepted);
    EXPECT_EQ(pageRequest.chosenPath, "/tmp/chosen-3");
    EXPECT_TRUE(allOnUiThread.load());

    closeFrame();
    MyFrame::setFileDialogRunner(nullptr);
    EXPECT_EQ(&stateMachineShell(), defaultShell);
}

// Described pages are the page library's windows, with the widgets of their descriptions.
TEST_F(MainWindowTest, DescribedPagesCarryTheirWidgets) {
    describe({"GUI=Conveyor", "GUIitem=staticText label=\"Belt speed\" pos=10,10 size=100,20",
              "GUIitem=editRead regid=0x30 pos=150,10 size=80,20"});
    settings.pageOrder = "feedback";  // the described page only
    open();
    ASSERT_EQ(frame->notebook()->GetPageCount(), 1u);
    auto* page = dynamic_cast<MorvexSettingsGUIPage*>(frame->notebook()->GetPage(0));
    ASSERT_NE(page, nullptr);
    bool labelFound = false;
    for (wxWindow* child : page->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) labelFound |= text->GetLabel() == "Belt speed";
    }
    EXPECT_TRUE(labelFound);
    guitest::saveScreenshot(guitest::screenshotFolder() + "/main-window-described-page.png");
}

// "setFocus=<name>" of the action language: the focus goes to the named element's control,
// or, while its condition hides it, to the next element of the description that is shown.
// The parameter: whether the page order places the described page ("pageOrder=defined"), or
// the page follows the order as it does by default.
class MainWindowFocusTest : public MainWindowTest, public testing::WithParamInterface<bool> {};

TEST_P(MainWindowFocusTest, AFocusRequestSkipsAHiddenElementToTheNextShownOne) {
    ExpressionItemList& globals = getGlobalExpressionItemList();
    globals.setNumber("focusTestShown", 0);
    if (GetParam()) describe({"pageOrder=defined"});
    describe({"GUI=Conveyor", "GUIitem=editWriteRead regid=0x30 name=first pos=20,20 size=80,20",
              "GUIitem=editWriteRead regid=0x31 name=hidden visible=\"focusTestShown==1\" pos=20,60 size=80,20",
              "GUIitem=editWriteRead regid=0x32 name=last pos=20,100 size=80,20"});
    open();
    DescribedPage* page = settings.findGUIPage("Conveyor");
    ASSERT_NE(page, nullptr);
    auto control = [&](const std::string& name) -> wxWindow* {
        for (const auto& element : page->description.elements)
            if (element->layout.name == name) return element->widget.value;
        return nullptr;
    };
    ASSERT_TRUE(control("first") && control("hidden") && control("last"));
    ASSERT_TRUE(guitest::waitUntil([&] { return !control("hidden")->IsShown(); }));

    struct Step {
        int shown;
        const char* asked;
        const char* focused;
    } steps[] = {{0, "first", "first"}, {0, "hidden", "last"}, {1, "hidden", "hidden"}, {1, "first", "first"}};
    for (const Step& step : steps) {
        globals.setNumber("focusTestShown", step.shown);
        ASSERT_TRUE(guitest::waitUntil([&] { return control("hidden")->IsShown() == (step.shown == 1); }));
        frame->postSetFocus(step.asked);
        EXPECT_TRUE(guitest::waitUntil([&] { return wxWindow::FindFocus() == control(step.focused); }))
            << step.asked << " -> " << step.focused;
    }
}

INSTANTIATE_TEST_SUITE_P(PageOrders, MainWindowFocusTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Defined" : "Default");
                         });

// The frame sets every drop-down of the pages the page order placed back to its designed
// size (start-up does it once the window is shown).
TEST_F(MainWindowTest, FittingTheDropDownsSetsThemBackToTheirDesignedSize) {
    describe({"pageOrder=defined", "GUI=Conveyor",
              "GUIitem=dropDown regid=0x30 format=\"#Slow#Fast\" pos=20,20 size=120,30"});
    open();
    auto* page = dynamic_cast<MorvexSettingsGUIPage*>(frame->notebook()->GetPage(0));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->comboBoxes.size(), 1u);
    ComboBoxWidget* box = page->comboBoxes.front();
    const PageCommonStuff* base = nullptr;
    for (const PageRecord& record : frame->pageRecords()) {
        if (record.page == page) base = record.pageBase;
    }
    ASSERT_EQ(base, static_cast<PageCommonStuff*>(page)) << frame->pageRecords().size();
    const wxSize designed = box->GetSize();
    box->SetSize(wxSize(designed.x + 200, designed.y + 20));
    ASSERT_TRUE(guitest::waitUntil([&] { return box->GetSize() != designed; }));
    frame->fitComboBoxes();
    EXPECT_TRUE(guitest::waitUntil([&] { return box->GetSize() == designed; })) << box->GetSize().x << "x" << box->GetSize().y;
}

class RecordingLabel : public LabelTarget {
public:
    explicit RecordingLabel(std::vector<std::string>& shown) : shown_(shown) {}
    void setLabel(const std::string& text) override { shown_.push_back(text); }

private:
    std::vector<std::string>& shown_;
};

// Unit labels are brought up to date when the window starts, and again when a script
// switches the units system through the shared variable.
TEST_F(MainWindowTest, UnitLabelsFollowTheUnitsSystemAScriptChooses) {
    MorvexSettings& global = getMorvexSettings();  // the store the unit lookup reads
    global.units = {MorvexSettingsUnits("units=speed text=rpm system=0"),
                    MorvexSettingsUnits("units=speed text=rad/s system=1")};
    global.systemUnits = 0;
    TestDefinitions definitions{{"regid=0x30 is32Bit=0 type=RO units=speed firmware=0-4095"}, false};
    std::vector<std::string> shown;
    int owner = 0;
    getRegisterDependentLabels().add(&owner, std::make_unique<RecordingLabel>(shown), Regid(0x30), "Unit reg");
    getGlobalExpressionItemList().setSharedNumber("systemUnits", 0, false);

    frame = new MyFrame(global, "", wxPoint(20, 20), wxSize(700, 500));
    frame->start();
    ASSERT_TRUE(guitest::showAndWait(frame));
    EXPECT_EQ(shown, (std::vector<std::string>{"rpm"}));

    frame->postEvalVisible();  // the same units system: nothing to relabel
    guitest::pumpEvents();
    EXPECT_EQ(shown.size(), 1u);

    getGlobalExpressionItemList().setSharedNumber("systemUnits", 1, false);
    frame->postEvalVisible();
    ASSERT_TRUE(guitest::waitUntil([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown.back(), "rad/s");
    EXPECT_EQ(global.systemUnits, 1);
    frame->postEvalVisible();  // taken once: a second look changes nothing
    guitest::pumpEvents();
    EXPECT_EQ(shown.size(), 2u);

    closeFrame();
    getRegisterDependentLabels().remove(&owner);
    global.systemUnits = 0;
    global.units.clear();
}

}  // namespace

// The Help items open what they name through the desktop's opener, as one argument each; the
// About box and the Info window exist once however often they are asked for.
TEST_F(MainWindowTest, HelpItemsOpenTheirFilesAndWindowsOnce) {
    TempDir dir;
    dir.write("manuals/Morvex_en.pdf", "%PDF");
    dir.write("manuals/Morvex_de.pdf", "%PDF");
    describe({"helpMenuMode=1", "helpMenuFolderMode=2", "helpFilePath=" + dir.path() + "/manuals/",
              "helpOnline=https://morvex.example/manual"});
    RecordingLauncher launcher;
    setActionLauncher(&launcher);
    std::vector<std::string> opened;
    open();
    auto run = [&](int id) { ASSERT_TRUE(frame->postMenuCommandId(id)); };

    run(kMenuManual);
    ASSERT_TRUE(guitest::waitUntil([&] { return launcher.programs.size() == 1; }));
    EXPECT_EQ(launcher.programs[0], (std::vector<std::string>{"xdg-open", dir.path() + "/manuals/Morvex_en.pdf"}));
    run(kMenuFolderManual);
    ASSERT_TRUE(guitest::waitUntil([&] { return launcher.programs.size() == 2; }));
    EXPECT_EQ(launcher.programs[1], (std::vector<std::string>{"xdg-open", dir.path() + "/manuals"}));

    // Select asks for a file in the manual folder; Online opens the address in the browser.
    MyFrame::setFileDialogRunner([&](FileDialogRequest& request) {
        EXPECT_EQ(request.defaultDirectory, dir.path() + "/manuals");
        request.accepted = true;
        request.chosenPath = dir.path() + "/manuals/Morvex_de.pdf";
        return true;
    });
    run(kMenuSelectManual);
    ASSERT_TRUE(guitest::waitUntil([&] { return launcher.programs.size() == 3; }));
    EXPECT_EQ(launcher.programs[2], (std::vector<std::string>{"xdg-open", dir.path() + "/manuals/Morvex_de.pdf"}));
    BrowserStarter browser;
    browser.defaultBrowser = [&](const std::string& url) {
        opened.push_back(url);
        return true;
    };
    browser.htmlViewer = browser.defaultBrowser;
    setBrowserStarter(&browser);
    run(kMenuOnlineManual);
    ASSERT_TRUE(guitest::waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], "https://morvex.example/manual");
    setBrowserStarter(nullptr);

    run(kMenuAbout);
    run(kMenuAbout);
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->tools().aboutDialog() && frame->tools().aboutDialog()->IsShown(); }));
    size_t abouts = 0;
    for (wxWindow* child : frame->GetChildren()) abouts += dynamic_cast<AboutDialog*>(child) != nullptr && !child->IsBeingDeleted();
    EXPECT_EQ(abouts, 1u);
    EXPECT_NE(toStdString(frame->tools().aboutDialog()->textControl()->GetValue()).find("V3.03.67"), std::string::npos);

    getInitInfoStore().addLine("WARN  a start-up warning");
    run(kMenuInfo);
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->tools().infoWindow() != nullptr; }));
    const std::string info = toStdString(frame->tools().infoWindow()->textField()->GetValue());
    EXPECT_EQ(info.rfind("The contents of this window are NOT automatically updated!", 0), 0u) << info;
    EXPECT_NE(info.find("Resize: count="), std::string::npos);
    EXPECT_NE(info.find("WARN  a start-up warning"), std::string::npos);
    // The Diagnosis page's statistics close it.
    const size_t debug = info.find("\n\n\n\n\nDebug:\n");
    ASSERT_NE(debug, std::string::npos) << info;
    EXPECT_NE(info.find("updateAll=", debug), std::string::npos) << info;
    EXPECT_NE(info.find("COM: 1st error=", debug), std::string::npos) << info;
    setActionLauncher(nullptr);
}

// The desktop's opener may stay as long as the viewer it started: the window goes on
// answering meanwhile, and an opener that fails or is missing is still told.
TEST_F(MainWindowTest, ManualsOpenWithoutTheWindowWaitingForTheOpener) {
    TempDir dir;
    dir.write("manuals/Morvex_en.pdf", "%PDF");
    // The stand-in opener notes its start, stays until the test lets it go (30 s at most) and
    // ends with the code the test gives it.
    dir.write("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> \"$0.started\"\n"
                              "i=0; while [ ! -e \"$0.release\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                              "code=$(cat \"$0.code\")\necho \"$1\" >> \"$0.ended\"\nexit $code\n");
    ::chmod(dir.file("bin/xdg-open").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.file("bin") + ":" + path).c_str(), 1);
    describe({"helpMenuMode=1", "helpMenuFolderMode=2", "helpFilePath=" + dir.path() + "/manuals/"});
    const MessageFunction previous = setMessageFunction(recordMessageBox);
    takeRecordedMessageBoxes();
    open();
    auto lines = [&](const char* suffix) { return splitLines(dir.read(std::string("bin/xdg-open") + suffix)); };

    // The window thread is back in the test while the opener still runs: it did not wait.
    guitest::WindowThreadWatch watch;
    dir.write("bin/xdg-open.code", "0");
    ASSERT_TRUE(frame->postMenuCommandId(kMenuManual));
    ASSERT_TRUE(guitest::waitUntil([&] { return lines(".started").size() == 1; }, guitest::Deadline(20000)));
    EXPECT_TRUE(lines(".ended").empty());
    dir.write("bin/xdg-open.release", "");
    ASSERT_TRUE(guitest::waitUntil([&] { return lines(".ended").size() == 1; }, guitest::Deadline(20000)));
    ::unlink(dir.file("bin/xdg-open.release").c_str());
    dir.write("bin/xdg-open.code", "3");
    ASSERT_TRUE(frame->postMenuCommandId(kMenuFolderManual));
    ASSERT_TRUE(guitest::waitUntil([&] { return lines(".started").size() == 2; }, guitest::Deadline(20000)));
    EXPECT_EQ(lines(".ended").size(), 1u);
    EXPECT_TRUE(recordedMessageBoxes().empty());
    dir.write("bin/xdg-open.release", "");
    ASSERT_TRUE(guitest::waitUntil([&] { return !recordedMessageBoxes().empty(); }, guitest::Deadline(20000)));
    EXPECT_LT(watch.longestWait(), busymachine::kSlack);
    EXPECT_EQ(lines(".started"), (std::vector<std::string>{dir.path() + "/manuals/Morvex_en.pdf", dir.path() + "/manuals"}));
    EXPECT_EQ(lines(".ended").size(), 2u);
    EXPECT_EQ(takeRecordedMessageBoxes(), (std::vector<std::string>{"(Warning) Cannot open " + dir.path() +
                                                                     "/manuals: no program to open it is installed"}));

    // No opener at all: told at once.
    ::unlink(dir.file("bin/xdg-open").c_str());
    setenv("PATH", dir.file("bin").c_str(), 1);
    ASSERT_TRUE(frame->postMenuCommandId(kMenuManual));
    ASSERT_TRUE(guitest::waitUntil([&] { return !recordedMessageBoxes().empty(); }));
    EXPECT_EQ(takeRecordedMessageBoxes(),
              (std::vector<std::string>{"(Warning) Cannot open " + dir.path() +
                                        "/manuals/Morvex_en.pdf: cannot start xdg-open: No such file or directory "
                                        "(xdg-open comes with the package xdg-utils)"}));
    setenv("PATH", path.c_str(), 1);
    setMessageFunction(previous);
}

// Enlarging the window rescales the pages' looks and dialogs by the ratio of the client
// sizes; the same size again only lays out.
TEST_F(MainWindowTest, EnlargingTheWindowRescalesOnce) {
    describe({"GUI=Drive", "GUIitem=staticText label=Speed pos=20,40 size=120,20"});
    settings.pageOrder = "feedback";  // the described page only
    open();
    auto* bar = dynamic_cast<DriveStatusBar*>(frame->driveStatusBar());
    ASSERT_NE(bar, nullptr);
    const wxSize barStart = bar->GetSize();
    const wxRect clearStart = bar->clearErrorsButton()->GetRect();
    const wxSize start = frame->GetClientSize();
    frame->SetClientSize(wxSize(start.x * 5 / 4, start.y));
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->tools().rescale().generation == 1 && frame->tools().rescale().step == 0; }));
    EXPECT_NEAR(frame->tools().rescale().scaleX, 1.25, 0.01);
    EXPECT_NEAR(frame->tools().rescale().scaleY, 1.0, 0.01);
    EXPECT_NEAR(programScaleFactors().x, 1.25, 0.01);
    // The shown page's controls stand at their scaled places.
    wxWindow* speed = wxWindow::FindWindowByLabel("Speed", frame->notebook()->GetCurrentPage());
    ASSERT_NE(speed, nullptr);
    EXPECT_TRUE(guitest::waitUntil([&] { return speed->GetPosition() == wxPoint(25, 40); })) << speed->GetPosition().x;
    EXPECT_EQ(speed->GetSize().x, 150);
    // The drive status bar is rescaled too: it and its windows are a quarter wider.
    EXPECT_EQ(bar->GetSize(), wxSize(scaleCoordinate(barStart.x, 1.25), barStart.y));
    EXPECT_EQ(bar->clearErrorsButton()->GetRect(),
              wxRect(scaleCoordinate(clearStart.x, 1.25), clearStart.y, scaleCoordinate(clearStart.width, 1.25),
                     clearStart.height));
    // The notebook keeps the client area right of the drive status bar.
    EXPECT_EQ(frame->notebook()->GetPosition().x, frame->driveStatusBar()->GetSize().x);
    EXPECT_EQ(frame->notebook()->GetSize().y, frame->GetClientSize().y);
    frame->SetClientSize(wxSize(start.x * 5 / 4, start.y));
    guitest::pumpEvents();
    EXPECT_EQ(frame->tools().rescale().generation, 1);
    EXPECT_EQ(bar->GetSize().x, scaleCoordinate(barStart.x, 1.25));
    setProgramScaleFactors({1.0, 1.0});
}

namespace {

// Restoring the window raises the current described page's request for its group boxes to
// repaint their children to "refreshChildrenFromIconized="; iconizing it does not, and a
// larger request already waiting stays.
TEST_F(MainWindowTest, RestoringTheWindowAsksTheCurrentPagesBoxesToRepaintTheirChildren) {
    describe({"GUI=Conveyor", "GUIitem=staticBox label=Belt pos=10,10 size=200,100",
              "GUIitem=editRead regid=0x30 pos=20,30 size=80,20 parent=Belt"});
    settings.refreshChildrenFromIconized = 4;
    open();
    // Placed after the page order (no "pageOrder=defined"): the page keeps its elements.
    DescribedPage* described = settings.findGUIPage("Conveyor");
    ASSERT_NE(described, nullptr);
    ASSERT_NE(frame->currentPageRecord(), nullptr);
    ASSERT_EQ(&dynamic_cast<MorvexSettingsGUIPage&>(*frame->currentPageRecord()->page).page(), described);
    PageDescription& items = described->description;
    struct Case {
        bool iconized;
        int32_t waiting;
        int32_t expected;
    } cases[] = {{false, 0, 4}, {true, 0, 0}, {false, 2, 4}, {false, 302, 302}};
    // The request is taken by the next user-interface phase, which runs only while events are
    // handled: between the event and the check nothing can take it.
    for (const Case& c : cases) {
        items.pendingCountdown = c.waiting;
        wxIconizeEvent event(frame->GetId(), c.iconized);
        event.SetEventObject(frame);
        frame->ProcessWindowEvent(event);
        EXPECT_EQ(items.pendingCountdown, c.expected) << c.iconized << " " << c.waiting;
    }
}

// The About box's visit line shows its placeholders' values, then its "\n" and "\t" as a line
// break and a tab.
TEST_F(MainWindowTest, TheAboutBoxReplacesThePlaceholdersOfItsVisitLine) {
    getGlobalExpressionItemList().setNumber("aboutTestEdition", 2);
    describe({"aboutVisit=www.z.example/%var:aboutTestEdition:#basic#plus#pro%\\n\\t%connected#offline#online%"});
    open();
    ASSERT_TRUE(frame->postMenuCommandId(kMenuAbout));
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->tools().aboutDialog() && frame->tools().aboutDialog()->IsShown(); }));
    const std::string text = toStdString(frame->tools().aboutDialog()->textControl()->GetValue());
    EXPECT_NE(text.find("Visit: www.z.example/pro\n\toffline\n"), std::string::npos) << text;
}

// "preventPCEnergySaving=": every read-only cycle ticks the idle nudge, which moves a pointer
// standing still past the limit and back; 1 nudges offline too, 2 only while connected, 0
// never.
TEST_F(MainWindowTest, TheIdleNudgeMovesAStillPointerAsTheSettingSays) {
    struct Case {
        int32_t mode;
        bool nudged;  // offline
    } cases[] = {{1, true}, {2, false}, {0, false}};
    for (const Case& c : cases) {
        settings.preventPCEnergySaving = c.mode;
        open();
        std::atomic<int> looks{0};
        std::vector<std::string> moves;
        EnergySavingPreventer::Pointer pointer;
        pointer.position = [&](int& x, int& y) {
            x = 100;
            y = 100;
            ++looks;
        };
        pointer.moveBy = [&](int dx, int dy) { moves.push_back(std::to_string(dx) + "," + std::to_string(dy)); };
        frame->connection().setIdleNudge(EnergySavingPreventer(pointer, 0.05, -2, -2));
        if (c.nudged) {
            EXPECT_TRUE(guitest::waitUntil([&] { return moves.size() >= 2; }, guitest::Deadline(15000))) << c.mode;
            if (moves.size() >= 2) {
                EXPECT_EQ((std::vector<std::string>{moves[0], moves[1]}), (std::vector<std::string>{"-2,-2", "2,2"}));
            }
        } else {
            // Several cycles, each far past the limit after the first.
            EXPECT_TRUE(guitest::waitUntil([&] { return looks.load() >= 4; }, guitest::Deadline(15000))) << c.mode;
            EXPECT_TRUE(moves.empty()) << c.mode;
        }
        closeFrame();
    }
}

}  // namespace
