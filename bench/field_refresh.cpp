// One refresh of 200 read-only register fields over the pseudo-terminal with every wait at
// zero (the worker's read and format of each field through the port, then the
// user-interface decision whether the control needs its text), against the bare transport
// reads of the same 200 registers. The ratio of the two is the cost the field logic and the
// port add to the line; the last benchmark is the user-interface phase alone, per field.

#include "drive/MinimumCOMZolmarPort.h"
#include "tests/support/SimulatedPort.h"
#include "widgets/FieldEditor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int32_t kFields = 200;
constexpr int32_t kFirstRegister = 0x20;

void defineRegisters(SimulatedDrive& drive) {
    for (int32_t i = 0; i < kFields; ++i) drive.define(Regid(kFirstRegister + i), 16, uint32_t(i * 7));
}

struct Fields {
    explicit Fields(ZolmarPort& port) {
        for (int32_t i = 0; i < kFields; ++i) {
            const Regid regid(kFirstRegister + i);
            formats.push_back(std::make_unique<RegisterValueFormat>(&port, regid, "", "10", "1", 0));
            FieldRegisters field;
            field.regids.assign(regid);
            field.format = formats.back().get();
            editors.emplace_back(FieldEditor::Kind::Number, field);
            controls.emplace_back();
        }
    }
    std::vector<std::unique_ptr<RegisterValueFormat>> formats;
    std::vector<FieldEditor> editors;
    std::vector<std::string> controls;
};

void fieldRefresh(benchmark::State& state) {
    SimulatedPort sim;
    defineRegisters(sim.drive);
    sim.port.waitReply = 0;
    sim.port.flushBeforeCommand = 0;
    if (!sim.open()) {
        state.SkipWithError("open failed");
        return;
    }
    Fields fields(sim.port);
    std::vector<std::string> texts(kFields);
    for (auto _ : state) {
        for (int32_t i = 0; i < kFields; ++i) {
            std::optional<std::string> text = fields.editors[size_t(i)].readText(sim.port);
            if (!text) {
                state.SkipWithError("read failed");
                return;
            }
            texts[size_t(i)] = std::move(*text);
        }
        for (int32_t i = 0; i < kFields; ++i) {
            if (fields.editors[size_t(i)].applyText(texts[size_t(i)], fields.controls[size_t(i)]))
                fields.controls[size_t(i)] = texts[size_t(i)];
        }
        sim.link.clearRequests();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

void transportReads(benchmark::State& state) {
    SimulatedDrive drive;
    SimulatedSerialLink link(drive);
    defineRegisters(drive);
    ComSettings settings;
    MinimumZolmarPortData data;
    data.waitCommand = 0;
    data.waitReply = 0;
    data.flushBeforeCommand = 0;
    MinimumCOMZolmarPort port(&data, &settings);
    if (port.open(link.deviceName(), 115200) != 0) {
        state.SkipWithError(port.lastError().c_str());
        return;
    }
    int32_t value = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < kFields; ++i) {
            if (!port.readRegister(Regid(kFirstRegister + i), value, false)) {
                state.SkipWithError(port.lastError().c_str());
                return;
            }
        }
        link.clearRequests();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

// The user-interface phase: the text decision of each field, every text changed.
void userInterfacePhase(benchmark::State& state) {
    ZolmarPort port;
    Fields fields(port);
    std::vector<std::string> texts[2];
    for (int32_t i = 0; i < kFields; ++i) {
        texts[0].push_back(std::to_string(i) + ".0");
        texts[1].push_back(std::to_string(i) + ".5");
    }
    int flip = 0;
    for (auto _ : state) {
        const std::vector<std::string>& next = texts[flip ^= 1];
        for (size_t i = 0; i < size_t(kFields); ++i) {
            if (fields.editors[i].applyText(next[i], fields.controls[i])) fields.controls[i] = next[i];
        }
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

}  // namespace

BENCHMARK(fieldRefresh)->Name("field_refresh/200_fields")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(transportReads)->Name("field_refresh/200_transport_reads")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(userInterfacePhase)->Name("field_refresh/ui_phase_200_fields");
BENCHMARK_MAIN();
