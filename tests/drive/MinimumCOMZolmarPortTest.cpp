#include "drive/MinimumCOMZolmarPort.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TransportRead.h"
#include "tests/support/BusyMachine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Regid indexed(int32_t id, int32_t index) {
    Regid regid(id);
    regid.setIndexed(true);
    regid.setIndex(index);
    return regid;
}

// The transport on a real pseudo-terminal whose far end is the simulated drive.
class MinimumCOMZolmarPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(link_.error(), "");
        data_.waitCommand = 0;
        // Generous, so a loaded machine never turns a good reply into a time-out; the
        // time-out tests set their own.
        settings_.readTimeout = 1000;
        reopen();
    }
    void reopen() { ASSERT_EQ(port_.open(link_.deviceName(), 115200), 0) << port_.lastError(); }
    // A read request and its reply, as the port asks them (without its proof of the line).
    bool ask(const Regid& regid, int32_t& value, bool is32 = false) { return askTransport(port_, regid, value, is32); }
    // The request the drive received as number `count` (from 1).
    std::string request(size_t count) {
        if (!link_.waitForRequests(count, 2000)) return "<none>";
        return link_.requests()[count - 1];
    }

    SimulatedDrive drive_;
    SimulatedSerialLink link_{drive_};
    ComSettings settings_;
    MinimumZolmarPortData data_;
    MinimumCOMZolmarPort port_{&data_, &settings_};
};

TEST_F(MinimumCOMZolmarPortTest, SendsTheExactRequestBytes) {
    struct Case {
        Regid regid;
        int32_t value;
        bool is32, isWrite;
        const char* request;
    };
    const Case cases[] = {
        {Regid(0x36), 0x1234, false, true, "361234X"},
        {Regid(0x90), 0x10002, true, true, "9000010002X"},
        {Regid(0x20), 0x12345, false, true, "202345X"},  // only the low 16 bits
        {Regid(0x36), -1, false, true, "36ffffX"},
        {Regid(0x90), -2, true, true, "90fffffffeX"},
        {Regid(0x05 | Regid::kLowHalf), 0xabcd, false, true, "05abcdX"},  // halves go as their register
        {Regid(0x36), 0x0102, false, false, "360102X"},  // plain ids ignore isWrite
        {Regid(0x3d), 0x1b, false, true, "3d001bX"},  // the read request of register 0x1b
        {Regid(0x123), 0x55, false, true, "01230055X"},
        {Regid(0x3ff), 0x12345678, true, true, "03ff12345678X"},
        {Regid(0x200), 0, false, false, "3d0200X"},
        {indexed(0x805, 3), 7, false, true, "83050007X"},
        {indexed(0x8ff, 127), 0x10000, true, true, "ffff00010000X"},
        {indexed(0x805, 3), 0, false, false, "3d8305X"},
    };
    size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_TRUE(port_.writeRegister(c.regid, c.value, c.is32, c.isWrite)) << port_.lastError();
        EXPECT_EQ(request(++count), c.request);
        EXPECT_STREQ(data_.command, c.request);
    }
    EXPECT_EQ(drive_.value(0x36), 0x0102u);
    EXPECT_EQ(drive_.value(0x90), 0xfffffffeu);
    EXPECT_EQ(drive_.value(0x20), 0x2345u);
    EXPECT_EQ(drive_.value(0x123), 0x55u);
    EXPECT_EQ(drive_.value(indexed(0x805, 3)), 7u);
    EXPECT_EQ(drive_.value(indexed(0x8ff, 127)), 0x10000u);
}

TEST_F(MinimumCOMZolmarPortTest, AnotherReadTerminatorChangesOnlyReadRequests) {
    port_.setReadRequestEnd('\r');
    link_.setReadTerminator('\r');
    drive_.define(0x1b, 16, 0x2105);
    drive_.define(indexed(0x805, 3), 16, 0x4242);
    int32_t value = 0;
    EXPECT_TRUE(ask(0x1b, value)) << port_.lastError();
    EXPECT_EQ(value, 0x2105);
    EXPECT_TRUE(ask(indexed(0x805, 3), value)) << port_.lastError();
    EXPECT_EQ(value, 0x4242);
    EXPECT_TRUE(port_.writeRegister(0x36, 0x1234, false, true));
    EXPECT_TRUE(port_.writeRegister(indexed(0x805, 3), 1, false, true));
    EXPECT_EQ(request(1), "3d001b\r");
    EXPECT_EQ(request(2), "3d8305\r");
    EXPECT_EQ(request(3), "361234X");
    EXPECT_EQ(request(4), "83050001X");
}

