#pragma once
// Keeps a port's drive to one thread, as an EEPROM store does (the drive-access lock held the
// whole time), until the test lets go: post work() to a drive worker, wait until holding(),
// act, then release(). At the latest it lets go `safety` after it took the drive, so that a
// click that wrongly waits for the drive ends and its test fails instead of hanging. A click
// that returned while holding() did not wait for the drive: the tests check that by state, not
// by a time a loaded machine stretches.

#include <chrono>
#include <functional>
#include <memory>

class ZolmarPort;

class HeldDrive {
public:
    explicit HeldDrive(ZolmarPort& port, std::chrono::milliseconds safety = std::chrono::seconds(20));
    ~HeldDrive();  // lets go
    HeldDrive(const HeldDrive&) = delete;
    HeldDrive& operator=(const HeldDrive&) = delete;

    // The work that holds the drive: sends the store of bank 0 ("840000X") and keeps the lock.
    std::function<void()> work();
    // The work took the drive and has not let go yet.
    bool holding() const;
    void release();

private:
    struct State;
    ZolmarPort& port_;
    std::chrono::milliseconds safety_;
    std::shared_ptr<State> state_;
};
