// One refresh of 200 read-only register fields over the pseudo-terminal with every wait at
// zero (the worker's read and format of each field through the port, then the
// user-interface decision whether the control needs its text), against the bare transport
// reads of the same 200 registers, also paired in one benchmark. The ratio of the two is the
// cost the field logic and the port add to the line; the last benchmark is the
// user-interface phase alone, per field.

#include "bench/SimulatedLine.h"
#include "widgets/FieldEditor.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int32_t kFields = 200;
constexpr int32_t kFirstRegister = 0x20;

void defineRegisters(SimulatedDrive& drive) {
    for (int32_t i = 0; i < kFields; ++i) drive.define(Regid(kFirstRegister + i), 16, uint32_t(i * 7));
}

std::vector<int32_t> fieldRegisters() {
    std::vector<int32_t> registers;
    for (int32_t i = 0; i < kFields; ++i) registers.push_back(kFirstRegister + i);
    return registers;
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

// The worker's read and format of each field, then the user-interface decision.
class FieldRefresh {
public:
    FieldRefresh() : texts_(kFields) {
        defineRegisters(sim.drive);
        ok = openWithoutWaits(sim);
    }
    bool operator()() {
        for (int32_t i = 0; i < kFields; ++i) {
            std::optional<std::string> text = fields_.editors[size_t(i)].readText(sim.port);
            if (!text) return false;
            texts_[size_t(i)] = std::move(*text);
        }
        for (int32_t i = 0; i < kFields; ++i) {
            if (fields_.editors[size_t(i)].applyText(texts_[size_t(i)], fields_.controls[size_t(i)]))
                fields_.controls[size_t(i)] = texts_[size_t(i)];
        }
        sim.link.clearRequests();
        return true;
    }

    SimulatedPort sim;
    bool ok = false;

private:
    Fields fields_{sim.port};
    std::vector<std::string> texts_;
};

void fieldRefresh(benchmark::State& state) {
    FieldRefresh refresh;
    if (!refresh.ok) return state.SkipWithError("open failed");
    for (auto _ : state) {
        if (!refresh()) return state.SkipWithError("read failed");
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

void transportReads(benchmark::State& state) {
    BareTransport bare;
    defineRegisters(bare.drive);
    const std::vector<int32_t> registers = fieldRegisters();
    for (auto _ : state) {
        if (!bare.readAll(registers)) return state.SkipWithError(bare.error().c_str());
        bare.link.clearRequests();
    }
    state.SetItemsProcessed(state.iterations() * kFields);
}

// Both in the same iterations: the ratio.
void fieldRefreshAgainstTransportReads(benchmark::State& state) {
    FieldRefresh refresh;
    BareTransport bare;
    defineRegisters(bare.drive);
    if (!refresh.ok || !bare.ok()) return state.SkipWithError("open failed");
    const std::vector<int32_t> registers = fieldRegisters();
    PairedTiming timing;
    for (auto _ : state) {
        if (!timing.time(true, [&] { return bare.readAll(registers); })) return state.SkipWithError(bare.error().c_str());
        if (!timing.time(false, refresh)) return state.SkipWithError("read failed");
        bare.link.clearRequests();
    }
    timing.report(state);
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
BENCHMARK(fieldRefreshAgainstTransportReads)->Name("field_refresh/200_fields_against_transport_reads")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(userInterfacePhase)->Name("field_refresh/ui_phase_200_fields");
BENCHMARK_MAIN();
