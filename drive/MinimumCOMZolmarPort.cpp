#include "drive/MinimumCOMZolmarPort.h"

#include "core/FileUtil.h"
#include "core/TextFunctions.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Writes `digits` lower-case hexadecimal digits of the value, most significant first, and
// returns the end. Every request and trace is built from fixed-width fields, so this does
// what "%0Nx" would, without a printf call on each of the many requests of a refresh.
char* putHex(char* out, uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i) out[i] = kDigits[value & 0xfu], value >>= 4;
    return out + digits;
}

// After a read that timed out, the next reply is checked for a late answer in front of it. A
// drive answers in order: a late answer that has not come before the next reply ends comes
// before the next request, where the drain finds it.
constexpr int kCheckedReplies = 1;
// The longest a drive takes to turn round and answer; the checks wait no longer than this.
constexpr int32_t kTurnRoundMs = 100;

}  // namespace

MinimumCOMZolmarPort::MinimumCOMZolmarPort(MinimumZolmarPortData* data, const ComSettings* settings,
                                           char readRequestEnd)
    : MinimumZolmarPort(data), COMPort(settings), readRequestEnd_(readRequestEnd) {}

MinimumCOMZolmarPort::~MinimumCOMZolmarPort() { close(); }

int MinimumCOMZolmarPort::open(const std::string& name, uint32_t baud) {
    close();
    data_->resetData();
    outOfStep_ = readTimedOut_ = answeredLate_ = false;
    checkedRepliesLeft_ = 0;
    return COMPort::open(name, baud);
}

void MinimumCOMZolmarPort::close() { COMPort::close(); }

bool MinimumCOMZolmarPort::writeRegister(const Regid& regid, int32_t value, bool is32, bool isWrite) {
    if (!isOpen()) return false;
    // The drain before the request proves the reading before it, as the closing drain does:
    // without a command wait it would come right behind the last reply, before an answer
    // still owed (the real one behind a repeated answer read in its place) could arrive.
    awaitReplyTime();
    drainBeforeRequest();
    std::memcpy(data_->previousCommand, data_->command, sizeof data_->command);
    std::memcpy(data_->previousReply, data_->reply, sizeof data_->reply);
    data_->command[0] = 0;
    if (std::string why = regid.validate(); !why.empty()) {
        errorText_ = why;
        return false;
    }

    // At most 4 + 8 digits, the terminator and the text's zero: the request always fits.
    static_assert(MinimumZolmarPortData::kTextSize >= 4 + 8 + 1 + 1);
    char* request = data_->command;
    char* end = request;
    uint32_t bits = uint32_t(value);
    uint32_t id = uint32_t(regid.idWithoutHalf());
    if (id < 0x100 && !regid.isIndexed()) {
        // A plain id; register 0x3d is the read request and ends in the read terminator.
        end = putHex(end, id, 2);
        end = is32 ? putHex(end, bits, 8) : putHex(end, bits & 0xffffu, 4);
        *end++ = id == 0x3d ? readRequestEnd_ : 'X';
    } else {
        int32_t code = regid.code16();
        if (code < 0 || code > 0xffff) return false;
        if (!isWrite) {
            *end++ = '3';
            *end++ = 'd';
            end = putHex(end, uint32_t(code), 4);
            *end++ = readRequestEnd_;
        } else {
            end = putHex(end, uint32_t(code), 4);
            end = is32 ? putHex(end, bits, 8) : putHex(end, bits & 0xffffu, 4);
            *end++ = 'X';
        }
    }
    *end = 0;
    const int length = int(end - request);

    data_->reply[0] = 0;
    int written = write(request, length);
    if (written != length) {
        errorText_ = stringPrintf("Timed out after writing %d of %d bytes, %s", written, length, request);
        return false;
    }
    requestSentAt_ = std::chrono::steady_clock::now();
    if (data_->flushAfterWrite && COMPort::flush() != 0) return false;
    addSaturating(data_->writesCompleted, 1);
    addSaturating(data_->bytesWritten, length);
    return true;
}

int MinimumCOMZolmarPort::readWords(const Regid& /*regid*/, int32_t* words, int count) {
    if (!isOpen() || count < 1) return 0;
    char* trace = data_->reply;
    const size_t traceSize = sizeof data_->reply;
    // Words come low byte first and are handed on sign-extended.
    auto wordAt = [](const uint8_t* bytes) { return uint16_t(bytes[0] | bytes[1] << 8); };
    int received = 0;
    int complete = 0;
    if (count <= 2) {
        // One or two words in a single read, traced as one number once all arrived.
        uint8_t bytes[4];
        received = read(bytes, count * 2);
        complete = received / 2;
        for (int i = 0; words && i < complete; ++i) words[i] = int16_t(wordAt(bytes + 2 * i));
        if (complete == 1 && count == 1) *putHex(trace, wordAt(bytes), 4) = 0;
        if (complete == 2) *putHex(trace, uint32_t(wordAt(bytes + 2)) << 16 | wordAt(bytes), 8) = 0;
    } else {
        // Longer replies word by word; the trace shows the bytes as received, up to 8 words.
        trace[0] = 0;
        size_t traced = 0;
        while (complete < count) {
            uint8_t bytes[2];
            int got = read(bytes, 2);
            received += got;
            if (got < 2) break;
            if (words) words[complete] = int16_t(wordAt(bytes));
            if (complete < 8 && traced + 1 < traceSize) {
                std::snprintf(trace + traced, traceSize - traced, "%02x%02x", bytes[0], bytes[1]);
                traced = std::strlen(trace);
            }
            ++complete;
        }
    }
    if (complete == count) {
        replyEndedAt_ = std::chrono::steady_clock::now();
        replyTook_ = replyEndedAt_ - requestSentAt_;
        addSaturating(data_->readsCompleted, 1);
        addSaturating(data_->wordsRead, count);
    } else {
        errorText_ = stringPrintf("Timed out after reading %d of %d bytes, %s", received, count * 2, trace);
        outOfStep_ = true;
        readTimedOut_ = true;
        checkedRepliesLeft_ = kCheckedReplies;
    }
    return complete;
}

