#pragma once
// The one worker on which the drive operations that windows start run: a capture start, a
// register script, a manual read or write, an EEPROM command, a register-file transfer. The
// window thread only queues them and never waits on the drive; each request runs after every
// request asked before it (the order in which the user asked), then its result goes back
// through the asking window's hand-off, which drops it when the window has gone.
//
// A close asks the running request to end early (transfers, scripts and waits check
// stopRequested between registers and lines), drops the requests not yet started and joins
// the thread, before the refresh cycles stop and the port closes.
//
// Installed process-wide by the main window. Without one (batch mode, tests without windows)
// and on the worker itself a request runs at once on the calling thread.

#include "drive/ZolmarPort.h"
#include "widgets/UiHandOff.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class WrapSemaphore;

class DriveWorker {
public:
    // `driveLock`: the drive-access lock the requests take; the worker leaves its fair-order
    // registry when it ends.
    explicit DriveWorker(WrapSemaphore* driveLock = nullptr);
    ~DriveWorker();
    DriveWorker(const DriveWorker&) = delete;
    DriveWorker& operator=(const DriveWorker&) = delete;

    // Any thread: queues `work` behind every earlier request. False when the worker has
    // stopped (the work is dropped).
    bool post(std::function<void()> work);
    // On the worker: true once a close asked the running request to end.
    bool stopRequested() const;
    bool onWorker() const { return std::this_thread::get_id() == thread_.get_id(); }
    // True while a request runs or waits in the queue.
    bool busy() const;
    // Asks the running request to end, drops the queued ones and joins the thread; later
    // posts are dropped. Any thread but the worker's.
    void stopAndJoin();

private:
    void run();

    WrapSemaphore* driveLock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool running_ = false;  // a request is being run
    bool stop_ = false;
    std::thread thread_;
};

// Routes the user-interface thread's drive calls (drive/ZolmarPort.h) to a drive worker: the
// caller still gets its answer in place, but while the worker talks to the drive the calling
// thread runs `pump` every few milliseconds (the window goes on drawing and taking the
// workers' hand-offs; the user's keys and clicks wait). Calls made meanwhile queue behind the
// one waited for.
class DriveWorkerCalls : public DriveCallRouter {
public:
    DriveWorkerCalls(DriveWorker& worker, std::function<void()> pump) : worker_(worker), pump_(std::move(pump)) {}

    bool routes() const override { return onUiThread() && !worker_.onWorker(); }
    // False when the worker has stopped or dropped the call unrun (a close).
    bool run(const std::function<void()>& call) override;

private:
    DriveWorker& worker_;
    std::function<void()> pump_;
};

// The process-wide worker (nullptr removes it). Installed before the windows start asking.
void setDriveWorker(DriveWorker* worker);
DriveWorker* getDriveWorker();

// Runs `work` on the drive worker, then `done` on the user-interface thread through
// `receiver` (dropped when the receiver was closed meanwhile). Without a worker, or on the
// worker itself, both run at once on the calling thread.
void runOnDriveWorker(const UiHandOff& receiver, std::function<void()> work, std::function<void()> done = {});
// What a long request checks between its steps: a close asked it to end. False without a
// worker or off the worker.
bool driveWorkStopRequested();
