#include "platform/ShutdownSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <future>

namespace platform {

namespace {

constexpr std::array<int, 3> kCloseSignals{SIGINT, SIGTERM, SIGHUP};

sigset_t closeSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCloseSignals) sigaddset(&set, signal);
    return set;
}

// The fallback handler's only state: where to send the signal on. One watcher per process.
std::atomic<pid_t> watcherThreadId{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);
struct sigaction previous[kCloseSignals.size()];

// Runs only on a thread started before the signals were blocked (a toolkit's, a test
// program's): it hands the signal to the watcher, where it waits blocked until the watcher
// takes it. A system call and nothing else, so it is safe at any point of the interrupted
// thread.
void forwardToWatcher(int signal) {
    const int savedErrno = errno;
    syscall(SYS_tgkill, getpid(), watcherThreadId.load(), signal);
    errno = savedErrno;
}

bool writeByte(int fd, char byte) {
    for (;;) {
        if (write(fd, &byte, 1) == 1) return true;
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
    if (watcherThreadId.load() != 0) return;  // another one has them
    const sigset_t closeSignals = closeSignalSet();
    // Blocked here first, so that the watcher and every thread started from now on leave
    // them pending for the watcher.
    sigset_t before;
    if (pthread_sigmask(SIG_BLOCK, &closeSignals, &before) != 0) return;
    sigemptyset(&unblockAtEnd_);
    for (int signal : kCloseSignals)
        if (sigismember(&before, signal) == 0) sigaddset(&unblockAtEnd_, signal);
    signalFd_ = signalfd(-1, &closeSignals, SFD_CLOEXEC);
    if (signalFd_ < 0 || pipe2(quitPipe_, O_CLOEXEC) != 0) {
        putBack();
        return;
    }
    std::promise<pid_t> started;
    std::future<pid_t> threadId = started.get_future();
    watcher_ = std::thread([this, started = std::move(started)]() mutable {
        started.set_value(pid_t(syscall(SYS_gettid)));
        watch();
    });
    watcherThreadId.store(threadId.get());
    struct sigaction action = {};
    action.sa_handler = forwardToWatcher;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kCloseSignals.size(); ++i) sigaction(kCloseSignals[i], &action, &previous[i]);
    installed_ = true;
}

ShutdownSignals::~ShutdownSignals() {
    if (!installed_) return;
    for (size_t i = 0; i < kCloseSignals.size(); ++i) sigaction(kCloseSignals[i], &previous[i], nullptr);
    writeByte(quitPipe_[1], 'q');
    watcher_.join();
    watcherThreadId.store(0);
    putBack();
}

void ShutdownSignals::putBack() {
    for (int* fd : {&signalFd_, &quitPipe_[0], &quitPipe_[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    // A signal that came after the watcher stopped (or one still pending) now acts as it did
    // before in this thread.
    pthread_sigmask(SIG_UNBLOCK, &unblockAtEnd_, nullptr);
}

void ShutdownSignals::watch() {
    bool closing = false;
    for (;;) {
        std::array<pollfd, 2> readable{{{signalFd_, POLLIN, 0}, {quitPipe_[0], POLLIN, 0}}};
        if (poll(readable.data(), readable.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (readable[1].revents != 0) return;
        signalfd_siginfo taken{};
        if (read(signalFd_, &taken, sizeof taken) != ssize_t(sizeof taken)) continue;
        const int signal = int(taken.ssi_signo);
        if (closing) {
            // The second: at once, here and not in a handler, so that what ends the process
            // may still set the drive at rest.
            endNow_(signal);
            endWithSignalStatus(signal);
        }
        closing = true;
        startClose_(signal);
    }
}

}  // namespace platform
