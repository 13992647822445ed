#pragma once
// The one way from a worker thread to the user-interface thread. A receiver (a window, a
// page, a dialog) owns a UiHandOff; any thread may post work through it, and the work runs
// later on the user-interface thread, unless the receiver was closed in the meantime: then it
// is dropped. Where the work goes is the process-wide sink: the toolkit's queue once the
// windows start (installToolkitUiSink, widgets/wx), or a UiWorkQueue that a test drains.
// Without a sink (batch mode, before start-up) posted work is dropped. Work posted by a
// thread with an open ReadingRelease (drive/ReadingRelease.h: a refresh cycle, a page fill)
// waits there until the line has proven the readings it rests on, and is dropped when one
// was doubted.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using UiWork = std::function<void()>;

// Takes work from any thread and runs it later on the user-interface thread.
class UiWorkSink {
public:
    virtual ~UiWorkSink() = default;
    virtual void post(UiWork work) = 0;
    // True on the thread that runs the posted work.
    virtual bool isUiThread() const = 0;
};

// How long the window thread runs handed-over work in one turn before it takes the user's
// input and the drawing that wait (the toolkit's sink; the window-stall benchmark plays it).
// Well under one frame at 60 Hz, long enough that the turns themselves cost little.
constexpr std::chrono::milliseconds kUiWorkTurn{4};

// Installed once at start-up (or by a test), before workers start; nullptr removes it.
void setUiWorkSink(UiWorkSink* sink);
UiWorkSink* getUiWorkSink();

// The program's one answer to "on the user-interface thread?": the installed sink's. False
// without a sink (batch mode), where no thread shows windows.
bool onUiThread();

class UiHandOff {
public:
    UiHandOff();
    // Closes: work still queued for this receiver is dropped.
    ~UiHandOff();
    UiHandOff(const UiHandOff&) = delete;
    UiHandOff& operator=(const UiHandOff&) = delete;

    // Any thread: queues the work for the user-interface thread. False when it was dropped at
    // once (closed receiver, no sink).
    bool post(UiWork work) const;
    // Any thread: on the user-interface thread the work runs now (nothing is queued behind
    // it), elsewhere it is posted. False when it was dropped (closed receiver, no sink).
    bool runHereOrPost(UiWork work) const;
    // Any thread, for work that answers (a message box): on the user-interface thread `ask`
    // runs now and its answer is returned; elsewhere it is posted, its answer goes nowhere,
    // and the caller gets `elsewhere` at once. `elsewhere` too when the work was dropped.
    int32_t askHereOrPost(std::function<int32_t()> ask, int32_t elsewhere) const;
    // Posts like post() from any thread, also once this object itself is gone (a worker that
    // outlives a window keeps it): the work is dropped when the receiver was closed.
    std::function<bool(UiWork)> poster() const;
    // User-interface thread: from now on nothing posted through this receiver runs.
    void close();
    bool isOpen() const { return alive_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> alive_;
};

// A sink for tests and for code without a toolkit: work waits in a queue until drain(). The
// toolkit's sink keeps its work in one too and runs it in turns (drainFor).
class UiWorkQueue : public UiWorkSink {
public:
    // The thread that builds the queue is its user-interface thread (the one that drains).
    UiWorkQueue();
    void post(UiWork work) override;
    bool isUiThread() const override;
    // Runs everything queued, including work that the drained work posts; returns how much ran.
    int drain();
    // Runs queued work in its order until none is left or `budget` has passed (the piece that
    // runs then ends first). True when work is left for a later turn.
    bool drainFor(std::chrono::steady_clock::duration budget);
    size_t pending() const;

private:
    // Runs the oldest work; false when none was queued.
    bool runNext();

    mutable std::mutex mutex_;
    std::deque<UiWork> queue_;
    const std::thread::id owner_;
};
