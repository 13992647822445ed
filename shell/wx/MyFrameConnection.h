#pragma once
// The main window's side of the connection: it owns the connection control, the
// register-file commands, the command-file runner and its output window, routes the
// Communication and File menu commands to them, and answers the control's requests on the
// window (status line, menus, file dialogs, the read-only cycle's user-interface phase).
// Each notebook page that holds a described page window takes part in the refresh through
// a small PageRefreshHooks adapter; the pages built in code and the drive status bar are
// their own hooks. Kept apart from MyFrame so the frame stays about layout.
//
// User-interface thread, except refreshSharedVariables and the adapters' worker hooks.

#include "shell/SharedVariables.h"
#include "shell/ShellWindowSide.h"
#include "widgets/IdleNudge.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CommandFileRunner;
class CommandFileWindow;
class ConnectionControl;
class MyFrame;
class RegisterFileCommands;
class ZolmarWindowProgress;
class PageRefreshHooks;
class wxCommandEvent;
class wxWindow;

class MyFrameConnection : public ShellWindowSide {
public:
    // Built at the end of the frame's constructor (the session and the pages exist).
    explicit MyFrameConnection(MyFrame& frame);
    ~MyFrameConnection() override;

    ConnectionControl& control() { return *control_; }
    RegisterFileCommands& files() { return *files_; }
    CommandFileRunner& runner() { return *runner_; }
    CommandFileWindow* commandFileWindow() { return commandWindow_; }

    // Hands the control the described pages now in the notebook.
    void pagesChanged();
    // User-interface thread: a page's controls were built just now (whoever asked for them):
    // a page the refresh passed by while it had none catches up.
    void pageControlsBuilt(const wxWindow* page);
    // Window mode: the refresh threads run from now on.
    void start();
    // The close sequence: command files, then the port and the refresh threads.
    void shutdown();
    // A Communication menu command (offline, COM ports, CAN, baud rate, serial boot).
    void onConnectionMenu(int32_t id);
    // A file dialog asked for by another thread.
    void answerFileDialog(FileDialogRequest& request);
    // The idle nudge that every read-only cycle's user-interface phase ticks (the desktop's
    // pointer, 60 s); tests put in their own pointer and limit.
    void setIdleNudge(EnergySavingPreventer nudge) { idleNudge_ = std::move(nudge); }

    // ---- ShellWindowSide ----
    void setStatusText(StatusField field, const std::string& text) override;
    void setStatusTextWithWhole(StatusField field, const std::string& text, const std::string& whole) override;
    void setStatusBlinking(bool blinking) override;
    void checkConnectionMenu(int32_t id) override;
    void checkMenuItem(int32_t id, bool checked) override;
    void enableMenuItem(int32_t id, bool enabled) override;
    void setTitleText(const std::string& text) override;
    void setWindowTitle(const std::string& title) override;
    void postMenuCommand(int32_t id) override;
    bool showFileDialog(FileDialogRequest& request) override;
    void setBusy(bool busy) override;
    void stopOscilloscope() override;
    void readOnlyUiPhase(bool online, bool relabel) override;
    void refreshSharedVariables() override;
    void applySharedVariables() override;
    void refreshVisibility(bool withExpressions) override;
    void updatePageSet() override;
    void driveConnected() override;
    void repaintSelectedPage() override;
    void transferStarted(const std::string& title) override;
    void transferProgress(int32_t percent) override;
    void transferEnded() override;

private:
    void bindEvents();
    // User-interface thread: the selected page's name, for the worker's "currentPageName".
    void rememberCurrentPage();
    // Off the user-interface thread: logs the fault and posts `work` there; true then.
    bool handedOver(const char* call, std::function<void()> work);

    MyFrame& frame_;
    std::unique_ptr<ConnectionControl> control_;
    std::unique_ptr<RegisterFileCommands> files_;
    // The progress dialog of the register-file transfers asked for and not yet ended.
    std::unique_ptr<ZolmarWindowProgress> transfer_;
    int32_t transfersRunning_ = 0;
    std::unique_ptr<CommandFileRunner> runner_;
    CommandFileWindow* commandWindow_ = nullptr;  // a child of the frame
    // Every page that takes part in the refresh, with the window the notebook knows it by.
    struct PageEntry {
        PageRefreshHooks* hooks;
        const wxWindow* window;
    };
    std::vector<PageEntry> pages_;
    // One per described page window, and one per page whose controls wait to be built.
    std::vector<std::unique_ptr<PageRefreshHooks>> adapters_;
    SharedVariables shared_;
    EnergySavingPreventer idleNudge_;
    std::mutex currentPageLock_;
    std::string currentPageName_;
    static constexpr int kBlinkPeriodMs = 300;
};
