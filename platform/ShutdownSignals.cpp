#include "platform/ShutdownSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace platform {

namespace {

constexpr std::array<int, 3> kCloseSignals{SIGINT, SIGTERM, SIGHUP};
// The handler writes the signal's number as the byte; this one is no signal's.
constexpr char kQuit = 'q';  // the destructor's, to end the watcher
static_assert(kQuit > SIGHUP && kQuit > SIGINT && kQuit > SIGTERM);

// The handler's state: plain file descriptors, the only things it touches. One set of
// handlers for the process.
int pipeEnds[2] = {-1, -1};
struct sigaction previous[kCloseSignals.size()];

void onCloseSignal(int signal) {
    const int savedErrno = errno;
    const char byte = char(signal);
    // A full pipe already holds a byte the watcher has yet to read: nothing is lost.
    [[maybe_unused]] ssize_t written = write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

bool writeByte(char byte) {
    for (;;) {
        if (write(pipeEnds[1], &byte, 1) == 1) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace

std::string closeSignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "signal " + std::to_string(signal);
    }
}

void endWithSignalStatus(int signal) { _exit(128 + signal); }

ShutdownSignals::ShutdownSignals(std::function<void()> startClose)
    : ShutdownSignals(std::function<void(int)>([startClose = std::move(startClose)](int) { startClose(); })) {}

ShutdownSignals::ShutdownSignals(std::function<void(int signal)> startClose, std::function<void(int signal)> endNow)
    : startClose_(std::move(startClose)), endNow_(std::move(endNow)) {
    if (pipeEnds[0] >= 0 || pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    watcher_ = std::thread(&ShutdownSignals::watch, this);
    struct sigaction action = {};
    action.sa_handler = onCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kCloseSignals.size(); ++i) sigaction(kCloseSignals[i], &action, &previous[i]);
    installed_ = true;
}

ShutdownSignals::~ShutdownSignals() {
    if (!installed_) return;
    for (size_t i = 0; i < kCloseSignals.size(); ++i) sigaction(kCloseSignals[i], &previous[i], nullptr);
    writeByte(kQuit);
    watcher_.join();
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void ShutdownSignals::watch() {
    bool closing = false;
    for (;;) {
        pollfd readable{pipeEnds[0], POLLIN, 0};
        if (poll(&readable, 1, -1) < 0 && errno != EINTR) return;
        char byte = 0;
        while (read(pipeEnds[0], &byte, 1) == 1) {
            if (byte == kQuit) return;
            if (closing) {
                // The second: at once, here and not in the handler, so that what ends the
                // process may still set the drive at rest.
                endNow_(byte);
                endWithSignalStatus(byte);
            }
            closing = true;
            startClose_(byte);
        }
    }
}

}  // namespace platform
