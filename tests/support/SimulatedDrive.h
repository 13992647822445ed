#pragma once
// The one stand-in for a drive in tests and benchmarks. SimulatedDrive is the register
// model: every register the tests care about with its value and width. It knows no
// protocol: SimulatedSerialLink serves it over a pseudo-terminal with the RS232 register
// protocol, and other links (the CAN bus of the stand-in adapter library) serve the same
// model. Links run on threads of their own, so the model guards itself with a mutex.

#include "drive/Regid.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class SimulatedDrive {
public:
    struct Register {
        uint32_t value = 0;
        int32_t width = 16;  // 16 or 32 bits
    };

    // Defines (or redefines) a register with its width and value.
    void define(const Regid& regid, int32_t width, uint32_t value = 0);
    // The value of a register; 0 for one never defined or written.
    uint32_t value(const Regid& regid) const;
    // 16 for a register never defined or written.
    int32_t width(const Regid& regid) const;

    // A write request of `requestWidth` bits. The value is kept to the register's width; a
    // register not yet known takes the width of the request.
    void write(const Regid& regid, uint32_t value, int32_t requestWidth);
    // The reply words of a read request: one for a 16-bit register, two for a 32-bit one
    // (low word first).
    std::vector<uint16_t> readWords(const Regid& regid) const;
    // Replaces a register's value by change(value) in one step, so that a value the drive
    // moves by itself never overwrites a write that arrived meanwhile. The width stays; a
    // register not yet known is left alone.
    void update(const Regid& regid, const std::function<uint32_t(uint32_t)>& change);

    // The parameter banks of the EEPROM: a write of n to 0x84 saves every register except
    // the two commands into bank n, a write of n to 0x83 restores the registers of bank n
    // (a bank never saved changes nothing).
    static constexpr int32_t kEepromReadRegister = 0x83, kEepromWriteRegister = 0x84;
    // The registers bank n holds (empty for a bank never saved).
    std::map<uint32_t, Register> eepromBank(uint32_t bank) const;

    // The capture buffer behind register 23, off until values are set: a write of 0x4001 is
    // answered with the number of values, a write of n with the first n values, a write of
    // n | 0x8000 with the next n after the previous chunk.
    static constexpr int32_t kCaptureRegister = 23;
    static constexpr uint32_t kCaptureCountRequest = 0x4001, kCaptureContinue = 0x8000;
    void setCapturedValues(std::vector<uint16_t> values);
    // The words a drive sends back after a write request; empty for ordinary registers.
    std::vector<uint16_t> writeReply(const Regid& regid, uint32_t value);

    // ---- the capture recorder ----
    // A drive's oscilloscope recorder behind registers 16..24, on once enabled (instead of
    // the fixed values above). Register 16 gives the channel count (low byte + 1), 22 the
    // divider and 175 the cycle code ('*', '>', 'S' or µs); 21 fills a slot list (slot =
    // bits 8..11 of the word); a write of 24 arms it (1: continuous). From the arm on it
    // records one instant per (divider + 1) cycles of the capture clock, up to `capacity`
    // values; 0x4001 answers the count, n and n | 0x8000 read from the start or on (in
    // continuous recording both go on from the oldest unread value, which the count then
    // leaves out). 0x4005 answers the capability word, 0xFACE without one.
    static constexpr uint32_t kCaptureCapabilitiesRequest = 0x4005, kNoCapabilities = 0xFACE;
    void enableCaptureRecorder(uint32_t capacity = 16000);
    void setCaptureCapabilities(std::optional<uint16_t> word);
    // Seconds of the capture clock; a steady clock unless a test sets its own.
    void setCaptureClock(std::function<double()> clock);
    struct CaptureFaults {
        bool silentCount = false;   // 0x4001 goes unanswered
        bool silentData = false;    // data reads go unanswered
        bool shortData = false;     // data reads answer one word less than asked
        bool runAhead = false;      // the count answers 20 times what was recorded
        bool extraData = false;     // data reads answer one word more than asked
    };
    void setCaptureFaults(const CaptureFaults& faults);
    // The value the recorder holds for a channel at an instant after the arm.
    static uint16_t recordedValue(uint64_t instant, uint32_t channel) {
        return uint16_t((channel << 12) | (instant & 0xfff));
    }
    // What the recorder holds for a captured register instead of recordedValue(): its raw
    // value `secondsAgo` before the capture clock's present, or none for the value the
    // register holds now. Called with the drive's lock held: it must not call the drive.
    //
    // With a sampler the recorder triggers as a drive does. At the arm it takes the trigger
    // mode (19), level (18), source (20) and pretrigger quarter (high byte of 16). Mode 2
    // (Auto) and a source of register 0 record at once; the edges and levels 0, 1, 3..7 wait
    // until the source's values, one instant apart, meet the condition, and the count stays 0
    // until then. After the trigger the count grows so that the values before the trigger
    // make up the chosen quarters of it; it steps through 250, 500, 1000 and 2000 values (one
    // step per count request at most), the buffer sizes the oscilloscope reads, so that the
    // values it reads hold the trigger at the chosen quarter.
    using CaptureSampler = std::function<std::optional<uint32_t>(int32_t registerId, double secondsAgo)>;
    void setCaptureSampler(CaptureSampler sampler);
    // The capture clock's time of the last trigger since the arm; none while waiting for it.
    std::optional<double> captureTriggerTime() const;
    // Slot -> the source word written to register 21 for it before the last arm.
    std::map<uint32_t, uint32_t> captureSlots() const;
    int32_t captureArms() const;

