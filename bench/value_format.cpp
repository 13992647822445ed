// Formatting a raw register value for a field and parsing an entered text back, the two
// conversions every refresh and every entry runs, in their common kinds.

#include "core/MessageFunction.h"
#include "widgets/RegisterValueFormat.h"

#include <benchmark/benchmark.h>

namespace {

void formatValue(benchmark::State& state, int32_t kind, const char* floatdivisor, const char* decimals) {
    RegisterValueFormat format(nullptr, Regid(0x20), "", floatdivisor, decimals, kind);
    int32_t value = -12345;
    for (auto _ : state) {
        std::string text = format.format(value, uint32_t(value), nullptr);
        benchmark::DoNotOptimize(text);
        ++value;
    }
}

void parseValue(benchmark::State& state, int32_t kind, const char* floatdivisor, const char* text) {
    RegisterValueFormat format(nullptr, Regid(0x20), "", floatdivisor, "2", kind);
    for (auto _ : state) {
        int32_t out = 0;
        bool read = format.parse(text, out, "", nullptr, nullptr);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(out);
    }
}

}  // namespace

BENCHMARK_CAPTURE(formatValue, decimal, kKindDecimal, "", "");
BENCHMARK_CAPTURE(formatValue, hex_full_width, kKindHexFullWidth, "", "");
BENCHMARK_CAPTURE(formatValue, divisor_2_decimals, kKindDecimal, "100", "2");
BENCHMARK_CAPTURE(parseValue, decimal, kKindDecimal, "", "-12345");
BENCHMARK_CAPTURE(parseValue, hex_prefixed, kKindDecimal, "", "0x7fff");
BENCHMARK_CAPTURE(parseValue, divisor_2_decimals, kKindDecimal, "100", "-123,45");
BENCHMARK_MAIN();
