#pragma once
// A port opened on the simulated drive's pseudo-terminal with every wait at 0, for tests of
// code above the port (widgets, pages). `sent` gives the exact requests the drive received.

#include "drive/ComSettings.h"
#include "drive/ZolmarPort.h"
#include "tests/support/SimulatedDrive.h"

#include <string>
#include <vector>

struct SimulatedPort {
    SimulatedPort() {
        // Long enough that a loaded test machine never turns a late reply into a failed read;
        // only the tests of a silent drive wait it out.
        settings.readTimeout = 500;
        port.setComSettings(&settings);
        port.waitCommand = 0;
    }
    ~SimulatedPort() { port.close(); }

    bool open() { return port.open(link.deviceName(), 115200) == 0; }

    // The requests since the last call, once `count` arrived and a little longer, so that
    // one too many would show.
    std::vector<std::string> sent(size_t count) {
        return link.takeRequests(count);
    }

    SimulatedDrive drive;
    SimulatedSerialLink link{drive};
    ComSettings settings;
    ZolmarPort port;
};
