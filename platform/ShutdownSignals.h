#pragma once
// The program's answer to SIGINT, SIGTERM and SIGHUP (Ctrl-C in the terminal, a service
// manager's stop, the terminal going away): the first one starts the same orderly close as
// File > Exit, so the drive is left at rest (the step generator's 0 written, a capture
// disarmed) and the port closes as usual; a second one ends the process at once, through
// `endNow` (the window program's sets the motions at rest first), by default with 128 + the
// signal.
//
// No handler does the work: the signals are blocked in the thread that installs this (and so
// in every thread it starts afterwards) and a watcher thread takes them as they come, in
// order, and calls `startClose` or `endNow`; `startClose` must itself hand the close to the
// thread that owns it and return. Install it before starting threads: a thread started earlier
// still takes a signal in a handler, which only passes it on to the watcher, and a wait of
// that thread may end early with EINTR. (A handler that does more is fragile: a thread
// sanitizer, for one, runs it only once the interrupted thread reaches a call it watches.)
// While one is installed, the three signals are the watcher's; destruction joins the watcher,
// puts back the earlier handlers and unblocks them again in the calling thread.

#include <signal.h>

#include <functional>
#include <string>
#include <thread>

namespace platform {

// "SIGINT", "SIGTERM" or "SIGHUP"; "signal N" for another.
std::string closeSignalName(int signal);

// Ends the process at once with 128 + `signal`, as the shell reports a process a signal ended.
[[noreturn]] void endWithSignalStatus(int signal);

class ShutdownSignals {
public:
    explicit ShutdownSignals(std::function<void()> startClose);
    // `startClose` is told which signal came; `endNow` (which must not return) which signal
    // came second.
    explicit ShutdownSignals(std::function<void(int signal)> startClose,
                             std::function<void(int signal)> endNow = endWithSignalStatus);
    ~ShutdownSignals();
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

    // False when the signals could not be taken over (the program then ends on them as before).
    bool installed() const { return installed_; }

private:
    void watch();
    void putBack();

    std::function<void(int signal)> startClose_;
    std::function<void(int signal)> endNow_;
    bool installed_ = false;
    int signalFd_ = -1;           // the signals, read by the watcher
    int quitPipe_[2] = {-1, -1};  // a byte on it ends the watcher
    sigset_t unblockAtEnd_{};     // the close signals the installing thread had unblocked
    std::thread watcher_;
};

}  // namespace platform
