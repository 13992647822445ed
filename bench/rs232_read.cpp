// A register read through the RS232 transport over a pseudo-terminal, with every wait at
// zero, against the floor: the same request bytes written and the same reply bytes read on
// the same pseudo-terminal, answered by the same simulated drive; and against the floor that
// also reads away stale input before each request, as the transport does.

#include "bench/SimulatedLine.h"
#include "tests/support/SimulatedDrive.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kClearEvery = 4096;  // keeps the drive's request record small

void transportRead(benchmark::State& state) {
    BareTransport bare;
    bare.drive.define(0x1b, 16, 0x2105);
    if (!bare.ok()) return state.SkipWithError(bare.error().c_str());
    int32_t value = 0;
    int count = 0;
    for (auto _ : state) {
        if (!bare.read(0x1b, value) || value != 0x2105) {
            state.SkipWithError(bare.error().c_str());
            break;
        }
        if (++count % kClearEvery == 0) bare.link.clearRequests();
    }
}

// The floor, with or without the transport's removal of stale input before each request (a
// read of what the line already holds, nothing here).
void floorRead(benchmark::State& state) {
    const bool drainFirst = state.range(0) != 0;
    SimulatedDrive drive;
    SimulatedSerialLink link(drive);
    drive.define(0x1b, 16, 0x2105);
    int fd = ::open(link.deviceName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        state.SkipWithError("open failed");
        return;
    }
    termios t;
    ::tcgetattr(fd, &t);
    cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    static const char request[] = "3d001bX";
    int count = 0;
    for (auto _ : state) {
        if (drainFirst) {
            unsigned char stale[256];
            benchmark::DoNotOptimize(::read(fd, stale, sizeof stale));
        }
        if (::write(fd, request, 7) != 7) {
            state.SkipWithError("write failed");
            break;
        }
        unsigned char reply[2];
        int got = 0;
        while (got < 2) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 1000);
            ssize_t n = ::read(fd, reply + got, size_t(2 - got));
            if (n > 0) got += int(n);
        }
        benchmark::DoNotOptimize(reply);
        if (++count % kClearEvery == 0) link.clearRequests();
    }
    ::close(fd);
}

}  // namespace

BENCHMARK(transportRead)->Name("rs232_read/transport")->UseRealTime();
BENCHMARK(floorRead)->Name("rs232_read/floor")->Arg(0)->UseRealTime();
BENCHMARK(floorRead)->Name("rs232_read/floor_after_drain")->Arg(1)->UseRealTime();
BENCHMARK_MAIN();
