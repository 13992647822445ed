#pragma once
// The motions the window started on the drive that go on by themselves: the step generator's
// steps and the Test box's speed or torque. Before a modal box takes the window (a worker's
// error, a question, a file dialog) every one of them is stopped, its 0 on its way to the
// drive, so that no box ever stands between the user and a moving motor. User-interface
// thread only.

#include <chrono>
#include <cstdint>
#include <functional>

class WindowMotion {
public:
    virtual ~WindowMotion() = default;
    // Stops the motion without waiting for the drive (its 0 is queued on the drive worker's
    // short lane); nothing when it is at rest.
    virtual void stopMotion() = 0;
};

// Keeps `motion` in the list for as long as it lives.
class WindowMotionRegistration {
public:
    explicit WindowMotionRegistration(WindowMotion& motion);
    ~WindowMotionRegistration();
    WindowMotionRegistration(const WindowMotionRegistration&) = delete;
    WindowMotionRegistration& operator=(const WindowMotionRegistration&) = delete;

private:
    WindowMotion& motion_;
};

// Stops every registered motion.
void stopWindowMotions();

// A motion's last resort, for the guard that bounds the program's close: it runs off the
// window thread while the window thread may be held (a toolkit dialog, a wait for the drive),
// so it touches no window and nothing the window thread owns. `halt` runs on the drive
// worker's short lane: it stops the motion and writes its 0. A motion holds one while it
// moves; set and clear on any thread.
class MotionHalt {
public:
    MotionHalt() = default;
    ~MotionHalt() { clear(); }
    MotionHalt(const MotionHalt&) = delete;
    MotionHalt& operator=(const MotionHalt&) = delete;

    void set(std::function<void()> halt);
    void clear();

private:
    uint64_t id_ = 0;  // 0: none set
};

// Any thread: queues every halt that is set on the drive worker and waits until all have run,
// at most `wait`. False when one did not run in time or no worker took it.
bool haltMotionsOnDriveWorker(std::chrono::milliseconds wait);
