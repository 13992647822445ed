#pragma once
// The program's answer to SIGINT, SIGTERM and SIGHUP (Ctrl-C in the terminal, a service
// manager's stop, the terminal going away): the first one starts the same orderly close as
// File > Exit, so the drive is left at rest (the step generator's 0 written, a capture
// disarmed) and the port closes as usual; a second one ends the process at once, through
// `endNow` (the window program's sets the motions at rest first), by default with 128 + the
// signal.
//
// The handler only writes a byte to a pipe (nothing else is safe inside a signal handler);
// a watcher thread reads it and calls `startClose` or `endNow`; `startClose` must itself hand
// the close to the thread that owns it and return. While one is installed, the three signals
// are the watcher's; destruction puts back the earlier handlers and joins the watcher.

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

    std::function<void(int signal)> startClose_;
    std::function<void(int signal)> endNow_;
    bool installed_ = false;
    std::thread watcher_;
};

}  // namespace platform
