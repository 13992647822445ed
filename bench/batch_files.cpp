// The batch mode as a whole process: copying a register data file through the register
// set ("-registersFileToMaps a.qrf -registersMapsToFile b.qrf") against "cp a.qrf b.qrf",
// and the start-up with a settings.txt of a few thousand lines, or of 3000 page elements.
#include "bench/ElementLines.h"
#include "core/TextFunctions.h"
#include "drive/RegisterMaps.h"
#include "drive/ZolmarLoadSave.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <sys/resource.h>

namespace {

// A working folder with a register file of registers 0 to 254 and a small settings.txt.
struct Folder {
    TempDir dir;
    explicit Folder(int settingsLines, int elementLines = 0) {
        RegisterMaps maps;
        for (int id = 0; id < 255; ++id) maps.set16(Regid(id), uint16_t(id * 7));
        ZolmarLoadSave::registersFromMapsToFile(dir.file("a.qrf"), maps, 1.0, nullptr);
        std::string settings = "logFile=bench.log\n";
        for (int i = 0; i < settingsLines; ++i) {
            settings += stringPrintf("regid=0x%03x name=\"Register %d\" is32Bit=0 type=RW firmware=1-4095\n",
                                     i % 0x300 + 1, i);
            settings += stringPrintf("variable=v%d=%d\n", i, i);
            settings += "// a comment line\n";
        }
        for (const std::string& text : elementPropertyTexts(elementLines)) settings += "GUIitem=" + text + "\n";
        dir.write("settings.txt", settings);
    }
    // Besides the wall time, "cpu_ms" gives the processor time of the started processes per
    // run (the shell's included): on a loaded machine it varies far less than the wall time.
    void run(benchmark::State& state, const std::string& command) {
        std::string line = "cd '" + dir.path() + "' && " + command + " >/dev/null 2>&1";
        const double before = childCpuSeconds();
        for (auto _ : state) {
            if (std::system(line.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
        }
        state.counters["cpu_ms"] =
            benchmark::Counter((childCpuSeconds() - before) * 1000.0, benchmark::Counter::kAvgIterations);
    }
    static double childCpuSeconds() {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
};

void BM_MorvexCopiesRegisterFile(benchmark::State& state) {
    Folder folder(0);
    folder.run(state, std::string("'") + MORVEX_PROGRAM + "' -registersFileToMaps a.qrf -registersMapsToFile b.qrf");
}
BENCHMARK(BM_MorvexCopiesRegisterFile)->Unit(benchmark::kMillisecond);

void BM_CpCopiesRegisterFile(benchmark::State& state) {
    Folder folder(0);
    folder.run(state, "cp a.qrf b.qrf");
}
BENCHMARK(BM_CpCopiesRegisterFile)->Unit(benchmark::kMillisecond);

// Start-up with a settings.txt of 3 * state.range(0) lines, then one option.
void BM_MorvexStartUp(benchmark::State& state) {
    Folder folder(int(state.range(0)));
    folder.run(state, std::string("'") + MORVEX_PROGRAM + "' -verbose 0");
}
BENCHMARK(BM_MorvexStartUp)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

// Start-up with a settings.txt of state.range(0) "GUIitem=" lines of the Home page.
void BM_MorvexStartUpWithElements(benchmark::State& state) {
    Folder folder(0, int(state.range(0)));
    folder.run(state, std::string("'") + MORVEX_PROGRAM + "' -verbose 0");
}
BENCHMARK(BM_MorvexStartUpWithElements)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
