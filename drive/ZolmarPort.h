#pragma once
// The one connection to the drive that the whole program shares. The drive session
// (`DriveSession`) owns it, for the main window and the batch mode alike; pages, widgets,
// threads and scripts hold plain pointers to it. It opens
// an RS232 transport for a serial port name and a CAN transport for a CAN channel name
// ("PCAN_USBBUS1"), wraps every register operation of AdvancedZolmarPort in the
// drive-access lock, serves a virtual offline drive from register maps, keeps a read cache
// per refresh thread (a register shown by several widgets is read once per cycle), records
// which registers were written, logs and keeps the first communication error, measures
// operation times when asked and can record what one thread reads and writes.
//
// No request goes out without the lock: every transport request is built in one shared
// buffer. The port is sealed so that this holds by construction: the class is final, its
// register logic (AdvancedZolmarPort) and its transport data record (MinimumZolmarPortData)
// are private bases, it has no public data, and the operations that take no lock of their
// own (readRegister, writeRegister, the transport itself) are reached only through a
// Transaction, which holds the lock and offers operations, never the transport. Only the
// port makes Transactions and LockGuards, and outside code sees the lock only as its registry
// and diagnostics: a caller gets a Transaction from inTransaction. Only the firmware and
// register definitions (RegistersInfo, which talk to no drive) are public.
//
// The window thread never calls the port's operations (open and close among them): its drive
// work runs on the drive worker (widgets/DriveWorker.h), and what the windows show of the port (the
// transport's counters and traces, the timing statistics, the recorder) is read from copies
// that have small mutexes of their own. The counters and statistics are copied whenever a
// thread releases the lock completely, so they are as fresh as the last request.
//
// Lock order: the drive-access lock first, then the mutex of the cache map, then a cache's
// own mutex; the small mutexes (texts, copies, recorder) are taken last and never around a
// wait. Message boxes asked for while the lock is held are shown after the thread's
// outermost LockGuard released it, so no box ever waits with the drive locked.

#include "core/Stopwatch.h"
#include "drive/AdvancedZolmarPort.h"
#include "drive/CANParameters.h"
#include "drive/ComSettings.h"
#include "drive/MinimumZolmarPort.h"
#include "drive/RegisterMaps.h"
#include "drive/RegisterWriteWatch.h"
#include "drive/WrapSemaphore.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CANPort;
class MinimumCOMZolmarPort;

// Seconds of one kind of operation: last, minimum, maximum, sum, mean and count.
struct RunningStatistic {
    bool meanOn = true;
    double min = 0, max = 0, sum = 0, mean = 0, last = 0;
    int32_t count = 0;
    void add(double seconds);
};

// How long an operation waited for the drive-access lock and how long it then took.
struct TimingRecord {
    RunningStatistic wait;
    RunningStatistic duration;
};

struct PortStatistics {
    TimingRecord read16, write16, read32, write32, blockRead, watchedRead, watchedWrite;
};

// For the window test programs: the window thread never calls the drive, not even for a
// moment. From here on `report` is called at once, on the calling thread and naming the call,
// for every port operation made while `refused()` holds there (nulls remove the watch).
void reportRefusedDriveCalls(std::function<bool()> refused, std::function<void(const std::string&)> report);

// A register read cache of one thread: values read in the current refresh cycle. Writes of
// any thread update it.
class ThreadReadCache {
public:
    struct Entry {
        int32_t value = 0;
        uint32_t raw = 0;
    };

    explicit ThreadReadCache(uint32_t owner) : owner_(owner) {}

    // The rest is used by the port under the cache map's mutex.
    bool usableBy(uint32_t thread) const { return owner_ == thread; }
    uint32_t owner() const { return owner_; }
    void setOwner(uint32_t owner) { owner_ = owner; }

    bool find(const Regid& regid, Entry& entry);
    void store(const Regid& regid, const Entry& entry);
    // Sets one half of a 32-bit register's entry; nothing when the register is not held.
    void updateHalf(const Regid& whole, bool high, uint16_t bits);
    // Removes the regid; true when it was there.
    bool take(const Regid& regid);
    void clear();
    size_t size();
    int32_t hits() const { return hits_.load(std::memory_order_relaxed); }

private:
    uint32_t owner_;
    std::mutex mutex_;  // guards values_
    std::map<Regid, Entry, RegidCodeOrder> values_;
    std::atomic<int32_t> hits_{0};
};

