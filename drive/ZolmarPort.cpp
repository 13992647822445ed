#include "drive/ZolmarPort.h"

#include "drive/LastPortUser.h"

#include "drive/ReadingRelease.h"
#include "drive/RegisterWriteGenerations.h"
#include "drive/RegisterWriteWatch.h"

#include "core/FileUtil.h"
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/MinimumCANZolmarPort.h"
#include "drive/MinimumCOMZolmarPort.h"
#include "drive/PCANPort.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Boxes asked for while the thread holds a port's drive-access lock wait here until its
// outermost LockGuard has released the lock.
struct PendingBox {
    std::string message, caption;
    int32_t style;
};
thread_local int lockGuardDepth = 0;
thread_local std::vector<PendingBox> pendingBoxes;
uint32_t callerThread() { return WrapSemaphore::currentThreadId(); }

// A ReaskFailedReads lives on this thread.
thread_local bool reaskingFailedReads = false;

// A refresh cycle of this thread holds its hand-offs in the thread's ReadingRelease.
thread_local bool cycleRelease = false;
// The port whose readings this thread's open release holds, for a ProvenJob's closing drain.
thread_local ZolmarPort* heldReadingsPort = nullptr;

// Set while this thread is the port's last user (LastPortUserScope).
thread_local int lastUser = 0;

// The give-up flag of the work this thread runs (null: none), set by a GiveUpScope.
thread_local const std::atomic<bool>* workGivenUp = nullptr;

// The test programs' watch on threads that must not call the drive.
struct RefusedCalls {
    std::mutex mutex;
    std::function<bool()> refused;
    std::function<void(const std::string&)> report;
};
RefusedCalls& refusedCalls() {
    static RefusedCalls calls;
    return calls;
}

const ComSettings defaultComSettings;

constexpr int32_t kReadRequestRegister = 0x3d;

bool isPlainId(const Regid& regid) { return regid.idWithoutHalf() < 0x100 && !regid.isIndexed(); }

// The register a write of a half goes to: the drive takes the whole register.
Regid withoutHalf(const Regid& regid) {
    Regid whole = regid;
    whole.setId(regid.idWithoutHalf());
    return whole;
}

}  // namespace

void reportRefusedDriveCalls(std::function<bool()> refused, std::function<void(const std::string&)> report) {
    RefusedCalls& calls = refusedCalls();
    std::lock_guard hold(calls.mutex);
    calls.refused = std::move(refused);
    calls.report = std::move(report);
}

void ZolmarPort::noteDriveCall(const char* what) {
    std::function<void(const std::string&)> report;
    {
        RefusedCalls& calls = refusedCalls();
        std::lock_guard hold(calls.mutex);
        if (lastUser > 0 || !calls.report || !calls.refused || !calls.refused()) return;
        report = calls.report;
    }
    report(std::string("the window thread called the drive: ZolmarPort::") + (what != nullptr ? what : ""));
}

template <class Call>
auto ZolmarPort::driveCall(const char* what, Call call) -> decltype(call()) {
    noteDriveCall(what);
    return call();
}

ZolmarPort::GiveUpScope::GiveUpScope(const std::atomic<bool>& givenUp) : previous_(workGivenUp) {
    workGivenUp = &givenUp;
}

ZolmarPort::GiveUpScope::~GiveUpScope() { workGivenUp = previous_; }

LastPortUserScope::LastPortUserScope() { ++lastUser; }

LastPortUserScope::~LastPortUserScope() { --lastUser; }

// ---- statistics ----

void RunningStatistic::add(double seconds) {
    last = seconds;
    if (count == 0) {
        min = max = sum = mean = seconds;
        count = 1;
        return;
    }
    if (seconds < min) min = seconds;
    if (seconds > max) max = seconds;
    ++count;
    if (meanOn) {
        sum += seconds;
        mean = sum / count;
    }
}

// ---- ThreadReadCache ----

bool ThreadReadCache::find(const Regid& regid, Entry& entry) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = values_.find(regid);
    if (it == values_.end()) return false;
    entry = it->second;
    hits_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void ThreadReadCache::store(const Regid& regid, const Entry& entry) {
    std::lock_guard<std::mutex> hold(mutex_);
    values_[regid] = entry;
}

void ThreadReadCache::updateHalf(const Regid& whole, bool high, uint16_t bits) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = values_.find(whole);
    if (it == values_.end()) return;
    const uint32_t raw = high ? (it->second.raw & 0xffffu) | (uint32_t(bits) << 16)
                              : (it->second.raw & 0xffff0000u) | bits;
    it->second = {int32_t(raw), raw};
}

bool ThreadReadCache::take(const Regid& regid) {
    std::lock_guard<std::mutex> hold(mutex_);
    return values_.erase(regid) > 0;
}

void ThreadReadCache::clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    values_.clear();
}

size_t ThreadReadCache::size() {
    std::lock_guard<std::mutex> hold(mutex_);
    return values_.size();
}

// ---- LockGuard ----

ZolmarPort::LockGuard::LockGuard(ZolmarPort& port, const char* label, int32_t priority) : port_(port) {
    Stopwatch waiting;
    if (workGivenUp && workGivenUp->load()) {
        acquired_ = false;
        logPrintf("ERROR COM: the work was given up: \"%s\" not done\n", label != nullptr ? label : "");
        return;
    }
    const double deadline = port_.lockDeadlineSeconds_.load();
    // A call given up while it waits leaves the wait at once: its worker is wanted for the next.
    acquired_ = port_.lock_.lockWithin(deadline, label, 0, priority, workGivenUp);
    if (!acquired_) {
        const std::string holder = port_.lock_.status().ownerLabel;
        if (workGivenUp && workGivenUp->load()) {
            logPrintf("ERROR COM: the work was given up while the lock was held by \"%s\": \"%s\" not done\n",
                      holder.c_str(), label != nullptr ? label : "");
            return;
        }
        logPrintf("ERROR COM: the drive-access lock was not free for %.1lf s (held by \"%s\"): \"%s\" not done\n",
                  deadline, holder.c_str(), label != nullptr ? label : "");
        return;
    }
    if (port_.timing()) waited_ = waiting.elapsed();
    ++lockGuardDepth;
    ++port_.guardDepth_;
    if (port_.timing()) held_.restart();
}

ZolmarPort::LockGuard::~LockGuard() {
    if (!acquired_) return;
    if (--port_.guardDepth_ == 0) port_.publishCopies();
    port_.lock_.unLock();
    if (--lockGuardDepth > 0) return;
    // What the drains under the lock decided goes on without it: hand-offs never wait there.
    if (ReadingRelease* release = ReadingRelease::ofThisThread()) release->runDecided();
    if (pendingBoxes.empty()) return;
    std::vector<PendingBox> boxes;
    boxes.swap(pendingBoxes);
    for (const PendingBox& box : boxes) messageFunction(box.message, box.caption, box.style);
}

// ---- Transaction ----

