// The program's answer to the close signals, in a child process of its own (a signal the
// handler does not take would end the test program): the first signal starts the close on
// the watcher thread and the process goes on; a second one ends it at once with 128 + the
// signal; once the handlers are put back, the signal acts as it did before.
#include "platform/ShutdownSignals.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// One byte from `fd` within five seconds; 0 when none came.
char readByte(int fd) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 5000) != 1) return 0;
    char byte = 0;
    return read(fd, &byte, 1) == 1 ? byte : 0;
}

// The child's exit status (128 + the signal that ended it), or -1 when it did not end within
// five seconds.
int exitStatus(pid_t child) {
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

TEST(ShutdownSignalsThreads, TheFirstSignalStartsTheCloseAndTheSecondEndsAtOnce) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        int toParent[2];
        ASSERT_EQ(pipe(toParent), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(toParent[0]);
            // A close that never finishes: only the second signal can end this process.
            platform::ShutdownSignals signals([&] {
                const char started = 'c';
                if (write(toParent[1], &started, 1) != 1) _exit(2);
            });
            const char ready = signals.installed() ? 'r' : 'n';
            if (write(toParent[1], &ready, 1) != 1) _exit(2);
            for (;;) pause();
        }
        close(toParent[1]);
        ASSERT_EQ(readByte(toParent[0]), 'r');
        kill(child, signal);
        EXPECT_EQ(readByte(toParent[0]), 'c');
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the first signal only starts the close";
        kill(child, signal);
        EXPECT_EQ(exitStatus(child), 128 + signal);
        close(toParent[0]);
    }
}

// The second signal ends the process through the end it was given, on the watcher thread (where
// the window program still sets the motions at rest), not inside the handler. Before, the
// handler ended the process at once with 128 + the signal and nothing else ran.
TEST(ShutdownSignalsThreads, TheSecondSignalEndsThroughTheGivenEnd) {
    int toParent[2];
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(toParent[0]);
        auto tell = [&](char byte) {
            if (write(toParent[1], &byte, 1) != 1) _exit(2);
        };
        platform::ShutdownSignals signals([&](int) { tell('c'); },
                                          [&](int signal) {
                                              tell(signal == SIGINT ? 'i' : 'e');
                                              _exit(5);
                                          });
        tell(signals.installed() ? 'r' : 'n');
        for (;;) pause();
    }
    close(toParent[1]);
    ASSERT_EQ(readByte(toParent[0]), 'r');
    kill(child, SIGTERM);
    EXPECT_EQ(readByte(toParent[0]), 'c');
    kill(child, SIGINT);
    EXPECT_EQ(readByte(toParent[0]), 'i');
    EXPECT_EQ(exitStatus(child), 5);
    close(toParent[0]);
}

TEST(ShutdownSignalsThreads, OnceRemovedTheSignalActsAsBefore) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        { platform::ShutdownSignals signals([] { _exit(3); }); }
        raise(SIGTERM);
        _exit(4);
    }
    EXPECT_EQ(exitStatus(child), 128 + SIGTERM);
}

}  // namespace
