// The idle nudge: a pointer that stood still longer than the limit is moved by the offset
// and back on the next tick; a moving pointer, or the nudge switched off, moves nothing.
#include "widgets/IdleNudge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FakePointer {
    int x = 100, y = 100;
    std::vector<std::string> moves;
    EnergySavingPreventer::Pointer functions() {
        return {[this](int& px, int& py) {
                    px = x;
                    py = y;
                },
                [this](int dx, int dy) {
                    x += dx;
                    y += dy;
                    moves.push_back(std::to_string(dx) + "," + std::to_string(dy));
                }};
    }
};

TEST(IdleNudge, AStillPointerIsNudgedAfterTheLimitAndMovedBack) {
    FakePointer pointer;
    EnergySavingPreventer preventer(pointer.functions(), 60.0, -2, -2);
    preventer.tick(true, 1.0);    // first sight of the pointer
    preventer.tick(true, 30.0);
    preventer.tick(true, 61.0);   // 60 s still, not more
    EXPECT_TRUE(pointer.moves.empty());
    preventer.tick(true, 61.5);
    EXPECT_EQ(pointer.moves, (std::vector<std::string>{"-2,-2"}));
    preventer.tick(true, 62.0);   // moved back; the nudge itself counts as no movement
    EXPECT_EQ(pointer.moves, (std::vector<std::string>{"-2,-2", "2,2"}));
    EXPECT_EQ(pointer.x, 100);
    preventer.tick(true, 100.0);
    EXPECT_EQ(pointer.moves.size(), 2u) << "the idle time starts again at the nudge";
}

TEST(IdleNudge, AMovingPointerOrASwitchedOffNudgeMovesNothing) {
    FakePointer pointer;
    EnergySavingPreventer preventer(pointer.functions());
    preventer.tick(true, 1.0);
    pointer.x = 50;
    preventer.tick(true, 70.0);  // the user moved it
    preventer.tick(false, 200.0);
    EXPECT_TRUE(pointer.moves.empty());
}

}  // namespace