class ZolmarPort final : public virtual RegistersInfo, private MinimumZolmarPortData, private AdvancedZolmarPort {
public:
    static constexpr const char* kNotOnlineText = "Drive is not online!";
    using AdvancedZolmarPort::kErrorBoxStyle;
    using AdvancedZolmarPort::kFirmwareRegister;
    using AdvancedZolmarPort::kReadErrorText;
    using AdvancedZolmarPort::kValueChangedFormat;
    using AdvancedZolmarPort::kWarningBoxStyle;
    using AdvancedZolmarPort::kWriteErrorText;

private:
    // Holds the drive-access lock for a scope. Measures the wait when timing is on, and shows
    // the message boxes asked for under the lock once the thread released it completely.
    // Every hold is short (one request, or an EEPROM store's quiet time), so a lock not free
    // within the lock deadline is held by work that went wrong: the guard holds nothing, the
    // log names the holder, and the operation (a close and an open too) is not done.
    class LockGuard : private ::ZolmarClassNonCopyOrAssign {
    public:
        LockGuard(ZolmarPort& port, const char* label = "", int32_t priority = 0);
        ~LockGuard();
        bool acquired() const { return acquired_; }
        // Seconds spent waiting for the lock (0 with timing off).
        double waited() const { return waited_; }
        // Seconds since the lock was granted (with timing on).
        double held() { return held_.elapsed(); }

    private:
        ZolmarPort& port_;
        bool acquired_ = true;
        double waited_ = 0;
        Stopwatch held_;
    };

public:
    // The drive for one scope with the lock held: the only way to the operations that take
    // no lock of their own, for work whose requests no other thread's may split (a register
    // transfer, a capture set-up) or that needs the transport itself. It lives on the stack
    // of the thread that made it; the port's *Locked operations are built on it. Made only by
    // the port: elsewhere through inTransaction, so that the window thread never holds it.
    class Transaction : private ::ZolmarClassNonCopyOrAssign {
    public:
        // As the port's *Locked operations, inside this transaction's hold of the lock.
        bool readRegister(const Regid& regid, int32_t& value, uint32_t& raw, bool showErr);
        bool writeRegister(const Regid& regid, int32_t value, bool showErr);
        // All 32 bits of the value whatever the register's definition says (a register file
        // keeps each value's width), with the caches and the written set updated as
        // writeRegister does; without message.
        bool writeWhole32(const Regid& regid, uint32_t value);
        // What the transport is asked inside the transaction; the transport itself stays
        // inside the port. The character that ends an RS232 read request; -1 without an
        // RS232 transport.
        int32_t readRequestEnd() const;
        // False (nothing changes) without an RS232 transport.
        bool setReadRequestEnd(char end);
        // Empties the transport's error text (nothing without a transport).
        void clearTransportError();
        // The CAN channel's last adapter status while a CAN transport exists, else none.
        std::optional<uint32_t> canChannelStatus() const;

        ZolmarPort& port() const { return port_; }
        // False when the lock was not free in time: the transaction must not touch the drive.
        bool acquired() const { return guard_.acquired(); }
        double waited() const { return guard_.waited(); }
        double held() { return guard_.held(); }

    private:
        friend class ZolmarPort;
        explicit Transaction(ZolmarPort& port, const char* label = "", int32_t priority = 0);

        ZolmarPort& port_;
        LockGuard guard_;
    };

    // While one lives on a thread, each register read of that thread that fails is asked once
    // more (a connect's reads: one late answer must not fail it). The drive answers in order,
    // so the second request waits until the first one's late answer has come and the line has
    // been quiet for a few reply time-outs; a line that keeps sending is not asked again.
    class ReaskFailedReads : private ::ZolmarClassNonCopyOrAssign {
    public:
        ReaskFailedReads();
        ~ReaskFailedReads();

