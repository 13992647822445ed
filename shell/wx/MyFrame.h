#pragma once
// The one main window: menus, the three-field status line, the drive status bar's place on
// the left and the notebook of pages in the configured order, with the page records through
// which the shell finds a page and the page conditions that swap pages sharing a slot. It
// owns the connection (DriveSession, the same object the batch interpreter runs on) and
// implements ShellServices for widgets, pages and scripts. Closing it stops and joins every
// worker and timer (WorkerShutdown) before any window is destroyed.
//
// User-interface thread only, except where a function says otherwise.

#include "settings/MorvexSettings.h"
#include "shell/MainWindowLayout.h"
#include "shell/ProgressStepper.h"
#include "shell/WorkerShutdown.h"
#include "drive/RegisterMinMax.h"
#include "widgets/ShellServices.h"

#include <wx/frame.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class BlinkingStatusBar;
class DriveWorker;
class NBpageOszilloskop;
class DriveSession;
class MyFrameConnection;
class MyFrameTools;
class ScriptFileRequest;
class StartupProgressWindow;
class StateMachineList;
class StateMachineMenuHost;
class StateMachineShell;
class UiHandOff;
class WindowHandOff;
class PageCommonStuff;
class wxBoxSizer;
class wxImageList;
class wxMenu;
class wxNotebook;
class wxPanel;
class wxCommandEvent;
class wxCloseEvent;
class wxBookCtrlEvent;

// One page handed to the notebook.
class BuiltInPage;

struct PageRecord {
    wxWindow* page = nullptr;
    std::string name;                     // the page name as written in the page order
    PageDescription* describedItems = nullptr;
    PageCommonStuff* pageBase = nullptr;
    int32_t slot = -1;                    // notebook position the name first received
    int32_t imageIndex = -1;
    std::string title;                    // the tab title
};

class MyFrame : public wxFrame, public ShellServices {
public:
    // Shows the file dialog of a request on the user-interface thread and fills in the
    // answer; tests replace it (null: the toolkit's file dialog).
    using FileDialogRunner = std::function<bool(FileDialogRequest& request)>;
    static void setFileDialogRunner(FileDialogRunner runner);
    // The one way a file dialog is shown (user-interface thread): the runner tests set, else
    // the toolkit's dialog; the answer is stored in the request.
    static bool runFileDialog(FileDialogRequest& request);

    // Builds everything the user sees from `settings`, which must outlive the frame.
    MyFrame(MorvexSettings& settings, const std::string& title, const wxPoint& position, const wxSize& size);
    ~MyFrame() override;

    // After construction: page conditions, page set, initial size; true when start-up
    // warnings were queued for the Info window.
    bool start();

    // ---- page records and the notebook ----
    wxNotebook* notebook() const { return notebook_; }
    const std::vector<PageRecord>& pageRecords() const { return records_; }
    const std::vector<int32_t>& notebookPositions() const { return positions_; }
    int32_t addPage(wxWindow* page, const std::string& title, bool select, int32_t image, const std::string& imageName,
                    const std::string& name, PageDescription* describedItems, PageCommonStuff* pageBase);
    void updatePageSet();
    void renumberPages();
    int32_t recordIndexOf(const wxWindow* page) const;
    // The record of the notebook's selected page, or null.
    const PageRecord* currentPageRecord() const;
    // Each described page's condition, evaluated anew; a false condition marks it not shown.
    void refreshPageConditions();

    // ---- title, menus and status line ----
    void setTitleText(const std::string& text);
    // Sets the drop-downs of the drive status bar and of every page base back to their
    // designed size, once the shown window has laid them out.
    void fitComboBoxes();
    wxMenu* menuByName(const std::string& name) const;
    // Queues the menu command `id` (1..40) on this window; any thread.
    bool postMenuCommandId(int32_t id);
    // A menu command by text ("Menu->Item") or by number; any thread.
    bool postMenuCommandText(const std::string& text);
    // The state-machine command interpreter of the action language, the Extras items and
    // the described buttons; `fromMainThread` is false for executeMenuAction ("menu" then
    // refuses). Any thread: off the user-interface thread the command waits in the machine
    // list's queue, which a posted runPending empties.
    bool runMenuAction(const std::string& action, bool fromMainThread);
    // The program's state machines (owner: the user-interface thread).
    StateMachineList& machines() { return *machines_; }
    // Feeds the script variable "debugWindows" to the machines (each read-only cycle).
    void takeDebugWindows();
    // Any thread (the status line posts it to its own). `whole`: the longer text the shown one
    // stands for, offered as the status line's tool tip.
    void setStatusField(int field, const std::string& text, const std::string& whole = "");
    BlinkingStatusBar* statusLine() const { return statusLine_; }
    // The "Connect progress" dialog, only when "progressConnect=" is set; else null.
    StartupProgressWindow* connectProgress() const { return connectProgress_.get(); }
    // Queues EVT_INIT_INFO when start-up warnings came (or when forced).
    bool postInitInfo(bool force);

