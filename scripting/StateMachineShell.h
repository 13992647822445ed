#pragma once
// What state-machine statements need of the windows, the pages and the desktop: file pick
// dialogs, progress windows, the action language, starting files, testing script folders,
// waking the main window, register notifications and the oscilloscope page's register
// answers. Scripts run off the user-interface thread and must never block a step on a
// window, so a file pick is a posted ScriptFileRequest that the main window answers later.
// The default answers without any window (no dialog, no progress window, no page); the main
// window installs its own with setStateMachineShell, and tests install doubles.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Regid;

// One file pick dialog asked for by a script. The script keeps it until the answer came; the
// main window keeps it while the dialog shows, so either side may let go first.
class ScriptFileRequest {
public:
    enum State : int32_t { kNew = 0, kPosted = 1, kShowing = 2, kAccepted = 3, kCancelled = 4 };
    enum class Kind { kLoadFile, kSaveFile, kLoadRegisterFile, kSaveRegisterFile };

    ScriptFileRequest(Kind kind, std::string message, std::string folder)
        : kind_(kind), message_(std::move(message)), folder_(std::move(folder)) {}

    Kind kind() const { return kind_; }
    bool isLoad() const { return kind_ == Kind::kLoadFile || kind_ == Kind::kLoadRegisterFile; }
    bool isRegisterFile() const { return kind_ == Kind::kLoadRegisterFile || kind_ == Kind::kSaveRegisterFile; }
    const std::string& message() const { return message_; }
    const std::string& folder() const { return folder_; }

    int32_t state() const { return state_.load(std::memory_order_acquire); }
    void setState(int32_t state) { state_.store(state, std::memory_order_release); }
    // The main window's answers; the chosen name is stored before the state says so.
    void accept(const std::string& fileName) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            chosen_ = fileName;
        }
        setState(kAccepted);
    }
    void cancel() { setState(kCancelled); }
    std::string chosenFileName() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return chosen_;
    }

private:
    Kind kind_;
    std::string message_;
    std::string folder_;
    std::atomic<int32_t> state_{kNew};
    mutable std::mutex mutex_;  // guards chosen_
    std::string chosen_;
};

// A progress window a script shows. Destroying the wrapper leaves the dialog as it is; only
// close() takes it away.
class ScriptProgressWindow {
public:
    virtual ~ScriptProgressWindow() = default;
    virtual bool show(bool visible) = 0;
    // Safe from any thread (the window posts it to its own thread).
    virtual void setValue(double value) = 0;
    virtual void close() = 0;
    // The dialog behind the wrapper: two wrappers of one dialog are the same window.
    virtual const void* dialog() const = 0;
};

// The four texts of an item of the action language; a command is an argument vector.
struct ScriptActionTexts {
    std::string action;
    std::string url;
    std::string script;
    std::vector<std::string> command;
};

class StateMachineShell {
public:
    virtual ~StateMachineShell() = default;

    // Hands the request to the main window; false when none takes it (the default).
    virtual bool postFileDialogRequest(std::shared_ptr<ScriptFileRequest> request);
    // A new progress window showing `text`; none without a window (the default).
    virtual std::unique_ptr<ScriptProgressWindow> createProgressWindow(const std::string& text);

    // Whether the action item may run. The default knows no action language: it accepts only
    // a command and a URL, which it can start by itself.
    virtual bool verifyAction(const ScriptActionTexts& texts);
    // Runs a verified item; the default starts the command, or opens the URL with the
    // desktop's default application, without waiting.
    virtual bool runActionItem(const ScriptActionTexts& texts);
    // Opens the file with the desktop's default application (the default: xdg-open).
    virtual bool startFile(const std::string& path);
    // Checks every register script of the folder without a drive; true when all passed.
    virtual bool testAllScriptFiles(const std::string& folder);
    // The "ScriptDataDirectory" preference.
    virtual std::string scriptDataFolder();
    virtual bool wakeMainWindow(bool force);
    // Lets every widget showing the register refresh after a script wrote it.
    virtual void notifyRegisterWritten(const Regid& regid);
    // Runs a machine's drive work that lasts (a register-set transfer) where the program runs
    // such work, then `done` on the thread that ticks the machines. The default runs both at
    // once on the calling thread (the batch mode, tests).
    virtual void runDriveWork(std::function<void()> work, std::function<void()> done);
    // Runs a machine's single drive request (drive.read, drive.write, drive.writeRead) where
    // the program runs the window's short requests, then `done` on the thread that ticks the
    // machines. The default runs both at once on the calling thread.
    virtual void runDriveRequest(std::function<void()> work, std::function<void()> done);

    // The oscilloscope page's register answers; false (or 0 words) without the page.
    virtual bool pagesRead(const Regid& regid, int32_t& value, uint32_t& raw, bool& isUnsigned);
    virtual bool pagesWrite(const Regid& regid, int32_t value, uint32_t word);
    virtual int32_t pagesWriteRead(const Regid& regid, uint32_t word, int32_t* words, int32_t count);
};

// The shell in use; `setStateMachineShell` (null: the default) is called during start-up or by
// a test before scripts run.
StateMachineShell& stateMachineShell();
void setStateMachineShell(StateMachineShell* shell);
