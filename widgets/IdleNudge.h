#pragma once
// Keeps the desktop from going to sleep while a drive is being watched: when the mouse
// pointer has not moved for the idle limit, it is nudged by a small offset and moved back
// on the next tick. The pointer is read and moved through two functions the window library
// gives (tests give their own), so the timing logic runs without a display.

#include <cstdint>
#include <functional>

class EnergySavingPreventer {
public:
    struct Pointer {
        std::function<void(int& x, int& y)> position;  // where the pointer is
        std::function<void(int dx, int dy)> moveBy;    // a relative move
    };
    EnergySavingPreventer(Pointer pointer, double idleLimitSeconds = 60.0, int dx = -2, int dy = -2)
        : pointer_(std::move(pointer)), idleLimit_(idleLimitSeconds), dx_(dx), dy_(dy) {}

    // Once per refresh cycle, at `nowSeconds` of a steady clock.
    void tick(bool enabled, double nowSeconds);
    // Whether the nudge runs for "preventPCEnergySaving=" `mode`: 1 always, 2 while a drive
    // connection is not offline, any other value never.
    static bool enabledFor(int32_t mode, bool offline) { return mode == 1 || (mode == 2 && !offline); }
    bool nudged() const { return nudged_; }

private:
    Pointer pointer_;
    double idleLimit_;
    int dx_, dy_;
    double lastMove_ = 0;  // 0: not yet
    int lastX_ = 0, lastY_ = 0;
    bool nudged_ = false;
};
