#pragma once
// A port opened on the simulated drive's pseudo-terminal with every wait at 0, for tests of
// code above the port (widgets, pages). `sent` gives the exact requests the drive received.

#include "drive/ComSettings.h"
#include "drive/ZolmarPort.h"
#include "tests/support/SimulatedDrive.h"

#include <string>
#include <thread>
#include <vector>

struct SimulatedPort {
    SimulatedPort() {
        // Long enough that a loaded test machine never turns a late reply into a failed read;
        // only the tests of a silent drive wait it out.
        settings.readTimeout = 500;
        port.setComSettings(&settings);
        port.setWaitCommand(0);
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

// Runs `reads` on a worker thread inside one read cache of the port, as the read-only cycle's
// worker does; what `reads` returned.
template <class Reads>
bool readOnCycleWorker(ZolmarPort& port, Reads&& reads) {
    bool ok = false;
    std::thread worker([&] {
        port.readCacheCycle(true);
        ok = reads();
        port.readCacheCycle(false);
    });
    worker.join();
    return ok;
}