    private:
        bool outer_;
    };
    // Within its scope the calling thread's drive work ends once `givenUp` is set (a close
    // asked it to end): each further wait for the drive-access lock fails at once, so the work
    // ends within the request on the line. Scopes nest; the inner one holds.
    class GiveUpScope : private ::ZolmarClassNonCopyOrAssign {
    public:
        explicit GiveUpScope(const std::atomic<bool>& givenUp);
        ~GiveUpScope();

    private:
        const std::atomic<bool>* previous_;
    };

    // How many reply time-outs the line must stay quiet before a read is asked again.
    static constexpr int32_t kReaskQuietReplies = 3;
    // How often a failed read is asked again, at most (readInternal says when).
    static constexpr int32_t kReasksOfAFailedRead = 2;

    // While one lives on a thread, what the thread makes of its readings (its hand-offs to
    // the window, the holds of a transfer or a capture) waits in the thread's ReadingRelease
    // (drive/ReadingRelease.h) until the line has proven them, and is dropped when it rests
    // on a doubted reading. For work that reads outside a refresh cycle (a page fill, a
    // transfer, a capture block); a refresh cycle opens one of its own. Its end, and
    // prove(), proves what is still held with a closing drain and lets it go. Nested ones
    // share the outermost.
    class ProvenReadings : private ::ZolmarClassNonCopyOrAssign {
    public:
        explicit ProvenReadings(ZolmarPort& port);
        ~ProvenReadings();
        // The closing drain now, for what was held so far.
        void prove() { port_.proveHeldReadings(); }
        // After prove(): whether work held since this one opened rested on a doubted reading
        // and was dropped, so that its display still wants a fresh read.
        bool droppedSome() const;

    private:
        ZolmarPort& port_;
        uint64_t droppedBefore_;
    };

    // The same for a job run for another thread (the drive worker's): while one lives, what
    // the thread makes of its readings waits for their proof; at its end the port that gave
    // the readings proves them with a closing drain, so that a display of the job's result
    // after it sees a doubt the line raised against them. Inside a ProvenReadings or a cycle
    // it joins theirs.
    class ProvenJob : private ::ZolmarClassNonCopyOrAssign {
    public:
        ProvenJob();
        ~ProvenJob();

    private:
        bool outer_ = false;
    };

    ZolmarPort();
    ~ZolmarPort() override;

    // Runs `work` inside one Transaction labelled `label`, the one way to a Transaction from
    // outside the port; a call of the window thread runs on the drive worker, as the locked
    // operations do. False when it was dropped unrun (a close stopped the worker).
    bool inTransaction(const char* label, const std::function<void(Transaction&)>& work);

    // ---- lifecycle ----
    // 0 on success; a failure is logged as "COM fail open <name>. <transport error>". Open and
    // close asked on the window thread run on the drive worker; a close the worker can no
    // longer take (it stopped for the window's close) runs in place.
    int open(const std::string& name, uint32_t baud) override;
    void close() override;
    // Serves the maps' registers (and the raw firmware value) instead of a drive.
    void openVirtual(const RegisterMaps& maps, int32_t firmwareRaw);
    bool isOpen() const override;
    bool hasTransport() const { return AdvancedZolmarPort::hasTransport(); }
    bool isSkipped(const Regid& regid) const { return AdvancedZolmarPort::isSkipped(regid); }
    bool isVirtual() const { return virtualMode_.load(); }
    // isOpen; when not and showErr, the error box "Drive is not online!".
    bool checkOnline(bool showErr);

    // ---- register operations ----
    // Through the calling thread's read cache.
    bool readRegisterLocked(const Regid& regid, int32_t& value, uint32_t& raw, bool showErr) override;
    // `missing` is set when the virtual drive does not hold the register.
    bool readRegisterLocked(const Regid& regid, int32_t& value, uint32_t& raw, bool showErr, bool* missing);
    // Updates every read cache and the set of written registers.
    bool writeRegisterLocked(const Regid& regid, int32_t value, bool showErr) override;
    bool writeRegisterLocked(const Regid& regid, int32_t value, bool showErr, int32_t priority);
    bool writeAndOr(const Regid& regid, uint32_t andMask, uint32_t orBits, bool showErr) override;
    bool writeBitsMasked(const Regid& regid, uint32_t bits, uint32_t mask, bool showErr) override;
    bool writeAndVerify(const Regid& regid, int32_t& value, bool resultIfChanged, bool showErr) override;
    bool writeAndSleep(const Regid& regid, int32_t value, int32_t milliseconds) override;
    // Sends the value as it is (no halves, caches or written set), then closes, even when the
    // write failed; nothing in virtual mode.
    bool writeRegisterAndOffline(const Regid& regid, int32_t value) override;
    int writeNbitRead16(const Regid& regid, uint16_t value, int32_t* words, int count) override;
    int writeNbitRead32(const Regid& regid, uint32_t value, int32_t* words, int count) override;
    bool writeLowLocked(const Regid& regid, int32_t value, bool showErr) override;
    bool writeHighLocked(const Regid& regid, int32_t value, bool showErr) override;

