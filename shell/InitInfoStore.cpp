/*
 * Gathers error and warning lines from the log into one growing list under a single lock. The
 * callback filters a line, then the store puts the waiting batch header before the first line that
 * follows, so a batch without warnings leaves no header behind.
 */
#include "shell/InitInfoStore.h"

#include <strings.h>

int32_t InitInfoStore::addLine(const std::string& line) {
    std::lock_guard guard(lock_);
    if (!collecting_) return -1;
    if (!pendingHeader_.empty()) {
        lines_.push_back(pendingHeader_);
        pendingHeader_.clear();
    }
    changed_ = true;
    lines_.push_back(line);
    // The header counts too: in an empty store with a header waiting, the first line gets index 1.
    return int32_t(lines_.size() - 1);
}

void InitInfoStore::startBatch(const std::string& headerLine) {
    std::lock_guard guard(lock_);
    // Earlier lines stay; a header still waiting from a batch without lines is replaced.
    pendingHeader_ = headerLine;
    changed_ = false;
    collecting_ = true;
}

void InitInfoStore::setCollecting(bool collecting) {
    std::lock_guard guard(lock_);
    collecting_ = collecting;
}

bool InitInfoStore::collecting() {
    std::lock_guard guard(lock_);
    return collecting_;
}

bool InitInfoStore::changed() {
    std::lock_guard guard(lock_);
    return changed_;
}

bool InitInfoStore::takeChanged() {
    std::lock_guard guard(lock_);
    bool was = changed_;
    changed_ = false;
    return was;
}

std::vector<std::string> InitInfoStore::lines() {
    std::lock_guard guard(lock_);
    return lines_;
}

InitInfoStore& getInitInfoStore() {
    // Never destroyed: the log may still call back from threads and static destructors.
    static InitInfoStore* store = new InitInfoStore;
    return *store;
}

void initInfoLogCallback(const char* line, int32_t /*userValue*/) {
    InitInfoStore& store = getInitInfoStore();
    // The lock is released again before addLine takes it, so collecting may end in between;
    // addLine therefore tests it once more.
    if (line == nullptr || *line == 0 || !store.collecting()) return;
    const char* text = line;
    while (*text == '\t' || *text == '\n' || *text == '\r' || *text == ' ') ++text;
    if (strncasecmp(text, "ERROR", 5) == 0 || strncasecmp(text, "WARN", 4) == 0) store.addLine(line);
}

void setInitInfoCollecting(bool collecting) { getInitInfoStore().setCollecting(collecting); }
