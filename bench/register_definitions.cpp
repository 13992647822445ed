// The definition queries every refresh asks for every register (access type, width,
// signedness), with 300 definitions spread over twenty firmware ranges.
//   Cached:          drive version 1550, answered from that version's lookup table.
//   Uncached:        the same list and version with the lookup table switched off, so
//                    every query searches the list from its start.
//   UncachedNoDrive: version 0 (no drive yet) is never cached and no range holds it: the
//                    whole list is searched, then the built-in table answers.

#include "drive/MorvexSettingsRegList.h"
#include "drive/ParaTab.h"
#include "drive/RegistersInfo.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kRanges = 20;
constexpr int kDefinitionsPerRange = 15;

struct Fixture {
    MorvexSettingsRegList cached;
    MorvexSettingsRegList uncached{true};
    std::vector<Regid> registers;

    Fixture() {
        // Range r holds versions r*100+1 .. r*100+100, and every range defines the same
        // fifteen registers.
        for (int r = 0; r < kRanges; ++r)
            for (int k = 0; k < kDefinitionsPerRange; ++k) {
                std::string line = "regid=" + std::to_string(0x20 + k * 9) + " is32Bit=" + std::to_string(k % 2) +
                                   " isSigned=" + std::to_string(r % 2) + " type=RW firmware=" +
                                   std::to_string(r * 100 + 1) + "-" + std::to_string(r * 100 + 100);
                cached.addFromLine(line, {});
                uncached.addFromLine(line, {});
            }
        for (int k = 0; k < kDefinitionsPerRange; ++k) registers.push_back(Regid(0x20 + k * 9));
        setParaTab(&builtInParaTab());
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// One register's three refresh queries per iteration; items are single queries, so the
// reported rate is per query.
void refreshQueries(benchmark::State& state, MorvexSettingsRegList& list, int32_t version) {
    Fixture& f = fixture();
    RegistersInfo::setDefinitionList(&list);
    RegistersInfo info;
    info.setFirmwareVersion(version, RegistersInfo::kSourceFromDrive);
    size_t next = 0;
    for (auto _ : state) {
        const Regid& regid = f.registers[next];
        next = next + 1 == f.registers.size() ? 0 : next + 1;
        benchmark::DoNotOptimize(info.registerType(regid));
        benchmark::DoNotOptimize(info.is32Bit(regid));
        benchmark::DoNotOptimize(info.isUnsigned(regid));
    }
    state.SetItemsProcessed(state.iterations() * 3);
    RegistersInfo::setDefinitionList(nullptr);
}

void BM_RefreshQueriesCached(benchmark::State& state) { refreshQueries(state, fixture().cached, 1550); }
void BM_RefreshQueriesUncached(benchmark::State& state) { refreshQueries(state, fixture().uncached, 1550); }
void BM_RefreshQueriesUncachedNoDrive(benchmark::State& state) { refreshQueries(state, fixture().cached, 0); }

BENCHMARK(BM_RefreshQueriesCached);
BENCHMARK(BM_RefreshQueriesUncached);
BENCHMARK(BM_RefreshQueriesUncachedNoDrive);

}  // namespace

BENCHMARK_MAIN();
