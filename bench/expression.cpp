// Evaluation speed of our expressions against muparser on the same expressions and the same
// variable values. Both parse once and evaluate repeatedly; ours keeps every text-value rule
// of the language (values are texts that classify as int, double or text).

#include "core/Expression.h"
#include "core/ExpressionItemList.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <cstdint>

namespace {

constexpr double kA = 3, kB = 4, kC = 0.7, kX = 1000;

struct Row {
    const char* ours;
    const char* muparser;
};
// muparser spells functions in lower case with "," between arguments; it has no "&" of its
// own, so the benchmark defines one with muparser's operator interface.
constexpr Row kRows[] = {
    {"x&231", "x&231"},
    {"(a*2+b)/c-1", "(a*2+b)/c-1"},
    {"MAX(a;b)+SIN(c)", "max(a,b)+sin(c)"},
    {"a==1||b==2||c==3", "a==1||b==2||c==3"},
};

void setVariables(Expression& variables) {
    variables.setNumber("a", int32_t(kA));
    variables.setNumber("b", int32_t(kB));
    variables.setDouble("c", kC);
    variables.setNumber("x", int32_t(kX));
}

void Ours(benchmark::State& state) {
    const Row& row = kRows[state.range(0)];
    Expression variables;
    setVariables(variables);
    Expression e;
    e.linkVariables(variables);
    e.set(row.ours);
    double result = e.evaluateDouble();
    for (auto _ : state) benchmark::DoNotOptimize(e.evaluateDouble());
    state.SetLabel(std::string(row.ours) + " = " + e.resultText());
    if (e.message()) state.SkipWithError(e.message());
    benchmark::DoNotOptimize(result);
}

// The same through an item of a list: lock, input x, result record (no assignment).
void OursItemList(benchmark::State& state) {
    const Row& row = kRows[state.range(0)];
    ExpressionItemList list;
    list.setLogging(false);
    list.setNumber("a", int32_t(kA));
    list.setNumber("b", int32_t(kB));
    list.setDouble("c", kC);
    list.setNumber("x", int32_t(kX));
    int32_t item = list.addStatement(row.ours);
    for (auto _ : state) benchmark::DoNotOptimize(list.evaluateDouble(item, 0, false));
    state.SetLabel(row.ours);
}

double bitAnd(double left, double right) {
    return double(int32_t(std::lround(left)) & int32_t(std::lround(right)));
}

void Muparser(benchmark::State& state) {
    const Row& row = kRows[state.range(0)];
    double a = kA, b = kB, c = kC, x = kX;
    mu::Parser parser;
    parser.DefineOprt("&", bitAnd, mu::prLOGIC + 1);
    parser.DefineVar("a", &a);
    parser.DefineVar("b", &b);
    parser.DefineVar("c", &c);
    parser.DefineVar("x", &x);
    parser.SetExpr(row.muparser);
    double result = parser.Eval();
    for (auto _ : state) benchmark::DoNotOptimize(parser.Eval());
    state.SetLabel(std::string(row.muparser) + " = " + std::to_string(result));
}

BENCHMARK(Ours)->DenseRange(0, 3);
BENCHMARK(Muparser)->DenseRange(0, 3);
BENCHMARK(OursItemList)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
