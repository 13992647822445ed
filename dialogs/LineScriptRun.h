#pragma once
// One line script run as the script window runs it, without the window: the script holder,
// the joinable worker that compiles ("qvs") and steps the interpreter, and the flags the
// window sets from its thread (stop, pause, a key for a script that waits at "key"). The
// output goes into a ScriptOutputQueue; the owner is told through three callbacks, which the
// worker calls and which must only post to the owner's thread: output waits, the buttons'
// state changed, the worker has ended (the owner then calls join()).
//
// Threads: start, join, newHolder and the destructor on the owner's thread; stop, setPaused
// and pressKey from any thread. While the worker lives the holder is the worker's.

#include "dialogs/ScriptOutput.h"
#include "drive/RegisterWriteWatch.h"
#include "scripting/ZolmarScript.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class RegisterScript;
class ZolmarPort;

class LineScriptRun : private ZolmarScriptOutput {
public:
    struct Callbacks {
        std::function<void()> outputWaiting;
        std::function<void()> stateChanged;
        std::function<void()> ended;
        // Hears of each register the script writes.
        RegisterWriteWatch::Listener writes;
    };
    // Passes of the stepping loop between two 1 ms sleeps.
    static constexpr int32_t kPassesPerSleep = 102;

    LineScriptRun(ZolmarPort* port, Callbacks callbacks);
    // Stops and joins the worker, then releases the holder (and a compiled file).
    ~LineScriptRun() override;
    LineScriptRun(const LineScriptRun&) = delete;
    LineScriptRun& operator=(const LineScriptRun&) = delete;

    // Prints the load lines and starts the worker; false (nothing started) while a run goes
    // on, for a file that is not there, or when no thread can be made.
    bool start(const std::string& fileName);
    // A fresh holder: the next run of any file compiles again.
    void newHolder();
    // Joins an ended worker; the run is over once this returned.
    void join();

    void stop();
    void setPaused(bool paused);
    bool paused() const { return pause_.load(); }
    // The worker sits in its pause between two steps: it prints and writes nothing until
    // the pause ends (everything it printed before is already queued).
    bool restingInPause() const { return resting_.load(); }
    // While the script waits at "key": the key it gets (0 is ignored).
    void pressKey(int32_t key);
    bool waitingForKey() const { return waitingForKey_.load(); }
    bool keyPending() const { return pendingKey_.load() != 0; }
    // From start until join.
    bool running() const { return active_.load(); }
    // Script output and status lines; `always` lines are never dropped.
    void output(const std::string& text, bool lineEnd, bool always = false);
    ScriptOutputQueue& queue() { return queue_; }

private:
    void scriptOutput(const std::string& text, bool lineEnd) override { output(text, lineEnd); }
    void work();
    int32_t pollKey();
    void notify(const std::function<void()>& callback) {
        if (callback) callback();
    }

    ZolmarPort* port_;
    Callbacks callbacks_;
    std::unique_ptr<RegisterScript> holder_;
    bool nameSet_ = false;  // the holder took the current file name
    ScriptOutputQueue queue_;
    std::thread worker_;
    std::atomic<bool> active_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> pause_{false};
    std::atomic<bool> resting_{false};
    std::atomic<int32_t> pendingKey_{0};
    std::atomic<bool> waitingForKey_{false};
};
