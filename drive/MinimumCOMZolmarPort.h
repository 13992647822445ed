#pragma once
// The RS232 transport: the register protocol over one serial line. Requests are lower-case
// ASCII hexadecimal, most significant digit first, ending in "X" (read requests in the read
// terminator); replies are binary 16-bit words, low byte first, without echo or terminator.
// The port creates it when it opens a serial port name and deletes it when it closes.

#include "drive/COMPort.h"
#include "drive/MinimumZolmarPort.h"

#include <chrono>

class MinimumCOMZolmarPort : public MinimumZolmarPort, public COMPort {
public:
    MinimumCOMZolmarPort(MinimumZolmarPortData* data, const ComSettings* settings, char readRequestEnd = 'X');
    ~MinimumCOMZolmarPort() override;

    int open(const std::string& name, uint32_t baud) override;
    void close() override;
    bool isOpen() const override { return isLineOpen(); }
    std::string lastError() const override { return errorText(); }
    void clearError() override { clearErrorText(); }
    bool writeRegister(const Regid& regid, int32_t value, bool is32, bool isWrite) override;
    int readWords(const Regid& regid, int32_t* words, int count) override;
    int flush() override;
    int strayAfterReply() override;
    bool floods() const override { return lineFloods(); }
    bool answeredLate() const override { return answeredLate_; }
    // After a read that timed out: removes its answer should it still come, until the line
    // has been quiet for quietMs, and tells whether it came (answeredLate()). Returns the
    // bytes removed.
    int drainLateAnswer(int32_t quietMs);
    // Waits up to withinMs for an answer still owed to a read that timed out, and removes it
    // as drainLateAnswer does. For the end of work, where no later request would catch it.
    int awaitOwedAnswer(int32_t withinMs);

    // Before a drain that is to prove the readings taken before it (the closing drain of
    // work): waits until the line has been quiet since the last reply for as long as that
    // reply took from its request, at most quietMs, less the command wait the drain makes
    // anyway. An answer the drive still owes (its own, behind another answer read in its
    // place) comes within that time; a drain right behind the reply would find nothing.
    void awaitReplyTime();

    // The character that ends a read request ("X" unless the settings name another).
    char readRequestEnd() const { return readRequestEnd_; }
    void setReadRequestEnd(char end) { readRequestEnd_ = end; }

private:
    // Counts what a drain removed.
    int noteDrained(int removed);
    // How long the line must stay quiet for a late answer to count as not coming: the reply
    // time-out, at most a drive's turn-round.
    int32_t quietMs() const;

    char readRequestEnd_;
    // A read timed out or came short: its answer may still come, and must never be taken
    // for the next request's reply.
    bool outOfStep_ = false;
    // The read that put it out of step timed out: bytes that still come are its late answer.
    bool readTimedOut_ = false;
    // Replies still to be checked for bytes behind them, while a late answer may be on its way.
    int checkedRepliesLeft_ = 0;
    // The last drain after a read that timed out found its answer, followed by quiet.
    bool answeredLate_ = false;
    // When the last request went out, and when the last whole reply ended and how long it took.
    std::chrono::steady_clock::time_point requestSentAt_{}, replyEndedAt_{};
    std::chrono::steady_clock::duration replyTook_{};
};