TEST_F(MinimumCOMZolmarPortTest, ReadsTakeRepliesLowByteFirst) {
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
        {Regid(0x1b), false, "3d001bX", 0x2105, "2105"},
        {Regid(0x1b | Regid::kHighHalf), false, "3d001bX", 0x2105, "2105"},
        {Regid(0x90), true, "3d0090X", 0x12345678, "12345678"},
        {Regid(0x123), false, "3d0123X", 0xbeef, "beef"},
        {indexed(0x805, 3), true, "3d8305X", 0x0badcafe, "0badcafe"},
    };
    size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        int32_t value = 0;
        EXPECT_TRUE(ask(c.regid, value, c.is32)) << port_.lastError();
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(request(++count), c.request);
        EXPECT_STREQ(data_.reply, c.trace);
        EXPECT_EQ(port_.strayAfterReply(), 0);
    }
    EXPECT_EQ(data_.readsCompleted, int32_t(std::size(cases)));
}

TEST_F(MinimumCOMZolmarPortTest, ReadWordsSignExtendsEachWord) {
    drive_.define(0x30, 16, 0x8001);
    drive_.define(0x90, 32, 0x8001fffe);
    int32_t words[2] = {};
    ASSERT_TRUE(port_.writeRegister(0x3d, 0x30, false, false));
    EXPECT_EQ(port_.readWords(0x30, words, 1), 1);
    EXPECT_EQ(words[0], -32767);
    ASSERT_TRUE(port_.writeRegister(0x3d, 0x90, false, false));
    EXPECT_EQ(port_.readWords(0x90, words, 2), 2);
    EXPECT_EQ(words[0], -2);
    EXPECT_EQ(words[1], -32767);
    EXPECT_STREQ(data_.reply, "8001fffe");
    // Without an output the words are read and counted all the same.
    ASSERT_TRUE(port_.writeRegister(0x3d, 0x30, false, false));
    EXPECT_EQ(port_.readWords(0x30, nullptr, 1), 1);
}

TEST_F(MinimumCOMZolmarPortTest, LongRepliesAreReadWordByWord) {
    std::string reply;
    for (int i = 0; i < 10; ++i) reply += {char(i), char(0x80 + i)};
    link_.sendNow(reply);
    int32_t words[10] = {};
    EXPECT_EQ(port_.readWords(0x10, words, 10), 10);
    EXPECT_EQ(words[0], int16_t(0x8000));
    EXPECT_EQ(words[9], int16_t(0x8909));
    // The bytes as received, 4 digits a word, for the first 8 words, cut at 31 characters.
    EXPECT_STREQ(data_.reply, "0080018102820383048405850686078");
    EXPECT_EQ(data_.readsCompleted, 1);
    EXPECT_EQ(data_.wordsRead, 10);

    link_.sendNow("\x01\x02\x03\x04\x05");
    auto start = Clock::now();
    EXPECT_EQ(port_.readWords(0x10, words, 3), 2);
    EXPECT_LT(msSince(start), 1000 + 5 * 6 + busymachine::kSlackMs);
    EXPECT_EQ(words[1], 0x0403);
    EXPECT_EQ(port_.lastError(), "Timed out after reading 5 of 6 bytes, 01020304");
    EXPECT_EQ(data_.readsCompleted, 1);
}

