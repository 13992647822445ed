#include "drive/MinimumZolmarPort.h"

#include "core/FileUtil.h"

#include <algorithm>
#include <cstdint>
#include <limits>

void MinimumZolmarPortData::resetData() {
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
    int64_t sum = int64_t(counter) + amount;
    counter = int32_t(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
}

int MinimumZolmarPort::drainBeforeRequest() {
    if (data_->waitCommand) sleepMs(data_->waitCommand);
    return strayBeforeRequest_ = flush();
}

bool MinimumZolmarPort::readRegister(const Regid& regid, int32_t& value, bool is32) {
    // A plain register is asked for by writing its number to register 0x3d; an extended or
    // indexed one by the read request for its own code, which carries the index.
    int32_t id = regid.idWithoutHalf();
    bool sent = id < 0x100 && !regid.isIndexed() ? writeRegister(Regid(0x3d), id, false, false)
                                                 : writeRegister(regid, 0, false, false);
    bool ok = false;
    if (sent) {
        if (data_->waitReply) sleepMs(data_->waitReply);
        int32_t words[2];
        int32_t taken = value;
        if (is32) {
            ok = readWords(regid, words, 2) == 2;
            if (ok) taken = int32_t(uint32_t(words[1]) << 16 | (uint32_t(words[0]) & 0xffffu));
        } else {
            ok = readWords(regid, words, 1) == 1;
            if (ok) taken = int32_t(uint32_t(words[0]) & 0xffffu);
        }
        // Bytes where no reply was due, before the request or behind the reply: what was read
        // may have been another request's answer.
        if (ok && strayAfterReply() > 0) ok = false;
        if (strayBeforeRequest_ > 0) ok = false;
        if (ok) value = taken;
    }
    if (!ok) data_->noteFailedRead(regid, is32);
    return ok;
}
