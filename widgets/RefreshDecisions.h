#pragma once
// The decisions of a described page's refresh cycle that need no window: when an evaluate
// element fires (its trigger keyword over the previous and the new condition result), when
// a group box repaints its children (the countdown), and how many child repaints one cycle
// may do (the limiter with its carried-over queue). An evaluate element that fires on the
// refresh worker only records it; its question and actions run in the user-interface phase
// (takeFired there), never on the worker and never under the drive-access lock.

#include "core/ExpressionItemList.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

enum class TriggerKind { kRising, kFalling, kTrue, kFalse, kAlways, kChange, kNever };

// The keyword the label begins with; an empty label rises; any other text never fires.
TriggerKind triggerKindOfLabel(const std::string& label);

// The state of one evaluate element between evaluations.
class EvaluateTrigger {
public:
    explicit EvaluateTrigger(TriggerKind kind) : kind_(kind) {}
    // Feeds the new condition result; true when the element fires. Called on the worker.
    bool evaluate(const ExpressionResult& result);
    // Records a firing for the user-interface phase (thread-safe).
    void recordFired() { pending_.fetch_add(1, std::memory_order_acq_rel); }
    // The firings recorded since the last call; the user-interface phase runs them.
    int32_t takeFired() { return pending_.exchange(0, std::memory_order_acq_rel); }

private:
    TriggerKind kind_;
    bool previousTruth_ = false;
    std::optional<ExpressionResult> previous_;
    std::atomic<int32_t> pending_{0};
};

// oneIn > 1 lets only every oneIn-th call through, starting with the first.
bool evaluateThisCall(int32_t oneIn, int32_t& counter);

// A group box's refresh countdown: o mod 100 > 1 counts down without refreshing, otherwise
// the value becomes o / 100 and the children are refreshed (0 is nothing pending).
struct CountdownStep {
    int32_t next = 0;
    bool refreshNow = false;
};
CountdownStep countdownStep(int32_t countdown);

// Bounds child repaints per cycle; what is over the limit waits in a queue (oldest first)
// for later cycles. At the queue's cap the oldest are repainted at once.
template <typename Item>
class RefreshLimiter {
public:
    using Call = std::function<void(Item)>;
    explicit RefreshLimiter(Call call) : call_(std::move(call)) {}

    // A new cycle with the limit ("refreshChildrenLimit=", negative = none).
    void startCycle(int32_t limit, size_t cap = 1000) {
        limit_ = limit;
        cap_ = cap;
        calls_ = 0;
    }
    bool mayCall() const { return limit_ < 0 || calls_ < limit_; }
    void submit(Item item) {
        if (queue_.empty() && mayCall()) {
            callNow(item);
            return;
        }
        while (!queue_.empty() && queue_.size() >= cap_) {
            callNow(queue_.front());
            queue_.pop_front();
        }
        queue_.push_back(item);
    }
    int32_t processQueue() {
        int32_t done = 0;
        while (!queue_.empty() && mayCall()) {
            callNow(queue_.front());
            queue_.pop_front();
            ++done;
        }
        return done;
    }
    size_t queued() const { return queue_.size(); }

private:
    void callNow(Item item) {
        ++calls_;
        call_(item);
    }
    Call call_;
    std::deque<Item> queue_;
    int32_t limit_ = -1;
    size_t cap_ = 1000;
    int32_t calls_ = 0;
};

// Visibility of a group box's child: hidden with its box, else its own expression (none =
// visible).
inline bool childVisible(bool parentVisible, std::optional<bool> ownVisible) {
    return parentVisible && ownVisible.value_or(true);
}