TEST_F(MinimumCOMZolmarPortTest, ASilentDriveTimesOutWithinTheConfiguredTime) {
    link_.setSilent(true);
    struct Case {
        int32_t readTimeout, perChar;
        bool is32;
        const char* error;
        double timeoutMs;
    };
    const Case cases[] = {
        {100, 5, false, "Timed out after reading 0 of 2 bytes, ", 110},
        {100, 5, true, "Timed out after reading 0 of 4 bytes, ", 120},
        {250, 10, false, "Timed out after reading 0 of 2 bytes, ", 270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeoutMs);
        settings_.readTimeout = c.readTimeout;
        settings_.readTimeoutPerChar = c.perChar;
        reopen();
        int32_t value = 1234;
        auto start = Clock::now();
        EXPECT_FALSE(ask(0x1b, value, c.is32));
        double took = msSince(start);
        EXPECT_GE(took, c.timeoutMs - 1);
        EXPECT_LT(took, c.timeoutMs + busymachine::kSlackMs);
        EXPECT_EQ(value, 1234);
        EXPECT_EQ(port_.lastError(), c.error);
        EXPECT_EQ(data_.readsCompleted, 0);
        EXPECT_EQ(data_.writesCompleted, 1);
    }
}

TEST_F(MinimumCOMZolmarPortTest, AShortAnswerLeavesOneOfTwoBytesAndAnEmptyTrace) {
    drive_.define(0x1b, 16, 0x2105);
    drive_.define(0x90, 32, 0x12345678);
    link_.setShortAnswers(true);
    int32_t value = 0;
    EXPECT_FALSE(ask(0x1b, value));
    EXPECT_EQ(port_.lastError(), "Timed out after reading 1 of 2 bytes, ");
    EXPECT_STREQ(data_.reply, "");
    EXPECT_FALSE(ask(0x90, value, true));
    EXPECT_EQ(port_.lastError(), "Timed out after reading 1 of 4 bytes, ");
    EXPECT_EQ(data_.readsCompleted, 0);
}

TEST_F(MinimumCOMZolmarPortTest, TheDrainRemovesALateAnswerBeforeTheNextRead) {
    drive_.define(0x1b, 16, 0x2105);
    drive_.define(0x1c, 16, 0x0042);
    settings_.readTimeout = 100;
    reopen();
    link_.setAnswerDelayMs(300);
    int32_t value = 0;
    EXPECT_FALSE(ask(0x1b, value));
    link_.setAnswerDelayMs(0);
    ASSERT_TRUE(link_.waitForUnreadBytes(2, 5000));  // the late answer arrived

    // Bytes found where no reply was due prove the line out of step: the drain before the
    // next request removes them and tells (the port then fails that read too), and the
    // request's reply is its own.
    data_.flushBeforeCommand = 20;
    EXPECT_TRUE(ask(0x1c, value)) << port_.lastError();
    EXPECT_EQ(port_.strayBeforeRequest(), 2);
    EXPECT_EQ(data_.flushedTotal, 2);
    EXPECT_EQ(data_.flushed[0], 0x05);
    EXPECT_EQ(data_.flushed[1], 0x21);
    EXPECT_EQ(value, 0x42);
    EXPECT_EQ(port_.strayAfterReply(), 0);
    EXPECT_TRUE(ask(0x1c, value)) << port_.lastError();
    EXPECT_EQ(value, 0x42);
    EXPECT_EQ(port_.strayBeforeRequest(), 0);
    EXPECT_EQ(port_.strayAfterReply(), 0);

    // Without a drain wait, what was already received is still removed, at once.
    data_.flushBeforeCommand = 0;
    const int32_t before = data_.flushedTotal;
    link_.sendNow("ab");
    ASSERT_TRUE(link_.waitForUnreadBytes(2, 5000));  // received before the request
    EXPECT_TRUE(ask(0x1c, value)) << port_.lastError();
    EXPECT_EQ(port_.strayBeforeRequest(), 2);
    EXPECT_EQ(data_.flushedTotal - before, 2);
    EXPECT_EQ(data_.flushed[0], 'a');
    EXPECT_EQ(data_.flushed[1], 'b');
    EXPECT_EQ(port_.strayAfterReply(), 0);
    EXPECT_TRUE(ask(0x1c, value)) << port_.lastError();
    EXPECT_EQ(value, 0x42);
    EXPECT_EQ(port_.strayBeforeRequest(), 0);
    EXPECT_EQ(port_.strayAfterReply(), 0);
    EXPECT_EQ(port_.flush(), 0);

    // Stray bytes in front of the answer are no stray input yet when the drain runs, but the
    // answer's last byte stands behind the reply, and the check behind it finds it.
    data_.flushBeforeCommand = 20;
    link_.setStrayBytes("\xff");
    EXPECT_TRUE(ask(0x1c, value)) << port_.lastError();
    EXPECT_EQ(port_.strayBeforeRequest(), 0);
    EXPECT_EQ(port_.strayAfterReply(), 1);
    EXPECT_EQ(port_.lastError(), "1 stray bytes after the reply 42ff");
}