ZolmarPort::Transaction::Transaction(ZolmarPort& port, const char* label, int32_t priority)
    : port_(port), guard_(port, label, priority) {}

bool ZolmarPort::Transaction::readRegister(const Regid& regid, int32_t& value, uint32_t& raw, bool showErr) {
    return port_.readRegister(regid, value, raw, showErr);
}

bool ZolmarPort::Transaction::writeRegister(const Regid& regid, int32_t value, bool showErr) {
    return port_.writeRegister(regid, value, showErr);
}

bool ZolmarPort::Transaction::writeWhole32(const Regid& regid, uint32_t value) {
    return port_.writeWhole32(regid, value);
}

int32_t ZolmarPort::Transaction::readRequestEnd() const {
    MinimumCOMZolmarPort* line = port_.comTransport();
    return line ? int32_t((unsigned char)line->readRequestEnd()) : -1;
}

bool ZolmarPort::Transaction::setReadRequestEnd(char end) {
    MinimumCOMZolmarPort* line = port_.comTransport();
    if (!line) return false;
    line->setReadRequestEnd(end);
    return true;
}

void ZolmarPort::Transaction::clearTransportError() {
    if (MinimumZolmarPort* link = port_.transport()) link->clearError();
}

std::optional<uint32_t> ZolmarPort::Transaction::canChannelStatus() const {
    CANPort* channel = port_.canPort();
    if (!channel) return std::nullopt;
    return channel->lastStatus();
}

bool ZolmarPort::inTransaction(const char* label, const std::function<void(Transaction&)>& work) {
    return driveCall(label, [&] {
        Transaction drive(*this, label);
        if (!drive.acquired()) return false;
        work(drive);
        return true;
    });
}

// ---- construction ----

ZolmarPort::ZolmarPort() = default;

// The port's end closes it where its owner ends: no drive call of anyone.
ZolmarPort::~ZolmarPort() { closeInPlace(); }

int32_t ZolmarPort::showMessage(const std::string& message, const std::string& caption, int32_t style) {
    if (lockGuardDepth > 0) {
        // The answer of a box shown later cannot be waited for: these boxes only inform.
        pendingBoxes.push_back({message, caption, style});
        return kMessageOk;
    }
    return messageFunction(message, caption, style);
}

std::string ZolmarPort::translate(const std::string& text) const { return TranslateString(text); }

void ZolmarPort::firmwareVersionChanged(int32_t previousVersion) {
    bool unexpected = isOpen() && previousVersion != defaultFirmware();
    logPrintf("%s firmware version changed from %d to %d, %s\n", unexpected ? "ERROR" : "INFO ", previousVersion,
              firmwareVersion(), versionSource());
}

void ZolmarPort::applyDefaultFirmware(int32_t raw) {
    setDefaultFirmware(raw);
    if (raw != 0) takeFirmware(raw, kSourceDefaultFirmware);
}

bool ZolmarPort::takeFirmware(int32_t raw, const char* source) {
    setRawVersionValue(raw);
    int32_t version = raw & 0xfff;
    if (version == firmwareVersion()) return false;
    int32_t previous = firmwareVersion();
    setFirmwareVersion(version, source);
    firmwareVersionChanged(previous);
    return true;
}

void ZolmarPort::resetTimingRecords() { statistics_ = PortStatistics{}; }

void ZolmarPort::resetFirmware(int32_t raw) {
    setRawVersionValue(raw);
    int32_t version = raw & 0xfff;
    if (version != firmwareVersion()) {
        int32_t previous = firmwareVersion();
        setFirmwareVersion(version, kSourceReset);
        firmwareVersionChanged(previous);
    }
    registerWriteGenerations().clearWritten();
    clearCaches();
}

// ---- lifecycle ----

int ZolmarPort::open(const std::string& name, uint32_t baud) {
    return driveCall(__func__, [&] { return openInPlace(name, baud); });
}

int ZolmarPort::openInPlace(const std::string& name, uint32_t baud) {
    closeInPlace();
    LockGuard guard(*this, "ZolmarPort::open");
    if (!guard.acquired()) return -1;
    clock_.restart();
    {
        std::lock_guard<std::mutex> hold(textMutex_);
        portName_ = name;
    }
    setTransport(nullptr);
    resetData();
    resetTimingRecords();
    unansweredReads_.clear();
    lastReply_ = {};
    outOfStepSeen_ = false;
    driveHeard_ = false;
    {
        std::lock_guard<std::mutex> hold(errorMutex_);
        floodText_.clear();
        lastErrorText_.clear();
        unrecoveredErrorText_.clear();
        unrecoveredRead_ = Regid();
        silentSince_.reset();
    }

    resetFirmware(defaultFirmware());

    logPrintf("INFO  COM %012.6lf: open %s %u\n", clock(), name.c_str(), baud);
    MinimumZolmarPortData* record = this;  // the transport's, a private base of the port
    platform::pcan::Handle channel = 0;
    int result = 0;
    if (pcanChannelFromName(name, channel)) {
        auto pcan = std::make_unique<PCANPort>();
        PCANPort* pcanPort = pcan.get();
        auto can = std::make_unique<MinimumCANZolmarPort>(record, std::move(pcan), canParameters_);
        can->setDebug(debug());
        setTransport(std::move(can));
        // The bit rate comes from the CAN parameters.
        result = transport()->open(name, 0);
        logPrintf("INFO  COM %012.6lf: PCAN.Open CANport?%d status 0x%lx\n", clock(), 1,
                  (unsigned long)pcanPort->lastStatus());
    } else {
        setTransport(
            std::make_unique<MinimumCOMZolmarPort>(record, comSettings_ ? comSettings_ : &defaultComSettings, 'X'));
        result = transport()->open(name, baud);
        if (const int thrownAway = comTransport()->discardedAtOpen(); result == 0 && thrownAway > 0)
            logPrintf("INFO  COM %012.6lf: threw away %d bytes waiting at the open\n", clock(), thrownAway);
    }
    if (result != 0) logError("COM fail open " + name + ". " + transport()->lastError());
    linkOpen_ = transport()->isOpen();
    return result;
}

void ZolmarPort::close() {
    driveCall(__func__, [&] {
        closeInPlace();
        return true;
    });
}

void ZolmarPort::closeInPlace() {
    LockGuard guard(*this, "ZolmarPort::close");
    if (!guard.acquired()) return;
    virtualMode_ = false;
    linkOpen_ = false;
    if (MinimumZolmarPort* link = transport()) {
        logPrintf("INFO  COM %012.6lf: close\n", clock());
        link->close();
        std::string error = link->lastError();
        if (!error.empty()) logPrintf("ERROR COM %012.6lf: close error: %s\n", clock(), error.c_str());
        setTransport(nullptr);
    }
    clearCaches();
}

