#pragma once
// The CAN transport: the register protocol in CAN frames on one channel. A request is one
// frame with the transmit identifier holding the RS232 request as little-endian bytes (plain
// id: the id byte and 2 or 4 value bytes; extended or indexed: the 16-bit code and the value,
// or 3d 00 and the code for a read request). Replies come from the receive identifier and
// repeat the register (1 byte) or code (2 bytes) in front of their words; other frames are
// dropped. The port creates it when it opens a CAN channel name and deletes it on close.

#include "core/Stopwatch.h"
#include "drive/CANParameters.h"
#include "drive/CANPort.h"
#include "drive/MinimumZolmarPort.h"

#include <memory>

class MinimumCANZolmarPort : public MinimumZolmarPort {
public:
    // The channel is owned; the parameters are not, and without them the built-in defaults
    // of the reply deadline serve and frames go out and are expected with identifier 0.
    MinimumCANZolmarPort(MinimumZolmarPortData* data, std::unique_ptr<CANPort> channel,
                         const CANParameters* parameters);
    ~MinimumCANZolmarPort() override;

    // Opens the channel with the parameters' bit rate (`bitRate` only without parameters).
    int open(const std::string& name, uint32_t bitRate) override;
    void close() override;
    bool isOpen() const override { return channel_ && channel_->isOpen(); }
    std::string lastError() const override { return errorText_; }
    void clearError() override { errorText_.clear(); }
    bool writeRegister(const Regid& regid, int32_t value, bool is32, bool isWrite) override;
    int readWords(const Regid& regid, int32_t* words, int count) override;
    // Discards every waiting frame (at most 999); returns those from the drive's identifier.
    int flush() override;
    int strayAfterReply() override;

    // Seconds a read of `count` words waits for its reply.
    double replyDeadline(int count) const;
    CANPort* channel() const { return channel_.get(); }

private:
    // The next received frame, or none when nothing is waiting.
    std::unique_ptr<CANMessage> receive();
    // Removes the frames received so far (at most 999); returns those from the drive.
    int drainFrames();
    // Seconds since open, the time base of the trace lines.
    double clock() { return clock_.elapsed(); }

    std::unique_ptr<CANPort> channel_;
    const CANParameters* parameters_;
    Stopwatch clock_;
    std::string errorText_;
};
