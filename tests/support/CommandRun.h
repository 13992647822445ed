#pragma once
// A shell command run to its end, as a test runs a built program or a script: what it wrote
// to its standard output, and its exit status.

#include <cstdio>
#include <string>
#include <sys/wait.h>

struct CommandRun {
    std::string out;
    int status = -1;  // -1: it could not start, or a signal ended it
};

inline CommandRun runCommand(const std::string& command) {
    CommandRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
