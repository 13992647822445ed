#pragma once
// The workers on which the drive operations that windows start run, in two lanes:
// - the short lane: the window's own register reads and writes (a field commit, the Test box's
//   "+" and "O", a Stop, an EEPROM command, a manual read or write, a capture start or stop),
//   each a request or a few, run in the order the user asked them;
// - the long lane: the work that lasts (a register script with its SLEEP, a register-file
//   transfer, a full refresh), one job after the other in the order asked, on a thread of
//   its own.
// A long job takes the drive-access lock per request and gives it up between requests and
// during its waits, so a short request waits at most for the one request on the line (the
// lock's fair order hands it over next); a Stop is never queued behind long work. The window
// thread only queues; each result goes back through the asking window's hand-off, which drops
// it when the window has gone.
//
// A close asks the running long job to end early (transfers, scripts and waits check
// stopRequested between registers and lines) and drops the long jobs not yet started; the
// short requests already asked (a Stop's 0, the user's last write) still go out, then both
// threads are joined, before the refresh cycles stop and the port closes.
//
// Installed process-wide by the main window. Without one (batch mode, tests without windows)
// and on either lane's thread a request runs at once on the calling thread.

#include "drive/ZolmarPort.h"
#include "widgets/UiHandOff.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class WrapSemaphoreRegistry;

class DriveWorker {
public:
    enum class Lane { Short, Long };

    // `driveLock`: the registry of the drive-access lock the requests take; each lane's
    // thread leaves its fair order when it ends.
    explicit DriveWorker(WrapSemaphoreRegistry* driveLock = nullptr);
    ~DriveWorker();
    DriveWorker(const DriveWorker&) = delete;
    DriveWorker& operator=(const DriveWorker&) = delete;

    // Any thread: queues `work` behind every earlier request of its lane. False when the
    // worker has stopped (the work is dropped).
    bool post(std::function<void()> work, Lane lane = Lane::Short);
    // On either lane: true once a close asked the running work to end.
    bool stopRequested() const;
    // The same as a flag that drive work can watch (ZolmarPort::GiveUpScope).
    const std::atomic<bool>& stopFlag() const { return stopFlag_; }
    bool onWorker() const;
    // True while a request of either lane runs or waits in its queue.
    bool busy() const;
    // Asks the running long job to end, drops the queued long jobs, runs the short requests
    // already queued and joins both threads; later posts are dropped. Any thread but the
    // worker's.
    void stopAndJoin();

private:
    struct Queue {
        std::deque<std::function<void()>> work;
        bool running = false;  // a request is being run
        std::thread thread;
    };
    void run(Queue& queue);

    WrapSemaphoreRegistry* driveLock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Queue short_, long_;
    std::thread::id shortId_, longId_;  // set once before any request
    bool stop_ = false;
    std::atomic<bool> stopFlag_{false};  // stop_, for watchers that take no mutex
};

// The process-wide worker (nullptr removes it). Installed before the windows start asking.
void setDriveWorker(DriveWorker* worker);
DriveWorker* getDriveWorker();
// Any thread, also one that runs beside the close (its guard): queues `work` on the short lane
// of the installed worker, which a close still drains before it joins. False when none is
// installed or it has stopped.
bool postToInstalledDriveWorker(std::function<void()> work);

// Runs `work` on the drive worker's short lane, then `done` on the user-interface thread
// through `receiver` (dropped when the receiver was closed meanwhile). Without a worker, or on
// the worker itself, both run at once on the calling thread. The work's readings are proven
// (ZolmarPort::ProvenJob) before `done` is posted: what the work hands over itself waits for
// the proof, and a stamp `done` checks sees the doubts the line raised against them.
void runOnDriveWorker(const UiHandOff& receiver, std::function<void()> work, std::function<void()> done = {});
// The same on the long lane, for work that lasts: it must take the drive lock per request.
void runLongOnDriveWorker(const UiHandOff& receiver, std::function<void()> work, std::function<void()> done = {});
// What a long request checks between its steps: a close asked it to end. False without a
// worker or off the worker.
bool driveWorkStopRequested();
