/*
 * Starts programs with posix_spawnp and collects their exit codes in one of two ways. A caller
 * that waits gets the code from a blocking waitpid on its own child. Otherwise the child's pid and
 * callback go into a list shared with a reaper thread, which polls the list and reports each end.
 * The thread is created by the first child handed over, and again by the first one after a stop.
 */
#include "platform/ProcessLauncher.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <utility>

extern char** environ;

namespace platform {

// Quotes may open and close inside a word: a"b c"d gives the single word ab cd. A quote left open
// runs to the end of the text.
std::vector<std::string> splitCommandWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            // A quote alone begins a word, so "" yields an empty argument instead of vanishing.
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}
namespace {

pid_t spawn(const std::vector<std::string>& arguments, std::string& error) {
    if (arguments.empty() || arguments[0].empty()) {
        error = "no program given";
        return -1;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers lead into the strings of `arguments`, which stay unchanged until posix_spawnp
    // has returned. The cast is needed because its parameter is an array of char* without const.
    for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    // The program starts with no signal blocked, as from a shell: the thread that starts it
    // may block the close signals for the program's signal watcher (ShutdownSignals).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number itself, so the text is made from rc and not from
    // errno.
    if (rc != 0) {
        error = "cannot start " + arguments[0] + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

// An exit with 3 gives 3; a child killed by signal 9 gives 128 + 9 = 137.
int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return exitCodeOf(status);
}

// One thread reaps every started child. It asks each child of its list without blocking
// (`WNOHANG`, by its own pid, so children that others wait for are left alone) and rests a
// little between rounds while any is left: no signal handler is needed, and a child that
// outlives the program never holds up its exit.
class Reaper {
public:
    ~Reaper() { stop(); }

    // A child may already have ended by now: the system keeps its status until waitpid asks, so
    // nothing is lost.
    void watch(pid_t pid, ProcessEnded ended) {
        std::lock_guard lock(mutex_);
        children_.push_back({pid, std::move(ended)});
        if (!thread_.joinable()) {
            stopping_ = false;
            thread_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
    }

    void stop() {
        std::thread ending;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            // The thread is moved out under the lock but joined without it, because run() must
            // take the mutex again to see stopping_ and leave.
            ending = std::move(thread_);
        }
        wake_.notify_one();
        if (ending.joinable()) ending.join();
        std::lock_guard lock(mutex_);
        children_.clear();
    }

private:
    struct Child {
        pid_t pid;
        ProcessEnded ended;
    };
    static constexpr std::chrono::milliseconds kRest{20};

    void run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (children_.empty()) {
                wake_.wait(lock, [this] { return stopping_ || !children_.empty(); });
                continue;
            }
            std::vector<std::pair<ProcessEnded, int>> done;
            // The index advances only past children still running; after an erase the next child
            // has moved into the same place.
            for (size_t i = 0; i < children_.size();) {
                int status = 0;
                const pid_t answer = waitpid(children_[i].pid, &status, WNOHANG);
                if (answer == 0 || (answer < 0 && errno == EINTR)) {
                    ++i;
                    continue;
                }
                // When waitpid fails for another reason, the child leaves the list with code -1
                // instead of being asked forever.
                done.emplace_back(std::move(children_[i].ended), answer < 0 ? -1 : exitCodeOf(status));
                children_.erase(children_.begin() + std::ptrdiff_t(i));
            }
            if (!done.empty()) {
                // Callbacks run without the lock, so one of them may start another process, which
                // locks the mutex in watch(). They were moved out of the list first, as it can
                // change meanwhile.
                lock.unlock();
                for (auto& [ended, code] : done)
                    if (ended) ended(code);
                lock.lock();
                continue;
            }
            // Only a stop cuts this rest short; a child added meanwhile is first asked in the next
            // round, at most about 20 ms later.
            wake_.wait_for(lock, kRest, [this] { return stopping_; });
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Child> children_;
    bool stopping_ = false;
    std::thread thread_;
};

// Built on first use; at program exit its destructor stops and joins a thread still running.
Reaper& reaper() {
    static Reaper instance;
    return instance;
}

}  // namespace

bool startProcess(const std::vector<std::string>& arguments, std::string& error, ProcessEnded ended) {
    pid_t pid = spawn(arguments, error);
    if (pid < 0) return false;
    reaper().watch(pid, std::move(ended));
    return true;
}

// This pid never enters the reaper's list, so the two waits cannot take each other's status.
int runProcess(const std::vector<std::string>& arguments, std::string& error) {
    pid_t pid = spawn(arguments, error);
    if (pid < 0) return -1;
    return waitFor(pid);
}

void stopProcessReaper() { reaper().stop(); }

}  // namespace platform
