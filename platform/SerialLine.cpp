#include "platform/SerialLine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(int32_t perChar, int32_t constant, int count) {
    int64_t ms = int64_t(std::max(perChar, 0)) * count + std::max(constant, 0);
    return Clock::now() + std::chrono::milliseconds(ms);
}

speed_t speedFor(uint32_t baud) {
    static const struct {
        uint32_t baud;
        speed_t speed;
    } speeds[] = {
        {50, B50},         {75, B75},         {110, B110},         {134, B134},         {150, B150},
        {200, B200},       {300, B300},       {600, B600},         {1200, B1200},       {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},       {19200, B19200},     {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000},
    };
    for (const auto& entry : speeds)
        if (entry.baud == baud) return entry.speed;
    return B0;
}

}  // namespace

bool isSupportedBaudRate(uint32_t baud) { return speedFor(baud) != B0; }

std::string serialLineFormat(termios& t, const SerialLineSettings& settings) {
    speed_t speed = speedFor(settings.baud);
    if (speed == B0) return "unsupported baud rate " + std::to_string(settings.baud);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    if (settings.dataBits < 5 || settings.dataBits > 8)
        return "unsupported number of data bits " + std::to_string(settings.dataBits);

    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= CLOCAL | CREAD | sizes[settings.dataBits - 5];
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
    switch (std::toupper(static_cast<unsigned char>(settings.parity))) {
        case 'N': break;
        case 'E': t.c_cflag |= PARENB; break;
        case 'O': t.c_cflag |= PARENB | PARODD; break;
        case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
        case 'S': t.c_cflag |= PARENB | CMSPAR; break;
        default: return std::string("unsupported parity ") + settings.parity;
    }
    if (t.c_cflag & PARENB) t.c_iflag |= INPCK;
    if (settings.stopBits == 2) t.c_cflag |= CSTOPB;
    // Reads never block in the driver: the time-outs are ours, done with poll.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return {};
}

SerialLine::~SerialLine() { close(); }

std::string SerialLine::devicePath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return name;
    if (name.size() == 4 && ::strncasecmp(name.c_str(), "COM", 3) == 0 && name[3] >= '1' && name[3] <= '8') {
        int number = name[3] - '0';
        std::string variable = "MORVEX_COM" + std::to_string(number);
        if (const char* device = std::getenv(variable.c_str()); device && *device) return device;
        return "/dev/ttyS" + std::to_string(number - 1);
    }
    return "/dev/" + name;
}

bool SerialLine::open(const std::string& name, const SerialLineSettings& settings) {
    close();
    error_.clear();
    termios t{};
    if (std::string why = serialLineFormat(t, settings); !why.empty()) {
        error_ = why;
        return false;
    }
    int fd = ::open(devicePath(name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setSystemError(errno);
        return false;
    }
    // The lock and the exclusive flag come before anything else so that a second program
    // opening the same line fails instead of sharing it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        setSystemError(errno == EWOULDBLOCK ? EBUSY : errno);
        ::close(fd);
        return false;
    }
    if (::ioctl(fd, TIOCEXCL) != 0 || ::tcsetattr(fd, TCSANOW, &t) != 0) {
        setSystemError(errno);
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    // DTR and RTS stay low: the line has no modem control. Pseudo-terminals and some adapters
    // refuse these requests, which is harmless.
    int modemLines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &modemLines);

    // Input that waited before the open (the rest of an earlier flood, answers to an earlier
    // program's requests) answers nothing this line will ask: it goes, counted up to a cap,
    // and the driver forgets the rest.
    discardedAtOpen_ = 0;
    uint8_t waiting[1024];
    while (discardedAtOpen_ < kOpenDiscardCap) {
        ssize_t n = ::read(fd, waiting, sizeof waiting);
        if (n > 0) discardedAtOpen_ += int(n);
        else if (n < 0 && errno == EINTR) continue;
        else break;
    }
    ::tcflush(fd, TCIFLUSH);

    fd_ = fd;
    name_ = name;
    settings_ = settings;
    serial_icounter_struct counts{};
    countsErrors_ = ::ioctl(fd_, TIOCGICOUNT, &counts) == 0;
    errorsAtOpen_ = {uint32_t(counts.frame), uint32_t(counts.overrun), uint32_t(counts.parity),
                     uint32_t(counts.brk), uint32_t(counts.buf_overrun)};
    return true;
}

