// Speed of the line-script interpreter: a loop of 100 000 "let" statements, run from a
// script file as the script dialog and the batch mode run it, reported as let statements
// per second.
#include "scripting/ZolmarScript.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class Discard : public ZolmarScriptOutput {
public:
    void scriptOutput(const std::string&, bool) override {}
};

constexpr int kLets = 100000;

void BM_LetLoop(benchmark::State& state) {
    char name[] = "/tmp/morvex_bench_line_script_XXXXXX";
    int descriptor = mkstemp(name);
    if (descriptor < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const std::string script = "for i = 0 i < " + std::to_string(kLets) + " inc i\nlet x = x + i * 3 - 1\nend for\n";
    if (write(descriptor, script.data(), script.size()) != ssize_t(script.size())) state.SkipWithError("write");
    close(descriptor);
    Discard discard;
    for (auto _ : state) {
        ZolmarScript interpreter;
        interpreter.hooks.output = &discard;
        interpreter.open(name, nullptr);
        int32_t status = ZolmarScript::kOk;
        while ((status = interpreter.step()) == ZolmarScript::kOk) {
        }
        if (status != ZolmarScript::kFileEnd) state.SkipWithError("the script did not end at its end");
        benchmark::DoNotOptimize(interpreter.findVariable("x"));
    }
    state.counters["let/s"] = benchmark::Counter(double(kLets), benchmark::Counter::kIsIterationInvariantRate);
    std::remove(name);
}
BENCHMARK(BM_LetLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
