#include "platform/ProcessLauncher.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform {

std::vector<std::string> splitCommandWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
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
    for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        error = "cannot start " + arguments[0] + ": " + std::strerror(rc);
        return -1;
    }
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

bool startProcess(const std::vector<std::string>& arguments, std::string& error) {
    pid_t pid = spawn(arguments, error);
    if (pid < 0) return false;
    // Reaped by a waiter of its own so that no zombie stays while the program runs on.
    std::thread([pid] { waitFor(pid); }).detach();
    return true;
}

int runProcess(const std::vector<std::string>& arguments, std::string& error) {
    pid_t pid = spawn(arguments, error);
    if (pid < 0) return -1;
    return waitFor(pid);
}

}  // namespace platform
