#pragma once
// The CAN adapter's library, bound at run time for the CAN channel (drive/PCANPort). It is
// loaded with dlopen by the name "libpcanbasic.so", or from the file that MORVEX_PCANBASIC
// names, and is usable only when all thirteen of its entry points resolve. One process-wide
// binding exists at a time: loadPcanBasic replaces it, unloadPcanBasic ends it, and the call
// wrappers answer kUnknown without calling while nothing is loaded. A mutex guards the
// binding, so a call never runs into an unload from another thread.
//
// The declarations below are ours, written to match the library's binary interface: C
// calling convention, the frame and time-stamp records with their field order and widths,
// and the status, message-type and parameter values the program uses.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {
namespace pcan {

using Handle = uint16_t;        // a channel
using Status = uint32_t;        // every call's result
using Parameter = uint8_t;      // what GetValue and SetValue ask for
using HardwareType = uint8_t;   // for non-plug-and-play adapters; 0 for ours
using MessageType = uint8_t;    // bits of a frame's kind
using BitRateCode = uint16_t;   // the BTR0BTR1 register pair of the controller

// A classic CAN frame as the library reads and writes it.
struct Frame {
    uint32_t id;
    MessageType type;
    uint8_t length;  // data bytes used, 0 to 8
    uint8_t data[8];
};

struct Timestamp {
    uint32_t millis;
    uint16_t millisOverflow;
    uint16_t micros;
};

// A CAN FD frame; the program only checks that the FD calls exist.
struct FdFrame {
    uint32_t id;
    MessageType type;
    uint8_t dataLengthCode;
    uint8_t data[64];
};
using FdTimestamp = uint64_t;

static_assert(offsetof(Frame, type) == 4 && offsetof(Frame, length) == 5 && offsetof(Frame, data) == 6);
static_assert(sizeof(Frame) == 16 && sizeof(Timestamp) == 8);
static_assert(offsetof(FdFrame, data) == 6 && sizeof(FdFrame) == 72);

constexpr Status kOk = 0;
constexpr Status kReceiveQueueEmpty = 0x20;
constexpr Status kUnknown = 0x10000;
constexpr Status kNotInitialized = 0x4000000;
constexpr Status kIllegalOperation = 0x8000000;

constexpr MessageType kStandard = 0x00;
constexpr MessageType kRemoteRequest = 0x01;
constexpr MessageType kExtended = 0x02;
constexpr MessageType kFd = 0x04;
constexpr MessageType kBitRateSwitch = 0x08;
constexpr MessageType kErrorStateIndicator = 0x10;
constexpr MessageType kEcho = 0x40;
constexpr MessageType kStatus = 0x80;

// Asked with GetValue into 4 bytes: one of the three conditions below, or another value
// for a channel that cannot be used.
constexpr Parameter kChannelCondition = 0x0D;
constexpr uint32_t kChannelAvailable = 1;
constexpr uint32_t kChannelOccupied = 2;
constexpr uint32_t kChannelAvailableViewer = 3;  // available, but already used by a bus viewer

// The entry points, by the names the library exports.
extern "C" {
using InitializeFunction = Status (*)(Handle, BitRateCode, HardwareType, uint32_t ioPort, uint16_t interrupt);
using InitializeFdFunction = Status (*)(Handle, char* bitRate);
using UninitializeFunction = Status (*)(Handle);
using ResetFunction = Status (*)(Handle);
using GetStatusFunction = Status (*)(Handle);
using ReadFunction = Status (*)(Handle, Frame*, Timestamp*);
using ReadFdFunction = Status (*)(Handle, FdFrame*, FdTimestamp*);
using WriteFunction = Status (*)(Handle, Frame*);
using WriteFdFunction = Status (*)(Handle, FdFrame*);
using FilterMessagesFunction = Status (*)(Handle, uint32_t fromId, uint32_t toId, uint8_t mode);
using GetValueFunction = Status (*)(Handle, Parameter, void* buffer, uint32_t length);
using SetValueFunction = Status (*)(Handle, Parameter, void* buffer, uint32_t length);
using GetErrorTextFunction = Status (*)(Status, uint16_t language, char* text);
}

}  // namespace pcan

// The file loadPcanBasic opens: MORVEX_PCANBASIC when set and not empty, else the library's
// own name for the system's search.
std::string pcanBasicLibraryName();

// Replaces the binding with a fresh one; true when the library loaded and all thirteen
// entry points resolved. Otherwise pcanBasicMessage() says why.
bool loadPcanBasic();
// Unloads the library; nothing happens without a binding.
void unloadPcanBasic();
bool pcanBasicLoaded();
// Empty, "PCAN: Unable to load the library <name>!!" or "PCAN: Some functions could not be
// found in <name>!", with the name pcanBasicLibraryName() gives.
std::string pcanBasicMessage();

// The calls the program makes; kUnknown without calling while not loaded.
pcan::Status pcanInitialize(pcan::Handle channel, pcan::BitRateCode bitRate, pcan::HardwareType hardware,
                            uint32_t ioPort, uint16_t interrupt);
pcan::Status pcanUninitialize(pcan::Handle channel);
pcan::Status pcanRead(pcan::Handle channel, pcan::Frame* frame, pcan::Timestamp* timestamp);
pcan::Status pcanWrite(pcan::Handle channel, pcan::Frame* frame);
pcan::Status pcanGetValue(pcan::Handle channel, pcan::Parameter parameter, void* buffer, uint32_t length);

}  // namespace platform
