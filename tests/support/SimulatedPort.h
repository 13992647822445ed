#pragma once
// A port opened on the simulated drive's pseudo-terminal with every wait at 0, for tests of
// code above the port (widgets, pages). `sent` gives the exact requests the drive received.

#include "drive/ComSettings.h"
#include "drive/ZolmarPort.h"
#include "tests/support/SimulatedDrive.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

struct SimulatedPort {
    SimulatedPort() {
        settings.readTimeout = 30;
        port.setComSettings(&settings);
        port.waitCommand = 0;
    }
    ~SimulatedPort() { port.close(); }

    bool open() { return port.open(link.deviceName(), 115200) == 0; }

    // The requests since the last call, once `count` arrived and a little longer, so that
    // one too many would show.
    std::vector<std::string> sent(size_t count) {
        link.waitForRequests(count, 2000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<std::string> requests = link.requests();
        link.clearRequests();
        return requests;
    }

    SimulatedDrive drive;
    SimulatedSerialLink link{drive};
    ComSettings settings;
    ZolmarPort port;
};
