// Speed of state machines: one tick of a machine that loops over arithmetic and variable
// assignments, reported as steps (lines executed) per second, against the same arithmetic
// evaluated directly through the expression item list, reported as statements per second.
#include "core/ExpressionItemList.h"
#include "scripting/StateMachineManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Shared by the script and the direct evaluation, so both do the same number of passes over the
// same two statements.
constexpr int kLoops = 20000;

// Supplies the machine with its two variable lists, with logging off so that it does not weigh on
// the timing. The lists are handed out by reference, so this object must outlive the machines that
// use it.
class BenchExtern : public StateMachineExtern {
public:
    BenchExtern() {
        global.setLogging(false);
        intern.setLogging(false);
    }
    ExpressionItemList& globalVariables() override { return global; }
    ExpressionItemList& internVariables() override { return intern; }
    ExpressionItemList global, intern;
};

// Creates a uniquely named file and returns its path, or an empty string if creating or writing it
// fails. A short write counts as failure. The caller removes the file.
std::string writeScript() {
    char name[] = "/tmp/morvex_bench_machine_XXXXXX";
    int descriptor = mkstemp(name);
    if (descriptor < 0) return {};
    const std::string script = "state init\n"
                               "  for i=0 i<" + std::to_string(kLoops) + " i+=1\n"
                               "    x = x + i * 3 - 1\n"
                               "    y = x / 2 + i\n"
                               "  end for\n"
                               "end state\n";
    const bool written = write(descriptor, script.data(), script.size()) == ssize_t(script.size());
    close(descriptor);
    return written ? std::string(name) : std::string();
}

void BM_MachineTick(benchmark::State& state) {
    const std::string file = writeScript();
    if (file.empty()) {
        state.SkipWithError("no temporary file");
        return;
    }
    BenchExtern services;
    // Registered before any machine is built and cleared after the last one is gone, since the
    // object is local to this function.
    setStateMachineExtern(&services);
    int64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new machine for each pass starts again at the state's first line; building it is kept
        // out of the timing.
        StateMachineManager machine("bench", file, nullptr);
        state.ResumeTiming();
        const int32_t before = machine.script().stepCounter();
        // About a billion, far above what 20000 passes of a few lines need, so the budget does not
        // cut the tick short.
        int32_t budget = 1 << 30;
        machine.tick(budget, false);  // the whole loop within one tick
        steps += machine.script().stepCounter() - before;
        // Any other status means the tick did not complete the state, and its step count would not
        // be comparable.
        if (machine.status() != machineIDLE) state.SkipWithError("the machine did not finish its state");
    }
    // A rate counter is divided by the elapsed time when reported, so the plain total is passed.
    state.counters["steps/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
    setStateMachineExtern(nullptr);
    std::remove(file.c_str());
}
BENCHMARK(BM_MachineTick)->Unit(benchmark::kMillisecond);

void BM_ExpressionList(benchmark::State& state) {
    int64_t statements = 0;
    for (auto _ : state) {
        ExpressionItemList list;
        list.setLogging(false);
        list.setDouble("x", 0.0);
        list.setDouble("y", 0.0);
        // Each statement is added once and then evaluated through its number. From x = 0, pass i =
        // 0 gives x = -1 and y = -0.5, and pass i = 1 gives x = 1 and y = 1.5.
        const int32_t first = list.addStatement("x = x + i * 3 - 1");
        const int32_t second = list.addStatement("y = x / 2 + i");
        wzvariable* i = nullptr;
        for (int n = 0; n < kLoops; ++n) {
            // The pointer is null in the first pass; after that, each call receives the variable
            // returned by the one before.
            i = list.setDouble("i", n, i);
            list.evaluateDouble(first, 0.0, true);
            list.evaluateDouble(second, 0.0, true);
            statements += 2;
        }
        double x = 0;
        // Reading the result and passing it on keeps the compiler from treating the evaluation as
        // unused.
        list.getDouble("x", x);
        benchmark::DoNotOptimize(x);
    }
    state.counters["statements/s"] = benchmark::Counter(double(statements), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExpressionList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