void ZolmarPort::openVirtual(const RegisterMaps& maps, int32_t firmwareRaw) {
    driveCall(__func__, [&] {
        closeInPlace();
        LockGuard guard(*this, "ZolmarPort::openVirtual");
        if (!guard.acquired()) return true;
        {
            std::lock_guard<std::mutex> hold(textMutex_);
            portName_.clear();
        }
        offline_.values16 = maps.values16;
        offline_.values32 = maps.values32;
        virtualMode_ = true;
        resetData();
        resetTimingRecords();
        resetFirmware(firmwareRaw);
        return true;
    });
}

bool ZolmarPort::isOpen() const { return virtualMode_.load() || linkOpen_.load(); }

bool ZolmarPort::checkOnline(bool showErr) {
    if (isOpen()) return true;
    if (showErr) showMessage(translate(kNotOnlineText), translate("Error"), kErrorBoxStyle);
    return false;
}

MinimumCOMZolmarPort* ZolmarPort::comTransport() const { return dynamic_cast<MinimumCOMZolmarPort*>(transport()); }

CANPort* ZolmarPort::canPort() const {
    auto* can = dynamic_cast<MinimumCANZolmarPort*>(transport());
    return can ? can->channel() : nullptr;
}

// ---- transport level ----

ZolmarPort::ReaskFailedReads::ReaskFailedReads() : outer_(!reaskingFailedReads) { reaskingFailedReads = true; }

ZolmarPort::ReaskFailedReads::~ReaskFailedReads() {
    if (outer_) reaskingFailedReads = false;
}

ZolmarPort::ProvenReadings::ProvenReadings(ZolmarPort& port) : port_(port) {
    ReadingRelease::open();
    droppedBefore_ = ReadingRelease::ofThisThread()->droppedCount();
}

bool ZolmarPort::ProvenReadings::droppedSome() const {
    return ReadingRelease::ofThisThread()->droppedCount() != droppedBefore_;
}

ZolmarPort::ProvenReadings::~ProvenReadings() {
    port_.proveHeldReadings();
    ReadingRelease::close();
}

ZolmarPort::ProvenJob::ProvenJob() {
    ReadingRelease::open();
    outer_ = ReadingRelease::ofThisThread()->depth() == 1;
    if (outer_) heldReadingsPort = nullptr;
}

ZolmarPort::ProvenJob::~ProvenJob() {
    if (outer_) {
        // What the job's caller makes of its readings after it (a display that takes the job's
        // result) rests on them too: they are proven before the job counts as done.
        ReadingRelease::ofThisThread()->hold({});
        if (ZolmarPort* port = heldReadingsPort) port->proveHeldReadings();
        heldReadingsPort = nullptr;
    }
    ReadingRelease::close();
}

void ZolmarPort::givenOut(const Regid& regid) {
    ReadingRelease* release = ReadingRelease::ofThisThread();
    if (release == nullptr) return;
    release->taken(regid);
    heldReadingsPort = this;
}

bool ZolmarPort::readInternal(const Regid& regid, uint32_t& out, bool is32) {
    if (virtualMode_) return readOnce(regid, out, is32);
    const auto asked = std::chrono::steady_clock::now();
    noteReadOnLine(regid);
    const int32_t drainedBefore = flushedTotal;
    partOfAReply_ = false;
    bool ok = readOnce(regid, out, is32);
    // A failed read is asked once more after the line fell quiet (readOnceMore). It is asked
    // a third time when the two tries failed differently, one without a reply in time and one
    // with a reply that stray bytes spoiled: a late answer and a repeated one, line faults
    // that come and go. Tries that fail alike (a silent drive, a reply longer than its
    // register's definition) end after the second.
    bool answeredBefore = partOfAReply_;
    for (int32_t reask = 0; !ok && reask < kReasksOfAFailedRead; ++reask) {
        const bool answeredSoFar = partOfAReply_;
        partOfAReply_ = false;
        ok = readOnceMore(regid, out, is32);
        const bool answered = partOfAReply_;
        partOfAReply_ = answered || answeredSoFar;
        if (reask > 0 || answered == answeredBefore) break;
        answeredBefore = answered;
    }
    noteSilence(asked, ok || partOfAReply_ || flushedTotal != drainedBefore);
    noteReadOnLine(Regid());
    return ok;
}

bool ZolmarPort::readOnceMore(const Regid& regid, uint32_t& out, bool is32) {
    MinimumZolmarPort* link = transport();
    if (!reaskingFailedReads || !link || !link->isOpen() || link->floods()) return false;
    // A late answer still on its way would be read as the second request's reply, and that
    // reply would follow as stray bytes: it must have come, and gone, first.
    if (MinimumCOMZolmarPort* line = comTransport()) {
        if (line->drainLateAnswer(kReaskQuietReplies * line->replyTimeoutMs()) > 0) doubtEarlierReadings();
        noteLateAnswer(*link);
    }
    if (link->floods()) {
        noteFlood(*link);
        return false;
    }
    link->clearError();
    return readOnce(regid, out, is32);
}

bool ZolmarPort::readOnce(const Regid& regid, uint32_t& out, bool is32) {
    if (virtualMode_) {
        // Keyed by the whole register: indexed elements loaded from a file are found too.
        if (!offline_.find(regid, out)) {
            out = 0;
            if (missingFlag_) *missingFlag_ = true;
        }
        return true;
    }
    if (isSkipped(regid)) return true;
    MinimumZolmarPort* link = transport();
    if (!link) return false;

    int32_t flushedBefore = flushedTotal;
    int32_t words[2] = {0, 0};
    const int count = is32 ? 2 : 1;
    const ReceivedReply replyBefore = lastReply_;
    bool ok = askForReply(*link, regid, words, count);
    if (ok && outOfStepSeen_ && replyBefore.mayBeRepeatedAs(regid, words, count) && comTransport() != nullptr) {
        // The reply repeats the previous reply's bytes, on a line that has been out of step: a
        // line that delivered that answer twice may have handed the copy over as this reply,
        // with this register's own answer still to come, later than the drain before the next
        // request would see it. Asked once more, the reply is this register's own either way,
        // or the read fails. Bytes the drain before the second request finds belong to the
        // first: nothing read before rests on them. (A line that never was out of step pays
        // nothing for neighbours of equal value.)
        if (debug()) logPrintf("DEBUG COM %012.6lf: reply %s as before, asked again\n", clock(), reply);
        previousReadRegid_ = Regid();
        ok = askForReply(*link, regid, words, count);
    }
    if (ok) out = is32 ? (uint32_t(words[1]) << 16) + (uint32_t(words[0]) & 0xffffu) : uint32_t(words[0]) & 0xffffu;
    if (ok) givenOut(regid);
    checkFlushed(regid, flushedBefore, "ZolmarPort::_ReadInternal");
    if (!ok) {
        noteFailedRead(regid, is32);
        if (debug())
            logPrintf("ERROR COM %012.6lf: read failed count=%d regid=%s is32bit=%d\n", clock(), failedReads,
                      regid.toString().c_str(), is32 ? 1 : 0);
    }
    std::memcpy(previousReadCommand, command, kTextSize);
    std::memcpy(previousReadReply, reply, kTextSize);
    previousReadRegid_ = regid;
    if (ok) record(regid, out, is32);
    return ok;
}

