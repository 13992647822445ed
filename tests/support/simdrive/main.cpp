// morvex-simdrive: the tests' simulated drive as a program of its own, so that the window can
// be tried without a drive. It opens a pseudo-terminal, prints its path as the first line of
// its output, and answers the RS232 register protocol there from the register image of a
// definitions file, moving the values a drive moves by itself. It runs until it is told to
// stop (SIGINT, SIGTERM, SIGHUP).
//
//   morvex-simdrive drive/registers.txt
//   MORVEX_COM1=<the printed path> morvex      (then Communication > COM1)

#include "tests/support/SimulatedDrive.h"
#include "tests/support/SimulatedDriveMotion.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: morvex-simdrive [--late-answers N,MS] [--repeat-answers N,MS] [--flood-after N] REGISTER_DEFINITIONS\n"
    "Opens a pseudo-terminal, prints its path and answers the register protocol there like a\n"
    "drive: the registers of the built-in table and of the \"regid=\" lines of\n"
    "REGISTER_DEFINITIONS (for example examples/drive/registers.txt) at their widths, firmware\n"
    "310, axis name X1, with a commissioned parameter set (CAN: listens on 0x124, answers on\n"
    "0x126, 500 kbit/s). Values written are kept; the drive runs in speed mode: the actual speed\n"
    "(0x30) follows the set point (0x31) through a ramp, and the following error (0x3a), motor\n"
    "temperature (0x47), belt position (0x6f), position counter (0x70, 0x91, 0x6d), speed loop\n"
    "(0x32, 0x5d, 0x33), current loop (0x20, 0x22, 0x23, 0x26, 0x38), bus voltage (0x8a), inputs\n"
    "(0xd8: enable, GO and a parcel sensor), status word (0x40: enabled while the belt is\n"
    "commanded or turns, ready, at speed; no position bits) and the status bar's speed (0xa8,\n"
    "3000 rpm at 32767) and current (0x5f) move by themselves. The recorder behind 0x10..0x18\n"
    "captures 16 bits of those registers as they were; it triggers on the trigger source,\n"
    "edge and level written, with the chosen pretrigger quarter before the trigger, or at once\n"
    "in Auto. Writing n to 0x84 saves the registers into EEPROM bank n, writing n to 0x83\n"
    "restores them. It refuses nothing a drive would refuse while enabled. Ends on SIGINT,\n"
    "SIGTERM or SIGHUP.\n"
    "--late-answers N,MS answers every Nth read MS milliseconds late, as a busy drive may.\n"
    "--repeat-answers N,MS sends the answer of every Nth read once more MS milliseconds later,\n"
    "as a line that delivers twice.\n"
    "--flood-after N serves N requests, then sends 0x55 without pause, as a wrong device or a\n"
    "wrong baud rate does (0: at the first request).\n";

// "N,MS" with N and MS whole positive numbers.
bool parseEveryAndDelay(const char* text, int& every, int& delayMs) {
    char tail = 0;
    return std::sscanf(text, "%d,%d%c", &every, &delayMs, &tail) == 2 && every > 0 && delayMs > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    int lateEvery = 0, lateDelayMs = 0, repeatEvery = 0, repeatDelayMs = 0, floodAfter = -1;
    auto option = [&](const char* name, int& every, int& delayMs) {
        return std::strcmp(argv[1], name) == 0 && parseEveryAndDelay(argv[2], every, delayMs);
    };
    auto floodOption = [&] {
        char tail = 0;
        return std::strcmp(argv[1], "--flood-after") == 0 && std::sscanf(argv[2], "%d%c", &floodAfter, &tail) == 1 &&
               floodAfter >= 0;
    };
    while (argc >= 4 && (option("--late-answers", lateEvery, lateDelayMs) ||
                         option("--repeat-answers", repeatEvery, repeatDelayMs) || floodOption())) {
        argv += 2;
        argc -= 2;
    }
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // Blocked before any thread starts, so that every thread leaves them to the wait below
    // and a stop request is never lost.
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    SimulatedDrive drive;
    std::string error;
    if (!loadSimulatedDriveImage(drive, argv[1], error)) {
        std::fprintf(stderr, "morvex-simdrive: %s\n", error.c_str());
        return 1;
    }
    SimulatedSerialLink link(drive);
    if (!link.error().empty()) {
        std::fprintf(stderr, "morvex-simdrive: no pseudo-terminal: %s\n", link.error().c_str());
        return 1;
    }
    link.setLateAnswers(lateEvery, lateDelayMs);
    link.setRepeatAnswers(repeatEvery, repeatDelayMs);
    link.setFloodAfter(floodAfter);
    std::printf("%s\n", link.deviceName().c_str());
    std::fflush(stdout);

    // The oscilloscope's recorder behind registers 16..24 serves captures on the drive's clock;
    // its capability word offers continuous recording, which the example's Roll mode uses.
    drive.enableCaptureRecorder();
    drive.setCaptureCapabilities(1);
    SimulatedDriveMotion motion(drive);
    drive.setCaptureSampler([&motion](int32_t id, double secondsAgo) { return motion.sampleAt(id, secondsAgo); });
    auto last = std::chrono::steady_clock::now();
    const timespec tick{0, 50 * 1000 * 1000};
    for (;;) {
        int signal = sigtimedwait(&stops, nullptr, &tick);
        if (signal > 0) break;
        auto now = std::chrono::steady_clock::now();
        motion.advance(std::chrono::duration<double>(now - last).count());
        last = now;
    }
    // The link answers until it goes: the recorder must not ask a motion that has gone.
    drive.setCaptureSampler(nullptr);
    return 0;
}
