#pragma once
// The meeting point of the stand-in adapter library and the test that drives it. The
// stand-in (PcanStandInLibrary.cpp) is a shared library with the adapter library's thirteen
// C entry points; the code under test loads it through MORVEX_PCANBASIC exactly as it loads
// the real one. It keeps no bus of its own: it hands every call to the PcanStandInBus that
// the test attached through the extra entry point "morvexStandInAttach". The bus is
// SimulatedCanBus, in the test process, with the simulated drive on it. Only virtual calls
// and the adapter's own records cross between the two, so the library needs none of the
// test's code.

#include "platform/PcanBasic.h"

#include <cstdint>

class PcanStandInBus {
public:
    virtual platform::pcan::Status initialize(platform::pcan::Handle channel, platform::pcan::BitRateCode bitRate,
                                              platform::pcan::HardwareType hardware, uint32_t ioPort,
                                              uint16_t interrupt) = 0;
    virtual platform::pcan::Status uninitialize(platform::pcan::Handle channel) = 0;
    virtual platform::pcan::Status read(platform::pcan::Handle channel, platform::pcan::Frame& frame,
                                        platform::pcan::Timestamp* timestamp) = 0;
    virtual platform::pcan::Status write(platform::pcan::Handle channel, const platform::pcan::Frame& frame) = 0;
    virtual platform::pcan::Status getValue(platform::pcan::Handle channel, platform::pcan::Parameter parameter,
                                            void* buffer, uint32_t length) = 0;

protected:
    ~PcanStandInBus() = default;
};

// The stand-in's extra entry point: attaches a bus, or detaches with nullptr. Without a
// bus every call fails with kNotInitialized.
using PcanStandInAttachFunction = void (*)(PcanStandInBus* bus);
inline constexpr const char* kPcanStandInAttach = "morvexStandInAttach";
