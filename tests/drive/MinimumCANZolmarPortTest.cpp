/*
 * Drives a CAN transport for drive registers from end to end: the port loads a test library
 * through an environment variable, and the bus behind that library carries a simulated drive. A
 * read takes two steps, a write to register 0x3d that names the wanted register, then a wait for
 * frames that lead with that register. The fixture opens the port before each of its tests, and
 * the tests steer it through the parameter and data records, which the port reaches by pointer.
 * Results are checked in four places: the frames on the bus, the drive's registers, the counters
 * and texts in the data record, and the port's error text. That error text keeps the first failure
 * until it is cleared, so tests that expect several texts clear it in between.
 */
#include "drive/MinimumCANZolmarPort.h"
#include "core/TextFunctions.h"
#include "drive/PCANPort.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedCanBus.h"
#include "tests/support/TransportRead.h"
#include "tests/support/BusyMachine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a test cannot bend the measured
// span.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Checks nothing itself: tests also use it to build registers the port has to refuse, such as
// index 128 or an index on id 0x05.
Regid indexed(int32_t id, int32_t index) {
    Regid regid(id);
    regid.setIndexed(true);
    regid.setIndex(index);
    return regid;
}

// The data bytes of a frame as "3d 1b 00".
std::string bytesOf(const pcan::Frame& frame) {
    // Covers only the bytes the frame's length counts, so a frame that is too long or too short
    // shows up in the comparison. An empty frame gives an empty string.
    std::string text;
    for (int i = 0; i < frame.length; ++i) text += stringPrintf(i ? " %02x" : "%02x", frame.data[i]);
    return text;
}

// The log with the times that change from run to run masked: the clock of each trace line
// becomes "<clock>" and the time spent in a result line "<spent>".
std::string maskTimes(const std::string& log) {
    // Goes line by line and keeps each line feed, so the masked text still shows how many lines
    // were logged and in what order.
    std::string masked;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        // The end is moved past the line feed; a last line without one runs to the end of the
        // text, which also ends the loop.
        end = end == std::string::npos ? log.size() : end + 1;
        std::string line = log.substr(start, end - start);
        start = end;
        const std::string head = "DEBUG CAN ";
        // The clock takes 12 characters after the prefix. A line with nothing beyond them is left
        // as it is.
        if (line.compare(0, head.size(), head) == 0 && line.size() > head.size() + 12)
            line.replace(head.size(), 12, "<clock>");
        // Only the part between " t=" and the slash varies. "t=0.205113/0.205000" becomes
        // "t=<spent>/0.205000", so the deadline after the slash is still compared.
        if (size_t t = line.find(" t="); t != std::string::npos) {
            size_t slash = line.find('/', t);
            if (slash != std::string::npos) line.replace(t + 3, slash - t - 3, "<spent>");
        }
        masked += line;
    }
    return masked;
}

// Points MORVEX_PCANBASIC at a library for the life of a test.
class LibraryFile {
public:
    // The variable belongs to the whole process and is read when the library gets loaded, so the
    // object has to exist before the port opens. The end of its life removes the variable instead
    // of putting an earlier value back, so two of these must not overlap.
    explicit LibraryFile(const std::string& path) { ::setenv("MORVEX_PCANBASIC", path.c_str(), 1); }
    ~LibraryFile() { ::unsetenv("MORVEX_PCANBASIC"); }
};

// The transport over the real channel and the stand-in library, whose bus carries the
// simulated drive.
class MinimumCANZolmarPortTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a bus that could not be set up is
    // reported once, by its own error, and not as a string of failed reads.
    void SetUp() override {
        ASSERT_EQ(bus_.error(), "");
        data_.waitCommand = 0;
        reopen();
    }
    // The bit rate argument can be 0 because the rate comes from parameters_ when the port has
    // them. The assertion leaves only this helper: a test that calls it goes on after a failure.
    void reopen() { ASSERT_EQ(port_.open("PCAN_USBBUS1", 0), 0) << port_.lastError(); }
    // A read request and its reply, as the port asks them (without its proof of the line).
    bool ask(const Regid& regid, int32_t& value, bool is32 = false) { return askTransport(port_, regid, value, is32); }
    // The cast holds because the fixture builds port_ with a PCANPort; a fixture with another kind
    // of channel must not use it.
    PCANPort& channel() { return *static_cast<PCANPort*>(port_.channel()); }

    // The order of these members matters. The bus needs the drive, library_ needs the path from
    // the bus, and port_ takes pointers to data_ and parameters_. Destruction runs the other way
    // round, so the port goes first, while the library path, the bus and the drive still exist.
    SimulatedDrive drive_;
    SimulatedCanBus bus_{drive_};
    LibraryFile library_{bus_.libraryPath()};
    CANParameters parameters_;
    MinimumZolmarPortData data_;
    MinimumCANZolmarPort port_{&data_, std::make_unique<PCANPort>(), &parameters_};
};