bool ZolmarPort::askForReply(MinimumZolmarPort& link, const Regid& regid, int32_t* words, int count) {
    // The drain before the request (inside the write) may have met a line that keeps sending.
    bool ok = (isPlainId(regid) ? writeInternal(Regid(kReadRequestRegister), regid.idWithoutHalf(), false, true)
                                : writeInternal(regid, 0, false, false)) &&
              lineQuiet(link, regid);
    if (!ok) return false;
    if (waitReply != 0) sleepMs(waitReply);
    const int got = readWordsInternal(regid, words, count);
    ok = got == count;
    partOfAReply_ = partOfAReply_ || got > 0;
    driveHeard_ = driveHeard_ || got > 0;
    if (ok) {
        lastReply_.regid = withoutHalf(regid);
        lastReply_.count = count;
        std::copy(words, words + count, lastReply_.words);
    }
    // Bytes where no reply was due, before the request (writeInternal doubted the read
    // before it) or behind this reply: the line was out of step, and what was read may be
    // another request's answer, shifted into this register.
    const int strayBehind = ok ? link.strayAfterReply() : 0;
    if (strayBehind > 0 || link.strayBeforeRequest() > 0) {
        if (strayBehind > 0) {
            logError(std::string("COM fail read ") + command + ", " + link.lastError());
            noteFlood(link);
            doubtEarlierReadings();
        }
        doubtReading(regid);
        return false;
    }
    if (!ok) {
        // Its answer may still come, behind later requests.
        if (unansweredReads_.size() < kUnansweredReadsKept) unansweredReads_.push_back(regid);
        return false;
    }
    unansweredReads_.clear();
    lineRecovered(regid);
    return true;
}

bool ZolmarPort::ReceivedReply::mayBeRepeatedAs(const Regid& asked, const int32_t* replyWords, int replyCount) const {
    // A second reading of the same register (either half too: the request is the same) would
    // read the same value anyway.
    return replyCount == count && !(withoutHalf(asked) == regid) && std::equal(replyWords, replyWords + replyCount, words);
}

bool ZolmarPort::writeInternal(const Regid& regid, int32_t value, bool is32, bool isWrite) {
    MinimumZolmarPort* link = transport();
    if (!link || !link->isOpen()) return false;
    if (isWrite && regid.id() != kReadRequestRegister) setTitleText("");
    const bool sent = link->writeRegister(regid, value, is32, isWrite);
    // The drain before the request found bytes where no reply was due: the read before it
    // may have taken another request's answer, or lost its own to them.
    if (link->strayBeforeRequest() > 0) {
        doubtEarlierReadings();
        noteLateAnswer(*link);
    }
    drainedForRelease();
    if (!sent) {
        logError(std::string("COM fail write ") + command + ", " + link->lastError());
        return false;
    }
    if (debug() && command[0] != '\0') logPrintf("DEBUG COM %012.6lf: write %s\n", clock(), command);
    return true;
}

bool ZolmarPort::requestWrite(const Regid& regid, int32_t value, bool isWrite) {
    if (!isOpen()) return false;
    return writeInternal(regid, value, is32Bit(regid), isWrite);
}

int ZolmarPort::readWordsInternal(const Regid& regid, int32_t* words, int count) {
    MinimumZolmarPort* link = transport();
    if (!link || !link->isOpen()) return 0;
    int got = link->readWords(regid, words, count);
    if (got < count) {
        logError(stringPrintf("COM fail read %d/%d ", got, count) + command + ", " + link->lastError());
        return got;
    }
    if (!debug() || !words) return got;
    auto word = [&](int i) { return unsigned(uint16_t(words[i])); };
    if (count == 1) {
        logPrintf("DEBUG COM %012.6lf: read %04x %d %u\n", clock(), word(0), int(int16_t(words[0])), word(0));
    } else if (count == 2) {
        uint32_t value = (uint32_t(words[1]) << 16) + word(0);
        logPrintf("DEBUG COM %012.6lf: read %08lx %ld %lu\n", clock(), (unsigned long)value, (long)int32_t(value),
                  (unsigned long)value);
    } else if (count == 3) {
        logPrintf("DEBUG COM %012.6lf: read %d x %d bytes %04x %04x %04x\n", clock(), count, 2, word(0), word(1),
                  word(2));
    } else if (count < 8) {
        logPrintf("DEBUG COM %012.6lf: read %d x %d bytes %04x %04x %04x %04x%s\n", clock(), count, 2, word(0),
                  word(1), word(2), word(3), count > 4 ? " ..." : "");
    } else {
        logPrintf("DEBUG COM %012.6lf: read %d x %d bytes %04x %04x %04x %04x %04x %04x %04x %04x%s\n", clock(), count,
                  2, word(0), word(1), word(2), word(3), word(4), word(5), word(6), word(7), count > 8 ? " ..." : "");
    }
    return got;
}

bool ZolmarPort::lineQuiet(MinimumZolmarPort& link, const Regid& regid) {
    if (!link.floods()) return true;
    logError("COM fail read " + regid.toString() + ", " + link.lastError());
    noteFlood(link);
    return false;
}

void ZolmarPort::noteLateAnswer(MinimumZolmarPort& link) {
    if (link.answeredLate()) logError("COM read " + link.lastError());
}

void ZolmarPort::noteFlood(MinimumZolmarPort& link) {
    if (!link.floods()) return;
    std::lock_guard<std::mutex> hold(errorMutex_);
    floodText_ = link.lastError();
}

std::string ZolmarPort::lastErrorText() const {
    std::lock_guard<std::mutex> hold(errorMutex_);
    return lastErrorText_;
}

std::string ZolmarPort::floodText() const {
    std::lock_guard<std::mutex> hold(errorMutex_);
    return floodText_;
}

void ZolmarPort::noteSilence(std::chrono::steady_clock::time_point asked, bool receivedSomething) {
    std::lock_guard<std::mutex> hold(errorMutex_);
    if (receivedSomething) {
        silentSince_.reset();
        return;
    }
    if (!silentSince_) silentSince_ = asked;
    silentFor_ = std::chrono::steady_clock::now() - *silentSince_;
}

std::string ZolmarPort::silenceText() const {
    std::lock_guard<std::mutex> hold(errorMutex_);
    if (!silentSince_ || silentFor_ < std::chrono::milliseconds(kSilenceMs)) return {};
    return stringPrintf("the drive does not answer: nothing received for %.1f s",
                        std::chrono::duration<double>(silentFor_).count());
}

void ZolmarPort::checkFlushed(const Regid& regid, int32_t before, const char* why) {
    if (flushedTotal == before) return;
    int32_t drained = flushedTotal - before;
    std::string data;
    for (int32_t i = 0; i < drained && i < 16; ++i) data += stringPrintf("%02x ", flushed[i]);
    logPrintf("ERROR COM %012.6lf: read flushed, previous read=%s->%s, flushed bytes=%d data=%s, this regid=%s, why=%s\n",
              clock(), previousReadCommand, previousReadReply, drained, data.c_str(), regid.toString().c_str(), why);
}

