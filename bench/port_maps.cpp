// Saving a drive's register set: registers 0 to 254 read through the port into register
// maps and written to a register data file, with every wait at zero, against the floor of
// the transport's bare round trips for the same registers on the same pseudo-terminal and
// simulated drive. The difference is what the port, the maps and the file cost.

#include "drive/MinimumCOMZolmarPort.h"
#include "drive/ParaTab.h"
#include "drive/RegistersInfo.h"
#include "drive/ZolmarLoadSave.h"
#include "drive/ZolmarPort.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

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
    port.waitCommand = 0;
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
        if (++count % kClearEvery == 0) link.clearRequests();
    }
    port.close();
    setParaTab(nullptr);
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
            if (!transport.readRegister(regids[i], value, wide[i])) {
                state.SkipWithError(transport.lastError().c_str());
                return;
            }
        }
        benchmark::DoNotOptimize(value);
        if (++count % kClearEvery == 0) link.clearRequests();
    }
    setParaTab(nullptr);
}

}  // namespace

BENCHMARK(portToFile)->Name("port_maps/port_to_maps_to_file")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(transportFloor)->Name("port_maps/transport_round_trips")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
