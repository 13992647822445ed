/*
 * Keeps the record's counters and settings for the transports, and pairs the command wait with the
 * transport's own flush.
 */
#include "drive/MinimumZolmarPort.h"

#include "core/FileUtil.h"

#include <algorithm>
#include <cstdint>
#include <limits>

void MinimumZolmarPortData::resetData() {
    // A new timing setting must be copied below, or every reset returns it to its default.
    MinimumZolmarPortData fresh;
    fresh.waitCommand = waitCommand;
    fresh.waitReply = waitReply;
    fresh.flushBeforeCommand = flushBeforeCommand;
    fresh.flushAfterWrite = flushAfterWrite;
    *this = fresh;
}

void MinimumZolmarPortData::noteFailedRead(const Regid& regid, bool is32) {
    if (failedReads == 0) {
        firstFailedRegid = regid;
        firstFailedIs32 = is32;
    }
    addSaturating(failedReads, 1);
}

void addSaturating(int32_t& counter, int32_t amount) {
    // Summed in 64 bits: 2147483647 + 1 gives 2147483648, then is cut back.
    int64_t sum = int64_t(counter) + amount;
    counter = int32_t(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
}

int MinimumZolmarPort::drainBeforeRequest() {
    if (data_->waitCommand) sleepMs(data_->waitCommand);
    return strayBeforeRequest_ = flush();
}
