#pragma once
// The main window's connection and refresh state machines, without a window. It owns the
// window side of connecting and closing (status texts, menu states, pages' online switch,
// counting failed cycles, the after-close policy and its timer, file view, Serial Boot, the
// close sequence) and the refresh machinery: the read-only cycle (a worker phase on its
// thread, then a user-interface phase, strictly alternating), the status-bar cycle, the full
// refresh, register-written notices and the units change. The connection itself is the
// DriveSession's; this class is its ConnectionHooks.
//
// Threads: the two refresh threads and the after-close timer are joinable and stop on a
// flag; shutdown() stops and joins them. Window work asked for on another thread is posted
// through the one UiHandOff; no thread waits for the user-interface thread while it holds
// the drive-access lock. The worker phases read no window state: the window hands the list
// of shown pages over with setShownPages.

#include "drive/RegisterWriteWatch.h"
#include "shell/DriveSession.h"
#include "widgets/PageRefreshHooks.h"
#include "widgets/RegisterViews.h"
#include "shell/ShellWindowSide.h"
#include "widgets/UiHandOff.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// How much of a failed connect's reason the status line shows: the reason itself when it is
// short; else its innermost cause (what follows the last ": ", where each layer of the port
// put its own name in front), cut to kShortReasonBytes (at a character's start) with "…"
// when still too long.
// The whole reason goes to the log and the status line's tool tip.
constexpr size_t kShortReasonBytes = 72;
std::string shortFailureReason(const std::string& reason);

class ConnectionControl : public ConnectionHooks {
public:
    // Read-only cycle states. A full refresh on a worker holds the cycle (kRoFullRefresh) from
    // before it reads until the pages' user-interface half of it ran.
    enum RoCycleState : int32_t { kRoIdle = 1, kRoWorkerDone = 2, kRoUiPhase = 3, kRoFullRefresh = 4 };
    // Failed cycles in a row that take the drive offline on the next failure.
    static constexpr int32_t kCommErrorLimit = 12;
    // Timing; tests and benchmarks shorten them.
    struct Timing {
        int32_t tickMs = 25;                  // the refresh threads' tick
        int32_t readOnlyDivider = 20;         // a read-only cycle every 500 ms
        int32_t statusBarDivider = 10;        // a status-bar cycle every 250 ms
        int32_t afterCloseMs = 5000;          // the after-close action after a close
        int32_t cycleWaitMs = 2500;           // InitPort and the full refresh wait this long for the cycles
        int32_t firmwareAttempts = 10;
    };

    // Built on the user-interface thread.
    ConnectionControl(DriveSession& session, ShellWindowSide& window, Timing timing);
    ConnectionControl(DriveSession& session, ShellWindowSide& window) : ConnectionControl(session, window, Timing{}) {}
    ~ConnectionControl() override;
    ConnectionControl(const ConnectionControl&) = delete;
    ConnectionControl& operator=(const ConnectionControl&) = delete;

    DriveSession& session() { return session_; }
    ZolmarPort& port() { return session_.port(); }
    // User-interface thread: the pages now shown, in any order (the control sorts by kind).
    void setShownPages(std::vector<PageRefreshHooks*> pages);

    // ---- connection (user-interface thread unless told) ----
    // On the user-interface thread with a drive worker installed the connect runs as the
    // worker's long job while the window answers ("Connecting…" in the status line); its
    // window work comes back through the hand-off. Elsewhere it runs in place.
    void InitPort(const std::string& name);
    // Any thread; the window work runs on the user-interface thread.
    void closeCom(const std::string& error, const std::string& info, bool allowAfterClose);
    // Any thread: counts a failed cycle; false when it just took the drive offline.
    bool countCommError(bool ok, const std::string& error, const std::string& info);
    int32_t commErrorCount() const { return commErrorCount_.load(); }
    void setOnlineControls(bool online);
    void setFileMenuEnabled(bool enable);
    // Menu 3 (Offline), 4..11 (COM1..COM8), 28 (ConnectCAN). On the user-interface thread the
    // port's close goes to the drive worker: the menu never waits behind drive work.
    void onComChange(int32_t menuId);
    // Menu 23 (9600) or 24 (115200).
    void onBaudrate(int32_t menuId);
    // Writes the boot command and goes offline, on the drive worker like a close.
    void onSerialBoot();
    // The close sequence: the port, then the refresh threads and the timer, before any window goes.
    void shutdown();
    // File view: the maps through the port's virtual mode. On the user-interface thread with a
    // drive worker the port closes and serves the maps on the worker, the window then shows the
    // file and the pages read it on the long lane (a failure closes the view there); the
    // result is then true. Elsewhere all of it runs in place. `shown` runs on the
    // user-interface thread once the window shows the file and the pages' reading is asked for.
    bool showRegisterFileFromMaps(const std::string& title, const RegisterMaps& maps,
                                  std::function<void()> shown = {});
    // User-interface thread, `afterCloseMs` after a close that chose `mode`.
    void onAfterClose(int32_t mode);
    bool afterClosePending() const;

