#include "platform/SerialLine.h"
#include "tests/support/TempDir.h"
#include "tests/support/BusyMachine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::SerialLine;
using platform::SerialLineSettings;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A pseudo-terminal whose slave the line opens by name; the test plays the far end on the
// master. The fixture keeps a slave descriptor of its own to look at the line settings.
class SerialLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[256];
        ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        slaveName_ = name;
        termios t;
        ::tcgetattr(slave_, &t);
        cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
    }
    void TearDown() override {
        if (master_ >= 0) ::close(master_);
        ::close(slave_);
    }
    void sendFromDrive(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    std::string receiveAtDrive(size_t count) {
        std::string bytes;
        char c;
        auto start = Clock::now();
        while (bytes.size() < count && msSince(start) < 2000) {
            if (::read(master_, &c, 1) == 1) bytes += c;
        }
        return bytes;
    }

    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
    SerialLine line_;
};

TEST(SerialLineNames, MapsComNamesAndKeepsPaths) {
    ::unsetenv("MORVEX_COM3");
    EXPECT_EQ(SerialLine::devicePath("COM1"), "/dev/ttyS0");
    EXPECT_EQ(SerialLine::devicePath("com8"), "/dev/ttyS7");
    EXPECT_EQ(SerialLine::devicePath("COM3"), "/dev/ttyS2");
    ::setenv("MORVEX_COM3", "/dev/ttyUSB1", 1);
    EXPECT_EQ(SerialLine::devicePath("COM3"), "/dev/ttyUSB1");
    ::unsetenv("MORVEX_COM3");
    EXPECT_EQ(SerialLine::devicePath("/dev/pts/7"), "/dev/pts/7");
    EXPECT_EQ(SerialLine::devicePath("./COM1"), "./COM1");
    EXPECT_EQ(SerialLine::devicePath("COM9"), "/dev/COM9");
    EXPECT_EQ(SerialLine::devicePath("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(SerialLine::devicePath(""), "");
}

TEST(SerialLineOpen, FailuresCarryTheSystemText) {
    SerialLine line;
    EXPECT_FALSE(line.open("/dev/morvex-no-such-line", {}));
    EXPECT_EQ(line.error(), "No such file or directory");
    EXPECT_FALSE(line.isOpen());
    EXPECT_FALSE(line.open("", {}));
    EXPECT_EQ(line.error(), "No such file or directory");

    TempDir dir;
    dir.write("plain.txt", "not a line");
    EXPECT_FALSE(line.open(dir.file("plain.txt"), {}));
    EXPECT_EQ(line.error(), "Inappropriate ioctl for device");
    EXPECT_FALSE(line.isOpen());
}

TEST_F(SerialLineTest, RefusesSettingsItCannotMake) {
    SerialLineSettings settings;
    settings.baud = 12345;
    EXPECT_FALSE(line_.open(slaveName_, settings));
    EXPECT_EQ(line_.error(), "unsupported baud rate 12345");
    settings = {};
    settings.dataBits = 9;
    EXPECT_FALSE(line_.open(slaveName_, settings));
    EXPECT_EQ(line_.error(), "unsupported number of data bits 9");
    settings = {};
    settings.parity = 'x';
    EXPECT_FALSE(line_.open(slaveName_, settings));
    EXPECT_EQ(line_.error(), "unsupported parity x");
    EXPECT_FALSE(line_.isOpen());
}

struct FormatCase {
    uint32_t baud;
    char parity;
    int dataBits, stopBits;
    speed_t speed;
    tcflag_t size, parityBits;
    bool twoStops;
};
const FormatCase kFormats[] = {
    {9600, 'N', 8, 1, B9600, CS8, 0, false},
    {115200, 'e', 7, 2, B115200, CS7, PARENB, true},
    {19200, 'O', 8, 1, B19200, CS8, PARENB | PARODD, false},
    {38400, 'M', 6, 1, B38400, CS6, PARENB | PARODD | CMSPAR, false},
    {57600, 'S', 5, 2, B57600, CS5, PARENB | CMSPAR, true},
};

SerialLineSettings settingsFor(const FormatCase& c) {
    SerialLineSettings settings;
    settings.baud = c.baud;
    settings.parity = c.parity;
    settings.dataBits = c.dataBits;
    settings.stopBits = c.stopBits;
    return settings;
}

void expectRawWithoutFlowControl(const termios& t, const FormatCase& c) {
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops);
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parityBits != 0);
    EXPECT_EQ(t.c_cflag & (CRTSCTS | HUPCL), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST(SerialLineFormat, BuildsTheAskedCharacterFormat) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.baud);
        termios t{};
        ASSERT_EQ(platform::serialLineFormat(t, settingsFor(c)), "");
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parityBits);
        expectRawWithoutFlowControl(t, c);
    }
}

