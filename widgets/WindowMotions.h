#pragma once
// The motions the window started on the drive that go on by themselves: the step generator's
// steps and the Test box's speed or torque. Before a modal box takes the window (a worker's
// error, a question, a file dialog) every one of them is stopped, its 0 on its way to the
// drive, so that no box ever stands between the user and a moving motor. User-interface
// thread only.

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