    // ---- refresh ----
    void startRefreshThreads();
    void stopRefreshThreads();
    void resetReadOnlyTick() { roTick_ = timing_.readOnlyDivider; }
    void resetStatusBarTick() { sbTick_ = timing_.statusBarDivider; }
    // Worker phase of the read-only cycle (its thread, or a test's).
    bool updateReadOnly();
    // User-interface phase (posted by the worker phase); `readOnline`: the worker phase read
    // the drive (it reads nothing offline).
    void roGuiPhase(bool readOnline);
    bool updateStatusBar();
    bool updateAll(bool afterConnect);
    // User-interface thread: a page whose controls were built after the full refresh that
    // should have filled it is filled the same way, its reads on the drive worker's long lane
    // (a failed one asked once more, as the connect's are) and its finishUpdateAll here.
    void fillPageOnDriveWorker(PageRefreshHooks& page);
    bool readFirmwareWithRetries(bool first);
    // User-interface thread: every shown page's controls of the written registers read them
    // again (the writer's own control excepted); while the drive worker has work, once it is
    // through.
    void onRegisterWritten(const RegisterWrittenNotice& notice);
    // Any thread: a write that no control made (a script, an action); the fan-out above runs
    // on the user-interface thread, at once when called there.
    void notifyRegisterWritten(const RegisterWrittenNotice& notice);
    // For a write watch (drive/RegisterWriteWatch.h) around work on a thread of its own that
    // writes registers with no control to tell the pages: each write the drive took becomes a
    // notice carrying the written value, posted to the user-interface thread (nothing while
    // the port is closed).
    RegisterWriteWatch::Listener noticeOfEachWrite();
    bool refreshUnits(int32_t unitsMode);
    // Any thread: queue the full refresh / units change when online or a file is shown.
    void postUpdateAll();
    void postUpdateUnits(int32_t unitsMode);
    int32_t roCycleState() const { return roCycleState_.load(); }
    bool inUpdateAll() const { return inUpdateAll_.load() != 0; }
    void setRelabelPending() { relabelPending_ = true; }

    // ---- files ----
    // Any thread (the shared variables publish them from the read-only worker).
    std::string lastRegisterFile() const;
    void rememberRegisterFile(const std::string& path, bool load);
    int32_t registerFileLoads() const { return registerFileLoads_.load(); }
    int32_t registerFileSaves() const { return registerFileSaves_.load(); }
    // Any thread: the file dialog shown on the user-interface thread; the request's
    // `answered` turns true there.
    void postFileDialogRequest(FileDialogRequest& request);
    // Set by the register-file commands: saves the shown image automatically (mode 3).
    // `finished` hears whether every register was saved, once the save has ended.
    using SaveFunction =
        std::function<void(const std::string& path, bool remember, std::function<void(bool complete)> finished)>;
    void setAfterCloseSave(SaveFunction save) { afterCloseSave_ = std::move(save); }

    // User-interface thread: checks the menu item of the connection as it stands again. The
    // toolkit checks a connection item on the click itself; a command that then connects to
    // nothing (a cancelled or failed file view) puts the mark back.
    void recheckConnectionMenu() { checkConnection(checkedConnection_); }

    // Whether the port is open (or shows a file), asked under the drive-access lock.
    bool portOpen();
    // Runs the window work now on the user-interface thread, else posts it there.
    void onUi(UiWork work) { handOff_.runHereOrPost(std::move(work)); }

