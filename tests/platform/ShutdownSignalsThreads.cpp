// The program's answer to the close signals, in a child process of its own (a signal the
// handler does not take would end the test program): the first signal starts the close on
// the watcher thread and the process goes on; a second one ends it at once with 128 + the
// signal; once the handlers are put back, the signal acts as it did before. The child is
// morvex-signalled-child, started fresh: a fork of this threaded, sanitized program would
// carry its runtime's state into a child that then starts a thread and takes signals.
#include "platform/ShutdownSignals.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace {

// How long a child may take to answer: only a failing child waits this long, and a sanitized
// child on a busy machine takes seconds to start.
constexpr int kChildAnswerMs = 60000;

// The child's exit status (128 + the signal that ended it), or -1 when it did not end within
// kChildAnswerMs.
int exitStatus(pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kChildAnswerMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (ended < 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

// morvex-signalled-child running `which` of its cases, its standard output on a pipe; the
// close signals at their defaults and unblocked in it, whatever this program has. Killed at
// the end unless the test waited for its end.
class SignalledChild {
public:
    explicit SignalledChild(const std::string& which) {
        int fromChild[2];
        if (pipe2(fromChild, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        std::string program = MORVEX_SIGNALLED_CHILD;
        std::string argument = which;
        char* argv[] = {program.data(), argument.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv, environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(fromChild[1]);
        fromChild_ = fromChild[0];
    }
    ~SignalledChild() {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(fromChild_);
    }
    SignalledChild(const SignalledChild&) = delete;
    SignalledChild& operator=(const SignalledChild&) = delete;

    bool started() const { return pid_ > 0; }
    void signal(int number) const { kill(pid_, number); }
    // The child's next byte within kChildAnswerMs; 0 when none came.
    char heard() const {
        pollfd readable{fromChild_, POLLIN, 0};
        if (poll(&readable, 1, kChildAnswerMs) != 1) return 0;
        char byte = 0;
        return read(fromChild_, &byte, 1) == 1 ? byte : 0;
    }
    // Everything the child wrote after the bytes already heard, once it ended.
    std::string rest() const {
        std::string bytes;
        char byte = 0;
        while (read(fromChild_, &byte, 1) == 1) bytes += byte;
        return bytes;
    }
    bool stillRunning() const { return waitpid(pid_, nullptr, WNOHANG) == 0; }
    // Its exit status once it ended (128 + the signal that ended it); -1 when it did not end.
    int exitStatus() {
        const int status = ::exitStatus(pid_);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int fromChild_ = -1;
};

TEST(ShutdownSignalsThreads, TheFirstSignalStartsTheCloseAndTheSecondEndsAtOnce) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // A close that never finishes: only the second signal can end this process.
        SignalledChild child("close-only");
        ASSERT_TRUE(child.started());
        ASSERT_EQ(child.heard(), 'r');
        child.signal(signal);
        EXPECT_EQ(child.heard(), 'c');
        EXPECT_TRUE(child.stillRunning()) << "the first signal only starts the close";
        child.signal(signal);
        EXPECT_EQ(child.exitStatus(), 128 + signal);
        // Neither signal landed on the main thread: its wait went on (before, the handler ran
        // on whichever thread the signal reached and cut its wait short with EINTR).
        EXPECT_EQ(child.rest(), "");
    }
}

// The second signal ends the process through the end it was given, on the watcher thread (where
// the window program still sets the motions at rest), not inside the handler. Before, the
// handler ended the process at once with 128 + the signal and nothing else ran.
TEST(ShutdownSignalsThreads, TheSecondSignalEndsThroughTheGivenEnd) {
    SignalledChild child("given-end");
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.heard(), 'r');
    child.signal(SIGTERM);
    EXPECT_EQ(child.heard(), 'c');
    child.signal(SIGINT);
    EXPECT_EQ(child.heard(), 'i');
    EXPECT_EQ(child.exitStatus(), 5);
    EXPECT_EQ(child.rest(), "");
}

TEST(ShutdownSignalsThreads, OnceRemovedTheSignalActsAsBefore) {
    SignalledChild child("removed");
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.exitStatus(), 128 + SIGTERM);
}

}  // namespace