// A frame is the register followed by the value, low byte first, in two bytes or in four for 32
// bits. Ids up to 0xff take one byte and larger ones two, so 0x123 leads with 23 01. An indexed
// register sends the low byte of its id, then 0x80 plus the index: 0x805[3] leads with 05 83, and
// 0x8ff[127] with ff ff.
TEST_F(MinimumCANZolmarPortTest, SendsOneFrameWithTheRequestBytesLittleEndian) {
    struct Case {
        Regid regid;
        int32_t value;
        bool is32, isWrite;
        const char* bytes;
    };
    // Read requests are writes to 0x3d whose value is the wanted register. A number that does not
    // fit one byte, or an indexed one, goes after a zero byte: 0x200 is asked for as 3d 00 00 02.
    const Case cases[] = {
        {Regid(0x36), 0x1234, false, true, "36 34 12"},
        {Regid(0x90), 0x10002, true, true, "90 02 00 01 00"},
        {Regid(0x20), 0x12345, false, true, "20 45 23"},  // only the low 16 bits
        {Regid(0x90), -2, true, true, "90 fe ff ff ff"},
        {Regid(0x05 | Regid::kHighHalf), 0xabcd, false, true, "05 cd ab"},  // halves go as their register
        {Regid(0x36), 0x0102, false, false, "36 02 01"},  // plain ids ignore isWrite
        {Regid(0x3d), 0x1b, false, false, "3d 1b 00"},  // the read request of register 0x1b
        {Regid(0x123), 0x55, false, true, "23 01 55 00"},
        {Regid(0x3ff), 0x12345678, true, true, "ff 03 78 56 34 12"},
        {Regid(0x200), 0, false, false, "3d 00 00 02"},
        {indexed(0x805, 3), 7, false, true, "05 83 07 00"},
        {indexed(0x8ff, 127), 0x10000, true, true, "ff ff 00 00 01 00"},
        {indexed(0x805, 3), 0, false, false, "3d 00 05 83"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Without this the frames of earlier cases would still be listed and the count of one
        // would fail from the second case on.
        bus_.clearRequests();
        EXPECT_TRUE(port_.writeRegister(c.regid, c.value, c.is32, c.isWrite)) << port_.lastError();
        auto frames = bus_.requests();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(bytesOf(frames[0]), c.bytes);
        EXPECT_EQ(frames[0].id, 0x124u);
        EXPECT_EQ(frames[0].type, pcan::kStandard);
        EXPECT_STREQ(data_.command, "");  // the bytes are traced only with debug or on failure
    }
    // Several cases write the same register, so the last one stands: 0x36 got 0x1234 and then
    // 0x0102, and 0x90 got 0x10002 and then -2, which reads back as 0xfffffffe.
    EXPECT_EQ(drive_.value(0x36), 0x0102u);
    EXPECT_EQ(drive_.value(0x90), 0xfffffffeu);
    EXPECT_EQ(drive_.value(0x20), 0x2345u);
    EXPECT_EQ(drive_.value(0x123), 0x55u);
    EXPECT_EQ(drive_.value(0x3ff), 0x12345678u);
    EXPECT_EQ(drive_.value(indexed(0x805, 3)), 7u);
    EXPECT_EQ(drive_.value(indexed(0x8ff, 127)), 0x10000u);
    EXPECT_EQ(data_.writesCompleted, 13);
    EXPECT_EQ(data_.bytesWritten, 13);  // frames, on CAN

    // The configured identifier, 29 bits wide when asked for.
    parameters_.txId = 0x1abcdef0;
    // The port is not opened again here: it looks up the identifier in parameters_ for each frame,
    // so a change takes effect with the next write.
    parameters_.txExtended = 1;
    bus_.clearRequests();
    EXPECT_TRUE(port_.writeRegister(0x36, 1, false, true));
    ASSERT_EQ(bus_.requests().size(), 1u);
    EXPECT_EQ(bus_.requests()[0].id, 0x1abcdef0u);
    EXPECT_EQ(bus_.requests()[0].type, pcan::kExtended);
}

// The reply repeats the register bytes and then carries the value low byte first, and low word
// first for 32 bits. The trace in data_.reply shows it the usual way round, high word first.
TEST_F(MinimumCANZolmarPortTest, ReadsTakeTheWordsAfterTheRegisterNumber) {
    drive_.define(0x1b, 16, 0x2105);
    drive_.define(0x90, 32, 0x12345678);
    drive_.define(0x123, 16, 0xbeef);
    drive_.define(indexed(0x805, 3), 32, 0x0badcafe);
    struct Case {
        Regid regid;
        bool is32;
        const char* request;
        int32_t value;
        const char* trace;
    };
    const Case cases[] = {
        {Regid(0x1b), false, "3d 1b 00", 0x2105, "2105"},
        {Regid(0x1b | Regid::kLowHalf), false, "3d 1b 00", 0x2105, "2105"},
        {Regid(0x90), true, "3d 90 00", 0x12345678, "12345678"},
        {Regid(0x123), false, "3d 00 23 01", 0xbeef, "beef"},
        {indexed(0x805, 3), true, "3d 00 05 83", 0x0badcafe, "0badcafe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        bus_.clearRequests();
        int32_t value = 0;
        EXPECT_TRUE(ask(c.regid, value, c.is32)) << port_.lastError();
        // A 16-bit reading comes back without a sign: 0xbeef stays 48879 here, while readWords
        // below hands out sign-extended words.
        EXPECT_EQ(value, c.value);
        ASSERT_EQ(bus_.requests().size(), 1u);
        EXPECT_EQ(bytesOf(bus_.requests()[0]), c.request);
        EXPECT_STREQ(data_.reply, c.trace);
    }
    EXPECT_EQ(data_.readsCompleted, 5);
    // Three reads of one word and two of two words: 3 + 4 = 7.
    EXPECT_EQ(data_.wordsRead, 7);

    // readWords hands the words on sign-extended.
    drive_.define(0x30, 16, 0x8001);
    int32_t words[2] = {};
    ASSERT_TRUE(port_.writeRegister(0x3d, 0x30, false, false));
    EXPECT_EQ(port_.readWords(0x30, words, 1), 1);
    EXPECT_EQ(words[0], -32767);
    // No request goes out for this one: readWords takes whatever waits on the bus for its
    // register. The words are 0xfffe, which is -2, and 0x8001, which is -32767.
    bus_.sendNow(SimulatedCanBus::frame(0x126, {0x90, 0xfe, 0xff, 0x01, 0x80}));
    EXPECT_EQ(port_.readWords(0x90, words, 2), 2);
    EXPECT_EQ(words[0], -2);
    EXPECT_EQ(words[1], -32767);
    EXPECT_STREQ(data_.reply, "8001fffe");
    bus_.sendNow(SimulatedCanBus::frame(0x126, {0x30, 0x01, 0x00}));
    EXPECT_EQ(port_.readWords(0x30, nullptr, 1), 1);  // no output needed
}

TEST_F(MinimumCANZolmarPortTest, FramesOfAnotherRegisterAreDropped) {
    drive_.define(0x1b, 16, 0x2105);
    drive_.define(0x123, 16, 0xbeef);
    // Before each real answer: a late answer for 0x1c, a frame too short to carry a
    // register, a frame for code 0x0323 (the low byte of 0x123) and one with the two bytes
    // of 0x123 swapped.
    bus_.setStrayFrames({
        SimulatedCanBus::frame(0x126, {0x1c, 0x05, 0x21}),
        SimulatedCanBus::frame(0x126, {}),
        SimulatedCanBus::frame(0x126, {0x23, 0x03, 0x11, 0x11}),
        SimulatedCanBus::frame(0x126, {0x01, 0x23, 0x11, 0x11}),
    });
    // A two-byte register has to match in both bytes and in their order. For 0x123 these are 23
    // 01, so neither 23 03 nor 01 23 may pass, although each shares bytes with it.
    int32_t value = 0;
    EXPECT_TRUE(ask(0x1b, value)) << port_.lastError();
    EXPECT_EQ(value, 0x2105);
    EXPECT_TRUE(ask(0x123, value)) << port_.lastError();
    EXPECT_EQ(value, 0xbeef);

    // Only stray frames: the read fails as if nothing had come.
    bus_.setSilent(true);
    EXPECT_FALSE(ask(0x1b, value));
    EXPECT_EQ(port_.lastError(), "Timed out after reading 0 of 2 bytes, ");
    // A failed read leaves the caller's variable alone, so it still holds the reading from before.
    EXPECT_EQ(value, 0xbeef);
}

// Replies count only from the receive identifier, in its format, as data frames.
TEST_F(MinimumCANZolmarPortTest, RepliesAreTakenOnlyFromTheReceiveIdentifier) {
    drive_.define(0x1b, 16, 0x2105);
    // All three lead with 1b, the register that is asked for, so only the identifier or its format
    // can rule them out. Each carries other data, so a wrong reading would tell which frame got
    // through.
    bus_.setStrayFrames({
        SimulatedCanBus::frame(0x127, {0x1b, 0x11, 0x11}),  // another node, same leading byte
        SimulatedCanBus::frame(0x124, {0x1b, 0x22, 0x22}),  // the transmit identifier
        SimulatedCanBus::frame(0x126, {0x1b, 0x33, 0x33}, true),  // 29-bit 0x126
    });
    // Identifier, format and leading byte are right in these two frames; the frame type alone
    // marks them as something other than data.
    pcan::Frame remote = SimulatedCanBus::frame(0x126, {0x1b, 0x44, 0x44});
    remote.type = pcan::kRemoteRequest;
    pcan::Frame status = SimulatedCanBus::frame(0x126, {0x1b, 0x55, 0x55});
    status.type = pcan::kStatus;
    bus_.sendNow(remote);
    bus_.sendNow(status);
    int32_t value = 0;
    EXPECT_TRUE(ask(0x1b, value)) << port_.lastError();
    EXPECT_EQ(value, 0x2105);
    // Frames that do not count are still taken off the queue, so none is left over for a later
    // read.
    EXPECT_EQ(bus_.waitingFrames(), 0u);

    // A drive answering on another identifier is not heard at all.
    bus_.setStrayFrames({});
    // This moves only the simulated drive's reply identifier; the port still listens on 0x126.
    bus_.setIds(0x124, false, 0x127, false);
    EXPECT_FALSE(ask(0x1b, value));
    EXPECT_EQ(port_.lastError(), "Timed out after reading 0 of 2 bytes, ");

    // 29-bit identifiers both ways.
    parameters_.txId = 0x18ff0001;
    // Both ends have to change together. The port picks up its new identifiers from parameters_
    // without being opened again.
    parameters_.txExtended = 1;
    parameters_.rxId = 0x18ff0002;
    parameters_.rxExtended = 1;
    bus_.setIds(0x18ff0001, true, 0x18ff0002, true);
    EXPECT_TRUE(ask(0x1b, value)) << port_.lastError();
    bus_.setIds(0x18ff0001, true, 0x18ff0002, false);  // the right number without the 29-bit format
    EXPECT_FALSE(ask(0x1b, value));
}

// The deadline is the base timeout plus the time per word for each word asked: 0.2 + 2 * 0.005 =
// 0.210 seconds for two words, and 0.1 + 4 * 0.005 = 0.12 for four. The error text counts bytes,
// two for each word.
TEST_F(MinimumCANZolmarPortTest, ASilentDriveFailsWithinTheDeadline) {
    bus_.setSilent(true);
    struct Case {
        double readTimeout, perWord;
        int count;
        double deadline;
        const char* error;
    };
    const Case cases[] = {
        {0.2, 0.005, 1, 0.205, "Timed out after reading 0 of 2 bytes, "},
        {0.2, 0.005, 2, 0.210, "Timed out after reading 0 of 4 bytes, "},
        {0.05, 0.01, 1, 0.06, "Timed out after reading 0 of 2 bytes, "},
        {0.1, 0.005, 4, 0.12, "Timed out after reading 0 of 8 bytes, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deadline);
        parameters_.readTimeout = c.readTimeout;
        parameters_.readTimeoutPerWord = c.perWord;
        // The sums are not exact in binary floating point, so they are compared with a tolerance
        // of a few units in the last place.
        EXPECT_DOUBLE_EQ(port_.replyDeadline(c.count), c.deadline);
        // The error text keeps its first failure, so without this each case would see the text of
        // the case before.
        port_.clearError();
        ASSERT_TRUE(port_.writeRegister(0x3d, 0x1b, false, false));
        // The sevens are markers: a read that gets nothing must not touch the caller's buffer.
        int32_t words[4] = {7, 7, 7, 7};
        auto start = Clock::now();
        EXPECT_EQ(port_.readWords(0x1b, words, c.count), 0);
        double took = secondsSince(start);
        EXPECT_LT(took, c.deadline + busymachine::kSlackSeconds);
        EXPECT_GE(took, c.deadline);  // single replies too: the deadline, not a poll count
        EXPECT_EQ(words[0], 7);
        EXPECT_EQ(port_.lastError(), c.error);
        EXPECT_STREQ(data_.reply, "");
    }
    EXPECT_EQ(data_.readsCompleted, 0);
}

// A drive that answers a few milliseconds late is online whatever the machine's speed, and
// the wait pauses between polls instead of keeping a core busy.
TEST_F(MinimumCANZolmarPortTest, ALateReplyIsWaitedForWithoutSpinning) {
    drive_.define(Regid(0x1b), 16, 0x2105);
    drive_.define(Regid(0x05), 32, 0x00020001);
    bus_.setAnswerDelayMs(5);
    struct Case {
        Regid regid;
        int count;
        int32_t first, second;
    };
    // Register 0x05 holds 0x00020001, so its low word 1 comes first and then 2. The one-word read
    // of 0x1b has to leave the second entry at 7.
    const Case cases[] = {{Regid(0x1b), 1, 0x2105, 7}, {Regid(0x05), 2, 1, 2}};
    for (const Case& c : cases) {
        ASSERT_TRUE(port_.writeRegister(0x3d, int32_t(c.regid.id()), false, false));
        int32_t words[2] = {7, 7};
        EXPECT_EQ(port_.readWords(c.regid, words, c.count), c.count) << port_.lastError();
        EXPECT_EQ(words[0], c.first);
        EXPECT_EQ(words[1], c.second);
    }

    bus_.setSilent(true);
    // This clock counts the processor time of the calling thread alone, so other threads and other
    // programs do not disturb the measurement.
    timespec cpuStart{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    auto start = Clock::now();
    ASSERT_TRUE(port_.writeRegister(0x3d, 0x1b, false, false));
    int32_t word = 0;
    EXPECT_EQ(port_.readWords(0x1b, &word, 1), 0);
    double took = secondsSince(start);
    timespec cpuEnd{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    // The difference in nanoseconds can be negative, and the sum is still right: from 1.9 s to 2.1
    // s it is 1 - 0.8 = 0.2.
    double cpu = double(cpuEnd.tv_sec - cpuStart.tv_sec) + (cpuEnd.tv_nsec - cpuStart.tv_nsec) * 1e-9;
    EXPECT_GE(took, 0.205);
    // A loop without a pause would use about as much processor time as real time on an idle
    // machine. Half leaves room for the polls themselves.
    EXPECT_LT(cpu, took / 2) << "the wait kept the core busy";
}

TEST_F(MinimumCANZolmarPortTest, AFailedReadKeepsItsFirstTextAndLogsItsResult) {
    bus_.setSilent(true);
    LogCapture log;
    int32_t value = 0;
    EXPECT_FALSE(ask(0x90, value, true));
    EXPECT_EQ(port_.lastError(), "Timed out after reading 0 of 4 bytes, ");
    // A later failure keeps the first text until it is cleared.
    EXPECT_FALSE(ask(0x1b, value));
    // The second read asked for one word and would say "0 of 2 bytes", so the 4 shows that the
    // text is still that of the first.
    EXPECT_EQ(port_.lastError(), "Timed out after reading 0 of 4 bytes, ");
    // The result line is written for failures also without debug.
    EXPECT_EQ(maskTimes(log.text()),
              "DEBUG CAN <clock>:   result ok=0 0/2 0000 0000 t=<spent>/0.210000\n"
              "DEBUG CAN <clock>:   result ok=0 0/1 0000 0000 t=<spent>/0.205000\n");
}

// A frame for the right register that holds too few data bytes ends a read of one or two words.
// The error text is the one for a timeout, although the deadline is far from reached.
TEST_F(MinimumCANZolmarPortTest, AShortReplyEndsTheReadAtOnce) {
    drive_.define(0x1b, 16, 0x2105);
    drive_.define(0x90, 32, 0x12345678);
    bus_.setShortAnswers(true);
    // Waiting out the deadline would take more than 60 seconds for each read, which sets it
    // clearly apart from an immediate end.
    parameters_.readTimeout = 60.0;  // "at once": far sooner than the reply's deadline
    int32_t value = 0;
    auto start = Clock::now();
    EXPECT_FALSE(ask(0x1b, value));
    EXPECT_EQ(port_.lastError(), "Timed out after reading 0 of 2 bytes, ");
    // Needed for the next check: the text of the first failure, with its 2 bytes, would otherwise
    // stay in place of the one with 4.
    port_.clearError();
    EXPECT_FALSE(ask(0x90, value, true));
    EXPECT_EQ(port_.lastError(), "Timed out after reading 0 of 4 bytes, ");
    EXPECT_LT(secondsSince(start), busymachine::kSlackSeconds);
    EXPECT_STREQ(data_.reply, "");
}

// Reads of more than two words collect one word from each matching frame and skip the frames of
// register 0x43 in between. Frame i carries i and 0x80 + i, low byte first, so the last word is
// 0x8909. The odd byte 0x99 makes no whole word and is left out.
TEST_F(MinimumCANZolmarPortTest, LongRepliesComeOneWordAFrame) {
    for (int i = 0; i < 10; ++i) {
        bus_.sendNow(SimulatedCanBus::frame(0x126, {0x42, uint8_t(i), uint8_t(0x80 + i), 0x99}));
        bus_.sendNow(SimulatedCanBus::frame(0x126, {0x43, 0x01, 0x02}));  // not ours
    }
    int32_t words[10] = {};
    EXPECT_EQ(port_.readWords(0x42, words, 10), 10);
    EXPECT_EQ(words[0], int16_t(0x8000));
    EXPECT_EQ(words[9], int16_t(0x8909));
    // Each word and a ",", cut at 31 characters.
    EXPECT_STREQ(data_.reply, "8000,8101,8202,8303,8404,8505,8");
    // Ten frames make up one read; the words are counted separately.
    EXPECT_EQ(data_.readsCompleted, 1);
    EXPECT_EQ(data_.wordsRead, 10);

    // Extended codes lead with two bytes; a frame without a whole word brings none.
    Regid code(0x205);
    // With three words asked, the short second frame does not end the read: the word 2 from the
    // third frame still arrives. The read then waits out its deadline for the missing word and
    // returns 2.
    bus_.sendNow(SimulatedCanBus::frame(0x126, {0x05, 0x02, 0x01, 0x00}));
    bus_.sendNow(SimulatedCanBus::frame(0x126, {0x05, 0x02, 0x07}));
    bus_.sendNow(SimulatedCanBus::frame(0x126, {0x05, 0x02, 0x02, 0x00}));
    EXPECT_EQ(port_.readWords(code, words, 3), 2);
    EXPECT_EQ(words[1], 2);
    // Two words of three are 4 of 6 bytes, and the words that did arrive follow in the message.
    EXPECT_EQ(port_.lastError(), "Timed out after reading 4 of 6 bytes, 0001,0002,");
}

TEST_F(MinimumCANZolmarPortTest, DebugTracesEveryFrame) {
    drive_.define(0x1b, 16, 0x2105);
    port_.setDebug(true);
    // This frame has a foreign 29-bit identifier, so it is no reply, but with debug on it gets a
    // trace line all the same.
    bus_.setStrayFrames({SimulatedCanBus::frame(0x1abcdef0, {0x1c}, true)});
    LogCapture log;
    int32_t value = 0;
    ASSERT_TRUE(ask(0x1b, value));
    EXPECT_STREQ(data_.command, "3d1b00");
    EXPECT_STREQ(data_.reply, "2105");
    std::string logged = log.text();
    EXPECT_EQ(maskTimes(logged),
              "DEBUG CAN <clock>:   write 0x124 TY:00 LN:3 3d 1b 00=1\n"
              "DEBUG CAN <clock>:   read 0x1abcdef0 TY:02 LN:1 1c\n"
              "DEBUG CAN <clock>:   read 0x126 TY:00 LN:3 1b 05 21\n"
              "DEBUG CAN <clock>:   result ok=1 1/1 2105 0000 t=<spent>/0.205000\n");
    // The clock starts at open.
    EXPECT_EQ(logged.substr(0, 17), "DEBUG CAN 00000.0");
}

// Two counts are kept apart here: flushedTotal adds up every drained frame, while
// strayBeforeRequest covers the drain of the latest request and counts only frames from the
// receive identifier.
TEST_F(MinimumCANZolmarPortTest, TheDrainDiscardsWaitingFrames) {
    drive_.define(0x1b, 16, 0x2105);
    for (int i = 0; i < 3; ++i) bus_.sendNow(SimulatedCanBus::frame(0x126, {0x1b, 0xee, 0xee}));
    // A waiting frame of the right register (a repeat, a late answer) is never taken for the
    // answer: the drain before the request removes it and tells (the port then fails the read
    // before and this one). Before, without a drain set, the first waiting frame was the reading.
    int32_t value = 7;
    EXPECT_TRUE(ask(0x1b, value));
    EXPECT_EQ(data_.flushedTotal, 3);
    EXPECT_EQ(port_.strayBeforeRequest(), 3);
    EXPECT_EQ(value, 0x2105);
    EXPECT_TRUE(ask(0x1b, value));
    EXPECT_EQ(value, 0x2105);
    EXPECT_EQ(data_.flushedTotal, 3);
    EXPECT_EQ(port_.strayBeforeRequest(), 0);
    // Frames of other identifiers are removed but prove nothing.
    bus_.sendNow(SimulatedCanBus::frame(0x300, {0x1b, 0xee, 0xee}));
    EXPECT_TRUE(ask(0x1b, value));
    EXPECT_EQ(data_.flushedTotal, 4);
    EXPECT_EQ(port_.strayBeforeRequest(), 0);

    // An answer delivered twice: the repeat is never the next reading of its register, which
    // the drive has changed meanwhile.
    bus_.setRepeatAnswers(5);
    // This read is answered properly and its repeat comes a little later, too late for the drain
    // that ran before the request.
    EXPECT_TRUE(ask(0x1b, value));
    bus_.setRepeatAnswers(0);
    drive_.define(0x1b, 16, 0x3333);
    // Gives the repeat time to arrive, so that the next drain finds it. Without the pause it could
    // turn up after the next request, and the stray count would not be certain.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(ask(0x1b, value));
    EXPECT_EQ(port_.strayBeforeRequest(), 1);
    EXPECT_EQ(value, 0x3333);
    EXPECT_TRUE(ask(0x1b, value));
    EXPECT_EQ(port_.strayBeforeRequest(), 0);
    EXPECT_EQ(value, 0x3333);

    // At most 999 frames a drain.
    for (int i = 0; i < 1000; ++i) bus_.sendNow(SimulatedCanBus::frame(0x126, {0x20, 1, 1}));
    // The limit keeps a bus that fills as fast as it is drained from holding the caller forever.
    // What is left over goes with the next call.
    EXPECT_EQ(port_.flush(), 999);
    EXPECT_EQ(port_.flush(), 1);
    // Four from before, one repeated answer and the 1000 frames just sent.
    EXPECT_EQ(data_.flushedTotal, 1005);
}

TEST_F(MinimumCANZolmarPortTest, ARefusedFrameKeepsItsBytesAndSaysWhy) {
    bus_.setWriteStatus(0x4);
    // The bytes of a failed write are kept although debug is off, and they appear again at the end
    // of the error text. A successful write without debug leaves data_.command empty.
    EXPECT_FALSE(port_.writeRegister(0x36, 0x1234, false, true));
    EXPECT_STREQ(data_.command, "363412");
    EXPECT_EQ(port_.lastError(), "CAN write failed, status 0x00000004, 363412");
    EXPECT_EQ(channel().lastStatus(), 0x4u);
    int32_t value = 0;
    EXPECT_FALSE(ask(0x1b, value));  // nor does a read request
    // Only completed transfers count: neither the refused write nor the refused read request moves
    // a counter.
    EXPECT_EQ(data_.writesCompleted, 0);
    EXPECT_EQ(data_.readsCompleted, 0);
}

TEST_F(MinimumCANZolmarPortTest, TracesAndStatisticsMoveOnAndReset) {
    drive_.define(0x1b, 16, 0x2105);
    drive_.define(0x90, 32, 0x00010002);
    // The command texts below need debug, since a successful write does not record its bytes
    // otherwise.
    port_.setDebug(true);
    int32_t value;
    ASSERT_TRUE(ask(0x1b, value));
    ASSERT_TRUE(ask(0x90, value, true));
    EXPECT_STREQ(data_.command, "3d9000");
    EXPECT_STREQ(data_.reply, "00010002");
    // The second exchange moves the texts of the first into the previous fields, so after a
    // failure the exchange before it can still be seen.
    EXPECT_STREQ(data_.previousCommand, "3d1b00");
    EXPECT_STREQ(data_.previousReply, "2105");

    // These two are settings and have to survive an open, whereas the counters and the texts start
    // afresh. The values differ from each other so that a mix-up would show.
    data_.waitReply = 3;
    data_.flushBeforeCommand = 4;
    port_.clearError();
    reopen();
    EXPECT_EQ(data_.waitReply, 3);
    EXPECT_EQ(data_.flushBeforeCommand, 4);
    EXPECT_EQ(data_.writesCompleted, 0);
    EXPECT_EQ(data_.readsCompleted, 0);
    EXPECT_STREQ(data_.command, "");
    EXPECT_STREQ(data_.previousReply, "");
}

TEST_F(MinimumCANZolmarPortTest, AnInvalidRegidIsRefusedWithoutSending) {
    struct Case {
        Regid regid;
        const char* error;
    };
    // Each value lies just outside a limit or breaks the rule on indexes: 0x400 follows 0x3ff, 128
    // follows 127, and 0x05 is a valid id but takes no index.
    const Case cases[] = {
        {Regid(0x400), "id must be in range 0x000..0x3ff"},
        {indexed(0x805, 128), "index too large, max 127"},
        {indexed(0x05, 2), "id must be in range 0x800..0x8ff when using an index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_FALSE(port_.writeRegister(c.regid, 1, false, true));
        EXPECT_EQ(port_.lastError(), c.error);
        // Otherwise the read below would pass its check with the text left by the write.
        port_.clearError();
        int32_t value = 0;
        EXPECT_FALSE(ask(c.regid, value));  // the read request is refused alike
        EXPECT_EQ(port_.lastError(), c.error);
    }
    EXPECT_TRUE(bus_.requests().empty());
    EXPECT_EQ(data_.writesCompleted, 0);
}

TEST_F(MinimumCANZolmarPortTest, CloseHandsTheChannelBackBeforeUnloading) {
    EXPECT_TRUE(port_.isOpen());
    EXPECT_TRUE(pcanBasicLoaded());
    port_.close();
    EXPECT_FALSE(port_.isOpen());
    EXPECT_FALSE(pcanBasicLoaded());
    // The release of the channel can appear in this list only because it is called while the
    // library is still loaded; once unloaded, it could not be reached.
    std::vector<std::string> calls = {"CAN_Initialize(0x51, 0x001c, 0, 0, 0)", "CAN_Uninitialize(0x51)"};
    EXPECT_EQ(bus_.calls(), calls);

    // A closed port sends nothing and reads nothing.
    int32_t value = 7;
    EXPECT_FALSE(port_.writeRegister(0x36, 1, false, true));
    EXPECT_FALSE(ask(0x1b, value));
    // The 7 is a marker: a read on a closed port must leave the caller's value as it was.
    EXPECT_EQ(value, 7);
    EXPECT_EQ(port_.readWords(0x1b, &value, 1), 0);
    // Asks for draining before each command, to show that a closed port removes nothing even then.
    data_.flushBeforeCommand = 10;
    EXPECT_EQ(port_.flush(), 0);
    EXPECT_TRUE(bus_.requests().empty());

    // The channel is free for the next open, which loads the library again.
    drive_.define(0x1b, 16, 0x2105);
    reopen();
    EXPECT_TRUE(ask(0x1b, value)) << port_.lastError();
    EXPECT_EQ(value, 0x2105);
}

// The second argument of the recorded call is the controller code for the rate. The rate in
// parameters_ decides, and the argument of open is not used when the port has parameters.
TEST_F(MinimumCANZolmarPortTest, TheBitRateChoosesTheControllerCode) {
    struct Case {
        int32_t bitRate;
        const char* initialize;
    };
    const Case cases[] = {
        {5000, "CAN_Initialize(0x51, 0x7f7f, 0, 0, 0)"},     {10000, "CAN_Initialize(0x51, 0x672f, 0, 0, 0)"},
        {20000, "CAN_Initialize(0x51, 0x532f, 0, 0, 0)"},    {33000, "CAN_Initialize(0x51, 0x8b2f, 0, 0, 0)"},
        {47000, "CAN_Initialize(0x51, 0x1414, 0, 0, 0)"},    {50000, "CAN_Initialize(0x51, 0x472f, 0, 0, 0)"},
        {83000, "CAN_Initialize(0x51, 0x852b, 0, 0, 0)"},    {95000, "CAN_Initialize(0x51, 0xc34e, 0, 0, 0)"},
        {100000, "CAN_Initialize(0x51, 0x432f, 0, 0, 0)"},   {125000, "CAN_Initialize(0x51, 0x031c, 0, 0, 0)"},
        {250000, "CAN_Initialize(0x51, 0x011c, 0, 0, 0)"},   {500000, "CAN_Initialize(0x51, 0x001c, 0, 0, 0)"},
        {800000, "CAN_Initialize(0x51, 0x0016, 0, 0, 0)"},   {1000000, "CAN_Initialize(0x51, 0x0014, 0, 0, 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitRate);
        parameters_.bitRate = c.bitRate;
        reopen();
        EXPECT_EQ(bus_.calls().back(), c.initialize);
    }

    // A rate without a code never reaches the library.
    size_t callsBefore = bus_.calls().size();
    // The argument 500000 would be a valid rate, so the refusal shows that the value in
    // parameters_ is not quietly replaced by it. 500001 shows that rates are matched exactly and
    // not rounded.
    for (int32_t rate : {300000, 0, -500000, 500001}) {
        parameters_.bitRate = rate;
        EXPECT_EQ(port_.open("PCAN_USBBUS1", 500000), 1);
        EXPECT_EQ(port_.lastError(), "MinimumCANZolmarPort::open PCANPort::open PCAN bad baudrate");
        EXPECT_FALSE(port_.isOpen());
    }
    // Closing the open channel is the only call.
    EXPECT_EQ(bus_.calls().size(), callsBefore + 1);
    // Opening closes the current channel before it looks at the rate, so the first bad rate
    // releases the channel of the last good case. The other three find nothing left to close.
    EXPECT_EQ(bus_.calls().back(), "CAN_Uninitialize(0x51)");
}

TEST_F(MinimumCANZolmarPortTest, ChannelNamesComeFromTheTableInAnyCase) {
    struct Case {
        const char* name;
        const char* initialize;
    };
    const Case cases[] = {
        {"pcan_usbbus1", "CAN_Initialize(0x51, 0x001c, 0, 0, 0)"},
        {"PCAN_USBBUS9", "CAN_Initialize(0x509, 0x001c, 0, 0, 0)"},
        {"Pcan_IsaBus1", "CAN_Initialize(0x21, 0x001c, 0, 0, 0)"},
        {"PCAN_LANBUS16", "CAN_Initialize(0x810, 0x001c, 0, 0, 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(port_.open(c.name, 0), 0) << port_.lastError();
        EXPECT_EQ(bus_.calls().back(), c.initialize);
    }
    // The whole name has to match: a number past 16 and a trailing space are both refused, and so
    // is an empty name.
    for (const char* name : {"", "PCAN_USBBUS17", "PCAN_USBBUS1 ", "COM1"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(port_.open(name, 0), 1);
        EXPECT_EQ(port_.lastError(), "MinimumCANZolmarPort::open PCANPort::open PCAN bad channel name");
    }
}

TEST_F(MinimumCANZolmarPortTest, AFailedInitializeUnloadsTheLibrary) {
    port_.close();
    bus_.setInitializeStatus(pcan::kIllegalOperation);
    EXPECT_EQ(port_.open("PCAN_USBBUS2", 0), 1);
    EXPECT_EQ(port_.lastError(), "MinimumCANZolmarPort::open PCANPort::open PCAN Initialize failed");
    // The channel keeps the library's status after the failed open, so the cause can still be
    // asked for once the library is gone.
    EXPECT_EQ(channel().lastStatus(), pcan::kIllegalOperation);
    EXPECT_FALSE(pcanBasicLoaded());
    EXPECT_FALSE(port_.isOpen());
}

TEST_F(MinimumCANZolmarPortTest, ChannelConditionsTellWhichChannelsAreFree) {
    // The query needs no open port: it loads the library itself, which is why the library is bound
    // further down although nothing is open.
    port_.close();
    struct Case {
        uint32_t condition;
        bool available;
    };
    const Case cases[] = {
        {pcan::kChannelAvailable, true}, {pcan::kChannelOccupied, false}, {pcan::kChannelAvailableViewer, true},
        {0, false},  {0x105, true},  // only the low two bits count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        // The low two bits of 0x105 are 01, the same as for a free channel, so the higher bits
        // must be masked off before the comparison.
        bus_.setChannelCondition(0x52, c.condition);
        EXPECT_EQ(pcanChannelAvailable(0x52), c.available);
    }
    EXPECT_EQ(bus_.calls().back(), "CAN_GetValue(0x52, 0x0d, 4)");
    // The query leaves the library bound; opening a channel binds it afresh.
    EXPECT_TRUE(pcanBasicLoaded());
    // An open and close after the query leave no library loaded, so the binding made by the query
    // does not pile up on that of the port.
    reopen();
    port_.close();
    EXPECT_FALSE(pcanBasicLoaded());
}

// The order is 16 USB, 8 ISA, 1 DNG, 16 PCI, 2 PCC and 16 LAN channels, 59 in all. Handles change
// their form at bus 9: PCAN_USBBUS6 is 0x56, but PCAN_USBBUS9 is 0x509 and PCAN_USBBUS16 is 0x510.
// The cases sit at the edges of each group, where a slip by one would show.
TEST(PcanChannelTable, ListsFiftyNineChannelsInOrder) {
    struct Case {
        int index;
        const char* name;
        pcan::Handle handle;
    };
    const Case cases[] = {
        {0, "PCAN_USBBUS1", 0x51},   {5, "PCAN_USBBUS6", 0x56},    {8, "PCAN_USBBUS9", 0x509},
        {15, "PCAN_USBBUS16", 0x510}, {16, "PCAN_ISABUS1", 0x21},   {23, "PCAN_ISABUS8", 0x28},
        {24, "PCAN_DNGBUS1", 0x31},  {25, "PCAN_PCIBUS1", 0x41},   {33, "PCAN_PCIBUS9", 0x409},
        {40, "PCAN_PCIBUS16", 0x410}, {41, "PCAN_PCCBUS1", 0x61},   {42, "PCAN_PCCBUS2", 0x62},
        {43, "PCAN_LANBUS1", 0x801}, {51, "PCAN_LANBUS9", 0x809},  {58, "PCAN_LANBUS16", 0x810},
    };
    for (const Case& c : cases) {
        pcan::Handle handle = 0;
        std::string name;
        ASSERT_TRUE(pcanChannelByIndex(c.index, handle, name)) << c.index;
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(handle, c.handle) << c.name;
    }
    // Every entry found again by its name, no handle twice.
    std::set<pcan::Handle> handles;
    for (int i = 0; i < kPcanChannelCount; ++i) {
        pcan::Handle handle = 0, found = 0;
        std::string name;
        ASSERT_TRUE(pcanChannelByIndex(i, handle, name));
        EXPECT_TRUE(pcanChannelFromName(name, found) && found == handle) << name;
        handles.insert(handle);
    }
    // A set drops duplicates, so a handle that occurred twice would make it smaller than the
    // table.
    EXPECT_EQ(handles.size(), size_t(kPcanChannelCount));
    pcan::Handle handle;
    std::string name;
    // The valid indexes run from 0 to one below the count; both neighbours of that range are
    // refused.
    EXPECT_FALSE(pcanChannelByIndex(-1, handle, name));
    EXPECT_FALSE(pcanChannelByIndex(kPcanChannelCount, handle, name));
}

TEST(PcanMessage, KeepsEightBytesAndTheKindBits) {
    PCANMessage frame(0x124, false, 0);
    // The ninth byte, 9, has no room and is dropped: the length stays 8 and the last byte is 8.
    // Reading outside the length gives 0 and no error.
    for (int i = 0; i < 9; ++i) frame.push(uint8_t(i + 1));
    EXPECT_EQ(frame.length(), 8);
    EXPECT_EQ(frame.byteAt(7), 8);
    EXPECT_EQ(frame.byteAt(8), 0);
    EXPECT_EQ(frame.byteAt(-1), 0);
    EXPECT_EQ(frame.traceText(), "0x124 TY:00 LN:8 01 02 03 04 05 06 07 08");
    frame.clear();
    EXPECT_EQ(frame.length(), 0);
    EXPECT_EQ(frame.byteAt(0), 0);
    EXPECT_EQ(PCANMessage(0x1abcdef0, true, 0).traceText(), "0x1abcdef0 TY:02 LN:0");

    // A length past the record, as a faulty library might leave it, reads no further.
    frame.record().length = 200;
    // The length is capped at the 8 bytes a frame can hold, whatever the record says, which keeps
    // the loops that run up to length() inside the data.
    EXPECT_EQ(frame.length(), 8);
    EXPECT_EQ(frame.byteAt(100), 0);

    struct Case {
        int32_t kind;
        pcan::MessageType type;
    };
    // Kinds 0 and 3 both give a plain data frame. The 29-bit format is a separate bit added on
    // top: kind 1 gives 0x01, and with 0x02 for the format it becomes 0x03 in the check after the
    // loop.
    const Case cases[] = {{0, 0x00}, {1, 0x01}, {2, 0x40}, {3, 0x00}, {4, 0x80}, {5, 0x04}, {6, 0x08}, {7, 0x10}};
    for (const Case& c : cases) EXPECT_EQ(PCANMessage(1, false, c.kind).record().type, c.type) << c.kind;
    EXPECT_EQ(PCANMessage(1, true, 1).record().type, 0x03);
}

// A channel of another kind, to show what the transport does when the channel fails it.
class OtherChannel : public CANPort {
public:
    // Does nothing by design: it serves as a frame of a foreign type to hand to the real channel,
    // which has to refuse it.
    class Frame : public CANMessage {
    public:
        void clear() override {}
        void push(uint8_t) override {}
        int length() const override { return 0; }
        uint8_t byteAt(int) const override { return 0; }
        bool isDataFrameFrom(uint32_t, bool) const override { return false; }
        std::string traceText() const override { return ""; }
    };
    uint32_t lastStatus() const override { return 0; }
    // Sets the flag and returns it. Channels report success as true, while the port's own open
    // returns 0 for success.
    bool open(const std::string&, int32_t) override { return opened = true; }
    bool isOpen() const override { return opened; }
    void close() override { opened = false; }
    bool write(CANMessage*) override { return true; }
    bool read(CANMessage*) override { return false; }
    std::unique_ptr<CANMessage> newMessage(uint32_t, bool, int32_t) override { return nullptr; }
    bool opened = false;
};

TEST(MinimumCANZolmarPortChannel, FailuresOfTheChannelItself) {
    MinimumZolmarPortData data;
    data.waitCommand = 0;
    CANParameters parameters;
    // The port takes over the channel but only borrows the two records, so both have to outlive
    // it.
    MinimumCANZolmarPort withRecord(&data, std::make_unique<OtherChannel>(), &parameters);
    ASSERT_EQ(withRecord.open("any", 0), 0);
    EXPECT_FALSE(withRecord.writeRegister(0x36, 1, false, true));
    EXPECT_EQ(withRecord.lastError(), "newMessage failed, CANparameters?=1, ID=0x124");
    MinimumCANZolmarPort without(&data, std::make_unique<OtherChannel>(), nullptr);
    ASSERT_EQ(without.open("any", 0), 0);
    EXPECT_FALSE(without.writeRegister(0x36, 1, false, true));
    // The text tells whether parameters were given and which identifier was meant. Without
    // parameters that identifier is 0, where the port above had 0x124.
    EXPECT_EQ(without.lastError(), "newMessage failed, CANparameters?=0, ID=0x0");

    // A port can be built without a channel: open reports it, and the other calls have to cope
    // with the null pointer.
    MinimumCANZolmarPort none(&data, nullptr, &parameters);
    EXPECT_EQ(none.open("PCAN_USBBUS1", 0), 1);
    EXPECT_EQ(none.lastError(), "MinimumCANZolmarPort::open !CANport");
    EXPECT_FALSE(none.isOpen());
    EXPECT_EQ(none.flush(), 0);

    // The adapter's channel takes only its own frames, and none while closed.
    SimulatedDrive drive;
    SimulatedCanBus bus(drive);
    LibraryFile library(bus.libraryPath());
    PCANPort channel;
    OtherChannel::Frame foreign;
    PCANMessage own(0x124, false, 0);
    EXPECT_FALSE(channel.write(&own));
    ASSERT_TRUE(channel.open("PCAN_USBBUS1", 500000)) << channel.errorText();
    EXPECT_FALSE(channel.write(&foreign));
    // This status comes with a frame of another type that was handed to an open channel.
    EXPECT_EQ(channel.lastStatus(), pcan::kIllegalOperation);
    EXPECT_FALSE(channel.read(&foreign));
    EXPECT_FALSE(channel.write(nullptr));
    EXPECT_TRUE(channel.write(&own));
    EXPECT_FALSE(channel.read(&own));
    // An empty queue makes read return false as well, so a caller needs the status to tell it from
    // a real failure.
    EXPECT_EQ(channel.lastStatus(), pcan::kReceiveQueueEmpty);
}

TEST(MinimumCANZolmarPortChannel, WithoutParametersTheDefaultsServe) {
    SimulatedDrive drive;
    SimulatedCanBus bus(drive);
    LibraryFile library(bus.libraryPath());
    MinimumZolmarPortData data;
    data.waitCommand = 0;
    MinimumCANZolmarPort port(&data, std::make_unique<PCANPort>(), nullptr);
    // The built-in times are 0.2 seconds and 0.005 for each word: 0.2 + 3 * 0.005 = 0.215 for
    // three.
    EXPECT_DOUBLE_EQ(port.replyDeadline(1), 0.205);
    EXPECT_DOUBLE_EQ(port.replyDeadline(3), 0.215);
    // The argument gives the bit rate; frames go out and are expected with identifier 0.
    ASSERT_EQ(port.open("PCAN_USBBUS6", 250000), 0) << port.lastError();
    EXPECT_EQ(bus.calls().back(), "CAN_Initialize(0x56, 0x011c, 0, 0, 0)");
    bus.setIds(0, false, 0, false);
    drive.define(0x1b, 16, 0x2105);
    // This frame leads with the right register, but under an identifier that is not 0, so it must
    // not be taken for the answer.
    bus.setStrayFrames({SimulatedCanBus::frame(0x126, {0x1b, 0x11, 0x11})});
    int32_t value = 0;
    EXPECT_TRUE(askTransport(port, 0x1b, value, false)) << port.lastError();
    EXPECT_EQ(value, 0x2105);
    EXPECT_EQ(bus.requests().back().id, 0u);

    bus.setSilent(true);
    auto start = Clock::now();
    EXPECT_FALSE(askTransport(port, 0x1b, value, false));
    EXPECT_GE(secondsSince(start), 0.205);
    EXPECT_LT(secondsSince(start), 0.205 + busymachine::kSlackSeconds);
}

// Here the library file exists but lacks some of the functions. Loading has to fail as a whole: a
// half-bound library must not stay loaded, and no call may go through to it.
TEST(PcanBasicLoader, AnIncompleteLibraryGivesTheLoadersErrorWithoutACall) {
    SimulatedDrive drive;
    SimulatedCanBus bus(drive, SimulatedCanBus::incompleteStandInLibraryPath());
    ASSERT_EQ(bus.error(), "");
    LibraryFile library(bus.libraryPath());
    MinimumZolmarPortData data;
    CANParameters parameters;
    MinimumCANZolmarPort port(&data, std::make_unique<PCANPort>(), &parameters);
    EXPECT_EQ(port.open("PCAN_USBBUS1", 0), 1);
    EXPECT_EQ(port.lastError(), "MinimumCANZolmarPort::open PCANPort::open PCAN Initialize failed: "
                                "PCAN: Some functions could not be found in " + bus.libraryPath() + "!");
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(pcanBasicLoaded());
    int32_t value = 0;
    EXPECT_FALSE(askTransport(port, 0x1b, value, false));

    // The loader is now used directly, without a port: the load fails in the same way, and the
    // message lacks the prefixes that the port and the channel put in front.
    EXPECT_FALSE(loadPcanBasic());
    EXPECT_EQ(pcanBasicMessage(), "PCAN: Some functions could not be found in " + bus.libraryPath() + "!");
    EXPECT_FALSE(pcanChannelAvailable(0x51));
    // Without a bound library the wrapper gives back a fixed status instead of calling through an
    // empty function pointer.
    EXPECT_EQ(pcanInitialize(0x51, 0x001c, 0, 0, 0), pcan::kUnknown);
    unloadPcanBasic();
    // Unloading also clears the message, so an old failure is not reported again later.
    EXPECT_EQ(pcanBasicMessage(), "");
    EXPECT_TRUE(bus.calls().empty());  // nothing ever reached the library
}

TEST(PcanBasicLoader, AMissingLibraryGivesTheLoadersError) {
    LibraryFile library("/nonexistent/libpcanbasic.so");
    EXPECT_EQ(pcanBasicLibraryName(), "/nonexistent/libpcanbasic.so");
    MinimumZolmarPortData data;
    MinimumCANZolmarPort port(&data, std::make_unique<PCANPort>(), nullptr);
    EXPECT_EQ(port.open("PCAN_USBBUS1", 500000), 1);
    EXPECT_EQ(port.lastError(), "MinimumCANZolmarPort::open PCANPort::open PCAN Initialize failed: "
                                "PCAN: Unable to load the library /nonexistent/libpcanbasic.so!!");
    EXPECT_FALSE(pcanBasicLoaded());
    EXPECT_FALSE(pcanChannelAvailable(0x51));
    // The null pointers do no harm here, since the wrapper returns before any library function
    // could use them.
    EXPECT_EQ(pcanRead(0x51, nullptr, nullptr), pcan::kUnknown);
    unloadPcanBasic();

    // Unset or empty: the library's own name, found by the system's search.
    ::setenv("MORVEX_PCANBASIC", "", 1);
    // An empty variable counts as unset. It is set here over the value from the object above,
    // whose destructor then removes a variable that is already gone, which is no error.
    EXPECT_EQ(pcanBasicLibraryName(), "libpcanbasic.so");
    ::unsetenv("MORVEX_PCANBASIC");
    EXPECT_EQ(pcanBasicLibraryName(), "libpcanbasic.so");
    // Where the system has no adapter library, the message names the one looked for.
    if (!loadPcanBasic()) { EXPECT_EQ(pcanBasicMessage(), "PCAN: Unable to load the library libpcanbasic.so!!"); }
    // On a system that does have the adapter library the load above succeeds, and it must not stay
    // bound for later tests.
    unloadPcanBasic();
}

}  // namespace
