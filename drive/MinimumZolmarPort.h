#pragma once
// The transport interface: moves single register requests and their reply words between
// the PC and one drive. The port owns one transport at a time (RS232 or CAN) and calls it
// only under the drive-access lock, so transports are not thread-safe. Register logic
// (widths, halves, signedness, masks) lives above; a transport knows regids, 16- or 32-bit
// values and reply words. It has no read of its own: the port makes each read of a request,
// the reply words and the line's proof around them (ZolmarPort::askForReply).

#include "core/ZolmarMutex.h"
#include "drive/Regid.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The port's record of request timing, counters and traces, shared with its transport by
// pointer (the transport never owns it). Texts are zero-terminated within 32 characters.
struct MinimumZolmarPortData {
    static constexpr size_t kTextSize = 32;

    // Timing settings, kept by resetData.
    int32_t waitCommand = 20;        // ms slept before every request
    int32_t waitReply = 0;           // ms slept between a read request and its reply
    int32_t flushBeforeCommand = 0;  // non-zero: drain stray input before every read (RS232: ms to wait)
    bool flushAfterWrite = false;    // RS232: flush the output after each request

    // Counters; the first four saturate at 2147483647.
    int32_t readsCompleted = 0;
    int32_t writesCompleted = 0;
    int32_t wordsRead = 0;
    int32_t bytesWritten = 0;  // CAN: frames
    char command[kTextSize] = {};  // the request being sent (RS232: the ASCII request itself)
    char reply[kTextSize] = {};    // hexadecimal trace of the reply of the current read
    char previousCommand[kTextSize] = {};
    char previousReply[kTextSize] = {};
    uint8_t flushed[kTextSize] = {};  // the first bytes the last RS232 drain removed
    char previousReadCommand[kTextSize] = {};
    char previousReadReply[kTextSize] = {};
    int32_t flushedTotal = 0;  // bytes (CAN: frames) drained since the port opened
    int32_t failedReads = 0;
    Regid firstFailedRegid;
    bool firstFailedIs32 = false;

    // Empties every counter and text and keeps the timing settings.
    void resetData();
    // Counts a failed register read and keeps the first one.
    void noteFailedRead(const Regid& regid, bool is32);
};

// counter += amount, stopping at 2147483647 instead of wrapping.
void addSaturating(int32_t& counter, int32_t amount);

class MinimumZolmarPort : private ZolmarClassNonCopyOrAssign {
public:
    explicit MinimumZolmarPort(MinimumZolmarPortData* data) : data_(data) {}
    virtual ~MinimumZolmarPort() = default;

    // 0 on success, else non-zero with lastError() saying why.
    virtual int open(const std::string& name, uint32_t baud) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual std::string lastError() const = 0;
    virtual void clearError() = 0;
    // Sends one request: a write, or with isWrite false for an extended or indexed regid the
    // read request for it. Plain ids ignore isWrite (a read request is a write of 0x3d).
    virtual bool writeRegister(const Regid& regid, int32_t value, bool is32, bool isWrite) = 0;
    // Reads up to `count` reply words, each sign-extended into `words` when given; returns how
    // many arrived complete.
    virtual int readWords(const Regid& regid, int32_t* words, int count) = 0;
    // Drains stray input: after a read that timed out or came short until the line is quiet
    // (its answer may still come), else what has arrived (RS232: waiting for a first byte as
    // long as the data record asks). Returns what could have been a reply: RS232 bytes, CAN
    // frames from the drive's identifier.
    virtual int flush() = 0;
    // Sleeps the command wait, then drains: every request runs this right before it is sent,
    // so that whatever arrived during the wait is never read as the request's reply. Returns
    // and keeps what the drain found.
    int drainBeforeRequest();
    // What the drain before the last request found: bytes that arrived where no reply was
    // due. The line was out of step, so the read before that request and a read that the
    // request begins are not to be trusted.
    int strayBeforeRequest() const { return strayBeforeRequest_; }
    // Called once a reply is complete: removes and returns the bytes that follow it. A reply
    // with bytes behind it may be another request's late answer, so its read fails. While a
    // late answer may still be on its way, waits a drive's turn-round for them.
    virtual int strayAfterReply() { return 0; }
    // The last drain ended because the line kept sending (lastError() names it).
    virtual bool floods() const { return false; }
    // The last drain found the answer of a read that had timed out, and the line fell quiet
    // behind it: a late answer, not a flood (lastError() names the request).
    virtual bool answeredLate() const { return false; }

    bool debug() const { return debug_; }
    void setDebug(bool debug) { debug_ = debug; }
    MinimumZolmarPortData* data() const { return data_; }

protected:
    MinimumZolmarPortData* data_;
    int strayBeforeRequest_ = 0;
    bool debug_ = false;  // trace lines of the CAN transport
};
