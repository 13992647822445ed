#pragma once
// Runs command files from the File menu on one worker thread beside the refresh cycles:
// the chosen files in order, each with the interpreter's run state reset, the output to a
// sink (the "Command File" window) and one message box at the end of each file, shown on the
// user-interface thread. A second start while the worker runs is refused with a message.
// The worker is joinable; stop() cuts the current file short and joins it.

#include "drive/RegisterWriteWatch.h"
#include "scripting/ZolmarCommandLine.h"
#include "widgets/ShellServices.h"
#include "widgets/UiHandOff.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class WrapSemaphoreRegistry;

class CommandFileRunner {
public:
    static constexpr const char* kBusyText = "A command file is still running.";

    // `driveLock`: the registry of the lock the worker leaves when it ends (may be null);
    // `writes` hears of each register the files write (the window's displays follow them).
    explicit CommandFileRunner(ZolmarCommandLine& interpreter, WrapSemaphoreRegistry* driveLock = nullptr,
                               RegisterWriteWatch::Listener writes = {});
    ~CommandFileRunner();
    CommandFileRunner(const CommandFileRunner&) = delete;
    CommandFileRunner& operator=(const CommandFileRunner&) = delete;

    // User-interface thread: starts the ";"-separated files. False (with the busy message)
    // while a run is going on, or when there is no file.
    bool start(const std::string& names, bool showSuccess);
    bool running() const { return running_.load(); }
    // Menu "Execute command file...": refused with the busy message while a run is going on
    // (before any dialog); else the file dialog (folder and name from the preferences, which
    // keep the choice), `starting` (the window shows its output window), then start(path,
    // true). `showDialog` is the window's modal dialog.
    bool chooseAndStart(const std::function<bool(FileDialogRequest&)>& showDialog,
                        const std::function<void()>& starting = {});
    // Any thread but the worker: the current file ends before its next option (a sleep
    // ends early), no further file starts, and the worker is joined.
    void stop();
    // Joins a finished worker.
    void join();

private:
    // The busy message while a run is going on; true then.
    bool refuseWhileRunning();
    void run(std::vector<std::string> files, bool showSuccess);

    ZolmarCommandLine& interpreter_;
    WrapSemaphoreRegistry* driveLock_;
    RegisterWriteWatch::Listener writes_;
    UiHandOff handOff_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::thread worker_;
};