    // ---- read caches and written registers ----
    // Begins (or ends) a refresh cycle of the calling thread's cache, creating it on the
    // first begin; false when ending without a cache.
    bool readCacheCycle(bool begin, bool force = false);
    // Whether a refresh cycle of the calling thread's cache is running.
    bool readCacheCycleRunning();
    int cacheHits();
    // How many threads have a read cache, and (when asked) the sum of their hits.
    int cacheThreads(int* hits = nullptr);
    // A display about to follow a write that long work reported (drive/RegisterWriteWatch.h):
    // false when a later write of the register made it old news; otherwise the calling
    // thread's running cycle, if any, now holds the written value, so that the displays read
    // it without asking the drive.
    bool showTakenWrite(const TakenWrite& write);
    // Proves the last reading on the line as the next request would: the command wait, then
    // the drain; bytes found doubt that reading (RegisterWriteGenerations::doubtedSince). For
    // a transfer's last register, which no request of its own follows. Answers the drive
    // still owes for reads that timed out are waited for first, until they come or the drive
    // counts as silent (kSilenceMs): no later request would catch them.
    void proveLastReading();
    // After a read that timed out: waits for the answer the drive still owes it, until it
    // comes or the drive counts as silent (kSilenceMs since it was last heard), and removes
    // it, so that the read asked again meets a quiet line. True when the answer came: the
    // drive answered late and keeps answering. A drive not heard since the port opened is
    // not waited for (a silent drive costs no more than its time-outs), nor is a read whose
    // answer was found already.
    bool awaitLateAnswer();
    // Takes the register out of the set of written registers; true when it was in it.
    bool takeWrittenRegister(const Regid& regid);
    bool wasWritten(const Regid& regid);

    // ---- texts ----
    // Keeps the first error since the last clearing and logs "ERROR COM %012.6lf: %s".
    void logError(const std::string& text);
    std::string errorText() const;
    // Empties errorText() and unrecoveredErrorText().
    void clearErrorText();
    // The first error logged that no later read recovered: empty again once the register
    // whose read failed (or, for an error outside a read, any register) is read with its
    // reply proven, so that a time-out the next read recovered does not stand among the
    // drive's faults. errorText() keeps the first one for the records.
    std::string unrecoveredErrorText() const;
    // The latest error logged since the port last opened (the first is errorText()).
    std::string lastErrorText() const;
    // "COM1 sends without pause: 4096 bytes in 3 ms" once a read met a line that keeps
    // sending (a wrong device or baud rate) since the port opened; empty otherwise.
    std::string floodText() const;
    // "the drive does not answer: nothing received for 2.1 s" once the reads of at least
    // kSilenceMs received nothing at all (no answer, not even a late one) since the port
    // opened; empty again at the first byte from the drive. A transfer ends there instead of
    // waiting out a time-out for every register.
    std::string silenceText() const;
    static constexpr int32_t kSilenceMs = 2000;
    std::string infoText() const;
    void setInfoText(const std::string& text);
    void clearInfoText();
    // The text the main window shows after its title (usually the register file last loaded
    // or saved), printed by register printouts; every register write but of 0x3D empties it.
    std::string titleText() const;
    void setTitleText(const std::string& text);
    std::string portName() const;

