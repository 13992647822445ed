// morvex-signalled-child: a program of its own for the close-signal tests, so that the process
// that takes the signals is started fresh (exec) rather than forked from a threaded, sanitized
// test program. It installs the handlers of the case its argument names and tells the test
// what happens a byte at a time on its standard output:
//   close-only  the first signal writes 'c' and the close never finishes;
//   given-end   the first writes 'c', the second ends through the given end: 'i' for SIGINT,
//               'e' for another, then exit status 5;
//   removed     installs and removes the handlers, then raises SIGTERM (exit status 4 when the
//               signal did not end the process, 3 when the removed handlers still ran).
// 'r' once the handlers are in, 'n' when they could not be. The main thread then waits in a
// call that a signal landing on it cuts short: 'x' each time that happens (the signals are
// the watcher's alone).
#include "platform/ShutdownSignals.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <string_view>

namespace {

void tell(char byte) {
    if (write(STDOUT_FILENO, &byte, 1) != 1) _exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view which = argc > 1 ? argv[1] : "";
    if (which == "removed") {
        { platform::ShutdownSignals signals([] { _exit(3); }); }
        raise(SIGTERM);
        _exit(4);
    }
    std::unique_ptr<platform::ShutdownSignals> signals;
    if (which == "close-only") {
        signals = std::make_unique<platform::ShutdownSignals>([] { tell('c'); });
    } else if (which == "given-end") {
        signals = std::make_unique<platform::ShutdownSignals>([](int) { tell('c'); },
                                                              [](int signal) {
                                                                  tell(signal == SIGINT ? 'i' : 'e');
                                                                  _exit(5);
                                                              });
    } else {
        return 64;
    }
    tell(signals->installed() ? 'r' : 'n');
    for (;;)
        if (poll(nullptr, 0, -1) < 0 && errno == EINTR) tell('x');
}