private:
    // Registers are keyed by the 32-bit code of the regid: plain ids and indexed elements apart.
    Register find(const Regid& regid) const;
    // With mutex_ held.
    uint64_t recordedLocked() const;
    // The time between two recorded instants; 0 when the configuration has none.
    double instantMicrosLocked() const;
    // The word recorded at an instant of a channel, from the sampler when there is one.
    uint16_t recordedWordLocked(uint64_t instant, uint32_t channel) const;
    // A register's raw value at a time of the capture clock, from the sampler or as it is now.
    uint32_t sampledRawLocked(int32_t id, double time) const;
    // Triggered recording (a sampler and a trigger condition): looks for the trigger up to
    // now; true once it has come.
    void armTriggerLocked();
    bool triggerConditionMetLocked();
    uint64_t triggeredCountLocked();
    std::vector<uint16_t> recorderReplyLocked(uint32_t value);

    struct Recorder {
        bool enabled = false;
        uint32_t capacity = 16000;
        std::optional<uint16_t> capabilities;
        std::function<double()> clock;
        CaptureSampler sampler;
        CaptureFaults faults;
        std::map<uint32_t, uint32_t> slots;         // the configuration of the last arm
        std::map<uint32_t, uint32_t> pendingSlots;  // written since
        int32_t arms = 0;
        bool armed = false;
        bool continuous = false;
        double armTime = 0;
        // The trigger of the last arm: its condition, and where the search for it stands.
        bool waitsForTrigger = false;
        uint32_t triggerMode = 2, triggerSource = 0, pretriggerQuarters = 0;
        int32_t triggerLevel = 0;
        double searchedUntil = 0;
        std::optional<double> triggerTime;
        uint64_t reportedCount = 0;  // the count last answered
        double bufferStart = 0;      // time of the buffer's first instant
        uint64_t readPointer = 0;  // next value to read (absolute, from the arm)
        uint64_t consumed = 0;     // continuous: values read so far
    } recorder_;

    mutable std::mutex mutex_;
    std::map<uint32_t, Register> registers_;
    std::map<uint32_t, std::map<uint32_t, Register>> eepromBanks_;
    std::vector<uint16_t> captured_;
    bool captureEnabled_ = false;
    size_t captureRead_ = 0;
};

// Serves a SimulatedDrive with the RS232 register protocol on the master side of a
// pseudo-terminal; the code under test opens deviceName(), the slave side. Requests are
// lower-case hexadecimal ending in "X" or the read terminator; each is recorded with its
// exact bytes. Read requests are answered with binary words, low byte first. The link can
// be told to misbehave as real lines do: stay silent, answer short, send stray bytes, answer
// late or hang up.
class SimulatedSerialLink {
public:
    explicit SimulatedSerialLink(SimulatedDrive& drive);
    ~SimulatedSerialLink();
    SimulatedSerialLink(const SimulatedSerialLink&) = delete;
    SimulatedSerialLink& operator=(const SimulatedSerialLink&) = delete;