    // ---- settings ----
    void setDebug(bool on) { debug_ = on; }
    bool debug() const { return debug_; }
    void setDefaultFirmware(int32_t version) { defaultFirmware_ = version; }
    // The settings' "defaultFirmware=" (the raw value of register 0x1B) at start-up: kept as
    // the default and, when not 0, taken as the firmware until the drive tells its own, so
    // that files and dumps made without a drive use that firmware's definitions.
    void applyDefaultFirmware(int32_t raw);
    // Takes the raw value of register 0x1B from elsewhere (a file's), naming the source; the
    // version follows with the change notification when its 12 bits differ. True then.
    bool takeFirmware(int32_t raw, const char* source);
    int32_t defaultFirmware() const { return defaultFirmware_; }
    // The shell's records; not owned, they must outlive the port's use of them.
    void setCanParameters(const CANParameters* parameters) { canParameters_ = parameters; }
    void setComSettings(const ComSettings* settings) { comSettings_ = settings; }
    void setFair(bool on) { lock_.setFair(on); }
    // The request timing of the transport data record, each set under the lock: ms slept
    // before every request, ms between a read request and its reply, drain before every read
    // (RS232: ms to wait), flush the output after each request (RS232).
    void setWaitCommand(int32_t milliseconds);
    void setWaitReply(int32_t milliseconds);
    void setFlushBeforeCommand(int32_t value);
    void setFlushAfterWrite(bool on);
    // Empties the record's counters and texts under the lock; the timing stays.
    void resetTransportData();
    // A copy of the record (timing, counters, request and reply traces) as the last thread
    // to hold the lock left it; taken without the lock.
    MinimumZolmarPortData transportData() const;
    // The lock's registry and diagnostics (leaving the fair order, boosts), without a way to
    // take the lock: register work takes it through the port's operations or inTransaction.
    WrapSemaphoreRegistry& driveLock() { return lockRegistry_; }
    // How long an operation waits for the lock before it fails (kLockDeadlineSeconds unless
    // set; tests shorten it).
    static constexpr double kLockDeadlineSeconds = 30.0;
    void setLockDeadline(double seconds) { lockDeadlineSeconds_ = seconds; }

    // ---- statistics and recording ----
    // Switching timing on from off zeroes the records.
    void setTiming(bool on);
    bool timing() const { return timing_.load(); }
    // A copy of the timing records as the last thread to hold the lock left them; taken
    // without the lock.
    PortStatistics statistics() const;
    // Times the thread's operations into the watched records as well (0: none).
    void setWatchedThread(uint32_t thread);
    // The thread whose reads and writes are recorded (0: none).
    void setRecordThread(uint32_t thread) { recordThread_ = thread; }
    // The recorder has a mutex of its own: neither call waits for the drive.
    void clearRecorder();
    RegisterMaps recorder() const;
    RegisterMaps offlineMaps();

protected:
    void firmwareVersionChanged(int32_t previousVersion) override;
    int32_t showMessage(const std::string& message, const std::string& caption, int32_t style) override;
    std::string translate(const std::string& text) const override;

private:
    // Unlocked: reached through a Transaction (or from the port's own locked operations).
    // read16 and read32 are every register read of the program: readInternal.
    int read16(const Regid& regid, uint16_t& value) override;
    int read32(const Regid& regid, uint32_t& value) override;
    int write16(const Regid& regid, uint16_t value) override;
    int write32(const Regid& regid, uint32_t value) override;
    bool readRegister(const Regid& regid, int32_t& value, uint32_t& raw, bool showErr) override;
    bool writeRegister(const Regid& regid, int32_t value, bool showErr) override;
    bool writeWhole32(const Regid& regid, uint32_t value);
    MinimumCOMZolmarPort* comTransport() const;
    CANPort* canPort() const;
    int openInPlace(const std::string& name, uint32_t baud);
    void closeInPlace();
    // Sets a part of the transport data record under the lock.
    void changeData(const std::function<void(MinimumZolmarPortData&)>& change);
    // Copies the transport data record and the timing records for transportData() and
    // statistics(); called by the thread that holds the lock as it releases it completely.
    void publishCopies();

