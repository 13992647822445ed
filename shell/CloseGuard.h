#pragma once
// The bound on the window program's close. Once a close signal, File > Exit or the window's
// close box has started the close, the program ends within kCloseBound whatever the toolkit
// shows: the orderly close (boxes ended, workers stopped, port closed) is the normal way out,
// and this guard, which does not run on the window thread, is its bound. If the process still
// runs kCloseGuardDelay after the start (a toolkit dialog that does not end when asked, a box
// of the toolkit's own inside it, a wait for a drive that has gone), the guard sets every
// motion the window started at rest through the drive worker (widgets/WindowMotions.h),
// waiting for that at most kMotionHaltWait, logs and ends the process with kExitError.
//
// One guard per process, made by the window program before its window can close and removed
// once the toolkit has ended; without one (tests that close windows in their own process)
// startCloseGuard does nothing.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

inline constexpr std::chrono::milliseconds kCloseBound{3000};
inline constexpr std::chrono::milliseconds kCloseGuardDelay{2000};
inline constexpr std::chrono::milliseconds kMotionHaltWait{700};
static_assert(kCloseGuardDelay + kMotionHaltWait < kCloseBound, "the guard ends the process within the bound");

class CloseGuard {
public:
    // Installs itself as the process's guard.
    CloseGuard();
    // The close ended in order: the guard stands down.
    ~CloseGuard();
    CloseGuard(const CloseGuard&) = delete;
    CloseGuard& operator=(const CloseGuard&) = delete;

    // Any thread; the first call starts the clock, later ones do nothing.
    void start(const std::string& why);

private:
    void watch(std::chrono::steady_clock::time_point started);

    std::mutex mutex_;
    std::condition_variable standDown_;
    bool ended_ = false;
    std::thread thread_;
};

// Starts the process's guard, if there is one; any thread.
void startCloseGuard(const std::string& why);

// The guard's end, also for a second close signal: any thread; sets every motion the window
// started at rest through the drive worker (waiting at most kMotionHaltWait), logs `why` and
// ends the process with kExitError.
[[noreturn]] void haltMotionsAndEnd(const std::string& why);
