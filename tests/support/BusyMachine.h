#pragma once
// How far beyond its own time a wait may end on a loaded machine. A test of a deadline (a read
// gives up after its time-out, a close ends within its guard) keeps the exact lower bound and
// allows this much above it: enough for a sanitized program whose cores are all busy with other
// work, and still far below a wait that never ends. Tests of anything else wait for a state.

#include <chrono>

namespace busymachine {

inline constexpr std::chrono::milliseconds kSlack{10000};
inline constexpr double kSlackMs = 10000.0;
inline constexpr double kSlackSeconds = 10.0;

}  // namespace busymachine
