/*
 * Ends the process from a separate thread when an orderly close takes too long. startCloseGuard
 * reaches the registered guard through a mutex-protected pointer, and start launches the watch
 * thread. Destroying the guard before the deadline wakes and joins that thread; otherwise it
 * enters haltMotionsAndEnd, which does not return.
 */
#include "shell/CloseGuard.h"

#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "shell/MorvexApp.h"
#include "widgets/WindowMotions.h"

#include <unistd.h>

namespace {

std::mutex installedMutex;
CloseGuard* installed = nullptr;

}  // namespace

CloseGuard::CloseGuard() {
    std::lock_guard<std::mutex> hold(installedMutex);
    installed = this;
}

CloseGuard::~CloseGuard() {
    {
        // Unregistering takes the mutex startCloseGuard holds throughout start, so no such call is
        // still using the guard afterwards.
        std::lock_guard<std::mutex> hold(installedMutex);
        if (installed == this) installed = nullptr;
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        ended_ = true;
    }
    standDown_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CloseGuard::start(const std::string& why) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (thread_.joinable() || ended_) return;
    logPrintf("INFO  the close began (%s): the program ends within %d ms\n", why.c_str(), int(kCloseBound.count()));
    thread_ = std::thread(&CloseGuard::watch, this, std::chrono::steady_clock::now());
}

void CloseGuard::watch(std::chrono::steady_clock::time_point started) {
    {
        std::unique_lock<std::mutex> hold(mutex_);
        // The predicate catches an ended_ set before the wait began and ignores spurious wakes.
        if (standDown_.wait_until(hold, started + kCloseGuardDelay, [this] { return ended_; })) return;
    }
    haltMotionsAndEnd(stringPrintf("the close has not ended after %d ms", int(kCloseGuardDelay.count())));
}

void haltMotionsAndEnd(const std::string& why) {
    logPrintf("ERROR %s: the motions are set at rest and the program ends\n", why.c_str());
    // At worst 2000 + 700 = 2700 ms have been spent waiting here, leaving 300 ms of kCloseBound.
    if (!haltMotionsOnDriveWorker(kMotionHaltWait))
        logPrintf("ERROR a motion's 0 did not reach the drive within %d ms\n", int(kMotionHaltWait.count()));
    logFlush();
    // Nothing more of the orderly close may run: the window thread may be inside any of it.
    _exit(kExitError);
}

void startCloseGuard(const std::string& why) {
    std::lock_guard<std::mutex> hold(installedMutex);
    if (installed != nullptr) installed->start(why);
}