void ZolmarPort::doubtEarlierReadings() {
    doubtReading(previousReadRegid_);
    for (const Regid& regid : unansweredReads_) doubtReading(regid);
    unansweredReads_.clear();
}

void ZolmarPort::doubtReading(const Regid& regid) {
    outOfStepSeen_ = true;
    if (regid.id() == 0) return;
    registerWriteGenerations().doubted(regid);
    std::lock_guard<std::mutex> hold(cachesMutex_);
    for (auto& [thread, cache] : readCaches_) cache->take(cacheKey(regid));
}

bool ZolmarPort::closingDrain() {
    MinimumZolmarPort* link = transport();
    if (!link || !link->isOpen()) return false;
    const int32_t flushedBefore = flushedTotal;
    // Without a command wait the drain would come right behind the last reply, before an
    // answer still owed to the line (the real one behind another answer read in its place)
    // could arrive: the readings in step with such a shift would count as proven, and their
    // refuting bytes be drained later by whichever thread asks next.
    if (MinimumCOMZolmarPort* line = comTransport()) line->awaitReplyTime();
    if (link->drainBeforeRequest() > 0) doubtEarlierReadings();
    checkFlushed(previousReadRegid_, flushedBefore, "ZolmarPort::closingDrain");
    return true;
}

void ZolmarPort::proveLastReading() {
    driveCall(__func__, [&] {
        LockGuard guard(*this, "ZolmarPort::proveLastReading");
        if (guard.acquired() && !virtualMode_ && closingDrain()) awaitOwedAnswers();
        return true;
    });
}

bool ZolmarPort::awaitOwedAnswers() {
    MinimumCOMZolmarPort* line = comTransport();
    if (!line || unansweredReads_.empty()) return false;
    const auto now = std::chrono::steady_clock::now();
    const auto silentUntil = silentSince_.value_or(now) + std::chrono::milliseconds(kSilenceMs);
    if (silentUntil <= now) return false;
    const int32_t flushedBefore = flushedTotal;
    const auto within = std::chrono::duration_cast<std::chrono::milliseconds>(silentUntil - now).count();
    if (line->awaitOwedAnswer(int32_t(within)) > 0) doubtEarlierReadings();
    const bool late = line->answeredLate();
    noteLateAnswer(*line);
    noteFlood(*line);
    checkFlushed(previousReadRegid_, flushedBefore, "ZolmarPort::awaitOwedAnswers");
    return late;
}

bool ZolmarPort::awaitLateAnswer() {
    return driveCall(__func__, [&] {
        LockGuard guard(*this, "ZolmarPort::awaitLateAnswer");
        if (!guard.acquired() || virtualMode_ || !driveHeard_) return false;
        const bool late = awaitOwedAnswers();
        // The drive was heard: its silence starts again from here.
        if (late) noteSilence(std::chrono::steady_clock::now(), true);
        return late;
    });
}

void ZolmarPort::drainedForRelease() {
    if (ReadingRelease* release = ReadingRelease::ofThisThread()) release->drained();
}

void ZolmarPort::proveHeldReadings() {
    ReadingRelease* release = ReadingRelease::ofThisThread();
    if (release == nullptr || !release->holds()) return;
    if (!release->waitsForProof()) {
        // Nothing held rests on a reading: no drain, and no wait for the lock.
        release->drained();
    } else {
        LockGuard guard(*this, "ZolmarPort::proveHeldReadings");
        // A reading that no drain can prove any more (the lock or the line is gone) is not
        // proven: what rests on it is dropped.
        if (!guard.acquired() || !closingDrain()) {
            release->unprovable();
        } else {
            release->drained();
        }
    }
    // The caller's work (a round of a transfer, a capture block) is decided once this returns.
    release->runDecided();
}

void ZolmarPort::record(const Regid& regid, uint32_t value, bool is32) {
    if (recordThread_ == 0 || recordThread_ != callerThread()) return;
    std::lock_guard<std::mutex> hold(recorderMutex_);
    if (is32) {
        recorder_.set32(regid, value);
    } else {
        recorder_.set16(regid, uint16_t(value));
    }
}

int ZolmarPort::read16(const Regid& regid, uint16_t& value) {
    uint32_t word = value;
    if (!readInternal(regid, word, false)) return 1;
    value = uint16_t(word);
    return 0;
}

int ZolmarPort::read32(const Regid& regid, uint32_t& value) {
    uint32_t whole = value;
    if (!readInternal(regid, whole, true)) return 1;
    value = whole;
    return 0;
}

int ZolmarPort::write16(const Regid& regid, uint16_t value) {
    // Counted first, whether or not the drive takes it: a reading started before is older
    // than the write either way, and one started after waits for the drive-access lock that
    // this write holds, so it meets the written value.
    registerWriteGenerations().written(regid);
    if (virtualMode_) {
        offline_.set16(regid, value);
        return 0;
    }
    if (isSkipped(regid)) return 0;
    bool lowHalfOnly = false;
    uint32_t promoted = promoteValue(regid, value, lowHalfOnly);
    if (lowHalfOnly) return writeLow(regid, value, false) ? 0 : 1;
    if (!requestWrite(regid, int32_t(promoted), true)) return 1;
    record(regid, promoted, is32Bit(regid));
    return 0;
}

int ZolmarPort::write32(const Regid& regid, uint32_t value) {
    registerWriteGenerations().written(regid);
    if (virtualMode_) {
        offline_.set32(regid, value);
        return 0;
    }
    if (isSkipped(regid)) return 0;
    if (!requestWrite(regid, int32_t(value), true)) return 1;
    record(regid, value, true);
    return 0;
}

// ---- register operations ----

namespace {
// A write counts for the displays from the moment it is asked until it has ended: a reading
// that the window thread shows while it waits for the write (a refresh cycle's hand-off) is
// older than the write, whenever it started.
class WriteAsked {
public:
    explicit WriteAsked(const Regid& regid) : regid_(regid) { registerWriteGenerations().asked(regid_); }
    ~WriteAsked() { registerWriteGenerations().finished(regid_); }
    WriteAsked(const WriteAsked&) = delete;
    WriteAsked& operator=(const WriteAsked&) = delete;

private:
    Regid regid_;
};
}  // namespace

void ZolmarPort::clearCaches() {
    std::lock_guard<std::mutex> hold(cachesMutex_);
    for (auto& [thread, cache] : readCaches_) cache->clear();
}

