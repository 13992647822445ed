#include "widgets/DriveWorker.h"

#include "drive/WrapSemaphore.h"

#include <atomic>
#include <optional>

namespace {

std::atomic<DriveWorker*> currentWorker{nullptr};
// Held while the worker is swapped and by a post from a thread that may race with the close:
// such a post reaches a worker that is still installed, and so is still to be joined.
std::mutex swapping;
// The worker whose thread this is: a close removes the process-wide one before it stops it,
// and the request running then must still learn of the stop.
thread_local DriveWorker* runningOnThisThread = nullptr;

}  // namespace

DriveWorker::DriveWorker(WrapSemaphoreRegistry* driveLock) : driveLock_(driveLock) {
    short_.thread = std::thread(&DriveWorker::run, this, std::ref(short_));
    long_.thread = std::thread(&DriveWorker::run, this, std::ref(long_));
    // Kept apart from the threads, which a close joins while the other lane may still ask.
    shortId_ = short_.thread.get_id();
    longId_ = long_.thread.get_id();
}

DriveWorker::~DriveWorker() { stopAndJoin(); }

bool DriveWorker::post(std::function<void()> work, Lane lane) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (stop_) return false;
        (lane == Lane::Long ? long_ : short_).work.push_back(std::move(work));
    }
    wake_.notify_all();
    return true;
}

bool DriveWorker::stopRequested() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return stop_;
}

bool DriveWorker::onWorker() const {
    const std::thread::id self = std::this_thread::get_id();
    return self == shortId_ || self == longId_;
}

bool DriveWorker::busy() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return short_.running || !short_.work.empty() || long_.running || !long_.work.empty();
}

void DriveWorker::stopAndJoin() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
        stopFlag_ = true;
        long_.work.clear();
    }
    wake_.notify_all();
    if (onWorker()) return;
    for (Queue* queue : {&long_, &short_})
        if (queue->thread.joinable()) queue->thread.join();
}

void DriveWorker::run(Queue& queue) {
    runningOnThisThread = this;
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> hold(mutex_);
            queue.running = false;
            wake_.wait(hold, [&] { return stop_ || !queue.work.empty(); });
            // A close drops the long jobs (stopAndJoin emptied their queue) and drains the
            // short requests: a Stop asked before the close still reaches the drive.
            if (queue.work.empty()) break;
            work = std::move(queue.work.front());
            queue.work.pop_front();
            queue.running = true;
        }
        work();
    }
    if (driveLock_ != nullptr) driveLock_->removeThread();
}

void setDriveWorker(DriveWorker* worker) {
    std::lock_guard<std::mutex> hold(swapping);
    currentWorker.store(worker);
}

bool postToInstalledDriveWorker(std::function<void()> work) {
    std::lock_guard<std::mutex> hold(swapping);
    DriveWorker* worker = currentWorker.load();
    return worker != nullptr && worker->post(std::move(work));
}

DriveWorker* getDriveWorker() { return currentWorker.load(); }

namespace {

void runOnLane(DriveWorker::Lane lane, const UiHandOff& receiver, std::function<void()> work,
               std::function<void()> done) {
    DriveWorker* worker = getDriveWorker();
    if (worker == nullptr || worker->onWorker()) {
        work();
        if (done) done();
        return;
    }
    // The result goes back through the receiver's poster: dropped once the receiver closed.
    // A request cut short by a close reports nothing: the window is going.
    // A short request's readings are proven before anything is shown of them: what it hands
    // over itself waits for the proof, and `done` goes once the line was drained behind them,
    // so a display of the result sees whatever doubt the line raised against them. (Long work
    // proves its own: a transfer's rounds, a cycle's reads; a script's output is not held
    // through its waits.)
    worker->post([worker, lane, post = receiver.poster(), work = std::move(work), done = std::move(done)]() mutable {
        {
            std::optional<ZolmarPort::ProvenJob> proven;
            if (lane == DriveWorker::Lane::Short) proven.emplace();
            work();
        }
        if (done && !worker->stopRequested()) post(std::move(done));
    }, lane);
}

}  // namespace

void runOnDriveWorker(const UiHandOff& receiver, std::function<void()> work, std::function<void()> done) {
    runOnLane(DriveWorker::Lane::Short, receiver, std::move(work), std::move(done));
}

void runLongOnDriveWorker(const UiHandOff& receiver, std::function<void()> work, std::function<void()> done) {
    runOnLane(DriveWorker::Lane::Long, receiver, std::move(work), std::move(done));
}

bool driveWorkStopRequested() {
    return runningOnThisThread != nullptr && runningOnThisThread->stopRequested();
}