    DriveSession& session() { return *session_; }
    // The frame's own hand-off: work posted through it is dropped once the frame is gone.
    UiHandOff& handOff();
    MorvexSettings& settings() { return settings_; }
    WorkerShutdown& workers() { return workers_; }
    // The connection control and its menus, files and refresh cycles.
    MyFrameConnection& connection() { return *connection_; }
    // The Help and tool windows and the rescaling.
    MyFrameTools& tools() { return *tools_; }
    wxWindow* driveStatusBar() const;
    // The page built in code for `which`, its controls built (user-interface thread), or nullptr.
    BuiltInPage* builtInPage(FixedPage which) const;
    // The pages' controls are built when a page is first shown or asked for: this builds
    // them for `page` (a page of the notebook, built in code or described) unless they
    // stand. User-interface thread; nothing for any other window.
    void ensurePageControls(wxWindow* page) const;
    // Logs each picture that a page not built yet will miss, as its build would, without
    // loading any.
    void reportPicturesOfUnbuiltPages() const;
    // Whether `page` has its controls (true for a window that is no such page). Any thread.
    bool pageControlsBuilt(const wxWindow* page) const;
    // The oscilloscope page, or nullptr.
    NBpageOszilloskop* oscilloscopePage() const { return oscilloscopePage_; }
    // Loads ";"-separated oscilloscope files on the oscilloscope page (dropped ".qof" files,
    // the file actions); false without the page or when none loaded.
    bool loadOscilloscopeFileOnPage(const std::string& names);

    // ---- scripts ----
    // Runs script files in order: line scripts ("qvx", "qvs") each in a script window of
    // their own, register scripts at once with their messages (and, when `showSuccess`, the
    // success box). True when every one ran (a line script: its window runs it). Off the
    // user-interface thread (a command file) the files run there without windows or boxes.
    bool executeScriptFiles(const std::vector<std::string>& names, bool showSuccess);
    // The same for one text with ";" between names.
    bool executeScriptFile(const std::string& names, bool showSuccess);
    // Files dropped on the window: true when one was taken; scripts run once the drop has
    // returned (posted), register scripts only while "Execute script" is enabled.
    bool dropFiles(const std::vector<std::string>& names);

    // ---- ShellServices ----
    bool executeScriptFile(const std::string& fileName) override;
    StateMachineList* machineList() override { return machines_.get(); }
    bool executeMenuAction(const std::string& action) override;
    void postMenuCommand(const std::string& command) override;
    void postUpdateAll() override;
    void postRegisterFileRequest(bool save, const std::string& fileTemplate) override;
    void printDriveRegisters(bool allRegisters) override;
    void postEvalVisible() override;
    void postSetFocus(const std::string& widgetName) override;
    void postIncValue(int32_t steps) override;
    void postLog(const std::string& text) override;
    void postMachineCommand(const std::string& text) override;
    void notifyRegisterWritten(const Regid& regid, const void* pageLink) override;
    void notifyRegisterToRead(const Regid& regid, const void* pageLink) override;
    // A one-shot timer of the window; its work is dropped when the window closes first.
    void runAfter(int32_t milliseconds, std::function<void()> work) override;
    RegisterWriteWatch::Listener noticeOfEachWrite() override;
    void postFileDialogRequest(FileDialogRequest& request) override;
    void commandFileOutput(const std::string& text) override;
    bool openHelpFile(const std::string& fileName) override;
    void resetReadOnlyTick() override;
    void resetStatusBarTick() override;
    std::string preferenceText(const std::string& key) override;
    void mailSettings(wxWindow* parent) override;
    ZolmarPort& port() override;
    const RegisterMinMax& limits() const override { return limits_; }