ThreadReadCache::Entry ZolmarPort::cachedForm(const Regid& regid, int32_t value) const {
    // As readRegister gives it: a 16-bit register or a half holds 16 bits; a 16-bit
    // register reads signed, a half as its register's signedness says.
    bool isHalf = regid.isLowHalf() || regid.isHighHalf();
    if (!isHalf && is32Bit(regid)) return {value, uint32_t(value)};
    uint32_t raw = uint32_t(value) & 0xffffu;
    bool asSigned = !isHalf || !isUnsigned(regid);
    return {asSigned ? int32_t(int16_t(uint16_t(raw))) : int32_t(raw), raw};
}

bool ZolmarPort::cachedAsWhole(const Regid& regid) const {
    return (regid.isLowHalf() || regid.isHighHalf()) && is32Bit(regid);
}

bool ZolmarPort::readAsWhole16(const Regid& regid) const {
    return (regid.isLowHalf() || regid.isHighHalf()) && !is32Bit(regid);
}

ZolmarPort::CycleLookup ZolmarPort::lookUpInOwnCycle(const Regid& regid, int32_t& value, uint32_t& raw) {
    if (!regid.cacheAllowed()) return {};
    const uint32_t self = callerThread();
    std::lock_guard<std::mutex> hold(cachesMutex_);
    auto it = readCaches_.find(self);
    if (it == readCaches_.end() || !it->second->usableBy(self)) return {};
    ThreadReadCache::Entry entry;
    if (!it->second->find(cacheKey(regid), entry)) return {false, it->second.get()};
    // A reading from the cycle is given out again: what rests on it waits for its proof too.
    givenOut(regid);
    if (cachedAsWhole(regid)) {
        partOfWhole(regid, entry.raw, value, raw);
    } else {
        value = entry.value;
        raw = entry.raw;
    }
    return {true, it->second.get()};
}

Regid ZolmarPort::cacheKey(const Regid& regid) const {
    // A half is kept as its whole register: the drive answers a half's read with the whole
    // register anyway, so both halves of one register cost one request per cycle. A half of
    // a 16-bit register reads exactly as the register itself, so all three share one entry.
    return cachedAsWhole(regid) || readAsWhole16(regid) ? wholeRegister(regid) : regid;
}

bool ZolmarPort::readRegister(const Regid& regid, int32_t& value, uint32_t& raw, bool showErr) {
    if (isSkipped(regid)) return true;
    const uint32_t self = callerThread();
    const CycleLookup lookup = lookUpInOwnCycle(regid, value, raw);
    if (lookup.found) return true;
    ThreadReadCache* cache = lookup.cache;
    const bool asWhole = cachedAsWhole(regid);
    const Regid key = cacheKey(regid);
    if (!checkOnline(showErr)) return false;
    uint32_t whole = 0;
    if (!readRegisterKeepingWhole(regid, value, raw, showErr, &whole)) return false;
    if (cache) {
        // Caches live as long as the port; only this thread's cycle changes its owner.
        std::lock_guard<std::mutex> hold(cachesMutex_);
        if (cache->usableBy(self)) cache->store(key, asWhole ? ThreadReadCache::Entry{int32_t(whole), whole}
                                                             : ThreadReadCache::Entry{value, raw});
    }
    return true;
}

bool ZolmarPort::writeRegister(const Regid& regid, int32_t value, bool showErr) {
    if (isSkipped(regid)) return true;
    if (!checkOnline(showErr) || !AdvancedZolmarPort::writeRegister(regid, value, showErr)) return false;
    noteWritten(regid, value);
    return true;
}

bool ZolmarPort::writeWhole32(const Regid& regid, uint32_t value) {
    if (isSkipped(regid)) return true;
    if (!checkOnline(false) || write32(regid, value) != 0) return false;
    noteWritten(regid, int32_t(value));
    return true;
}

void ZolmarPort::noteWritten(const Regid& regid, int32_t value) {
    uint64_t serial = 0;
    {
        std::lock_guard<std::mutex> hold(cachesMutex_);
        updateCycles(regid, value);
        serial = registerWriteGenerations().taken(regid, value);
        // A half goes to the drive as its whole register, whose own write was noted just
        // before and told the watch what a read of the register now gives.
        if (regid.isLowHalf() || regid.isHighHalf()) return;
    }
    const ThreadReadCache::Entry reading = cachedForm(regid, value);
    const TakenWrite taken{regid, reading.value, reading.raw, serial};
    registerWriteGenerations().tookReading(taken);
    RegisterWriteWatch::tell(taken);
}

bool ZolmarPort::showTakenWrite(const TakenWrite& write) {
    const Regid whole = withoutHalf(write.regid);
    const uint32_t self = callerThread();
    std::lock_guard<std::mutex> hold(cachesMutex_);
    if (!registerWriteGenerations().lastTaken(whole, write.serial)) return false;
    auto it = readCaches_.find(self);
    if (it != readCaches_.end() && it->second->owner() == self)
        it->second->store(cacheKey(write.regid), {write.value, write.raw});
    return true;
}

void ZolmarPort::updateCycles(const Regid& regid, int32_t value) {
    if (!regid.cacheAllowed()) {
        // A write that asked the drive afresh (a read-modify-write of some bits) still ends
        // what every cycle holds of its register: the next reading asks the drive, instead
        // of handing a display the value from before the write.
        for (auto& [thread, cache] : readCaches_) cache->take(cacheKey(regid));
        return;
    }
    if (cachedAsWhole(regid)) {
        // The half's 16 bits change inside its register's entry; a register not read this
        // cycle is left to its next read.
        for (auto& [thread, cache] : readCaches_)
            cache->updateHalf(wholeRegister(regid), regid.isHighHalf(), uint16_t(uint32_t(value) & 0xffffu));
        return;
    }
    // A half of a 16-bit register is written as its whole register, whose own notice has
    // already brought the shared entry up to what the drive took.
    if (readAsWhole16(regid)) return;
    ThreadReadCache::Entry entry = cachedForm(regid, value);
    for (auto& [thread, cache] : readCaches_) cache->store(regid, entry);
}

void ZolmarPort::addTiming(TimingRecord& record, TimingRecord& watched, double waited, double took,
                           bool countWatched) {
    record.wait.add(waited);
    record.duration.add(took);
    if (countWatched && watchedThread_ != 0 && watchedThread_ == callerThread()) {
        watched.wait.add(waited);
        watched.duration.add(took);
    }
}

bool ZolmarPort::readRegisterLocked(const Regid& regid, int32_t& value, uint32_t& raw, bool showErr) {
    return readRegisterLocked(regid, value, raw, showErr, nullptr);
}

bool ZolmarPort::readRegisterLocked(const Regid& regid, int32_t& value, uint32_t& raw, bool showErr, bool* missing) {
    return driveCall(__func__, [&] {
        // What this thread's cycle already holds needs neither the drive nor its lock.
        if (lookUpInOwnCycle(regid, value, raw).found) {
            if (missing) *missing = false;
            return true;
        }
        return readRegisterInPlace(regid, value, raw, showErr, missing);
    });
}

