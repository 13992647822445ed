/*
 * Runs register reads on a worker thread and passes changed line texts to the user-interface
 * thread. A request travels as a generation number: start() stores it, serve() takes it, run()
 * reads the lines and posts batches, and finish() closes the refresh if that number is still
 * current. The mutex and condition variable carry both the wake-up of the worker and the wait in
 * stop().
 */
#include "dialogs/RegisterRefresh.h"

#include "core/LogFile.h"
#include "drive/ZolmarPort.h"

#include <chrono>
#include <system_error>
#include <utility>

RegisterRefresh::RegisterRefresh(ZolmarPort& port, const std::vector<RegisterLine>& lines, const UiHandOff& handOff,
                                 LineDone lineDone, Finished finished)
    : port_(port), lines_(lines), handOff_(handOff), lineDone_(std::move(lineDone)), finished_(std::move(finished)) {}

RegisterRefresh::~RegisterRefresh() {
    stopRequested_ = true;
    {
        // Setting quit_ under the mutex keeps the worker from missing it between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

bool RegisterRefresh::start() {
    if (running_) return false;
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread([this] { serve(); });
        } catch (const std::system_error& error) {
            logPrintf("ERROR register refresh: cannot start its thread: %s\n", error.what());
            return false;
        }
    }
    // Cleared before the request is published, otherwise the worker could see the previous stop
    // and end the new refresh at once.
    stopRequested_ = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Incrementing first makes the first generation 1, since 0 means no request.
        requested_ = ++generation_;
    }
    wake_.notify_all();
    running_ = true;
    return true;
}

void RegisterRefresh::stop() {
    stopRequested_ = true;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        requested_ = 0;  // a refresh the worker has not begun yet never begins
        wake_.wait(lock, [this] { return !working_; });
    }
    if (!running_) return;
    // Cleared before the callback, so finished_ may call start() again.
    running_ = false;
    if (finished_) finished_();
}

void RegisterRefresh::serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || requested_ != 0; });
        if (quit_) break;
        // Taking the request and setting working_ under one lock leaves no gap: stop() finds
        // either a request to cancel or a worker to wait for.
        const uint64_t generation = std::exchange(requested_, 0);
        working_ = true;
        lock.unlock();
        run(generation);
        lock.lock();
        working_ = false;
        wake_.notify_all();
    }
}

void RegisterRefresh::run(uint64_t generation) {
    using Clock = std::chrono::steady_clock;
    const size_t count = lines_.size();
    shown_.resize(count);
    // Resizing keeps earlier entries, so a later refresh posts only lines whose reading differs.
    known_.resize(count, false);
    // Within the refresh a register is read from the drive once, however many lines show
    // it or its halves.
    port_.readCacheCycle(true, true);
    Batch batch;
    auto lastPost = Clock::now();
    for (size_t n = 0; n < count; ++n) {
        if (stopRequested_.load()) break;
        const RegisterLine& line = lines_[n];
        Reading reading;
        reading.ok = port_.readRegisterLocked(line.regid, reading.value, reading.raw, false);
        reading.firmware = port_.firmwareVersion();
        // Zeroed so that repeated failures compare equal, whatever the port left in the outputs.
        if (!reading.ok) {
            reading.value = 0;
            reading.raw = 0;
        }
        if (!known_[n] || !(reading == shown_[n])) {
            known_[n] = true;
            shown_[n] = reading;
            RegisterValueTexts values;
            if (reading.ok) values = registerValueTexts(port_, line.regid, reading.value, reading.raw);
            batch.emplace_back(n, registerLineText(line, values));
        }
        if (!batch.empty() && Clock::now() - lastPost >= std::chrono::duration<double>(kBatchSeconds)) {
            post(batch);
            lastPost = Clock::now();
        }
    }
    // Inside the cycle: its closing drain proves the last batch too.
    post(batch);
    port_.readCacheCycle(false);
    port_.driveLock().removeThread();
    handOff_.post([this, generation] { finish(generation); });
}

void RegisterRefresh::post(Batch& batch) {
    if (batch.empty()) return;
    handOff_.post([this, texts = std::move(batch)] {
        if (!lineDone_) return;
        for (const auto& [n, text] : texts) lineDone_(n, text);
    });
    // Gives the caller a definitely empty batch after the move.
    batch = Batch();
}

// If refresh 3 was stopped and 4 started, the late end of 3 fails the comparison and leaves 4
// running.
void RegisterRefresh::finish(uint64_t generation) {
    // The end of a refresh that was stopped (and finished) already, or of an earlier one.
    if (generation != generation_ || !running_) return;
    running_ = false;
    if (finished_) finished_();
}