// A pseudo-terminal always carries 8 bits without parity; what it keeps must be as asked.
TEST_F(SerialLineTest, TheOpenLineCarriesTheFormat) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.baud);
        ASSERT_TRUE(line_.open(slaveName_, settingsFor(c))) << line_.error();
        termios t;
        ASSERT_EQ(::tcgetattr(slave_, &t), 0);
        expectRawWithoutFlowControl(t, c);
        line_.close();
    }
}

TEST_F(SerialLineTest, IsExclusiveUntilClosed) {
    ASSERT_TRUE(line_.open(slaveName_, {}));
    SerialLine second;
    EXPECT_FALSE(second.open(slaveName_, {}));
    EXPECT_EQ(second.error(), "Device or resource busy");
    EXPECT_FALSE(second.isOpen());
    line_.close();
    EXPECT_FALSE(line_.isOpen());
    EXPECT_TRUE(second.open(slaveName_, {})) << second.error();
}

TEST_F(SerialLineTest, MovesBytesBothWays) {
    SerialLineSettings settings;
    settings.readTimeout = 5000;  // the pieces' gap well within it, on a busy machine too
    ASSERT_TRUE(line_.open(slaveName_, settings));
    EXPECT_EQ(line_.write("3d001bX", 7), 7);
    EXPECT_TRUE(line_.flushOutput());
    EXPECT_EQ(receiveAtDrive(7), "3d001bX");

    // A reply that comes in pieces still counts as one read within the total time-out.
    std::thread drive([this] {
        sendFromDrive("\x05");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        sendFromDrive("\x21");
    });
    char reply[2] = {};
    EXPECT_EQ(line_.read(reply, 2), 2);
    drive.join();
    EXPECT_EQ(reply[0], 0x05);
    EXPECT_EQ(reply[1], 0x21);
    EXPECT_EQ(line_.read(reply, 0), 0);
}

TEST_F(SerialLineTest, ReadTimeOutIsATotalOverTheTransfer) {
    struct Case {
        int32_t perChar, constant;
        int count;
        double expectedMs;
    };
    const Case cases[] = {{5, 100, 2, 110}, {20, 0, 4, 80}, {0, 0, 2, 0}, {-5, 30, 2, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedMs);
        SerialLineSettings settings;
        settings.readTimeoutPerChar = c.perChar;
        settings.readTimeout = c.constant;
        ASSERT_TRUE(line_.open(slaveName_, settings));
        sendFromDrive("\x01");  // one byte of the reply, then silence
        char reply[4];
        auto start = Clock::now();
        EXPECT_EQ(line_.read(reply, c.count), 1);
        double took = msSince(start);
        EXPECT_GE(took, c.expectedMs - 1);
        EXPECT_LT(took, c.expectedMs + busymachine::kSlackMs);
        line_.close();
    }
}

TEST_F(SerialLineTest, ReadEndsAtOnceWhenTheFarEndHangsUp) {
    // "At once": far sooner than the read's time-out or the drain's wait.
    SerialLineSettings settings;
    settings.readTimeout = 60000;
    ASSERT_TRUE(line_.open(slaveName_, settings));
    ::close(master_);
    master_ = -1;
    char reply[2];
    auto start = Clock::now();
    EXPECT_EQ(line_.read(reply, 2), 0);
    EXPECT_LT(msSince(start), busymachine::kSlackMs);
    EXPECT_EQ(line_.error(), "Input/output error");
    start = Clock::now();
    EXPECT_EQ(line_.write("3d001bX", 7), 0);
    EXPECT_EQ(line_.drain(60000, nullptr, 0), 0);
    EXPECT_LT(msSince(start), busymachine::kSlackMs);
}

TEST_F(SerialLineTest, DrainRemovesStrayInputAndKeepsTheFirstBytes) {
    ASSERT_TRUE(line_.open(slaveName_, {}));
    sendFromDrive("abcdef");
    pollfd readable{slave_, POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, 5000), 1);  // on the line before the drain looks
    uint8_t kept[4] = {};
    EXPECT_EQ(line_.drain(20, kept, 4), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(kept), 4), "abcd");

    // A byte arriving within the wait is removed too; one arriving after it is left.
    std::thread drive([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sendFromDrive("x");
    });
    auto start = Clock::now();
    EXPECT_EQ(line_.drain(2000, kept, 4), 1);
    EXPECT_EQ(kept[0], 'x');
    EXPECT_LT(msSince(start), 2000 + busymachine::kSlackMs);
    drive.join();
    sendFromDrive("y");
    char rest;
    EXPECT_EQ(line_.read(&rest, 1), 1);
    EXPECT_EQ(rest, 'y');
    EXPECT_EQ(line_.drain(0, kept, 4), 0);
}