bool ZolmarPort::readRegisterInPlace(const Regid& regid, int32_t& value, uint32_t& raw, bool showErr, bool* missing) {
    Transaction drive(*this);
    if (missing) *missing = false;
    if (!drive.acquired()) return false;
    missingFlag_ = missing;
    // Cache hits are not timed; the hits are only counted when timing is on.
    const bool timed = timing();
    int hitsBefore = timed ? cacheHits() : 0;
    bool ok = drive.readRegister(regid, value, raw, showErr);
    if (timed && cacheHits() == hitsBefore) {
        TimingRecord& record = is32Bit(regid) ? statistics_.read32 : statistics_.read16;
        addTiming(record, statistics_.watchedRead, drive.waited(), drive.held(), true);
    }
    missingFlag_ = nullptr;
    return ok;
}

bool ZolmarPort::writeRegisterLocked(const Regid& regid, int32_t value, bool showErr) {
    return writeRegisterLocked(regid, value, showErr, 0);
}

bool ZolmarPort::writeRegisterLocked(const Regid& regid, int32_t value, bool showErr, int32_t priority) {
    const WriteAsked asked(regid);
    return driveCall(__func__, [&] {
        Transaction drive(*this, "", priority);
        if (!drive.acquired()) return false;
        bool ok = drive.writeRegister(regid, value, showErr);
        if (timing()) {
            TimingRecord& record = is32Bit(regid) ? statistics_.write32 : statistics_.write16;
            addTiming(record, statistics_.watchedWrite, drive.waited(), drive.held(), true);
        }
        return ok;
    });
}

bool ZolmarPort::writeAndOr(const Regid& regid, uint32_t andMask, uint32_t orBits, bool showErr) {
    const WriteAsked asked(regid);
    return driveCall(__func__, [&] {
        LockGuard guard(*this);
        if (!guard.acquired()) return false;
        return AdvancedZolmarPort::writeAndOr(regid, andMask, orBits, showErr);
    });
}

bool ZolmarPort::writeBitsMasked(const Regid& regid, uint32_t bits, uint32_t mask, bool showErr) {
    const WriteAsked asked(regid);
    return driveCall(__func__, [&] {
        LockGuard guard(*this);
        if (!guard.acquired()) return false;
        return AdvancedZolmarPort::writeBitsMasked(regid, bits, mask, showErr);
    });
}

bool ZolmarPort::writeLowLocked(const Regid& regid, int32_t value, bool showErr) {
    const WriteAsked asked(regid);
    return driveCall(__func__, [&] {
        LockGuard guard(*this);
        if (!guard.acquired()) return false;
        return writeLow(regid, value, showErr);
    });
}

bool ZolmarPort::writeHighLocked(const Regid& regid, int32_t value, bool showErr) {
    const WriteAsked asked(regid);
    return driveCall(__func__, [&] {
        LockGuard guard(*this);
        if (!guard.acquired()) return false;
        return writeHigh(regid, value, showErr);
    });
}

bool ZolmarPort::writeAndVerify(const Regid& regid, int32_t& value, bool resultIfChanged, bool showErr) {
    const WriteAsked asked(regid);
    return driveCall(__func__, [&] { return writeAndVerifyInPlace(regid, value, resultIfChanged, showErr); });
}

bool ZolmarPort::writeAndVerifyInPlace(const Regid& regid, int32_t& value, bool resultIfChanged, bool showErr) {
    LockGuard guard(*this);
    if (!guard.acquired()) return false;
    if (virtualMode_) {
        // No read-back from maps. A half goes through the half write so that the other half
        // of its register is kept.
        if (regid.isLowHalf() || regid.isHighHalf()) return writeRegister(regid, value, false), true;
        if (is32Bit(regid)) {
            offline_.set32(regid, uint32_t(value));
        } else {
            offline_.set16(regid, uint16_t(value));
        }
        return true;
    }
    return AdvancedZolmarPort::writeAndVerify(regid, value, resultIfChanged, showErr);
}

bool ZolmarPort::writeAndSleep(const Regid& regid, int32_t value, int32_t milliseconds) {
    const WriteAsked asked(regid);
    return driveCall(__func__, [&] {
        LockGuard guard(*this);
        if (!guard.acquired() || virtualMode_) return false;
        return AdvancedZolmarPort::writeAndSleep(regid, value, milliseconds);
    });
}

bool ZolmarPort::writeRegisterAndOffline(const Regid& regid, int32_t value) {
    return driveCall(__func__, [&] {
        LockGuard guard(*this, "ZolmarPort::writeRegisterAndOffline");
        if (!guard.acquired()) return false;
        if (virtualMode_) return true;
        bool written = true;
        if (!isSkipped(regid)) written = requestWrite(regid, value, true);
        closeInPlace();
        return written;
    });
}

int ZolmarPort::writeNbitRead16(const Regid& regid, uint16_t value, int32_t* words, int count) {
    return writeNbitRead(regid, value, false, words, count);
}

int ZolmarPort::writeNbitRead32(const Regid& regid, uint32_t value, int32_t* words, int count) {
    return writeNbitRead(regid, value, true, words, count);
}

int ZolmarPort::writeNbitRead(const Regid& regid, uint32_t value, bool is32, int32_t* words, int count) {
    return driveCall(__func__, [&] { return writeNbitReadInPlace(regid, value, is32, words, count); });
}

int ZolmarPort::writeNbitReadInPlace(const Regid& regid, uint32_t value, bool is32, int32_t* words, int count) {
    LockGuard guard(*this);
    if (!guard.acquired()) return 0;
    registerWriteGenerations().written(regid);
    if (virtualMode_) return 0;
    if (isSkipped(regid)) {
        if (words)
            for (int i = 0; i < count; ++i) words[i] = 0;
        return count;
    }
    MinimumZolmarPort* link = transport();
    if (!link || !link->isOpen()) return 0;
    int32_t flushedBefore = flushedTotal;
    noteReadOnLine(regid);
    int got = writeInternal(regid, int32_t(value), is32, true) && lineQuiet(*link, regid)
                  ? readWordsInternal(regid, words, count)
                  : 0;
    // A block's reply is proven as a single reply is: bytes behind it mean that what was read
    // may be another request's answer with the block shifted behind it, and that the read
    // before lost its own answer. (Bytes found before the request were drained until the line
    // fell quiet, and the reply after them is checked with a wait: such a block counts.)
    if (got == count && count > 0 && link->strayAfterReply() > 0) {
        logError(std::string("COM fail read ") + command + ", " + link->lastError());
        noteFlood(*link);
        doubtEarlierReadings();
        got = 0;
    }
    checkFlushed(regid, flushedBefore, "ZolmarPort::writeNbitRead");
    previousReadRegid_ = regid;
    noteReadOnLine(Regid());
    if (got == count && count > 0) {
        lineRecovered(regid);
        givenOut(regid);
    }
    if (timing()) addTiming(statistics_.blockRead, statistics_.blockRead, guard.waited(), guard.held(), false);
    return got;
}

// ---- read caches and written registers ----

