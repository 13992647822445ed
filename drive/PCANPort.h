#pragma once
// The CAN channel over the adapter library (platform/PcanBasic): channels are named as the
// adapter names them ("PCAN_USBBUS1", any letter case), the bit rate is one of the
// controller's fourteen standard rates. The library is bound while a channel is open and
// unbound again when it closes, so that the next open finds the channel free. The CAN
// transport owns one PCANPort; the shell's CAN dialog lists the channels through the table.

#include "drive/CANPort.h"
#include "platform/PcanBasic.h"

#include <cstdint>
#include <string>

// A frame in the library's own record, so that it is read and written as it stands.
class PCANMessage : public CANMessage {
public:
    // `kind` 1, 2, 4, 5, 6, 7 add the remote-request, echo, status, FD, bit-rate-switch and
    // error-state bits to the message type; 0 (the transport's) adds none.
    PCANMessage(uint32_t id, bool extended, int32_t kind);

    void clear() override { record_.length = 0; }
    void push(uint8_t byte) override;
    int length() const override;
    uint8_t byteAt(int index) const override;
    bool isDataFrameFrom(uint32_t id, bool extended) const override;
    std::string traceText() const override;

    uint32_t id() const { return id_; }
    bool extended() const { return extended_; }
    int32_t kind() const { return kind_; }
    platform::pcan::Frame& record() { return record_; }
    const platform::pcan::Frame& record() const { return record_; }

private:
    uint32_t id_;
    bool extended_;
    int32_t kind_;
    platform::pcan::Frame record_{};
};

class PCANPort : public CANPort {
public:
    PCANPort() = default;
    // Closes the channel and unbinds the library.
    ~PCANPort() override;

    uint32_t lastStatus() const override { return status_; }
    // Texts: "PCANPort::open PCAN bad channel name", "PCANPort::open PCAN bad baudrate", or
    // "PCANPort::open PCAN Initialize failed" with ": " and the loader's message when it has one.
    bool open(const std::string& name, int32_t bitRate) override;
    bool isOpen() const override { return opened_; }
    void close() override;
    bool write(CANMessage* frame) override;
    bool read(CANMessage* frame) override;
    std::unique_ptr<CANMessage> newMessage(uint32_t id, bool extended, int32_t kind) override;

    platform::pcan::Handle channel() const { return channel_; }
    platform::pcan::BitRateCode btr0btr1() const { return btr0btr1_; }

private:
    platform::pcan::Handle channel_ = 0;
    uint32_t status_ = platform::pcan::kNotInitialized;
    platform::pcan::BitRateCode btr0btr1_ = 0x001C;
    bool opened_ = false;
};

// The channel table: 59 names and their handles.
constexpr int kPcanChannelCount = 59;
// False for an empty or unknown name; letter case does not matter.
bool pcanChannelFromName(const std::string& name, platform::pcan::Handle& handle);
// Entry 0 to 58 in table order; false outside.
bool pcanChannelByIndex(int index, platform::pcan::Handle& handle, std::string& name);
// Binds the library when nothing is bound, then asks for the channel's condition: true when
// the channel is available (also when a bus viewer uses it).
bool pcanChannelAvailable(platform::pcan::Handle handle);
// The controller's BTR0BTR1 code for a bit rate; false for a rate it has no code for.
bool pcanBitRateCode(int32_t bitRate, platform::pcan::BitRateCode& code);