    // The path of the slave side, for platform::SerialLine and the transports.
    const std::string& deviceName() const { return deviceName_; }
    // Empty when the pseudo-terminal could not be made.
    const std::string& error() const { return error_; }

    // A further character that ends requests besides "X" (the transport's read terminator).
    void setReadTerminator(char terminator) { readTerminator_ = terminator; }

    // Fault injection, in effect until changed.
    void setSilent(bool silent) { silent_ = silent; }
    // Read requests of these registers (their 16-bit codes) go unanswered, as reads whose
    // answers the line lost.
    void setUnansweredReads(std::vector<uint32_t> codes);
    // Only the first byte of each answer is sent.
    void setShortAnswers(bool shortAnswers) { shortAnswers_ = shortAnswers; }
    // Bytes sent in front of every answer.
    void setStrayBytes(const std::string& bytes);
    void setAnswerDelayMs(int32_t delayMs) { answerDelayMs_ = delayMs; }
    // Every `every`-th read request is answered `delayMs` late, as a busy
    // drive answers after the reader's time-out; the requests behind it wait their turn. 0: off.
    void setLateAnswers(int32_t every, int32_t delayMs);
    // Serves `requests` requests, then sends 0x55 without pause (a wrong device, a wrong baud
    // rate) and answers nothing; 0 floods at the first request, -1 (the default) never. With
    // `forMs` of 0 or more the flood ends after that time, what it sent stays waiting on the
    // line, and the link answers again.
    void setFloodAfter(int32_t requests, int32_t forMs = -1) {
        floodForMs_ = forMs;
        floodAfter_ = requests;
    }
    bool flooding() const { return flooding_; }
    // Every `every`-th read request's answer is sent once more `delayMs` after it, as a line
    // that delivers a frame twice; the requests behind it wait their turn. 0: off.
    void setRepeatAnswers(int32_t every, int32_t delayMs);
    // The next `times` read requests of register `code` (its 16-bit code) are answered with
    // register `asCode`'s value, and their own answer follows `delayMs` later: a line one
    // answer out of step, which only the bytes behind the reply refute. The requests behind
    // it wait their turn.
    void setShiftedAnswers(uint32_t code, uint32_t asCode, int32_t times, int32_t delayMs);
    // The same for blocks (answers of more than one word to a write, as a capture buffer's):
    // every `every`-th is sent once more `delayMs` after it. 0: off.
    void setRepeatBlocks(int32_t every, int32_t delayMs);
    // Every `every`-th answer goes out in two parts, its first byte `gapMs` before the rest.
    // 0: off.
    void setSplitAnswers(int32_t every, int32_t gapMs);
    // Every `every`-th answer loses its last byte on the line. 0: off.
    void setDroppedBytes(int32_t every);
    // Paces the line as a real one at this baud rate (10 bits a byte): a request is answered
    // once its own bytes would have arrived, and the answer goes out byte by byte at the
    // rate. 0: as fast as the pseudo-terminal goes.
    void setBaudRate(uint32_t baud) { baud_ = baud; }
    // Answers requests before the register model, for drive functions the model lacks:
    // (register code, value) of a write request, or (0x3d, the code asked for) of a read
    // request, to the reply words; an empty reply leaves the request to the model.
    using RequestHook = std::function<std::vector<uint16_t>(uint32_t code, uint32_t value)>;
    void setRequestHook(RequestHook hook);
    // Sends bytes now, unasked (stray input waiting on the line).
    void sendNow(const std::string& bytes);
    // Waits until at least `count` bytes the drive sent wait unread at the port's end (the
    // pseudo-terminal hands them over a moment after they were sent); false after timeoutMs.
    bool waitForUnreadBytes(int count, int32_t timeoutMs) const;
    // Waits until the link has taken every byte sent to it and sent every answer it owes for
    // them, late answers and copies included; false after timeoutMs. After it, nothing more
    // comes on the line unless asked.
    bool waitUntilAnswered(int32_t timeoutMs) const;
    // Closes the master side: the line is gone for the code under test. Final.
    void hangUp();