    // ---- ConnectionHooks ----
    bool beforeOpen(std::string& failure) override;
    bool afterOpen(const std::string& suffix) override;
    void openFailed(bool portOpened, const std::string& suffix, const std::string& reason) override;
    void closed(const std::string& error, const std::string& info, bool wasOpen, int32_t mode) override;

private:
    // Runs `fill` (reads whose values it hands to the window: a page's full refresh, the axis
    // name) inside a ZolmarPort::ProvenReadings, so that what it shows reaches the window
    // once the line has proven the readings and what rests on a doubted reading is dropped.
    bool fillProven(const std::function<bool()>& fill);
    // User-interface thread, each read-only cycle online: the controls still without a proven
    // value read again, a few in each cycle, and the connection's status text names the
    // registers that stay unread.
    void askUnreadRegisters();
    // The axis name shown on the status line, as a proven reading on its way to the window:
    // a read the line dropped leaves it unproven, and the read-only cycles ask it again
    // (askUnreadRegisters) like any other display.
    void showAxis(uint32_t raw, uint64_t epoch);
    void rereadAxis();

    // A close a window command asked for: the oscilloscope stops first, the port closes on the
    // drive worker's short lane (in the order of the user's other drive work) and `then` runs
    // on the user-interface thread afterwards. Without a worker, or on its thread, in place.
    // What a register-written notice makes the pages do (user-interface thread).
    void followWrite(const RegisterWrittenNotice& notice);
    void closeComAsked(const std::string& info, bool allowAfterClose, std::function<void()> then = {});
    void checkConnection(int32_t menuId);
    // The window's part of the file view once the port serves the file (user-interface thread).
    void showFileOnUi(const std::string& title);
    std::vector<PageRefreshHooks*> pagesInOrder(const std::vector<PageRefreshHooks::Kind>& order, bool withDescribed);
    void tickLoop(std::atomic<int32_t>& tick, int32_t divider, bool readOnly);
    void startAfterCloseTimer(int32_t mode);
    void cancelAfterCloseTimer();
    void endTimerThread();  // with timerControl_ held
    // `ownConnect`: the close of a connect job that failed.
    void closedOnUi(bool wasOpen, bool ownConnect);
    // On the thread of a connect run as a job: the user chose another connection or Offline
    // since, or a close asked the job to end. Such a connect reads no further and stays offline.
    bool connectGivenUp() const;
    std::string currentPortName(int32_t menuId) const;

    DriveSession& session_;
    ShellWindowSide& window_;
    const Timing timing_;
    UiHandOff handOff_;
    RegisterViews::Shown axisShown_;  // after handOff_: asked again through it

    std::mutex pagesLock_;
    std::vector<PageRefreshHooks*> shownPages_;

    std::atomic<int32_t> commErrorCount_{0};
    std::atomic<int32_t> inUpdateReadOnly_{0};
    std::atomic<int32_t> inUpdateStatusBar_{0};
    std::atomic<int32_t> inUpdateAll_{0};
    std::atomic<int32_t> roCycleState_{kRoIdle};
    std::atomic<bool> relabelPending_{false};
    std::atomic<bool> statusBarWasOnline_{false};
    double lastLogFlush_ = 0.0;  // the read-only worker's

    std::atomic<bool> stopThreads_{false};
    bool shutDown_ = false;  // the close sequence ran (the frame's close and its destructor both ask)
    std::atomic<int32_t> roTick_{0};
    std::atomic<int32_t> sbTick_{0};
    std::thread roThread_;
    std::thread sbThread_;

    std::mutex timerControl_;  // serialises starting and cancelling the timer
    mutable std::mutex timerLock_;
    std::condition_variable timerWake_;
    uint64_t timerGeneration_ = 0;
    bool timerPending_ = false;
    std::thread timerThread_;

    bool statusShowsDrive_ = false;  // user-interface thread: the status line names a drive or file
    std::string onlineText_;          // user-interface thread: the connection's text once online
    std::vector<Regid> unreadShown_;  // user-interface thread: the unread registers it names
    int32_t pageFillsWaiting_ = 0;    // user-interface thread: fills of pages built after the connect
    int32_t checkedConnection_ = ShellWindowSide::kMenuOffline;  // user-interface thread: the item last checked
    // Counts the connection commands (Offline, a port, CAN); a connect job knows its own.
    std::atomic<uint64_t> connectCommands_{0};
    int32_t noticesWaiting_ = 0;  // notices waiting for their turn on the drive worker (user-interface thread)
    // Connect jobs asked for and not yet ended.
    std::atomic<int32_t> connectJobs_{0};
    mutable std::mutex registerFileLock_;
    std::string lastRegisterFile_;
    std::atomic<int32_t> registerFileLoads_{0};
    std::atomic<int32_t> registerFileSaves_{0};
    SaveFunction afterCloseSave_;
};

