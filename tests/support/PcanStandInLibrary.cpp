// The stand-in adapter library: the thirteen entry points of the CAN adapter's library,
// forwarding the calls a CAN transport makes to the bus a test attached (PcanStandIn.h).
// Built twice as a shared library: complete, and without CAN_FilterMessages to show how
// the program treats an incomplete library.

#include "tests/support/PcanStandIn.h"

#include <atomic>

using namespace platform::pcan;

namespace {
std::atomic<PcanStandInBus*> attachedBus{nullptr};
}  // namespace

#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))

STAND_IN_EXPORT void morvexStandInAttach(PcanStandInBus* bus) { attachedBus = bus; }

STAND_IN_EXPORT Status CAN_Initialize(Handle channel, BitRateCode bitRate, HardwareType hardware, uint32_t ioPort,
                                      uint16_t interrupt) {
    PcanStandInBus* bus = attachedBus;
    return bus ? bus->initialize(channel, bitRate, hardware, ioPort, interrupt) : kNotInitialized;
}

STAND_IN_EXPORT Status CAN_Uninitialize(Handle channel) {
    PcanStandInBus* bus = attachedBus;
    return bus ? bus->uninitialize(channel) : kNotInitialized;
}

STAND_IN_EXPORT Status CAN_Read(Handle channel, Frame* frame, Timestamp* timestamp) {
    PcanStandInBus* bus = attachedBus;
    if (!frame) return kIllegalOperation;
    return bus ? bus->read(channel, *frame, timestamp) : kNotInitialized;
}

STAND_IN_EXPORT Status CAN_Write(Handle channel, Frame* frame) {
    PcanStandInBus* bus = attachedBus;
    if (!frame) return kIllegalOperation;
    return bus ? bus->write(channel, *frame) : kNotInitialized;
}

STAND_IN_EXPORT Status CAN_GetValue(Handle channel, Parameter parameter, void* buffer, uint32_t length) {
    PcanStandInBus* bus = attachedBus;
    if (!buffer) return kIllegalOperation;
    return bus ? bus->getValue(channel, parameter, buffer, length) : kNotInitialized;
}

// The rest exist so that the library binds; the transport never calls them.
STAND_IN_EXPORT Status CAN_InitializeFD(Handle, char*) { return kIllegalOperation; }
STAND_IN_EXPORT Status CAN_Reset(Handle) { return kIllegalOperation; }
STAND_IN_EXPORT Status CAN_GetStatus(Handle) { return kIllegalOperation; }
STAND_IN_EXPORT Status CAN_ReadFD(Handle, FdFrame*, FdTimestamp*) { return kIllegalOperation; }
STAND_IN_EXPORT Status CAN_WriteFD(Handle, FdFrame*) { return kIllegalOperation; }
STAND_IN_EXPORT Status CAN_SetValue(Handle, Parameter, void*, uint32_t) { return kIllegalOperation; }
STAND_IN_EXPORT Status CAN_GetErrorText(Status, uint16_t, char*) { return kIllegalOperation; }
#ifndef MORVEX_STAND_IN_INCOMPLETE
STAND_IN_EXPORT Status CAN_FilterMessages(Handle, uint32_t, uint32_t, uint8_t) { return kIllegalOperation; }
#endif