// An answer delivered twice, the second during the next request's command wait: the drain
// runs after that wait, right before the request, and finds it, so it is never read as the
// next register's value. Before, the drain ran before the wait and the next read took the
// repeat, one register too late.
TEST_F(MinimumCOMZolmarPortTest, ARepeatDuringTheCommandWaitIsNeverTheNextReply) {
    drive_.define(0x21, 16, 0x2121);
    drive_.define(0x22, 16, 0x2222);
    data_.waitCommand = 20;
    link_.setRepeatAnswers(1, 5);
    int32_t value = 0;
    EXPECT_TRUE(ask(0x21, value));
    EXPECT_EQ(value, 0x2121);
    EXPECT_EQ(port_.strayAfterReply(), 0);  // the repeat comes 5 ms later
    link_.setRepeatAnswers(0, 0);
    EXPECT_TRUE(ask(0x22, value));
    EXPECT_EQ(port_.strayBeforeRequest(), 2);
    EXPECT_EQ(value, 0x2222);
    EXPECT_EQ(port_.strayAfterReply(), 0);
    EXPECT_TRUE(ask(0x22, value));
    EXPECT_EQ(port_.strayBeforeRequest(), 0);
    EXPECT_EQ(value, 0x2222);
}

TEST_F(MinimumCOMZolmarPortTest, DrainWaitZeroKeepsThePreviousWait) {
    uint8_t kept[4];
    auto byteAfter = [this](int ms) {
        return std::thread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            link_.sendNow("z");
        });
    };
    // 1 ms after open: a byte coming 500 ms later stays.
    std::thread late = byteAfter(500);
    EXPECT_EQ(port_.drain(0, kept, 4), 0);
    late.join();
    EXPECT_EQ(port_.drain(3000, kept, 4), 1);
    // Now 3000 ms stand for later drains asked with 0: a byte 50 ms later is drained.
    late = byteAfter(50);
    auto start = Clock::now();
    EXPECT_EQ(port_.drain(0, kept, 4), 1);
    EXPECT_GE(msSince(start), 3000);
    late.join();
    EXPECT_EQ(kept[0], 'z');
    // Opening again goes back to 1 ms: a byte 500 ms later stays.
    reopen();
    late = byteAfter(500);
    EXPECT_EQ(port_.drain(0, kept, 4), 0);
    late.join();
}

TEST_F(MinimumCOMZolmarPortTest, StatisticsAndTraces) {
    drive_.define(0x1b, 16, 0x2105);
    drive_.define(0x90, 32, 0x00010002);
    ASSERT_TRUE(port_.writeRegister(0x36, 0x1234, false, true));
    EXPECT_STREQ(data_.command, "361234X");
    EXPECT_STREQ(data_.reply, "");
    int32_t value;
    ASSERT_TRUE(ask(0x1b, value));
    EXPECT_STREQ(data_.command, "3d001bX");
    EXPECT_STREQ(data_.reply, "2105");
    EXPECT_STREQ(data_.previousCommand, "361234X");
    EXPECT_STREQ(data_.previousReply, "");
    ASSERT_TRUE(ask(0x90, value, true));
    EXPECT_STREQ(data_.command, "3d0090X");
    EXPECT_STREQ(data_.reply, "00010002");
    EXPECT_STREQ(data_.previousCommand, "3d001bX");
    EXPECT_STREQ(data_.previousReply, "2105");
    EXPECT_EQ(data_.writesCompleted, 3);
    EXPECT_EQ(data_.bytesWritten, 21);
    EXPECT_EQ(data_.readsCompleted, 2);
    EXPECT_EQ(data_.wordsRead, 3);

    // The counters stop at the largest value instead of wrapping.
    data_.writesCompleted = INT_MAX;
    data_.bytesWritten = INT_MAX - 3;
    data_.readsCompleted = INT_MAX;
    data_.wordsRead = INT_MAX - 1;
    ASSERT_TRUE(ask(0x90, value, true));
    EXPECT_EQ(data_.writesCompleted, INT_MAX);
    EXPECT_EQ(data_.bytesWritten, INT_MAX);
    EXPECT_EQ(data_.readsCompleted, INT_MAX);
    EXPECT_EQ(data_.wordsRead, INT_MAX);

    // Opening again empties counters and texts and keeps the timing settings.
    data_.waitReply = 3;
    data_.flushBeforeCommand = 4;
    data_.flushAfterWrite = true;
    data_.failedReads = 2;
    data_.flushedTotal = 9;
    data_.firstFailedRegid = Regid(0x90);
    data_.firstFailedIs32 = true;
    reopen();
    EXPECT_EQ(data_.waitCommand, 0);
    EXPECT_EQ(data_.waitReply, 3);
    EXPECT_EQ(data_.flushBeforeCommand, 4);
    EXPECT_TRUE(data_.flushAfterWrite);
    EXPECT_EQ(data_.writesCompleted, 0);
    EXPECT_EQ(data_.bytesWritten, 0);
    EXPECT_EQ(data_.readsCompleted, 0);
    EXPECT_EQ(data_.wordsRead, 0);
    EXPECT_EQ(data_.failedReads, 0);
    EXPECT_EQ(data_.flushedTotal, 0);
    EXPECT_EQ(data_.firstFailedRegid, Regid(0));
    EXPECT_FALSE(data_.firstFailedIs32);
    EXPECT_STREQ(data_.command, "");
    EXPECT_STREQ(data_.previousCommand, "");
    EXPECT_STREQ(data_.reply, "");
    EXPECT_STREQ(data_.previousReply, "");
}

