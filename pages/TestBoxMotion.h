#pragma once
// What the status bar's Test box has set moving: the registers its "+" and "-" gave a value
// other than 0 that no 0 has followed. A close, and a modal box, set each of them to 0, so the
// motor does not turn on behind a box or after the program has gone.

#include "drive/Regid.h"

#include <cstdint>
#include <vector>

class TestBoxMotion {
public:
    // The Test box wrote `value` to `regid` (0 ends the register's motion).
    void written(const Regid& regid, int32_t value);
    bool moving() const { return !moving_.empty(); }
    const std::vector<Regid>& movingRegisters() const { return moving_; }
    // The registers still moving, in the order they were set; forgotten here.
    std::vector<Regid> takeMoving();

private:
    std::vector<Regid> moving_;
};
