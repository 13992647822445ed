#pragma once
// The refresh of the all-registers window: one joinable worker thread reads the register of
// every line in display order and hands each line's new text to the user-interface thread
// through the window's hand-off; a stop flag, tested before each register, ends it early.
// The window begins its busy cursor when a refresh starts and ends it in `finished`, which
// runs exactly once per started refresh: when the worker's end arrives, or at once when the
// window stops the refresh itself (the worker's late end is then ignored).

#include "dialogs/RegisterLines.h"
#include "widgets/UiHandOff.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class ZolmarPort;

class RegisterRefresh {
public:
    // Both run on the user-interface thread.
    using LineDone = std::function<void(size_t line, const std::string& text)>;
    using Finished = std::function<void()>;

    // `lines` and `handOff` belong to the window and outlive this object.
    RegisterRefresh(ZolmarPort& port, const std::vector<RegisterLine>& lines, const UiHandOff& handOff,
                    LineDone lineDone, Finished finished);
    // Stops and joins a running worker.
    ~RegisterRefresh();
    RegisterRefresh(const RegisterRefresh&) = delete;
    RegisterRefresh& operator=(const RegisterRefresh&) = delete;

    // User-interface thread. False when a refresh runs already or the thread could not be
    // started (then nothing stays in the refreshing state).
    bool start();
    // User-interface thread: the worker stops before its next register and is joined; a
    // refresh that was running finishes now.
    void stop();
    // From start until finished.
    bool running() const { return running_; }

private:
    void run(uint64_t generation);
    void finish(uint64_t generation);

    ZolmarPort& port_;
    const std::vector<RegisterLine>& lines_;
    const UiHandOff& handOff_;
    LineDone lineDone_;
    Finished finished_;
    std::thread worker_;
    std::atomic<bool> stopRequested_{false};
    uint64_t generation_ = 0;  // user-interface thread only
    bool running_ = false;     // user-interface thread only
};
