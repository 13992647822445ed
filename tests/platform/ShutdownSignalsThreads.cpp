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
#include <functional>
#include <memory>
#include <thread>

namespace {

// How long a child may take to answer: a sanitized child on a busy machine takes seconds to
// start its threads after the fork.
constexpr int kChildAnswerMs = 20000;

// One byte from `fd` within kChildAnswerMs; 0 when none came.
char readByte(int fd) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, kChildAnswerMs) != 1) return 0;
    char byte = 0;
    return read(fd, &byte, 1) == 1 ? byte : 0;
}

// The child's exit status (128 + the signal that ended it), or -1 when it did not end within
// kChildAnswerMs.
int exitStatus(pid_t child) {
    for (int i = 0; i < kChildAnswerMs / 10; ++i) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

// A child process that installs the handlers `install` makes and then waits for signals. The
// child tells the parent a byte at a time through the `tell` it is given ('r' once the
// handlers are in, 'n' when they are not); the parent reads them with heard().
class SignalledChild {
public:
    using Tell = std::function<void(char)>;
    using Install = std::function<std::unique_ptr<platform::ShutdownSignals>(const Tell& tell)>;

    explicit SignalledChild(const Install& install) {
        int toParent[2];
        if (pipe(toParent) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(toParent[0]);
            const int out = toParent[1];
            const Tell tell = [out](char byte) {
                if (write(out, &byte, 1) != 1) _exit(2);
            };
            const std::unique_ptr<platform::ShutdownSignals> signals = install(tell);
            tell(signals->installed() ? 'r' : 'n');
            // Woken often: a thread sanitizer hands a signal on only at a call it watches,
            // and a child parked in pause() may get its first signal only with the second.
            for (;;) usleep(10000);
        }
        close(toParent[1]);
        if (pid_ > 0)
            fromChild_ = toParent[0];
        else
            close(toParent[0]);
    }
    ~SignalledChild() {
        if (fromChild_ >= 0) close(fromChild_);
    }
    SignalledChild(const SignalledChild&) = delete;
    SignalledChild& operator=(const SignalledChild&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The child's next byte within kChildAnswerMs; 0 when none came.
    char heard() const { return readByte(fromChild_); }

private:
    pid_t pid_ = -1;
    int fromChild_ = -1;
};

TEST(ShutdownSignalsThreads, TheFirstSignalStartsTheCloseAndTheSecondEndsAtOnce) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // A close that never finishes: only the second signal can end this process.
        SignalledChild child([](const SignalledChild::Tell& tell) {
            return std::make_unique<platform::ShutdownSignals>([&tell] { tell('c'); });
        });
        ASSERT_TRUE(child.started());
        ASSERT_EQ(child.heard(), 'r');
        kill(child.pid(), signal);
        EXPECT_EQ(child.heard(), 'c');
        int status = 0;
        EXPECT_EQ(waitpid(child.pid(), &status, WNOHANG), 0) << "the first signal only starts the close";
        kill(child.pid(), signal);
        EXPECT_EQ(exitStatus(child.pid()), 128 + signal);
    }
}

// The second signal ends the process through the end it was given, on the watcher thread (where
// the window program still sets the motions at rest), not inside the handler. Before, the
// handler ended the process at once with 128 + the signal and nothing else ran.
TEST(ShutdownSignalsThreads, TheSecondSignalEndsThroughTheGivenEnd) {
    SignalledChild child([](const SignalledChild::Tell& tell) {
        return std::make_unique<platform::ShutdownSignals>([&tell](int) { tell('c'); },
                                                           [&tell](int signal) {
                                                               tell(signal == SIGINT ? 'i' : 'e');
                                                               _exit(5);
                                                           });
    });
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.heard(), 'r');
    kill(child.pid(), SIGTERM);
    EXPECT_EQ(child.heard(), 'c');
    kill(child.pid(), SIGINT);
    EXPECT_EQ(child.heard(), 'i');
    EXPECT_EQ(exitStatus(child.pid()), 5);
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