    // The function that takes the menu commands of `handler` (empty for a submenu's entry).
    using MenuCommandHandler = std::function<void(wxCommandEvent&)>;
    MenuCommandHandler menuHandler(MenuHandler handler);

private:
    void buildIcon();
    void buildMenuBar();
    void buildStatusLine();
    void buildBuiltInPages(ProgressStepper& progress, const struct BuiltInPageContext& context);
    void buildOscilloscopePage(const struct BuiltInPageContext& context);
    void buildDescribedPages(ProgressStepper& progress);
    void buildNotebookOrder(ProgressStepper& progress);
    // Every command of the menu command table to its handler: the one place menus are bound.
    void bindMenuCommands();
    void bindEvents();
    void queueEvent(wxEventType type, int32_t value, const std::string& text);

    void onClose(wxCloseEvent& event);
    void onExit(wxCommandEvent& event);
    void onChangeLanguage(wxCommandEvent& event);
    void onConnectionCommand(wxCommandEvent& event);
    // Print registers (all) and Print selection of registers.
    void onPrintRegisters(wxCommandEvent& event);
    void onLogText(wxCommandEvent& event);
    void onRunMenuAction(wxCommandEvent& event);
    void onReadOnlyDone(wxCommandEvent& event);
    // Action "setFocus": the named element of the selected page, or its default selection.
    void onFocusWidget(wxCommandEvent& event);
    // Action "incValue": the selected page steps its selected value.
    void onIncValue(wxCommandEvent& event);
    void onFileDialogRequest(wxCommandEvent& event);
    // File > Execute script: the script picker.
    void onExecuteScript(wxCommandEvent& event);
    // Extras items 35..40: the action of their slot, queued.
    void onExtrasItem(wxCommandEvent& event);
    bool executeRegisterScript(const std::string& name, bool showSuccess);
    void answerScriptFileRequest(const std::shared_ptr<ScriptFileRequest>& request);
    void destroyProgressDialogs();

    MorvexSettings& settings_;
    std::unique_ptr<DriveSession> session_;
    RegisterMinMax limits_;
    WorkerShutdown workers_;
    // The timers runAfter started that have not fired yet.
    std::vector<std::unique_ptr<class DelayedWork>> delayedWork_;
    // The drive operations started from the windows run here, in the order asked.
    std::unique_ptr<DriveWorker> driveWorker_;

    std::map<std::string, wxMenu*> menus_;  // lower-case menu name -> menu
    wxWindow* driveStatusBar_ = nullptr;
    // The pages built in code by their fixed page; nullptr where the program has none.
    std::array<BuiltInPage*, kFixedPageCount> builtInPages_{};
    NBpageOszilloskop* oscilloscopePage_ = nullptr;  // built in code outside BuiltInPage
    wxNotebook* notebook_ = nullptr;
    std::unique_ptr<wxImageList> tabImages_;
    std::vector<PageRecord> records_;
    std::vector<int32_t> positions_;  // per record: notebook position, -1 when not in it
    std::vector<wxWindow*> describedWindows_;
    // Whether the pages' controls wait until a page is first shown or asked for.
    bool deferPageControls_ = true;  // per described page, in the settings' order
    BlinkingStatusBar* statusLine_ = nullptr;
    std::unique_ptr<StartupProgressWindow> sharedProgress_;
    std::unique_ptr<StartupProgressWindow> connectProgress_;
    std::unique_ptr<StateMachineShell> scriptShell_;  // installed while the frame exists
    std::unique_ptr<StateMachineMenuHost> menuHost_;
    std::unique_ptr<StateMachineList> machines_;
    std::unique_ptr<WindowHandOff> handOff_;
    wxSize initialSize_;
    std::unique_ptr<MyFrameConnection> connection_;  // after session_: it goes first
    std::unique_ptr<MyFrameTools> tools_;
};

// The main window, or null before it is built and after it is gone.
MyFrame* getMainFrame();
// Queues a copy of the event on the main window; nothing without one. Any thread.
void postToMainFrame(const wxEvent& event);
// A menu command on the main window by text ("Help->&About...") or number; false without one.
bool postMenuCommand(const std::string& text);
bool postMainFrameMenuId(int32_t id);
// Runs a menu action on the main window at once; false without one.
bool executeMenuAction(const std::string& text);
