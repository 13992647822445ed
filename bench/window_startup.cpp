// Start-up of the window program until its main window is shown: the built morvex program is
// started without arguments in a folder and the time is its own time mark of the shown main
// window ("INFO  time=<s>, after frame->Show(TRUE) ...", seconds since the process began).
// Two folders: a copy of examples/, and a 3000-line settings.txt with five described pages
// of 100 elements each. Needs a display: run under tests/support/run-under-xvfb.

#include "bench/ElementLines.h"
#include "core/TextFunctions.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path makeFolder(const std::string& name) {
    fs::path folder = fs::temp_directory_path() / ("morvex-bench-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

fs::path examplesFolder() {
    fs::path folder = makeFolder("examples");
    fs::copy(fs::path(MORVEX_SOURCE_DIR) / "examples", folder, fs::copy_options::recursive);
    return folder;
}

// 3000 lines: register definitions and translations around five pages of 100 elements.
fs::path largeFolder() {
    fs::path folder = makeFolder("large");
    std::ofstream out(folder / "settings.txt");
    out << "logFile=morvex.log\npageOrder=defined\ndefaultLanguage=3\n";
    int lines = 3;
    for (int i = 0; i < 1200; ++i, ++lines) {
        out << stringPrintf("regid=0x%x name=\"Register %d\" isSigned=1 type=RW firmware=100-999\n", 0x100 + i, i);
    }
    const std::vector<std::string> elements = elementPropertyTexts(100);
    for (int page = 0; page < 5; ++page) {
        out << "GUI=Page" << page << "\n";
        ++lines;
        for (const std::string& element : elements) {
            out << "GUIitem=" << element << "\n";
            ++lines;
        }
    }
    for (; lines < 3000; ++lines) out << stringPrintf("translation=\"Text %d\"=\"Translated %d\"\n", lines, lines);
    return folder;
}

// Seconds from process start to the shown main window; -1 when it did not come.
double timeToWindow(const fs::path& folder) {
    const fs::path log = folder / "morvex.log";
    fs::remove(log);
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        execl(MORVEX_PROGRAM, MORVEX_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string mark = ", after frame->Show(TRUE)";
    double seconds = -1;
    // Only what the log gained since the last look is read: reading the whole log every few
    // milliseconds took a processor of its own from the program being timed.
    std::string text;
    size_t searched = 0;
    std::ifstream in;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!in.is_open()) in.open(log, std::ios::binary);
        if (in.is_open()) {
            char chunk[65536];
            in.clear();
            while (in.read(chunk, sizeof chunk) || in.gcount() > 0) text.append(chunk, size_t(in.gcount()));
        }
        const size_t at = text.find(mark, searched);
        searched = text.size() > mark.size() ? text.size() - mark.size() : 0;
        if (at != std::string::npos) {
            size_t begin = text.rfind("time=", at);
            seconds = std::atof(text.c_str() + begin + 5);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return seconds;
}

void startUp(benchmark::State& state, const fs::path& folder) {
    for (auto _ : state) {
        double seconds = timeToWindow(folder);
        if (seconds < 0) {
            state.SkipWithError("the main window did not come (no display?)");
            break;
        }
        state.SetIterationTime(seconds);
    }
    fs::remove_all(folder);
}

void BM_StartUpExamples(benchmark::State& state) { startUp(state, examplesFolder()); }
void BM_StartUpLargeSettings(benchmark::State& state) { startUp(state, largeFolder()); }

BENCHMARK(BM_StartUpExamples)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartUpLargeSettings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
