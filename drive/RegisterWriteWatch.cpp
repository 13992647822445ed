/*
 * Keeps each thread's live watches as a chain: the constructor puts the new watch in front and the
 * destructor restores the outer one. Watches must therefore end on their own thread, in reverse
 * order of creation.
 */
#include "drive/RegisterWriteWatch.h"

#include <utility>

namespace {
thread_local RegisterWriteWatch* currentWatch = nullptr;
}  // namespace

RegisterWriteWatch::RegisterWriteWatch(Listener listener) : listener_(std::move(listener)), outer_(currentWatch) {
    currentWatch = this;
}

RegisterWriteWatch::~RegisterWriteWatch() { currentWatch = outer_; }

void RegisterWriteWatch::tell(const TakenWrite& write) {
    if (currentWatch != nullptr && currentWatch->listener_) currentWatch->listener_(write);
}