bool ZolmarPort::readCacheCycle(bool begin, bool force) {
    noteDriveCall(__func__);
    // The cycle's readings reach the window once proven: its own release holds its
    // hand-offs from the begin (a restart proves the previous cycle's) to the closing drain
    // at its end.
    if (cycleRelease) proveHeldReadings();
    if (!begin && cycleRelease) {
        ReadingRelease::close();
        cycleRelease = false;
    } else if (begin && !cycleRelease) {
        ReadingRelease::open();
        cycleRelease = true;
    }
    const uint32_t self = callerThread();
    std::lock_guard<std::mutex> hold(cachesMutex_);
    auto it = readCaches_.find(self);
    if (it == readCaches_.end()) {
        if (!begin) return false;
        // Used only while its cycle runs: between cycles every read asks the drive.
        it = readCaches_.emplace(self, std::make_unique<ThreadReadCache>(0)).first;
    }
    ThreadReadCache& cache = *it->second;
    if (begin != (cache.owner() != 0) || force) {
        cache.setOwner(0);
        cache.clear();
        if (begin) cache.setOwner(self);
    }
    return true;
}

bool ZolmarPort::readCacheCycleRunning() {
    std::lock_guard<std::mutex> hold(cachesMutex_);
    auto it = readCaches_.find(callerThread());
    return it != readCaches_.end() && it->second->owner() != 0;
}

int ZolmarPort::cacheHits() {
    std::lock_guard<std::mutex> hold(cachesMutex_);
    auto it = readCaches_.find(callerThread());
    return it == readCaches_.end() ? 0 : it->second->hits();
}

int ZolmarPort::cacheThreads(int* hits) {
    std::lock_guard<std::mutex> hold(cachesMutex_);
    if (hits != nullptr) {
        *hits = 0;
        for (const auto& [thread, cache] : readCaches_) *hits += cache->hits();
    }
    return int(readCaches_.size());
}

bool ZolmarPort::takeWrittenRegister(const Regid& regid) { return registerWriteGenerations().takeWritten(regid); }

bool ZolmarPort::wasWritten(const Regid& regid) { return registerWriteGenerations().writtenValue(regid).has_value(); }

// ---- texts ----

void ZolmarPort::logError(const std::string& text) {
    {
        std::lock_guard<std::mutex> hold(errorMutex_);
        if (errorText_.empty()) errorText_ = text;
        if (unrecoveredErrorText_.empty()) {
            unrecoveredErrorText_ = text;
            unrecoveredRead_ = readOnLine_;
        }
        lastErrorText_ = text;
    }
    logPrintf("ERROR COM %012.6lf: %s\n", clock(), text.c_str());
}

std::string ZolmarPort::errorText() const {
    std::lock_guard<std::mutex> hold(errorMutex_);
    return errorText_;
}

void ZolmarPort::clearErrorText() {
    std::lock_guard<std::mutex> hold(errorMutex_);
    errorText_.clear();
    unrecoveredErrorText_.clear();
    unrecoveredRead_ = Regid();
}

std::string ZolmarPort::unrecoveredErrorText() const {
    std::lock_guard<std::mutex> hold(errorMutex_);
    return unrecoveredErrorText_;
}

void ZolmarPort::noteReadOnLine(const Regid& regid) {
    std::lock_guard<std::mutex> hold(errorMutex_);
    readOnLine_ = regid;
}

void ZolmarPort::lineRecovered(const Regid& regid) {
    std::lock_guard<std::mutex> hold(errorMutex_);
    if (unrecoveredRead_.id() != 0 && !(withoutHalf(unrecoveredRead_) == withoutHalf(regid))) return;
    unrecoveredErrorText_.clear();
    unrecoveredRead_ = Regid();
}

std::string ZolmarPort::infoText() const {
    std::lock_guard<std::mutex> hold(infoMutex_);
    return infoText_;
}

void ZolmarPort::setInfoText(const std::string& text) {
    std::lock_guard<std::mutex> hold(infoMutex_);
    infoText_ = text;
}

void ZolmarPort::clearInfoText() { setInfoText(""); }

std::string ZolmarPort::titleText() const {
    std::lock_guard<std::mutex> hold(textMutex_);
    return titleText_;
}

void ZolmarPort::setTitleText(const std::string& text) {
    std::lock_guard<std::mutex> hold(textMutex_);
    titleText_ = text;
}

std::string ZolmarPort::portName() const {
    std::lock_guard<std::mutex> hold(textMutex_);
    return portName_;
}

// ---- statistics and recording ----

void ZolmarPort::setTiming(bool on) {
    // Under the lock that every timed request holds.
    driveCall(__func__, [&] {
        LockGuard guard(*this, "ZolmarPort::setTiming");
        if (!guard.acquired()) return true;
        if (on && !timing_) resetTimingRecords();
        timing_ = on;
        return true;
    });
}

PortStatistics ZolmarPort::statistics() const {
    std::lock_guard<std::mutex> hold(copiesMutex_);
    return statisticsCopy_;
}

void ZolmarPort::publishCopies() {
    std::lock_guard<std::mutex> hold(copiesMutex_);
    dataCopy_ = static_cast<const MinimumZolmarPortData&>(*this);
    statisticsCopy_ = statistics_;
}

MinimumZolmarPortData ZolmarPort::transportData() const {
    std::lock_guard<std::mutex> hold(copiesMutex_);
    return dataCopy_;
}

void ZolmarPort::changeData(const std::function<void(MinimumZolmarPortData&)>& change) {
    driveCall(__func__, [&] {
        LockGuard guard(*this, "ZolmarPort::changeData");
        if (guard.acquired()) change(*this);
        return true;
    });
}

void ZolmarPort::setWaitCommand(int32_t milliseconds) {
    changeData([&](MinimumZolmarPortData& data) { data.waitCommand = milliseconds; });
}

void ZolmarPort::setWaitReply(int32_t milliseconds) {
    changeData([&](MinimumZolmarPortData& data) { data.waitReply = milliseconds; });
}

void ZolmarPort::setFlushBeforeCommand(int32_t value) {
    changeData([&](MinimumZolmarPortData& data) { data.flushBeforeCommand = value; });
}

void ZolmarPort::setFlushAfterWrite(bool on) {
    changeData([&](MinimumZolmarPortData& data) { data.flushAfterWrite = on; });
}

void ZolmarPort::resetTransportData() {
    changeData([](MinimumZolmarPortData& data) { data.resetData(); });
}

void ZolmarPort::setWatchedThread(uint32_t thread) { watchedThread_ = thread; }

void ZolmarPort::clearRecorder() {
    std::lock_guard<std::mutex> hold(recorderMutex_);
    recorder_.clear();
}

RegisterMaps ZolmarPort::recorder() const {
    std::lock_guard<std::mutex> hold(recorderMutex_);
    return recorder_;
}

RegisterMaps ZolmarPort::offlineMaps() {
    LockGuard guard(*this, "ZolmarPort::offlineMaps");
    if (!guard.acquired()) return {};
    return offline_;
}