// The wait between a read request and its reply is the port's (ZolmarPortTest).
TEST_F(MinimumCOMZolmarPortTest, WaitsBeforeTheRequest) {
    drive_.define(0x1b, 16, 0x2105);
    data_.waitCommand = 40;
    data_.flushAfterWrite = true;
    int32_t value = 0;
    auto start = Clock::now();
    EXPECT_TRUE(ask(0x1b, value));
    EXPECT_GE(msSince(start), 40);
    EXPECT_EQ(value, 0x2105);
}

TEST_F(MinimumCOMZolmarPortTest, AnInvalidRegidIsRefusedWithoutSending) {
    struct Case {
        Regid regid;
        const char* error;
    };
    Regid half = indexed(0x805, 3);
    half.setId(0x805 | Regid::kLowHalf);
    const Case cases[] = {
        {Regid(0x400), "id must be in range 0x000..0x3ff"},
        {Regid(0x100 | Regid::kLowHalf), "id must be in range 0x000..0x3ff"},
        {indexed(0x805, 128), "index too large, max 127"},
        {indexed(0x05, 2), "id must be in range 0x800..0x8ff when using an index"},
        {half, "L H not allowed when using an index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        port_.clearError();
        EXPECT_FALSE(port_.writeRegister(c.regid, 1, false, true));
        EXPECT_EQ(port_.lastError(), c.error);
        EXPECT_STREQ(data_.command, "");
        port_.clearError();
        int32_t value = 0;
        EXPECT_FALSE(ask(c.regid, value));  // the read request is refused alike
        EXPECT_EQ(port_.lastError(), c.error);
    }
    EXPECT_EQ(data_.writesCompleted, 0);
    // Nothing reached the drive: the next request is the first it sees.
    ASSERT_TRUE(port_.writeRegister(0x36, 1, false, true));
    EXPECT_EQ(request(1), "360001X");
    EXPECT_EQ(link_.requests().size(), 1u);
}

TEST_F(MinimumCOMZolmarPortTest, AHungUpLineFailsAtOnce) {
    settings_.readTimeout = 60000;  // "at once": far sooner than a time-out
    reopen();
    link_.hangUp();
    int32_t value = 0;
    auto start = Clock::now();
    EXPECT_FALSE(ask(0x1b, value));
    EXPECT_EQ(port_.lastError(), "Timed out after writing 0 of 7 bytes, 3d001bX");
    EXPECT_FALSE(port_.writeRegister(0x90, 5, true, true));
    EXPECT_EQ(port_.lastError(), "Timed out after writing 0 of 11 bytes, 9000000005X");
    int32_t words[2];
    EXPECT_EQ(port_.readWords(0x1b, words, 2), 0);
    EXPECT_EQ(port_.lastError(), "Timed out after reading 0 of 4 bytes, ");
    EXPECT_LT(msSince(start), busymachine::kSlackMs);
    EXPECT_EQ(data_.readsCompleted, 0);
}

TEST_F(MinimumCOMZolmarPortTest, AClosedPortDoesNothing) {
    port_.close();
    EXPECT_FALSE(port_.isOpen());
    int32_t value = 7;
    EXPECT_FALSE(port_.writeRegister(0x36, 1, false, true));
    EXPECT_FALSE(ask(0x1b, value));
    EXPECT_EQ(value, 7);
    int32_t words[2];
    EXPECT_EQ(port_.readWords(0x1b, words, 2), 0);
    data_.flushBeforeCommand = 10;
    EXPECT_EQ(port_.flush(), 0);
    EXPECT_EQ(port_.lastError(), "");  // a pseudo-terminal has no line errors to report
    EXPECT_TRUE(link_.requests().empty());
}

TEST(MinimumCOMZolmarPortOpen, AMissingPortGivesTheSystemText) {
    MinimumZolmarPortData data;
    MinimumCOMZolmarPort port(&data, nullptr);
    EXPECT_NE(port.open("/dev/morvex-no-such-port", 9600), 0);
    EXPECT_EQ(port.lastError(), "No such file or directory");
    EXPECT_FALSE(port.isOpen());
    ::setenv("MORVEX_COM8", "/dev/morvex-no-such-port", 1);
    EXPECT_NE(port.open("COM8", 115200), 0);
    EXPECT_EQ(port.lastError(), "No such file or directory");
    ::unsetenv("MORVEX_COM8");
    port.clearError();
    EXPECT_EQ(port.lastError(), "");
}

TEST(MinimumCOMZolmarPortOpen, UsesTheBuiltInSettingsWithoutARecord) {
    SimulatedDrive drive;
    SimulatedSerialLink link(drive);
    drive.define(0x1b, 16, 0x2105);
    link.setSilent(true);
    MinimumZolmarPortData data;
    data.waitCommand = 0;
    MinimumCOMZolmarPort port(&data, nullptr);
    ASSERT_EQ(port.open(link.deviceName(), 0), 0) << port.lastError();
    EXPECT_EQ(port.readRequestEnd(), 'X');
    int32_t value;
    auto start = Clock::now();
    EXPECT_FALSE(askTransport(port, 0x1b, value, false));
    EXPECT_GE(msSince(start), 110 - 1);  // 5 ms per character and 100 ms
    EXPECT_LT(msSince(start), 1000 + 5 * 6 + busymachine::kSlackMs);
}

TEST(COMPortLineErrors, NamesTheReportableErrorsInOrder) {
    struct Case {
        uint32_t mask;
        const char* names;
    };
    const Case cases[] = {
        {0, ""},
        {COMPort::kFrame, "CE_FRAME"},
        {COMPort::kRxParity | COMPort::kDns, "CE_DNS|CE_RXPARITY"},
        {COMPort::kOverrun | COMPort::kRxOver | COMPort::kBreak, "CE_BREAK|CE_RXOVER|CE_OVERRUN"},
        {COMPort::kIoe | COMPort::kPto | COMPort::kOop, ""},  // never reported
        {0xffffffffu, "CE_DNS|CE_MODE|CE_BREAK|CE_FRAME|CE_RXOVER|CE_TXFULL|CE_OVERRUN|CE_RXPARITY"},
    };
    for (const Case& c : cases) EXPECT_EQ(COMPort::lineErrorNames(c.mask), c.names) << c.mask;

    platform::SerialLineErrors errors;
    EXPECT_EQ(COMPort::lineErrorMask(errors), 0u);
    errors.framing = 3;
    EXPECT_EQ(COMPort::lineErrorNames(COMPort::lineErrorMask(errors)), "CE_FRAME");
    errors = {1, 1, 1, 1, 1};
    EXPECT_EQ(COMPort::lineErrorNames(COMPort::lineErrorMask(errors)),
              "CE_BREAK|CE_FRAME|CE_RXOVER|CE_OVERRUN|CE_RXPARITY");
}

}  // namespace