void SerialLine::close() {
    flooded_ = false;
    if (fd_ < 0) return;
    // A pseudo-terminal keeps its flags while the other side stays open: clear the exclusive
    // flag so that the line can be opened again.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

SerialLine::Wait SerialLine::waitFor(short events, Clock::time_point deadline) {
    for (;;) {
        // Past the deadline the poll still looks once at what is there.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd_, events, 0};
        int n = ::poll(&p, 1, int(std::clamp<int64_t>(left, 0, 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            setSystemError(errno);
            return Wait::Failed;
        }
        if (n == 0) return Wait::TimedOut;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return Wait::HungUp;
        return Wait::Ready;
    }
}

int SerialLine::read(void* buffer, int count) {
    if (fd_ < 0 || count <= 0) return 0;
    Clock::time_point deadline = deadlineAfter(settings_.readTimeoutPerChar, settings_.readTimeout, count);
    auto* bytes = static_cast<uint8_t*>(buffer);
    int done = 0;
    while (done < count) {
        // Waiting first: a reply is rarely there the moment it is asked for.
        Wait wait = waitFor(POLLIN, deadline);
        if (wait == Wait::TimedOut || wait == Wait::Failed) break;
        ssize_t n = ::read(fd_, bytes + done, size_t(count - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            setSystemError(errno);
            break;
        }
        // A hung-up line reports itself readable and then has nothing to read.
        if (wait == Wait::HungUp) {
            setSystemError(EIO);
            break;
        }
    }
    return done;
}

int SerialLine::write(const void* buffer, int count) {
    if (fd_ < 0 || count <= 0) return 0;
    Clock::time_point deadline = deadlineAfter(settings_.writeTimeoutPerChar, settings_.writeTimeout, count);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_, bytes + done, size_t(count - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            setSystemError(errno);
            break;
        }
        if (waitFor(POLLOUT, deadline) != Wait::Ready) break;
    }
    return done;
}

bool SerialLine::flushOutput() {
    if (fd_ < 0) return false;
    // tcdrain waits as long as the line holds the bytes back (a stalled adapter): the queue is
    // watched instead, for the write time-out of what it holds, and only the last character
    // in the transmitter is left to tcdrain (all of it on a driver that does not tell).
    int queued = 0;
    Clock::time_point deadline{};
    for (bool first = true;; first = false) {
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued == 0) break;
        if (first) deadline = deadlineAfter(settings_.writeTimeoutPerChar, settings_.writeTimeout, queued);
        if (Clock::now() >= deadline) {
            error_ = name_ + " did not send " + std::to_string(queued) + " bytes within the write time-out";
            return false;
        }
        ::poll(nullptr, 0, 1);
    }
    while (::tcdrain(fd_) != 0) {
        if (errno != EINTR) {
            setSystemError(errno);
            return false;
        }
    }
    return true;
}

int SerialLine::drain(int32_t waitMs, uint8_t* buffer, int size) {
    flooded_ = false;
    if (fd_ < 0) return 0;
    // The drain ends once the line stayed quiet for the whole wait. A line that never falls
    // quiet (a wrong device, a wrong baud rate) would hold it for good: bytes that still come
    // within a wait begun past the bound (the read time-out past the wait), or the byte cap,
    // end it as a flood. An answer that comes late, even at the bound, and is followed by
    // quiet is no flood: the drain takes it and ends a wait after it.
    const Clock::time_point start = Clock::now();
    const Clock::time_point bound =
        start + std::chrono::milliseconds(int64_t(std::max(waitMs, 0)) + std::max(settings_.readTimeout, kDrainMinimumMs));
    int removed = 0;
    uint8_t chunk[256];
    auto flood = [&] {
        flooded_ = true;
        auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        error_ = name_ + " sends without pause: " + std::to_string(removed) + " bytes in " + std::to_string(spent) + " ms";
    };
    for (;;) {
        if (removed >= kDrainByteCap) {
            flood();
            break;
        }
        ssize_t n = ::read(fd_, chunk, size_t(std::min<int>(int(sizeof chunk), kDrainByteCap - removed)));
        if (n > 0) {
            int keep = std::clamp(size - removed, 0, int(n));
            if (buffer && keep > 0) std::memcpy(buffer + removed, chunk, size_t(keep));
            removed += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) break;
        // Nothing left and no wait asked for: a look with poll would only cost each request
        // a system call more.
        if (waitMs <= 0) break;
        const Clock::time_point waitStart = Clock::now();
        Wait wait = waitFor(POLLIN, waitStart + std::chrono::milliseconds(waitMs));
        if (wait != Wait::Ready) break;  // quiet for the whole wait, or the line failed
        if (waitStart >= bound) {
            flood();
            break;
        }
    }
    return removed;
}

bool SerialLine::lineErrors(SerialLineErrors& errors) const {
    serial_icounter_struct counts{};
    if (fd_ < 0 || !countsErrors_ || ::ioctl(fd_, TIOCGICOUNT, &counts) != 0) return false;
    // The driver counts since boot and may wrap: differences in unsigned arithmetic.
    errors.framing = uint32_t(counts.frame) - errorsAtOpen_.framing;
    errors.overrun = uint32_t(counts.overrun) - errorsAtOpen_.overrun;
    errors.parity = uint32_t(counts.parity) - errorsAtOpen_.parity;
    errors.breaks = uint32_t(counts.brk) - errorsAtOpen_.breaks;
    errors.bufferOverrun = uint32_t(counts.buf_overrun) - errorsAtOpen_.bufferOverrun;
    return true;
}

void SerialLine::setSystemError(int code) {
    char text[256];
    error_ = ::strerror_r(code, text, sizeof text);
}

}  // namespace platform
