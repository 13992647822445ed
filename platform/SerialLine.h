#pragma once
// One RS232 line opened by name, for the serial register transport (drive/COMPort). The line
// is exclusive and raw with the asked character format and no flow control; reads and
// writes end when all bytes moved or when their total time-out (per-character time times
// the byte count plus a constant) has passed, so a silent or vanished drive never blocks
// the caller. Failures leave the system's error text in error().

#include <chrono>
#include <cstdint>
#include <string>

struct termios;

namespace platform {

struct SerialLineSettings {
    uint32_t baud = 9600;
    char parity = 'N';  // N, E, O, M or S (either case)
    int32_t dataBits = 8;  // 5 to 8
    int32_t stopBits = 1;  // 2 means two stop bits, anything else one
    // Total time-outs in ms: perChar * bytes + constant. Negative values count as 0; a
    // total of 0 returns what is there at once.
    int32_t readTimeoutPerChar = 5;
    int32_t readTimeout = 100;
    int32_t writeTimeoutPerChar = 10;
    int32_t writeTimeout = 100;
};

// Whether a line can run at `baud` (a rate of the system's table).
bool isSupportedBaudRate(uint32_t baud);

// Fills the character format of a line (speed, data bits, parity, stop bits, raw, no flow
// control) into `t`; empty when the settings are usable, else the reason why not.
std::string serialLineFormat(termios& t, const SerialLineSettings& settings);

// Line errors the driver counted while the line was open.
struct SerialLineErrors {
    uint32_t framing = 0;
    uint32_t overrun = 0;  // the UART lost characters
    uint32_t parity = 0;
    uint32_t breaks = 0;
    uint32_t bufferOverrun = 0;  // the receive buffer was full
};

class SerialLine {
public:
    SerialLine() = default;
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // The device for a port name: "COM1".."COM8" (any case) name the device in
    // MORVEX_COM1..MORVEX_COM8 when set, else /dev/ttyS0../dev/ttyS7; a name holding "/"
    // is a path as it stands (an empty name stays empty); any other name is looked for in /dev.
    static std::string devicePath(const std::string& name);

    // Closes an open line first. False with error() set when the device cannot be opened
    // exclusively or does not take the settings. The line is exclusive for everyone through
    // TIOCEXCL and, as that does not hold for the superuser, for our own programs through a
    // lock on the device.
    // Input already waiting is thrown away (discardedAtOpen() counts it).
    bool open(const std::string& name, const SerialLineSettings& settings);
    // Bytes thrown away by the last open, at most kOpenDiscardCap (the driver drops the rest).
    int discardedAtOpen() const { return discardedAtOpen_; }
    static constexpr int kOpenDiscardCap = 65536;
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

    // Bytes moved, short when the total time-out passed or the line failed (hung up).
    int read(void* buffer, int count);
    int write(const void* buffer, int count);
    // Waits until everything written has left the line; false with error() set when the line
    // did not send it within the write time-out of what was queued.
    bool flushOutput();
    // Removes stray input: reads until none arrives within waitMs (0: only what is already
    // there), keeps the first `size` of them in `buffer`; returns how many went. A line that
    // still sends within a wait begun the read time-out (at least kDrainMinimumMs) past the
    // first wait, or that gave kDrainByteCap bytes, ends the drain there: flooded() is then
    // true and error() says "COM1 sends without pause: 4096 bytes in 3 ms". Bytes that come
    // late and are followed by a quiet wait are no flood, however late they come.
    int drain(int32_t waitMs, uint8_t* buffer, int size);
    static constexpr int kDrainByteCap = 4096;
    static constexpr int32_t kDrainMinimumMs = 100;
    // The last drain ended because the line kept sending.
    bool flooded() const { return flooded_; }
    // Errors counted since open; false when the driver does not count them (pseudo-terminals,
    // USB adapters without the counters).
    bool lineErrors(SerialLineErrors& errors) const;

private:
    enum class Wait { Ready, TimedOut, HungUp, Failed };
    Wait waitFor(short events, std::chrono::steady_clock::time_point deadline);
    void setSystemError(int code);

    int fd_ = -1;
    std::string name_;  // as opened, for the messages
    SerialLineSettings settings_;
    bool flooded_ = false;
    int discardedAtOpen_ = 0;
    bool countsErrors_ = false;
    SerialLineErrors errorsAtOpen_;
    std::string error_;
};

}  // namespace platform
