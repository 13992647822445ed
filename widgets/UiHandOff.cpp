/*
 * Carries work from any thread to the user-interface thread and drops it once its receiver has
 * closed. Receivers share an atomic flag with everything they post; it is tested when work is
 * handed over and again just before it runs. Work from a thread with an open reading release is
 * held there first and reaches the sink only on release. UiWorkQueue is a sink that runs its work,
 * oldest first, on the thread that drains it.
 */
#include "widgets/UiHandOff.h"

#include "drive/ReadingRelease.h"

namespace {
std::atomic<UiWorkSink*> currentSink{nullptr};

bool postNow(const std::shared_ptr<std::atomic<bool>>& alive, UiWork work) {
    UiWorkSink* sink = getUiWorkSink();
    if (sink == nullptr || !alive->load()) return false;
    // The flag travels with the work: the receiver may be gone when it runs, the flag not.
    sink->post([alive, work = std::move(work)] {
        if (alive->load()) work();
    });
    return true;
}

bool postFor(const std::shared_ptr<std::atomic<bool>>& alive, UiWork work) {
    // A thread whose readings the line has not proven yet (a refresh cycle, a page fill)
    // hands nothing over before the proof; what rests on a doubted reading never goes.
    if (ReadingRelease* release = ReadingRelease::ofThisThread()) {
        // Tested now so that the caller learns of a drop at once. True afterwards means only that
        // the work is held; postNow tests sink and flag again on release.
        if (getUiWorkSink() == nullptr || !alive->load()) return false;
        release->hold([alive, work = std::move(work)]() mutable { postNow(alive, std::move(work)); });
        return true;
    }
    return postNow(alive, std::move(work));
}
}  // namespace

void setUiWorkSink(UiWorkSink* sink) { currentSink.store(sink); }

UiWorkSink* getUiWorkSink() { return currentSink.load(); }

bool onUiThread() {
    UiWorkSink* sink = getUiWorkSink();
    return sink != nullptr && sink->isUiThread();
}

UiHandOff::UiHandOff() : alive_(std::make_shared<std::atomic<bool>>(true)) {}

UiHandOff::~UiHandOff() { close(); }

bool UiHandOff::post(UiWork work) const { return postFor(alive_, std::move(work)); }

std::function<bool(UiWork)> UiHandOff::poster() const {
    // Copies the shared flag and not `this`, which is why the function stays usable after the
    // receiver is destroyed.
    return [alive = alive_](UiWork work) { return postFor(alive, std::move(work)); };
}

bool UiHandOff::runHereOrPost(UiWork work) const {
    UiWorkSink* sink = getUiWorkSink();
    if (sink == nullptr || !alive_->load()) return false;
    if (!sink->isUiThread()) return post(std::move(work));
    // Runs ahead of work that is already queued in the sink.
    work();
    return true;
}

int32_t UiHandOff::askHereOrPost(std::function<int32_t()> ask, int32_t elsewhere) const {
    UiWorkSink* sink = getUiWorkSink();
    if (sink == nullptr || !alive_->load()) return elsewhere;
    if (sink->isUiThread()) return ask();
    post([ask = std::move(ask)] { ask(); });
    return elsewhere;
}

void UiHandOff::close() { alive_->store(false); }

UiWorkQueue::UiWorkQueue() : owner_(std::this_thread::get_id()) {}

bool UiWorkQueue::isUiThread() const { return std::this_thread::get_id() == owner_; }

void UiWorkQueue::post(UiWork work) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
}

int UiWorkQueue::drain() {
    int ran = 0;
    while (runNext()) ++ran;
    return ran;
}

bool UiWorkQueue::drainFor(std::chrono::steady_clock::duration budget) {
    // The budget is checked after each piece, so at least one runs even with a budget of zero.
    // With 4 ms and pieces of 3 ms, the second ends at 6 ms and the turn stops.
    const auto end = std::chrono::steady_clock::now() + budget;
    while (runNext()) {
        if (std::chrono::steady_clock::now() >= end) return pending() != 0;
    }
    return false;
}

bool UiWorkQueue::runNext() {
    UiWork work;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty()) return false;
        work = std::move(queue_.front());
        queue_.pop_front();
    }
    // Runs with the mutex released, so the work may post to this same queue without deadlocking.
    work();
    return true;
}

size_t UiWorkQueue::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}