    double clock() { return clock_.elapsed(); }
    void resetTimingRecords();
    // The firmware version assumed until register 0x1B is read (from the raw value), with
    // empty written set and caches.
    void resetFirmware(int32_t raw);
    // The register read of the transport level: the request, the reply words, the checks and
    // traces around them. `out` keeps its content when the register is skipped. Asked again
    // after the line fell quiet, under a ReaskFailedReads of the calling thread.
    bool readInternal(const Regid& regid, uint32_t& out, bool is32);
    bool readOnce(const Regid& regid, uint32_t& out, bool is32);
    // One read request and its reply of `count` words; false when no whole reply came, or
    // stray bytes before the request or behind the reply make it doubtful.
    bool askForReply(MinimumZolmarPort& link, const Regid& regid, int32_t* words, int count);
    // After a failed read, under a ReaskFailedReads: asks once more once the line is quiet.
    bool readOnceMore(const Regid& regid, uint32_t& out, bool is32);
    bool writeInternal(const Regid& regid, int32_t value, bool is32, bool isWrite);
    bool requestWrite(const Regid& regid, int32_t value, bool isWrite);
    int readWordsInternal(const Regid& regid, int32_t* words, int count);
    void checkFlushed(const Regid& regid, int32_t before, const char* why);
    // The calling thread's release after a drain of the line (or with no line to drain).
    void drainedForRelease();
    // Proves what the calling thread's release holds: the closing drain when a reading it
    // rests on has not met a drain yet (the command wait, then the drain; bytes found doubt
    // the last reading), and lets what was decided go.
    void proveHeldReadings();
    // A reading of `regid` was given out on this thread: its open release waits for its proof.
    void givenOut(const Regid& regid);
    // The closing drain, under the lock the caller holds; false when the line is gone.
    bool closingDrain();
    // Under the lock: drains until an answer owed for a read that timed out (unansweredReads_)
    // comes, which doubts the readings it may have shifted, or until the drive has been silent
    // for kSilenceMs since it was last heard. True when the owed answer came.
    bool awaitOwedAnswers();
    // False, the read failed and the flood kept, when the drain before it met a line that
    // keeps sending: no reply on such a line can be told from the noise.
    bool lineQuiet(MinimumZolmarPort& link, const Regid& regid);
    void noteFlood(MinimumZolmarPort& link);
    // Logs a late answer the last drain found ("COM read 3d0020X answered late: ..."): the
    // read that timed out failed, its answer is gone, and the line is in step again.
    void noteLateAnswer(MinimumZolmarPort& link);
    // The read of `regid` is on the line (an empty regid: none); errors logged meanwhile are
    // that read's.
    void noteReadOnLine(const Regid& regid);
    // A read (or block read) of `regid` got its whole reply, proven against the line: an
    // unrecovered error of that read, or of none, is no longer the line's present state.
    void lineRecovered(const Regid& regid);
    // Counts a read asked at `asked` towards the silence of the drive, or ends it.
    void noteSilence(std::chrono::steady_clock::time_point asked, bool receivedSomething);
    // Stray bytes touched the reading of `regid`: displays and transfers that read it take it
    // as not current, and no cycle keeps it.
    void doubtReading(const Regid& regid);
    // Bytes were found where no reply was due: they may be the answer of the read before, or
    // the late answer of any read that timed out since the last reply. All of them are doubted.
    void doubtEarlierReadings();
    int writeNbitRead(const Regid& regid, uint32_t value, bool is32, int32_t* words, int count);
    // The bodies of the locked operations.
    bool readRegisterInPlace(const Regid& regid, int32_t& value, uint32_t& raw, bool showErr, bool* missing);
    bool writeAndVerifyInPlace(const Regid& regid, int32_t& value, bool resultIfChanged, bool showErr);
    int writeNbitReadInPlace(const Regid& regid, uint32_t value, bool is32, int32_t* words, int count);
    // Every operation of the port starts here (`what` names it): the watch of the test
    // programs sees it (reportRefusedDriveCalls).
    static void noteDriveCall(const char* what);
    template <class Call>
    auto driveCall(const char* what, Call call) -> decltype(call());
    void record(const Regid& regid, uint32_t value, bool is32);
    void clearCaches();
    // Brings every read cache and the set of written registers up to a write the drive took,
    // and tells the thread's write watch.
    void noteWritten(const Regid& regid, int32_t value);
    // Under the caches' mutex: every running cycle after a write of `regid`.
    void updateCycles(const Regid& regid, int32_t value);
    // The calling thread's cycle: whether it holds the reading of `regid` (then in `value`
    // and `raw`), and the cycle where a reading from the drive is to be kept.
    struct CycleLookup {
        bool found = false;
        ThreadReadCache* cache = nullptr;
    };
    CycleLookup lookUpInOwnCycle(const Regid& regid, int32_t& value, uint32_t& raw);
    // The entry that holds a regid's reading.
    Regid cacheKey(const Regid& regid) const;
    // What a read of the register would give after `value` was written.
    ThreadReadCache::Entry cachedForm(const Regid& regid, int32_t value) const;
    // A half of a 32-bit register: cached inside its whole register's entry.
    bool cachedAsWhole(const Regid& regid) const;
    // A half of a 16-bit register: its read is the register's read, cached as the register.
    bool readAsWhole16(const Regid& regid) const;
    void addTiming(TimingRecord& record, TimingRecord& watched, double waited, double took, bool countWatched);

