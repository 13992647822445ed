/*
 * Collects stop functions and runs them newest first, at the latest on destruction.
 */
#include "shell/WorkerShutdown.h"

#include "core/LogFile.h"

WorkerShutdown::~WorkerShutdown() { stopAll(); }

void WorkerShutdown::add(const std::string& name, std::function<void()> stopAndJoin) {
    if (stopped_) {
        // Too late to run beside the windows: stop it at once.
        stopAndJoin();
        return;
    }
    workers_.push_back({name, std::move(stopAndJoin)});
}

void WorkerShutdown::stopAll() {
    if (stopped_) return;
    // Set before the loop, so an add made from inside a stop function cannot grow the vector being
    // walked.
    stopped_ = true;
    for (auto it = workers_.rbegin(); it != workers_.rend(); ++it) {
        it->stopAndJoin();
        logPrintf("INFO  stopped %s\n", it->name.c_str());
    }
    workers_.clear();
}
