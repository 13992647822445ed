/*
 * Keeps one process-wide atomic flag that any thread may set, clear or read.
 */
#include "core/ProgramClose.h"

#include <atomic>

namespace {

std::atomic<bool> closing{false};

}  // namespace

void beginProgramClose() { closing.store(true); }

bool programClosing() { return closing.load(); }

void endProgramClose() { closing.store(false); }
