#pragma once
// The refresh of the all-registers window: one worker thread, started with the first refresh
// and kept until the window goes, reads the register of every line in display order inside a
// read cache of its own (the halves of a listed register cost no request of their own) and
// hands the new texts of the lines whose reading changed to the user-interface thread
// through the window's hand-off. It hands them over in batches, at most every
// kBatchSeconds and at the end, so that the user-interface thread is not woken for every
// register. A stop flag, tested before each register, ends a refresh early.
// The window begins its busy cursor when a refresh starts and ends it in `finished`, which
// runs exactly once per started refresh: when the worker's end arrives, or at once when the
// window stops the refresh itself (the worker's late end is then ignored).

#include "dialogs/RegisterLines.h"
#include "widgets/UiHandOff.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ZolmarPort;

class RegisterRefresh {
public:
    // Both run on the user-interface thread.
    using LineDone = std::function<void(size_t line, const std::string& text)>;
    using Finished = std::function<void()>;

    static constexpr double kBatchSeconds = 0.04;

    // `lines` and `handOff` belong to the window and outlive this object.
    RegisterRefresh(ZolmarPort& port, const std::vector<RegisterLine>& lines, const UiHandOff& handOff,
                    LineDone lineDone, Finished finished);
    // Stops and joins the worker.
    ~RegisterRefresh();
    RegisterRefresh(const RegisterRefresh&) = delete;
    RegisterRefresh& operator=(const RegisterRefresh&) = delete;

    // User-interface thread. False when a refresh runs already or the thread could not be
    // started (then nothing stays in the refreshing state).
    bool start();
    // User-interface thread: the worker stops before its next register and this waits until
    // it did; a refresh that was running finishes now.
    void stop();
    // From start until finished.
    bool running() const { return running_; }

private:
    // What a line showed after a read: its text changes only when this does.
    struct Reading {
        bool ok = false;
        int32_t value = 0;
        uint32_t raw = 0;
        int32_t firmware = 0;  // the register's width and sign follow the firmware's definitions
        bool operator==(const Reading&) const = default;
    };
    using Batch = std::vector<std::pair<size_t, std::string>>;

    void serve();
    void run(uint64_t generation);
    void post(Batch& batch);
    void finish(uint64_t generation);

    ZolmarPort& port_;
    const std::vector<RegisterLine>& lines_;
    const UiHandOff& handOff_;
    LineDone lineDone_;
    Finished finished_;
    std::thread worker_;
    std::atomic<bool> stopRequested_{false};

    std::mutex mutex_;  // guards the three below
    std::condition_variable wake_;
    uint64_t requested_ = 0;  // generation of a refresh the worker is to begin; 0: none
    bool working_ = false;    // the worker is inside a refresh
    bool quit_ = false;

    std::vector<Reading> shown_;  // worker only: the readings whose texts were handed over
    std::vector<bool> known_;     // worker only: line n was handed over once
    uint64_t generation_ = 0;     // user-interface thread only
    bool running_ = false;        // user-interface thread only
};
