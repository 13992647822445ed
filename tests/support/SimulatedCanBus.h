#pragma once
// Serves a SimulatedDrive on the bus of the stand-in adapter library, in the test process.
// The constructor loads the stand-in (the same file the code under test then loads through
// MORVEX_PCANBASIC) and attaches itself to it; holding the library keeps it, and so the
// attachment, in place while the code under test loads and unloads it. Calls are answered
// at once on the caller's thread: a request frame to the drive's identifier is decoded as
// the register protocol and its answer queued for the next CAN_Read. The bus records the
// frames written, the channel calls (initialise, uninitialise, value queries) and can be
// told to misbehave: stay silent, answer short, queue stray frames before every answer,
// refuse writes or refuse to initialise.

#include "tests/support/PcanStandIn.h"
#include "tests/support/SimulatedDrive.h"

#include <chrono>
#include <deque>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class SimulatedCanBus : public PcanStandInBus {
public:
    // The stand-in library with all thirteen entry points, and one without CAN_FilterMessages.
    static std::string standInLibraryPath();
    static std::string incompleteStandInLibraryPath();

    explicit SimulatedCanBus(SimulatedDrive& drive, const std::string& library = standInLibraryPath());
    ~SimulatedCanBus();
    SimulatedCanBus(const SimulatedCanBus&) = delete;
    SimulatedCanBus& operator=(const SimulatedCanBus&) = delete;

    const std::string& libraryPath() const { return library_; }
    // Empty when the library loaded and the bus is attached.
    const std::string& error() const { return error_; }

    // A data frame as the adapter carries it.
    static platform::pcan::Frame frame(uint32_t id, std::initializer_list<uint8_t> bytes, bool extended = false);

    // The drive listens to requestId and answers with replyId (0x124 and 0x126, standard).
    void setIds(uint32_t requestId, bool requestExtended, uint32_t replyId, bool replyExtended);

    // Fault injection, in effect until changed.
    void setSilent(bool silent);
    // Answers lose their last byte.
    void setShortAnswers(bool shortAnswers);
    // Answers reach the receive queue this long after their request (0: at once).
    void setAnswerDelayMs(int32_t delayMs);
    // Every answer is queued once more, readable this long after the first (0: off), as a
    // bus that delivers a frame twice.
    void setRepeatAnswers(int32_t delayMs);
    // Frames queued in front of every answer.
    void setStrayFrames(const std::vector<platform::pcan::Frame>& frames);
    // A frame waiting in the receive queue now, unasked.
    void sendNow(const platform::pcan::Frame& frame);
    // The status CAN_Write answers with (kOk: the frame goes out).
    void setWriteStatus(platform::pcan::Status status);
    void setInitializeStatus(platform::pcan::Status status);
    // The condition CAN_GetValue reports for a channel (available unless set).
    void setChannelCondition(platform::pcan::Handle channel, uint32_t condition);

    // Every frame written, in order.
    std::vector<platform::pcan::Frame> requests() const;
    void clearRequests();
    // "CAN_Initialize(0x51, 0x001c, 0, 0, 0)", "CAN_Uninitialize(0x51)",
    // "CAN_GetValue(0x51, 0x0d, 4)", in order.
    std::vector<std::string> calls() const;
    size_t waitingFrames() const;

    platform::pcan::Status initialize(platform::pcan::Handle channel, platform::pcan::BitRateCode bitRate,
                                      platform::pcan::HardwareType hardware, uint32_t ioPort,
                                      uint16_t interrupt) override;
    platform::pcan::Status uninitialize(platform::pcan::Handle channel) override;
    platform::pcan::Status read(platform::pcan::Handle channel, platform::pcan::Frame& frame,
                                platform::pcan::Timestamp* timestamp) override;
    platform::pcan::Status write(platform::pcan::Handle channel, const platform::pcan::Frame& frame) override;
    platform::pcan::Status getValue(platform::pcan::Handle channel, platform::pcan::Parameter parameter, void* buffer,
                                    uint32_t length) override;

private:
    // The drive's answer to a request frame, queued; writes change the model.
    void serveRequest(const platform::pcan::Frame& request);

    SimulatedDrive& drive_;
    std::string library_;
    std::string error_;
    void* handle_ = nullptr;
    PcanStandInAttachFunction attach_ = nullptr;

    mutable std::mutex mutex_;  // guards everything below
    uint32_t requestId_ = 0x124;
    bool requestExtended_ = false;
    uint32_t replyId_ = 0x126;
    bool replyExtended_ = false;
    bool silent_ = false;
    bool shortAnswers_ = false;
    std::vector<platform::pcan::Frame> strayFrames_;
    platform::pcan::Status writeStatus_ = platform::pcan::kOk;
    platform::pcan::Status initializeStatus_ = platform::pcan::kOk;
    std::map<platform::pcan::Handle, uint32_t> conditions_;
    std::map<platform::pcan::Handle, bool> initialized_;
    int32_t answerDelayMs_ = 0;
    int32_t repeatDelayMs_ = 0;
    // Frames on their way to the receive queue; a frame is readable from its time on.
    struct WaitingFrame {
        platform::pcan::Frame frame;
        std::chrono::steady_clock::time_point readableAt;
    };
    std::deque<WaitingFrame> waiting_;
    std::vector<platform::pcan::Frame> requests_;
    std::vector<std::string> calls_;
};
