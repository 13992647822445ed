#pragma once
// The Home page's link area: where a click opens the configured home link, and the guard
// that opens it at most once in two seconds (a double click or a bouncing button would open
// two browser tabs).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// True when `url` is not empty and (x, y) lies strictly inside the rectangle (a point on its
// border is outside). Page pixels, unscaled.
bool isInHomeLinkArea(const std::string& url, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x,
                      int32_t y);

// The time of the last opening in whole seconds of a monotonic clock (a clock set back by
// the user or by time synchronisation neither blocks nor repeats an opening). A click is
// refused while now <= last opening + 2.
class HomeLinkGuard {
public:
    static constexpr int64_t kGuardSeconds = 2;

    // `clock` (whole seconds) replaces the steady clock; none restores it.
    void setClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
    int64_t now() const;
    // Whether a click at `now()` may open the link.
    bool mayOpen() const;
    // The link was opened: the time is taken after the opening call returned.
    void opened();
    void reset() { lastOpened_.reset(); }

private:
    std::function<int64_t()> clock_;
    std::optional<int64_t> lastOpened_;  // none: never opened in this run
};

// The program's one guard (there is one Home page). User-interface thread.
HomeLinkGuard& homeLinkGuard();