    WrapSemaphore lock_;
    std::atomic<double> lockDeadlineSeconds_{kLockDeadlineSeconds};
    WrapSemaphoreRegistry lockRegistry_{lock_};
    bool* missingFlag_ = nullptr;  // under the lock
    Regid previousReadRegid_;      // the last register read on the line; under the lock
    // The reads that timed out since the last reply: bytes found later may be their answers,
    // come late. Under the lock.
    std::vector<Regid> unansweredReads_;
    static constexpr size_t kUnansweredReadsKept = 16;
    // The last whole reply a read took, of any register. Under the lock.
    struct ReceivedReply {
        Regid regid;
        int count = 0;
        int32_t words[2] = {0, 0};
        // Whether a reply of `replyCount` words to a read of `asked` may be this one's answer
        // delivered a second time: the same words, asked for another register.
        bool mayBeRepeatedAs(const Regid& asked, const int32_t* replyWords, int replyCount) const;
    };
    ReceivedReply lastReply_;
    // Stray bytes have shown the line out of step since the port opened: a reply equal to the
    // one before it may then be a repeat. Under the lock.
    bool outOfStepSeen_ = false;
    // The read being made got a word of its reply at least: the drive answers. Under the lock.
    bool partOfAReply_ = false;
    // A read got a word of its reply since the port opened. Under the lock.
    bool driveHeard_ = false;

    std::mutex cachesMutex_;
    std::map<uint32_t, std::unique_ptr<ThreadReadCache>> readCaches_;

    mutable std::mutex errorMutex_;
    std::string errorText_;
    std::string unrecoveredErrorText_;
    Regid unrecoveredRead_;  // the read that unrecoveredErrorText_ belongs to, if any
    Regid readOnLine_;
    std::string lastErrorText_;
    std::string floodText_;
    // Since when the reads received nothing, and how long the last of them ended after that.
    std::optional<std::chrono::steady_clock::time_point> silentSince_;
    std::chrono::steady_clock::duration silentFor_{};
    mutable std::mutex infoMutex_;
    std::string infoText_;
    mutable std::mutex textMutex_;
    std::string titleText_;
    std::string portName_;

    std::atomic<bool> debug_{false};
    std::atomic<int32_t> defaultFirmware_{0};
    std::atomic<bool> virtualMode_{false};
    // Whether the transport's line is open, set under the lock by open and close: any thread
    // may ask without touching the transport a close is taking down.
    std::atomic<bool> linkOpen_{false};
    RegisterMaps offline_;  // under the lock
    Stopwatch clock_;       // under the lock

    PortStatistics statistics_;  // under the lock
    std::atomic<bool> timing_{false};
    std::atomic<uint32_t> watchedThread_{0};
    int32_t guardDepth_ = 0;  // LockGuards of the holding thread; under the lock

    // What the windows read without the lock, copied by publishCopies.
    mutable std::mutex copiesMutex_;
    MinimumZolmarPortData dataCopy_;
    PortStatistics statisticsCopy_;

    const CANParameters* canParameters_ = nullptr;
    const ComSettings* comSettings_ = nullptr;

    mutable std::mutex recorderMutex_;
    RegisterMaps recorder_;  // under recorderMutex_
    std::atomic<uint32_t> recordThread_{0};
};
