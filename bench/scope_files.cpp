// Oscilloscope files at their largest: saving and loading 4999 values in the binary and
// the text form (written beside the target and renamed, read back and checked), and a CSV
// export of the same capture in units (speed, current and a divisor channel).
#include "core/FileUtil.h"
#include "drive/MorvexSettingsReg.h"
#include "scope/OscilloCsvExport.h"
#include "scope/OscilloFileLoadSave.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t kValues = 4999;

OscilloPageFields pageFields() {
    OscilloPageFields f;
    for (auto& channel : f.channels) {
        channel.udivText = "100";
        channel.posText = "0";
        channel.source = 0x30;
    }
    f.timeScale = f.triggerEdge = f.triggerBuf = f.triggerRun = f.triggerPre = f.stepType = 0u;
    f.triggerOn = 0;
    f.scaling = {3000, 100, 2000};
    return f;
}

OscilloCaptureSnapshot capture(uint32_t channels) {
    OscilloCaptureSnapshot snapshot;
    snapshot.channels = channels;
    snapshot.values.resize(kValues);
    for (uint32_t i = 0; i < kValues; ++i) snapshot.values[i] = int32_t((i * 2654435761U) >> 12) - 500000;
    return snapshot;
}

void save(benchmark::State& state, const char* name) {
    TempDir dir;
    const std::string path = dir.file(name);
    const OscilloPageFields fields = pageFields();
    const OscilloCaptureSnapshot snapshot = capture(1);
    for (auto _ : state) {
        if (!saveOscilloFile(path, fields, snapshot)) std::abort();
    }
}

void load(benchmark::State& state, const char* name) {
    TempDir dir;
    const std::string path = dir.file(name);
    if (!saveOscilloFile(path, pageFields(), capture(1))) std::abort();
    // The whole read: the file's bytes, both forms tried, every check, the values.
    OscilloFileHeader header;
    SampleBlock block(kSampleBlockCapacity);
    for (auto _ : state) {
        std::string bytes;
        if (readWholeFile(path, bytes) != 0) std::abort();
        if (readOscilloFile(bytes, OscilloFileHeader{}, header, block) != OscilloReadResult::ok) std::abort();
        benchmark::DoNotOptimize(block.values.data());
    }
}

// Mode 0 writes the main file alone (decimal "."), mode 1 the main and the comma file ("l+"
// with a "," locale, the variant a user of both kinds of spreadsheet asks for).
void csvWithUnits(benchmark::State& state) {
    TempDir dir;
    MorvexSettingsReg speed, current, tenths;
    speed.osciunits = "speed";
    current.osciunits = "current";
    tenths.floatdivisor = "10";
    tenths.decimals = "1";
    const ScopeDriveScaling scaling{3000, 100, 2000};
    CsvExportData data;
    data.columns = {{"N actual", Regid(0x30), {std::nullopt, &speed, nullptr, scaling}},
                    {"I actual", Regid(0x31), {std::nullopt, &current, nullptr, scaling}},
                    {"Pos", Regid(0x32), {std::nullopt, &tenths, nullptr, scaling}}};
    data.values = capture(3).values;
    data.withUnits = true;
    data.microsPerDivision = 1000;
    data.timestampTitle = "time";
    const CsvSettings settings{";", state.range(0) == 0 ? "." : "l+", "time"};
    for (auto _ : state) {
        if (!exportCsvFiles(dir.file("capture.csv"), data, settings, ",")) std::abort();
    }
}

}  // namespace

BENCHMARK_CAPTURE(save, binary, "capture.qof")->Name("scope_files/binary_save")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(save, text, "capture.txt")->Name("scope_files/text_save")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(load, binary, "capture.qof")->Name("scope_files/binary_load")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(load, text, "capture.txt")->Name("scope_files/text_load")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(csvWithUnits)->Name("scope_files/csv_export_units")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
