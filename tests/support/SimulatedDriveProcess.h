#pragma once
// morvex-simdrive run as ./scripts/run runs it: started with its output on a pipe, its first
// line the pseudo-terminal, killed when the test is done with it. Header-only: only the test
// programs that are built knowing the program's path use it.

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class SimulatedDriveProcess {
public:
    // `program`: the built morvex-simdrive.
    SimulatedDriveProcess(const std::string& program, const std::vector<std::string>& arguments) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // A test that dies (a sanitizer's abort) never runs the destructor: the drive
            // goes with it, or it would hold the test's output open and the runner would
            // wait for it until its time-out. Only async-signal-safe calls after fork.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            dup2(out[1], 1);
            execve(program.c_str(), argv.data(), environ);
            _exit(127);
        }
        close(out[1]);
        output_ = out[0];
    }
    ~SimulatedDriveProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
    }
    SimulatedDriveProcess(const SimulatedDriveProcess&) = delete;
    SimulatedDriveProcess& operator=(const SimulatedDriveProcess&) = delete;

    // The first line of its output; empty when none came within five seconds.
    std::string firstLine() {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{output_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            if (read(output_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return {};
    }
    // Its exit status after `signal` (0: none sent); -1 when it did not end within five seconds.
    int end(int signal) {
        if (pid_ <= 0) return -1;
        if (signal != 0) kill(pid_, signal);
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};
