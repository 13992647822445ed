#include "dialogs/RegisterRefresh.h"

#include "core/LogFile.h"
#include "drive/ZolmarPort.h"

#include <system_error>
#include <utility>

RegisterRefresh::RegisterRefresh(ZolmarPort& port, const std::vector<RegisterLine>& lines, const UiHandOff& handOff,
                                 LineDone lineDone, Finished finished)
    : port_(port), lines_(lines), handOff_(handOff), lineDone_(std::move(lineDone)), finished_(std::move(finished)) {}

RegisterRefresh::~RegisterRefresh() {
    stopRequested_ = true;
    if (worker_.joinable()) worker_.join();
}

bool RegisterRefresh::start() {
    if (running_) return false;
    // A worker that ended on its own is still to be joined before the next one starts.
    if (worker_.joinable()) worker_.join();
    stopRequested_ = false;
    const uint64_t generation = ++generation_;
    try {
        worker_ = std::thread([this, generation] { run(generation); });
    } catch (const std::system_error& error) {
        logPrintf("ERROR register refresh: cannot start its thread: %s\n", error.what());
        return false;
    }
    running_ = true;
    return true;
}

void RegisterRefresh::stop() {
    stopRequested_ = true;
    if (worker_.joinable()) worker_.join();
    if (!running_) return;
    running_ = false;
    if (finished_) finished_();
}

void RegisterRefresh::run(uint64_t generation) {
    const size_t count = lines_.size();
    for (size_t n = 0; n < count; ++n) {
        if (stopRequested_.load()) break;
        const RegisterLine& line = lines_[n];
        int32_t value = 0;
        uint32_t raw = 0;
        RegisterValueTexts values;
        if (port_.readRegisterLocked(line.regid, value, raw, false))
            values = registerValueTexts(port_, line.regid, value, raw);
        handOff_.post([this, n, text = registerLineText(line, values)] {
            if (lineDone_) lineDone_(n, text);
        });
    }
    port_.driveLock().removeThread();
    handOff_.post([this, generation] { finish(generation); });
}

void RegisterRefresh::finish(uint64_t generation) {
    // The end of a refresh that was stopped (and finished) already, or of an earlier one.
    if (generation != generation_ || !running_) return;
    running_ = false;
    if (finished_) finished_();
}
