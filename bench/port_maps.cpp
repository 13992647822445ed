// Saving a drive's register set: registers 0 to 254 read through the port into register
// maps and written to a register data file, with every wait at zero, against the floor of
// the transport's bare round trips for the same registers on the same pseudo-terminal and
// simulated drive. The difference is what the port, the maps and the file cost.

#include "bench/SimulatedLine.h"
#include "drive/MinimumCOMZolmarPort.h"
#include "drive/ParaTab.h"
#include "drive/RegistersInfo.h"
#include "drive/ZolmarLoadSave.h"
#include "drive/ZolmarPort.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kClearEvery = 8;  // keeps the drive's request record small

// Registers 0 to 254 with the built-in table's widths, defined on the drive.
std::vector<Regid> registers(SimulatedDrive& drive, const RegistersInfo& info) {
    std::vector<Regid> regids;
    for (int32_t id = 0; id < 255; ++id) {
        regids.emplace_back(id);
        drive.define(Regid(id), info.is32Bit(Regid(id)) ? 32 : 16, uint32_t(id) * 0x10001u);
    }
    return regids;
}

void portToFile(benchmark::State& state) {
    setParaTab(&builtInParaTab());
    SimulatedDrive drive;
    SimulatedSerialLink link(drive);
    TempDir dir;
    ZolmarPort port;
    const std::vector<Regid> regids = registers(drive, port);
    port.setWaitCommand(0);
    if (port.open(link.deviceName(), 115200) != 0) {
        state.SkipWithError(port.errorText().c_str());
        return;
    }
    const std::string file = dir.file("drive.qrf");
    int count = 0;
    for (auto _ : state) {
        RegisterMaps maps;
        if (ZolmarLoadSave::registersFromDriveToMaps(port, regids, maps, 0) != 0 ||
            ZolmarLoadSave::registersFromMapsToFile(file, maps, 1.1, &port) != 0) {
            state.SkipWithError("save failed");
            break;
        }
        // The requests of one save, for the cost per request.
        if (count == 0) state.counters["requests"] = double(link.requests().size());
        if (++count % kClearEvery == 0) link.clearRequests();
    }
    port.close();
    setParaTab(nullptr);
}

// The file part alone, for reading the difference.
void mapsToFile(benchmark::State& state) {
    TempDir dir;
    RegistersInfo info;
    RegisterMaps maps;
    for (int32_t id = 1; id < 255; ++id) maps.values16[Regid(id)] = uint16_t(id);
    const std::string file = dir.file("maps.qrf");
    for (auto _ : state) {
        if (ZolmarLoadSave::registersFromMapsToFile(file, maps, 1.1, &info) != 0) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

void transportFloor(benchmark::State& state) {
    setParaTab(&builtInParaTab());
    SimulatedDrive drive;
    SimulatedSerialLink link(drive);
    RegistersInfo info;
    const std::vector<Regid> regids = registers(drive, info);
    ComSettings settings;
    MinimumZolmarPortData data;
    data.waitCommand = 0;
    MinimumCOMZolmarPort transport(&data, &settings);
    if (transport.open(link.deviceName(), 115200) != 0) {
        state.SkipWithError(transport.lastError().c_str());
        return;
    }
    std::vector<bool> wide;
    for (const Regid& regid : regids) wide.push_back(info.is32Bit(regid));
    int count = 0;
    for (auto _ : state) {
        int32_t value = 0;
        // Register 0 is no register: the port sends nothing for it either.
        for (size_t i = 1; i < regids.size(); ++i) {
            if (!askTransportAndLookBehind(transport, regids[i], value, wide[i])) {
                state.SkipWithError(transport.lastError().c_str());
                return;
            }
        }
        benchmark::DoNotOptimize(value);
        if (++count % kClearEvery == 0) link.clearRequests();
    }
    setParaTab(nullptr);
}

// Both sides in turn in every iteration, so that both meet the same load of the machine;
// the counters give the fastest of each and their ratio.
void interleaved(benchmark::State& state) {
    setParaTab(&builtInParaTab());
    SimulatedDrive portDrive, floorDrive;
    SimulatedSerialLink portLink(portDrive), floorLink(floorDrive);
    TempDir dir;
    ZolmarPort port;
    const std::vector<Regid> regids = registers(portDrive, port);
    registers(floorDrive, port);
    port.setWaitCommand(0);
    ComSettings settings;
    MinimumZolmarPortData data;
    data.waitCommand = 0;
    MinimumCOMZolmarPort transport(&data, &settings);
    if (port.open(portLink.deviceName(), 115200) != 0 || transport.open(floorLink.deviceName(), 115200) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<bool> wide;
    for (const Regid& regid : regids) wide.push_back(port.is32Bit(regid));
    const std::string file = dir.file("drive.qrf");
    using Clock = std::chrono::steady_clock;
    double bestPort = 1e9, bestFloor = 1e9;
    int count = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        RegisterMaps maps;
        bool ok = ZolmarLoadSave::registersFromDriveToMaps(port, regids, maps, 0) == 0 &&
                  ZolmarLoadSave::registersFromMapsToFile(file, maps, 1.1, &port) == 0;
        auto middle = Clock::now();
        int32_t value = 0;
        for (size_t i = 1; i < regids.size(); ++i) ok = askTransportAndLookBehind(transport, regids[i], value, wide[i]) && ok;
        auto end = Clock::now();
        if (!ok) {
            state.SkipWithError("read failed");
            break;
        }
        bestPort = std::min(bestPort, std::chrono::duration<double, std::milli>(middle - start).count());
        bestFloor = std::min(bestFloor, std::chrono::duration<double, std::milli>(end - middle).count());
        if (++count % kClearEvery == 0) {
            portLink.clearRequests();
            floorLink.clearRequests();
        }
    }
    state.counters["port_ms"] = bestPort;
    state.counters["floor_ms"] = bestFloor;
    state.counters["ratio"] = bestPort / bestFloor;
    port.close();
    setParaTab(nullptr);
}

}  // namespace

// The machine runs other work beside the drive's thread: the fastest of several runs is
// the figure to compare.
double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

#define PORT_MAPS_BENCHMARK(function, name)                                                      \
    BENCHMARK(function)->Name(name)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(9) \
        ->ComputeStatistics("min", fastest)
PORT_MAPS_BENCHMARK(portToFile, "port_maps/port_to_maps_to_file");
PORT_MAPS_BENCHMARK(transportFloor, "port_maps/transport_round_trips");
PORT_MAPS_BENCHMARK(mapsToFile, "port_maps/maps_to_file");
BENCHMARK(interleaved)->Name("port_maps/interleaved")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_MAIN();
