#pragma once
// A CAN channel and its frames, as the CAN transport (MinimumCANZolmarPort) sees them. The
// transport makes its frames through the channel (newMessage), so that it needs to know
// nothing of the adapter behind it; PCANPort and PCANMessage are the one implementation.

#include "core/ZolmarMutex.h"

#include <cstdint>
#include <memory>
#include <string>

// One frame: up to 8 data bytes and the identifier it goes out with or came in with.
class CANMessage {
public:
    virtual ~CANMessage() = default;
    virtual void clear() = 0;
    // Bytes past the eighth are ignored.
    virtual void push(uint8_t byte) = 0;
    virtual int length() const = 0;
    // 0 beyond the data.
    virtual uint8_t byteAt(int index) const = 0;
    // True for a data frame with exactly this identifier and format (29-bit when extended);
    // remote requests and the adapter's status frames are no data frames.
    virtual bool isDataFrameFrom(uint32_t id, bool extended) const = 0;
    // The frame as trace lines show it: identifier, kind, length and data bytes.
    virtual std::string traceText() const = 0;
};

class CANPort : private ZolmarClassNonCopyOrAssign {
public:
    virtual ~CANPort() = default;
    // The adapter's status of the last call.
    virtual uint32_t lastStatus() const = 0;
    // Opens the named channel at the bit rate (bits per second); false with errorText() set.
    virtual bool open(const std::string& name, int32_t bitRate) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // False for no frame, a closed channel or a frame of another adapter.
    virtual bool write(CANMessage* frame) = 0;
    // Fills the frame with the next received one; false when none is waiting.
    virtual bool read(CANMessage* frame) = 0;
    // A new empty frame with this identifier; `kind` 0 is a plain data frame.
    virtual std::unique_ptr<CANMessage> newMessage(uint32_t id, bool extended, int32_t kind) = 0;

    const std::string& errorText() const { return errorText_; }

protected:
    std::string errorText_;
};