int MinimumCOMZolmarPort::flush() {
    // Whatever is already received is stale (a late answer, the rest of a longer one) and
    // would be read as the next reply, shifting every reading after it; it is always removed.
    // After a read that timed out, its answer may still be on its way: the next request
    // waits until the line has been quiet for a reply's time-out, at most a turn-round (an
    // answer later still is caught behind the next reply). Else a wait for a first stray
    // byte only when one is set.
    answeredLate_ = false;
    if (outOfStep_) return drainLateAnswer(quietMs());
    int removed = data_->flushBeforeCommand == 0
                      ? drainReceived(data_->flushed, int(sizeof data_->flushed))
                      : drain(data_->flushBeforeCommand, data_->flushed, int(sizeof data_->flushed));
    // Bytes where no reply was due may be the first part of more (a split or repeated
    // answer): the request waits until the line has fallen quiet, so that the rest is not
    // read as its reply, and that reply is checked for bytes behind it.
    if (removed > 0 && !lineFloods()) {
        removed += drainUntilQuiet(quietMs(), nullptr, 0);
        checkedRepliesLeft_ = kCheckedReplies;
    }
    return noteDrained(removed);
}

int MinimumCOMZolmarPort::strayAfterReply() {
    // A late answer that came after the quiet wait is read in place of the reply, and the
    // reply follows it within the drive's turn-round: that long the line must stay quiet.
    // Otherwise only what has already arrived is looked at, which costs no wait.
    int removed = 0;
    if (checkedRepliesLeft_ > 0) {
        removed = drainUntilQuiet(quietMs(), data_->flushed, int(sizeof data_->flushed));
        --checkedRepliesLeft_;
    } else {
        removed = drainReceived(data_->flushed, int(sizeof data_->flushed));
        // Whether the line then falls quiet tells a late answer from a line that keeps sending.
        if (removed > 0 && !lineFloods()) removed += drainUntilQuiet(quietMs(), nullptr, 0);
    }
    if (removed > 0) {
        if (!lineFloods()) errorText_ = stringPrintf("%d stray bytes after the reply %s", removed, data_->reply);
        outOfStep_ = true;
        checkedRepliesLeft_ = kCheckedReplies;
    }
    return noteDrained(removed);
}

int MinimumCOMZolmarPort::drainLateAnswer(int32_t quietMs) {
    answeredLate_ = false;
    int removed = drainUntilQuiet(quietMs, data_->flushed, int(sizeof data_->flushed));
    if (readTimedOut_ && removed > 0 && !lineFloods()) {
        // The bytes came after the read had given up, and the line fell quiet behind them:
        // the drive answered late, it did not flood. The request still stands in the record.
        answeredLate_ = true;
        errorText_ = stringPrintf("%s answered late: %d bytes after the read's time-out", data_->command, removed);
    }
    outOfStep_ = false;
    readTimedOut_ = false;
    return noteDrained(removed);
}

int MinimumCOMZolmarPort::awaitOwedAnswer(int32_t withinMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(withinMs);
    int removed = 0;
    do {
        readTimedOut_ = true;  // whatever comes now is the owed answer, not a flood
        removed = drainLateAnswer(quietMs());
    } while (removed == 0 && !lineFloods() && std::chrono::steady_clock::now() < until);
    return removed;
}

void MinimumCOMZolmarPort::awaitReplyTime() {
    using Clock = std::chrono::steady_clock;
    if (replyEndedAt_ == Clock::time_point{}) return;
    const Clock::duration quiet = std::min<Clock::duration>(replyTook_, std::chrono::milliseconds(quietMs())) -
                                  std::chrono::milliseconds(std::max(data_->waitCommand, 0));
    const Clock::time_point until = replyEndedAt_ + quiet;
    const Clock::time_point now = Clock::now();
    if (until > now) std::this_thread::sleep_for(until - now);
}

int32_t MinimumCOMZolmarPort::quietMs() const { return std::clamp(replyTimeoutMs(), 1, kTurnRoundMs); }

int MinimumCOMZolmarPort::noteDrained(int removed) {
    addSaturating(data_->flushedTotal, removed);
    return removed;
}