// A device that sends without pause (a wrong device, a wrong baud rate) never holds a drain:
// it ends at its byte cap or after the read time-out past its wait, names the flood, and
// leaves the buffer past `size` alone. Before, the drain ran until the line fell quiet: for
// good, and after 2 GiB its count overflowed into a copy far outside the buffer.
TEST_F(SerialLineTest, ADrainEndsOnALineThatKeepsSending) {
    SerialLineSettings settings;
    settings.readTimeout = 50;  // below the drain's least time: that counts
    ASSERT_TRUE(line_.open(slaveName_, settings));
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    struct Case {
        const char* name;
        int32_t waitMs;
        std::chrono::microseconds pause;  // between two bytes of the flood; 0: as fast as it goes
        double boundMs;                   // the wait, the least time, and room for a busy machine
        bool full;                        // the byte cap ends it
    };
    const Case cases[] = {
        {"fast, the least wait", 1, std::chrono::microseconds(0), busymachine::kSlackMs, true},
        {"fast, quiet wait", 100, std::chrono::microseconds(0), busymachine::kSlackMs, true},
        // A quiet wait that a sender a loaded machine holds back for a while does not end.
        {"9600 baud, quiet wait", 1000, std::chrono::microseconds(1000), 1100 + busymachine::kSlackMs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> stop{false};
        std::thread drive([&] {
            const std::string bytes(c.pause.count() == 0 ? 4096 : 1, char(0x55));
            while (!stop) {
                (void)!::write(master_, bytes.data(), bytes.size());
                std::this_thread::sleep_for(c.pause.count() == 0 ? std::chrono::microseconds(50) : c.pause);
            }
        });
        // The flood is on the line before the drain looks.
        pollfd readable{slave_, POLLIN, 0};
        ASSERT_EQ(::poll(&readable, 1, 2000), 1);
        uint8_t kept[8] = {};
        auto start = Clock::now();
        const int removed = line_.drain(c.waitMs, kept, 4);
        const double spent = msSince(start);
        stop = true;
        drive.join();
        EXPECT_LT(spent, c.boundMs);
        EXPECT_TRUE(line_.flooded());
        EXPECT_EQ(kept[0], 0x55);
        EXPECT_EQ(kept[4], 0);
        if (c.full) {
            EXPECT_EQ(removed, SerialLine::kDrainByteCap);
        } else {
            EXPECT_GT(removed, 0);
            EXPECT_LT(removed, SerialLine::kDrainByteCap);
            EXPECT_GE(spent, c.waitMs + SerialLine::kDrainMinimumMs - 5);
        }
        const std::string named = slaveName_ + " sends without pause: " + std::to_string(removed) + " bytes in ";
        EXPECT_EQ(line_.error().compare(0, named.size(), named), 0) << line_.error();
        EXPECT_TRUE(line_.error().ends_with(" ms")) << line_.error();
        // What was left on the line goes; a quiet line's drain is no flood.
        while (line_.drain(0, nullptr, 0) > 0) {
        }
        EXPECT_EQ(line_.drain(5, nullptr, 0), 0);
        EXPECT_FALSE(line_.flooded());
    }
}

// An answer that comes after the read gave up, late in the drain that waits for it, and is
// followed by quiet is a late answer: the drain takes it and ends a quiet wait after it. Before,
// the drain ended at its bound whatever came, and an answer in the last wait before the bound
// was called a flood ("sends without pause: 2 bytes in 402 ms").
TEST_F(SerialLineTest, ALateAnswerFollowedByQuietIsNoFlood) {
    SerialLineSettings settings;  // a read time-out of 100 ms and 5 ms a byte
    constexpr int32_t kQuietMs = 300;  // as a read is asked again: three reply time-outs quiet
    for (int32_t lateMs : {220, 260, 300, 350}) {
        SCOPED_TRACE(lateMs);
        ASSERT_TRUE(line_.open(slaveName_, settings));
        const auto asked = Clock::now();
        std::thread drive([&] {
            std::this_thread::sleep_until(asked + std::chrono::milliseconds(lateMs));
            sendFromDrive(std::string("\x05\x21", 2));
        });
        char reply[2];
        EXPECT_EQ(line_.read(reply, 2), 0);
        uint8_t kept[4] = {};
        const int removed = line_.drain(kQuietMs, kept, 4);
        const double spent = msSince(asked);
        drive.join();
        EXPECT_EQ(removed, 2);
        EXPECT_FALSE(line_.flooded()) << line_.error();
        EXPECT_EQ(kept[0], 0x05);
        // Quiet for the whole wait after the answer, within a busy machine's room.
        EXPECT_GE(spent, lateMs + kQuietMs - 5);
        EXPECT_LT(spent, lateMs + kQuietMs + busymachine::kSlackMs);
        line_.close();
    }
}

TEST_F(SerialLineTest, PseudoTerminalsCountNoLineErrors) {
    platform::SerialLineErrors errors;
    EXPECT_FALSE(line_.lineErrors(errors));
    ASSERT_TRUE(line_.open(slaveName_, {}));
    EXPECT_FALSE(line_.lineErrors(errors));
}

TEST(SerialLineClosed, DoesNothing) {
    SerialLine line;
    char buffer[2];
    EXPECT_EQ(line.read(buffer, 2), 0);
    EXPECT_EQ(line.write("ab", 2), 0);
    EXPECT_EQ(line.drain(10, nullptr, 0), 0);
    EXPECT_FALSE(line.flushOutput());
    line.close();
}

}  // namespace
