#pragma once
// What the benchmarks over the pseudo-terminal share: the program's port opened on a
// simulated drive with every wait at zero, the bare RS232 transport on a drive of its own
// (the yardstick: what the reads cost on the line alone), and the paired timing that
// compares a phase with the bare reads of its registers, with the loop that runs it.

#include "drive/MinimumCOMZolmarPort.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TransportRead.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

// Sets every wait of the port to zero and opens it on its simulated drive.
inline bool openWithoutWaits(SimulatedPort& sim) {
    sim.port.setWaitReply(0);
    sim.port.setFlushBeforeCommand(0);
    sim.settings.readTimeout = 1000;  // a busy machine answers late, not never
    return sim.open();
}

// A read request and its reply with the look behind the reply that the port's every read makes
// (bytes there refute it): what a read costs at the transport.
inline bool askTransportAndLookBehind(MinimumZolmarPort& link, const Regid& regid, int32_t& value, bool is32) {
    return askTransport(link, regid, value, is32) && link.strayAfterReply() == 0;
}

// The RS232 transport alone, every wait at zero, on a simulated drive of its own.
class BareTransport {
public:
    explicit BareTransport(uint32_t baud = 115200) : port_(&data_, &settings_) {
        data_.waitCommand = 0;
        data_.waitReply = 0;
        data_.flushBeforeCommand = 0;
        settings_.readTimeout = 1000;  // as the port's: late replies on a busy machine still count
        if (port_.open(link.deviceName(), baud) != 0) error_ = port_.lastError();
    }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // One read request and its reply; false (error() says why) when it failed.
    bool read(int32_t id, int32_t& value) {
        if (askTransportAndLookBehind(port_, Regid(id), value, false)) return true;
        error_ = port_.lastError();
        return false;
    }
    // Reads each register once; false at the first failed read.
    bool readAll(const std::vector<int32_t>& registers) {
        int32_t value = 0;
        for (int32_t id : registers)
            if (!read(id, value)) return false;
        return true;
    }

    SimulatedDrive drive;
    SimulatedSerialLink link{drive};

private:
    ComSettings settings_;
    MinimumZolmarPortData data_;
    MinimumCOMZolmarPort port_;
    std::string error_;
};

// A phase and the bare reads of its registers, timed one right after the other in every
// iteration. Timed as separate benchmarks, minutes apart, the two met different loads on a
// shared machine and their ratio swung either way; paired, a change of load falls on both.
// Reports both means in milliseconds and "ratio" (phase / bare reads).
class PairedTiming {
public:
    // Runs the pass and adds its time to the phase's (bare false) or the bare reads' sum.
    template <class Pass>
    bool time(bool bare, Pass&& pass) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = pass();
        (bare ? bare_ : phase_) += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return ok;
    }
    void report(benchmark::State& state) const {
        const double iterations = double(state.iterations());
        if (iterations == 0) return;
        state.counters["bare_ms"] = bare_ * 1000 / iterations;
        state.counters["phase_ms"] = phase_ * 1000 / iterations;
        state.counters["ratio"] = bare_ > 0 ? phase_ / bare_ : 0;
    }

private:
    double bare_ = 0;
    double phase_ = 0;
};

// The page's port and the bare transport side by side, each on a simulated drive of its own
// holding the same registers.
struct PairedLines {
    // Defines register `id` on both drives.
    void define(int32_t id, int32_t bits, uint32_t value) {
        sim.drive.define(Regid(id), bits, value);
        bare.drive.define(Regid(id), bits, value);
    }
    // Opens the port without waits; false when either line failed.
    bool open() { return openWithoutWaits(sim) && bare.ok(); }

    SimulatedPort sim;
    BareTransport bare;
};

// The loop of a paired benchmark: in every iteration the bare reads of `registers`, then
// `phase` (false: a read failed) on `phaseLine`, each added to its side of a PairedTiming;
// then `after`, the rest of the cycle, outside the pair. Both lines forget their requests
// after each iteration; "requests" is what the phase sent in one.
template <class Phase, class After>
void timeAgainstBareReads(benchmark::State& state, BareTransport& bare, const std::vector<int32_t>& registers,
                          SimulatedSerialLink& phaseLine, Phase&& phase, After&& after) {
    PairedTiming timing;
    for (auto _ : state) {
        if (!timing.time(true, [&] { return bare.readAll(registers); })) return state.SkipWithError(bare.error().c_str());
        if (!timing.time(false, phase)) return state.SkipWithError("read failed");
        after();
        state.counters["requests"] = double(phaseLine.requests().size());
        phaseLine.clearRequests();
        bare.link.clearRequests();
    }
    timing.report(state);
}
