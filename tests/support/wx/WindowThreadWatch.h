#pragma once
// Watches how long the window thread keeps work waiting while a test runs: a thread of its
// own hands the window thread one ping at a time through the toolkit's queue and notes how
// long each waited before it ran. The test pumps the loop meanwhile (guitest::waitUntil), as
// the program's loop runs; a window thread busy with something else answers late.

#include <chrono>
#include <memory>

namespace guitest {

class WindowThreadWatch {
public:
    WindowThreadWatch();  // starts watching
    ~WindowThreadWatch();
    WindowThreadWatch(const WindowThreadWatch&) = delete;
    WindowThreadWatch& operator=(const WindowThreadWatch&) = delete;

    // The longest wait of a ping so far, a ping still waiting now included.
    std::chrono::milliseconds longestWait() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace guitest
