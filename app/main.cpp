// The morvex program. Started with arguments it runs as the console batch tool; without
// arguments it replaces itself by the window program (morvex-window, beside it). The batch
// tool links no toolkit library, so a batch run never pays for loading the toolkit and
// its desktop libraries, which took most of a short run's start-up.
#include "shell/MorvexApp.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kWindowProgram = "morvex-window";

// The folder of this program's own file; the folder of argv[0] when /proc is not there.
std::string ownFolder(const char* argv0) {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self = length > 0 ? std::string(path, size_t(length)) : std::string(argv0 ? argv0 : "");
    size_t slash = self.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

int runWindowProgram(char** argv) {
    const std::string program = ownFolder(argv[0]) + "/" + kWindowProgram;
    char* const windowArgv[] = {const_cast<char*>(program.c_str()), nullptr};
    execv(program.c_str(), windowArgv);
    std::fprintf(stderr, "morvex: the window program %s could not be started: %s\n", program.c_str(),
                 std::strerror(errno));
    return kExitNoWindow;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc <= 1) return runWindowProgram(argv);
    return runReportingEscapedErrors([&] { return runMorvexApp(argc, argv); });
}