    // Every complete request received, terminator included, in order.
    std::vector<std::string> requests() const;
    // The same requests with the moment each arrived.
    struct TimedRequest {
        std::string text;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<TimedRequest> timedRequests() const;
    // The requests that silence left without an answer, in order. Unlike requests(), a
    // request that arrived before the last clear but met the silence after it is here.
    std::vector<std::string> unansweredRequests() const;
    // The requests that are not one whole request (a register, a 16- or 32-bit value, "X"):
    // two threads writing at once without the drive-access lock leave their bytes mixed.
    std::vector<std::string> malformedRequests() const;
    void clearRequests();
    // Waits until at least `count` requests arrived; false after timeoutMs.
    bool waitForRequests(size_t count, int32_t timeoutMs) const;
    // Waits until `request` has arrived since the last clear. A write has no answer: the call
    // that sent it returns before the drive has read it.
    bool waitForRequest(const std::string& request, int32_t timeoutMs) const;
    // The requests since the last clear, once `count` arrived (a busy machine's slack at
    // most) and a little longer, so that one too many would show; clears them.
    std::vector<std::string> takeRequests(size_t count);

private:
    void serve();
    void handleRequest(const std::string& request);
    // Waits on the stop pipe; true when the link is stopping.
    bool waitForStop(int32_t timeoutMs);
    void stop();
    void sendBytes(const std::string& bytes);
    // Sends the answer at the baud rate, `requestBytes` after the request's start.
    void sendPaced(const std::string& bytes, size_t requestBytes, uint32_t baud);

    SimulatedDrive& drive_;
    int master_ = -1;
    int slave_ = -1;  // held open so that the master side works while the line is closed
    int stopPipe_[2] = {-1, -1};
    std::string deviceName_;
    std::string error_;

    std::atomic<char> readTerminator_{'X'};
    std::atomic<bool> silent_{false};
    std::vector<uint32_t> unansweredReads_;  // under mutex_
    std::atomic<bool> shortAnswers_{false};
    std::atomic<int32_t> answerDelayMs_{0};
    std::atomic<uint32_t> baud_{0};
    std::atomic<int32_t> lateEvery_{0};
    std::atomic<int32_t> lateDelayMs_{0};
    std::atomic<int32_t> floodAfter_{-1};
    std::atomic<bool> flooding_{false};
    std::atomic<bool> handling_{false};  // the link thread has taken bytes it has not done with
    std::atomic<int32_t> floodForMs_{-1};
    std::chrono::steady_clock::time_point floodUntil_;  // the link thread's
    std::atomic<int32_t> repeatEvery_{0};
    std::atomic<int32_t> repeatDelayMs_{0};
    std::atomic<int32_t> repeatBlockEvery_{0};
    std::atomic<int32_t> repeatBlockDelayMs_{0};
    std::atomic<int32_t> splitEvery_{0};
    std::atomic<int32_t> splitGapMs_{0};
    std::atomic<int32_t> dropEvery_{0};
    struct ShiftedAnswers {
        uint32_t code = 0, asCode = 0;
        int32_t times = 0, delayMs = 0;
    };
    ShiftedAnswers shifted_;  // under mutex_
    // The link thread's own counts of requests, one for each fault.
    int32_t requestsServed_ = 0;
    int32_t readsSinceLate_ = 0;
    int32_t readsSinceRepeat_ = 0;
    int32_t blocksSinceRepeat_ = 0;
    int32_t answersSinceSplit_ = 0;
    int32_t answersSinceDrop_ = 0;

    mutable std::mutex mutex_;  // guards the fields below and writes to the master side
    mutable std::condition_variable requestArrived_;
    std::vector<std::string> requests_;
    std::vector<std::chrono::steady_clock::time_point> requestTimes_;  // one per request
    std::vector<std::string> unanswered_;
    std::string strayBytes_;
    RequestHook requestHook_;

    std::thread thread_;
};
