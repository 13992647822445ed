/*
 * Keeps a drive's registers in memory and answers requests for them over a pseudo-terminal from a
 * thread of its own. The link's thread collects bytes up to a terminator, applies a write to the
 * model, records the request, and then builds the answer from the hook or the model and bends it
 * by the configured line faults before sending it. Capture requests are answered from a fixed list
 * or from a recorder that stores no samples: it computes counts and words from the clock and the
 * time of the arm. Model and link each have a mutex, and the link calls the model without holding
 * its own. Methods ending in Locked expect the model's mutex to be held.
 */
#include "tests/support/SimulatedDrive.h"

#include "tests/support/BusyMachine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// ---- the register model ----

namespace {
// Any width but 32 is treated as 16 bits: 0x12345678 at width 16 becomes 0x5678.
uint32_t keepWidth(uint32_t value, int32_t width) { return width == 32 ? value : value & 0xffffu; }
}  // namespace

void SimulatedDrive::define(const Regid& regid, int32_t width, uint32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces the whole entry, width included, whereas write() keeps the width of a register it
    // finds.
    registers_[regid.code32()] = Register{keepWidth(value, width), width};
}

// Returns a copy, so value and width of one result belong together after the lock is gone. An
// unknown register yields the defaults and is not added to the map.
SimulatedDrive::Register SimulatedDrive::find(const Regid& regid) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = registers_.find(regid.code32());
    return it == registers_.end() ? Register{} : it->second;
}

uint32_t SimulatedDrive::value(const Regid& regid) const { return find(regid).value; }

int32_t SimulatedDrive::width(const Regid& regid) const { return find(regid).width; }

void SimulatedDrive::write(const Regid& regid, uint32_t value, int32_t requestWidth) {
    std::lock_guard<std::mutex> lock(mutex_);
    // try_emplace leaves an existing register as it is, so the request's width counts for a new
    // one alone. A 32-bit write of 0x12345 to a 16-bit register therefore stores 0x2345.
    auto [it, added] = registers_.try_emplace(regid.code32(), Register{0, requestWidth});
    it->second.value = keepWidth(value, it->second.width);
    const uint32_t bank = it->second.value;
    if (regid.code32() == Regid(kEepromWriteRegister).code32()) {
        // The first save to a bank creates it here; a later save replaces the bank's whole
        // content.
        std::map<uint32_t, Register>& saved = eepromBanks_[bank];
        saved = registers_;
        // The two command registers stay out of the bank, or a restore would overwrite the bank
        // number just written to them.
        saved.erase(Regid(kEepromWriteRegister).code32());
        saved.erase(Regid(kEepromReadRegister).code32());
    } else if (regid.code32() == Regid(kEepromReadRegister).code32()) {
        auto found = eepromBanks_.find(bank);
        if (found == eepromBanks_.end()) return;
        // Brings back value and width of the saved registers. A register that first appeared after
        // the save is not in the bank and keeps its present value.
        for (const auto& [code, reg] : found->second) registers_[code] = reg;
    }
}

std::map<uint32_t, SimulatedDrive::Register> SimulatedDrive::eepromBank(uint32_t bank) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = eepromBanks_.find(bank);
    return found == eepromBanks_.end() ? std::map<uint32_t, Register>{} : found->second;
}

// Runs `change` under the mutex, which is not recursive: the function must not call back into the
// drive.
void SimulatedDrive::update(const Regid& regid, const std::function<uint32_t(uint32_t)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = registers_.find(regid.code32());
    if (it != registers_.end()) it->second.value = keepWidth(change(it->second.value), it->second.width);
}

std::vector<uint16_t> SimulatedDrive::readWords(const Regid& regid) const {
    // One lookup supplies both halves, so a write arriving meanwhile cannot mix old and new words.
    // 0x12345678 gives 0x5678, then 0x1234.
    Register r = find(regid);
    if (r.width == 32) return {uint16_t(r.value), uint16_t(r.value >> 16)};
    return {uint16_t(r.value)};
}

void SimulatedDrive::setCapturedValues(std::vector<uint16_t> values) {
    std::lock_guard<std::mutex> lock(mutex_);
    captured_ = std::move(values);
    captureEnabled_ = true;
    // New values start a new buffer: a continuation request that comes first reads from its
    // beginning.
    captureRead_ = 0;
}

// Works out the reply but does not store the value. Call write() first, as handleRequest() does:
// the recorder reads its configuration from the stored registers.
std::vector<uint16_t> SimulatedDrive::writeReply(const Regid& regid, uint32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (recorder_.enabled) {
        // An indexed element gets -1, so that one sharing a recorder register's id does not act as
        // a recorder command.
        const int32_t id = regid.isIndexed() ? -1 : regid.id();
        if (id == kCaptureRegister) return recorderReplyLocked(value);
        // The slot is bits 8..11; bit 12 marks a high half.
        if (id == 21) recorder_.pendingSlots[(value >> 8) & 0x0f] = value;
        if (id == 24) {
            ++recorder_.arms;
            // Arming with no new slot words keeps the slots of the arm before. After a swap,
            // pendingSlots holds the outdated list, which the clear below drops.
            if (!recorder_.pendingSlots.empty()) recorder_.slots.swap(recorder_.pendingSlots);
            recorder_.pendingSlots.clear();
            recorder_.armed = true;
            recorder_.continuous = (value & 0xffff) == 1;
            recorder_.armTime = recorder_.clock ? recorder_.clock() : 0.0;
            recorder_.readPointer = recorder_.consumed = 0;
            // Comes last because it uses the arm time and the continuous flag set above.
            armTriggerLocked();
        }
        // With the recorder on, the fixed values further down are out of reach, and writes other
        // than those of the capture register have no reply.
        return {};
    }
    if (!captureEnabled_ || regid.code32() != Regid(kCaptureRegister).code32()) return {};
    if (value == kCaptureCountRequest) return {uint16_t(captured_.size())};
    // The other sub-commands are no chunk sizes: the capability word is one word, and this
    // drive has no flags.
    if (value == kCaptureCapabilitiesRequest) return {uint16_t(kNoCapabilities)};
    if (value >= 0x4000 && value < 0x8000) return {};
    // A chunk: from the start, or with the continuation flag where the last chunk ended.
    if ((value & kCaptureContinue) == 0) captureRead_ = 0;
    // With five values set, a request of 3 returns the first three and 0x8003 the remaining two.
    // The loop stops at the end of the buffer, so the last chunk may be short or empty.
    size_t count = value & ~kCaptureContinue;
    std::vector<uint16_t> words;
    for (size_t i = 0; i < count && captureRead_ < captured_.size(); ++i) words.push_back(captured_[captureRead_++]);
    return words;
}

// ---- the capture recorder ----

namespace {
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// Three codes are characters that stand for fractional cycle times; another code is itself the
// time, so 100 means 100 µs. A code of 0 gives 0, which the callers treat as no time scale.
double cycleMicros(uint32_t code) {
    switch (code) {
    case '*': return 41.6666;
    case '>': return 62.5;
    case 'S': return 83.3333;
    default: return double(code);
    }
}
}  // namespace

void SimulatedDrive::enableCaptureRecorder(uint32_t capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    recorder_.enabled = true;
    recorder_.capacity = capacity;
    // Keeps a clock that was set earlier, so enabling the recorder and choosing a clock can come
    // in either order.
    if (!recorder_.clock) recorder_.clock = steadySeconds;
}

void SimulatedDrive::setCaptureCapabilities(std::optional<uint16_t> word) {
    std::lock_guard<std::mutex> lock(mutex_);
    recorder_.capabilities = word;
}

void SimulatedDrive::setCaptureClock(std::function<double()> clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty function brings the steady clock back rather than leaving the recorder with nothing
    // to call.
    recorder_.clock = clock ? std::move(clock) : std::function<double()>(steadySeconds);
}

void SimulatedDrive::setCaptureFaults(const CaptureFaults& faults) {
    std::lock_guard<std::mutex> lock(mutex_);
    recorder_.faults = faults;
}

std::map<uint32_t, uint32_t> SimulatedDrive::captureSlots() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return recorder_.slots;
}

std::optional<double> SimulatedDrive::captureTriggerTime() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a wait the arm itself counts as the trigger, so the arm time is returned.
    return recorder_.waitsForTrigger ? recorder_.triggerTime : std::optional<double>(recorder_.armTime);
}

int32_t SimulatedDrive::captureArms() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return recorder_.arms;
}

void SimulatedDrive::setCaptureSampler(CaptureSampler sampler) {
    // Words read from now on use the new sampler, but whether a recording waits for a trigger was
    // settled at its arm. Set the sampler before arming.
    std::lock_guard<std::mutex> lock(mutex_);
    recorder_.sampler = std::move(sampler);
}

double SimulatedDrive::instantMicrosLocked() const {
    auto reg = [&](int32_t id) {
        auto it = registers_.find(Regid(id).code32());
        return it == registers_.end() ? 0u : it->second.value;
    };
    // A divider of 3 and a cycle code of 100 give (3 + 1) * 100 = 400 µs. An undefined register
    // 175 counts as 0 and makes the result 0.
    return (double(reg(22) & 0xffff) + 1) * cycleMicros(reg(175));
}

uint16_t SimulatedDrive::recordedWordLocked(uint64_t instant, uint32_t channel) const {
    // Without a sampler the word follows from its position alone, so a reader can check each word
    // for gaps and shifts.
    if (!recorder_.sampler) return recordedValue(instant, channel);
    auto slot = recorder_.slots.find(channel);
    // A channel is looked up as a slot number; one that was given no source word reads 0.
    if (slot == recorder_.slots.end()) return 0;
    // A simple source word: the register in the low byte, bit 12 for its high half.
    const int32_t id = int32_t(slot->second & 0xff);
    // A source word of 0x1014 means the high half of register 20, and 0x0014 its low half.
    const bool highHalf = (slot->second & 0x1000) != 0;
    // Instants count from the start of the buffer, which may lie before the trigger. With a start
    // at 2.0 s and 400 µs an instant, instant 500 was taken at 2.2 s.
    const double instantTime = recorder_.bufferStart + double(instant) * instantMicrosLocked() / 1e6;
    const uint32_t raw = sampledRawLocked(id, instantTime);
    return uint16_t(highHalf ? raw >> 16 : raw);
}

uint32_t SimulatedDrive::sampledRawLocked(int32_t id, double time) const {
    std::optional<uint32_t> raw;
    // The sampler is asked by age. A time ahead of the clock is clamped to age 0, the present.
    if (recorder_.sampler) raw = recorder_.sampler(id, std::max(0.0, recorder_.clock() - time));
    // When the sampler has no value, the register's present value stands in, whatever time was
    // asked for.
    if (raw) return *raw;
    auto it = registers_.find(Regid(id).code32());
    return it == registers_.end() ? 0u : it->second.value;
}

void SimulatedDrive::armTriggerLocked() {
    auto reg = [&](int32_t id) {
        auto it = registers_.find(Regid(id).code32());
        return it == registers_.end() ? Register{} : it->second;
    };
    // Copies the trigger settings at the arm, so that later writes to these registers do not
    // disturb a search under way.
    Recorder& r = recorder_;
    r.triggerMode = reg(19).value & 0xffff;
    r.triggerSource = reg(20).value;
    const Register level = reg(18);
    // Levels are signed: 0xfffe in a 16-bit register is -2. A 32-bit register is taken at full
    // width.
    r.triggerLevel = level.width == 32 ? int32_t(level.value) : int32_t(int16_t(uint16_t(level.value)));
    // The low byte of the same register counts the channels: 0x0103 means one quarter of
    // pretrigger and four channels.
    r.pretriggerQuarters = (reg(16).value >> 8) & 3;
    // Auto records at once, and so does a source this recorder cannot follow (none, or an
    // extended one); continuous recording knows no trigger.
    const bool edgeOrLevel = r.triggerMode <= 7 && r.triggerMode != 2;
    const bool simpleSource = (r.triggerSource & 0xff) != 0 && r.triggerSource < 0x10000;
    r.waitsForTrigger = r.sampler && edgeOrLevel && simpleSource && !r.continuous;
    r.triggerTime.reset();
    // Storing the arm time as the trigger time ends the search before it starts.
    if (!r.waitsForTrigger) r.triggerTime = r.armTime;
    // The search begins at the arm, so a condition met earlier does not trigger.
    r.searchedUntil = r.armTime;
    r.reportedCount = 0;
    r.bufferStart = r.armTime;
}

namespace {
bool triggerConditionHolds(uint32_t mode, int32_t before, int32_t now, int32_t level) {
    // An edge starts on the level or on its near side and must end beyond it. With a level of 10,
    // going from 10 to 11 rises, but going from 9 to 10 does not.
    const bool rises = before <= level && now > level;
    const bool falls = before >= level && now < level;
    switch (mode) {
    case 0: return rises;
    case 1: return falls;
    case 3: return now == level;
    case 4: return now != level;
    case 5: return now > level;
    case 6: return now < level;
    case 7: return rises || falls;
    default: return true;
    }
}
}  // namespace

// Searches when a count is requested, not in the background. searchedUntil carries the position
// from one call to the next, so a stretch of time is examined once.
bool SimulatedDrive::triggerConditionMetLocked() {
    Recorder& r = recorder_;
    if (r.triggerTime) return true;
    const double instant = instantMicrosLocked() / 1e6;
    // Without a time scale there are no instants to compare, so the trigger stays away.
    if (instant <= 0) return false;
    // The drive compares every instant; the signals move no faster than a millisecond, so
    // a search over a long wait at a fast time scale looks at one value a millisecond.
    const double step = std::max(instant, 0.001);
    const double now = r.clock();
    constexpr double kMostSteps = 100000;
    // Bounds the work of one call after a long pause by skipping the oldest stretch. At a step of
    // 1 ms, the last 100 seconds are searched.
    if ((now - r.searchedUntil) / step > kMostSteps) r.searchedUntil = now - kMostSteps * step;
    const int32_t id = int32_t(r.triggerSource & 0xff);
    const bool highHalf = (r.triggerSource & 0x1000) != 0;
    auto valueAt = [&](double time) {
        const uint32_t raw = sampledRawLocked(id, time);
        // Half registers are compared as signed 16-bit numbers, as the level is when its register
        // has 16 bits.
        if (highHalf) return int32_t(int16_t(uint16_t(raw >> 16)));
        auto it = registers_.find(Regid(id).code32());
        const bool wide = it != registers_.end() && it->second.width == 32;
        return wide ? int32_t(raw) : int32_t(int16_t(uint16_t(raw)));
    };
    // Compares neighbouring values one step apart. The trigger time falls on this grid, up to one
    // step after the signal really crossed the level.
    for (double t = r.searchedUntil + step; t <= now; t += step) {
        r.searchedUntil = t;
        if (triggerConditionHolds(r.triggerMode, valueAt(t - step), valueAt(t), r.triggerLevel)) {
            r.triggerTime = t;
            return true;
        }
    }
    return false;
}

// Remembers each answer in reportedCount, which limits the next answer and later tells
// recorderReplyLocked() where the buffer starts. Asking for the count therefore changes state.
uint64_t SimulatedDrive::triggeredCountLocked() {
    Recorder& r = recorder_;
    if (!triggerConditionMetLocked()) return r.reportedCount = 0;
    const uint64_t channels = (registers_.count(Regid(16).code32()) ? registers_[Regid(16).code32()].value & 0xff : 0) + 1;
    const double instant = instantMicrosLocked() / 1e6;
    const double elapsed = r.clock() - *r.triggerTime;
    // Counts finished instants alone, each giving one value per channel.
    const uint64_t after = elapsed <= 0 ? 0 : uint64_t(elapsed / instant) * channels;
    // The values after the trigger are the quarters the pretrigger leaves.
    const uint64_t whole = after * 4 / (4 - r.pretriggerQuarters);
    // With one quarter of pretrigger, 300 values after the trigger make a whole of 300 * 4 / 3 =
    // 400. The quarters are at most 3, so the divisor is at least 1.
    uint64_t step = r.capacity;
    // Picks the first size above the last answer. For a whole of 400 the first request answers 250
    // and the next one 400; past 2000 the capacity is the limit.
    for (uint64_t size : {250u, 500u, 1000u, 2000u})
        if (size > r.reportedCount) {
            step = size;
            break;
        }
    return r.reportedCount = std::min<uint64_t>({whole, step, r.capacity});
}

uint64_t SimulatedDrive::recordedLocked() const {
    if (!recorder_.armed) return 0;
    auto reg = [&](int32_t id) {
        auto it = registers_.find(Regid(id).code32());
        return it == registers_.end() ? 0u : it->second.value;
    };
    const uint32_t channels = (reg(16) & 0xff) + 1;
    const double instantMicros = instantMicrosLocked();
    // Guards the division below when no time scale is configured.
    if (instantMicros <= 0) return 0;
    const double elapsed = recorder_.clock() - recorder_.armTime;
    const uint64_t instants = elapsed <= 0 ? 0 : uint64_t(elapsed * 1e6 / instantMicros);
    const uint64_t values = instants * channels;
    // One buffer unless recording continuously, where the buffer holds what was not read.
    if (!recorder_.continuous) return std::min<uint64_t>(values, recorder_.capacity);
    // The total runs from the arm, so the limit moves along with reading: with 5000 values
    // consumed and a capacity of 16000 it is 21000.
    return std::min<uint64_t>(values, recorder_.consumed + recorder_.capacity);
}

std::vector<uint16_t> SimulatedDrive::recorderReplyLocked(uint32_t value) {
    value &= 0xffff;
    const CaptureFaults& faults = recorder_.faults;
    if (value == kCaptureCapabilitiesRequest) return {recorder_.capabilities.value_or(uint16_t(kNoCapabilities))};
    if (value == kCaptureCountRequest) {
        if (faults.silentCount) return {};
        uint64_t count = recorder_.waitsForTrigger ? triggeredCountLocked()
                                                   : recordedLocked() - (recorder_.continuous ? recorder_.consumed : 0);
        if (faults.runAhead) count *= 20;
        // The reply is a single word, so a larger count stops at 65535 instead of wrapping round.
        return {uint16_t(std::min<uint64_t>(count, 0xffff))};
    }
    if (value >= 0x4000 && value < 0x8000) return {};
    const uint32_t channels = ((registers_.count(Regid(16).code32()) ? registers_[Regid(16).code32()].value : 0) & 0xff) + 1;
    // A request without the continuation flag rewinds: to the start of a single buffer, or to the
    // oldest unread value in continuous recording.
    if ((value & kCaptureContinue) == 0) {
        recorder_.readPointer = recorder_.continuous ? recorder_.consumed : 0;
        // A triggered buffer starts the pretrigger's share of what the count answered
        // before its trigger.
        if (recorder_.waitsForTrigger && recorder_.triggerTime) {
            // Uses the count the reader was last told, not the present one. For 1000 values of two
            // channels and one quarter, 1000 / 2 * 1 / 4 = 125 instants lie before the trigger.
            const uint64_t before = recorder_.reportedCount / channels * recorder_.pretriggerQuarters / 4;
            // Moves instant 0 back by that share, so the trigger appears at the chosen quarter of
            // what is read.
            recorder_.bufferStart = *recorder_.triggerTime - double(before) * instantMicrosLocked() / 1e6;
        }
    }
    if (faults.silentData) return {};
    size_t count = value & ~kCaptureContinue & 0x3fff;
    if (faults.shortData && count > 0) --count;
    if (faults.extraData) ++count;
    std::vector<uint16_t> words;
    words.reserve(count);
    // Channels are interleaved: with two of them, value 7 is instant 3 of channel 1. The pointer
    // advances by the words sent, so after a chunk cut short by a fault the continuation starts at
    // the word left out.
    for (size_t i = 0; i < count; ++i, ++recorder_.readPointer)
        words.push_back(recordedWordLocked(recorder_.readPointer / channels, uint32_t(recorder_.readPointer % channels)));
    if (recorder_.continuous) recorder_.consumed = recorder_.readPointer;
    return words;
}

// ---- the RS232 link ----

namespace {

// Lower-case hexadecimal only, as the protocol sends it; false for anything else.
bool parseHex(const std::string& text, size_t from, size_t count, uint32_t& value) {
    // The caller makes sure that the range lies within the text. Eight digits fill the value;
    // after a false return it holds just the digits before the bad character.
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
        char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9') digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
        else return false;
        value = value << 4 | digit;
    }
    return true;
}

Regid fromCode16(uint32_t code) {
    Regid regid;
    regid.setFromCode16(int32_t(code));
    return regid;
}

}  // namespace

SimulatedSerialLink::SimulatedSerialLink(SimulatedDrive& drive) : drive_(drive) {
    char name[256];
    // On failure no thread is started and error_ holds the reason; descriptors already opened are
    // closed by the destructor.
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        error_ = std::strerror(errno);
        return;
    }
    deviceName_ = name;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Raw from the start: a new pseudo-terminal echoes, which would answer requests
    // before the code under test has set the line up.
    termios t;
    ::tcgetattr(slave_, &t);
    cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    // Started last, because serve() uses the descriptors and the raw mode set up above.
    thread_ = std::thread(&SimulatedSerialLink::serve, this);
}

SimulatedSerialLink::~SimulatedSerialLink() {
    // The thread has to be joined before the pipe it polls is closed.
    stop();
    if (slave_ >= 0) ::close(slave_);
    for (int fd : stopPipe_)
        if (fd >= 0) ::close(fd);
}

void SimulatedSerialLink::stop() {
    // The check lets the destructor run after hangUp(), when the thread has already been joined.
    if (thread_.joinable()) {
        // Nobody reads this byte back, so the pipe stays readable: a waitForStop() deep inside an
        // answer returns at once, and so does the poll in serve() after it.
        char wake = 1;
        (void)!::write(stopPipe_[1], &wake, 1);
        thread_.join();
    }
    // sendNow() may be writing from another thread. Under the lock it finishes first, or finds -1
    // and sends nothing.
    std::lock_guard<std::mutex> lock(mutex_);
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

void SimulatedSerialLink::hangUp() { stop(); }

// Serves as a sleep that a stop can interrupt; the delays in answers use it so that stop() need
// not wait them out.
bool SimulatedSerialLink::waitForStop(int32_t timeoutMs) {
    pollfd p{stopPipe_[0], POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

void SimulatedSerialLink::serve() {
    // Outlives a single read, because a request may arrive in pieces and one chunk may hold
    // several requests.
    std::string pending;
    char chunk[256];
    const std::string flood(4096, char(0x55));
    for (;;) {
        // A flooding drive writes whenever the line takes more; the requests still arrive.
        bool flooding = flooding_.load();
        int timeoutMs = -1;
        if (flooding && floodForMs_ >= 0) {
            const auto left = floodUntil_ - std::chrono::steady_clock::now();
            // Rounded up: 0.3 ms left becomes a wait of 1 ms, while 0 would end the flood too
            // early.
            timeoutMs = int(std::max<int64_t>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
            if (timeoutMs == 0) {
                // The flood is over: answers go out whole again.
                ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) & ~O_NONBLOCK);
                // Disarmed before the flood ends, or the next request would start it again.
                floodAfter_ = -1;
                flooding_ = flooding = false;
                timeoutMs = -1;
            }
        }
        // Asks for writability during a flood alone. An idle line is nearly always writable, and
        // the poll would return at once and spin.
        pollfd fds[2] = {{master_, short(POLLIN | (flooding ? POLLOUT : 0)), 0}, {stopPipe_[0], POLLIN, 0}};
        int n = ::poll(fds, 2, timeoutMs);
        // A time-out goes back to the top, where the end of the flood is noticed.
        if (n == 0) continue;
        if (n < 0 && errno == EINTR) continue;
        // The stop comes before any reading, so requests still queued at that moment are dropped.
        if (n < 0 || fds[1].revents) return;
        if (flooding && (fds[0].revents & POLLOUT)) {
            // The line does not block during a flood, so the lock is held briefly even when the
            // reader takes nothing.
            std::lock_guard<std::mutex> lock(mutex_);
            (void)!::write(master_, flood.data(), flood.size());
        }
        if (!(fds[0].revents & POLLIN)) {
            if (flooding && (fds[0].revents & POLLOUT)) continue;
            // Nothing to read but an error state: wait for the stop instead of spinning.
            if (waitForStop(10)) return;
            continue;
        }
        // Set before the bytes leave the line's queue: waitUntilAnswered() sees them either
        // still queued or being handled.
        handling_ = true;
        ssize_t got = ::read(master_, chunk, sizeof chunk);
        for (ssize_t i = 0; i < got; ++i) {
            pending += chunk[i];
            if (chunk[i] == 'X' || chunk[i] == readTerminator_.load()) {
                handleRequest(pending);
                pending.clear();
            }
        }
        handling_ = false;
    }
}

void SimulatedSerialLink::setLateAnswers(int32_t every, int32_t delayMs) {
    // The delay is stored before the count that turns the fault on: a link thread that sees the
    // new count also finds its delay. The setters for repeated and split answers keep the same
    // order.
    lateDelayMs_ = delayMs;
    lateEvery_ = every;
}

void SimulatedSerialLink::setRepeatAnswers(int32_t every, int32_t delayMs) {
    repeatDelayMs_ = delayMs;
    repeatEvery_ = every;
}

void SimulatedSerialLink::setShiftedAnswers(uint32_t code, uint32_t asCode, int32_t times, int32_t delayMs) {
    // The four values belong together, and the link thread counts `times` down under the same
    // lock.
    std::lock_guard<std::mutex> lock(mutex_);
    shifted_ = {code, asCode, times, delayMs};
}

void SimulatedSerialLink::setRepeatBlocks(int32_t every, int32_t delayMs) {
    repeatBlockDelayMs_ = delayMs;
    repeatBlockEvery_ = every;
}

void SimulatedSerialLink::setSplitAnswers(int32_t every, int32_t gapMs) {
    splitGapMs_ = gapMs;
    splitEvery_ = every;
}

void SimulatedSerialLink::setDroppedBytes(int32_t every) { dropEvery_ = every; }

void SimulatedSerialLink::setRequestHook(RequestHook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    requestHook_ = std::move(hook);
}

void SimulatedSerialLink::setUnansweredReads(std::vector<uint32_t> codes) {
    std::lock_guard<std::mutex> lock(mutex_);
    unansweredReads_ = std::move(codes);
}

// Runs on the link thread and sleeps through its delays there, which is what makes later requests
// wait their turn.
void SimulatedSerialLink::handleRequest(const std::string& request) {
    // The body tells the kind by its length: plain ids have 2 digits, extended and indexed
    // codes 4, values 4 or 8; a read request is a 16-bit write of register 0x3d.
    const std::string body = request.substr(0, request.size() - 1);
    const bool read = body.size() == 6 && body.compare(0, 2, "3d") == 0;
    // In "180000002aX" the body has 10 characters: two for register 0x18 and eight for the 32-bit
    // value 42. A length that fits no form gives 0, and the request is recorded but not applied.
    const size_t idDigits = body.size() == 6 || body.size() == 10 ? 2 : body.size() == 8 || body.size() == 12 ? 4 : 0;
    uint32_t code = 0, value = 0;
    const bool write = !read && idDigits != 0 && parseHex(body, 0, idDigits, code) &&
                       parseHex(body, idDigits, body.size() - idDigits, value);
    // A write reaches the drive before its request counts as arrived: a write has no answer,
    // so a test that waits for the request must find the value there too.
    if (write) drive_.write(fromCode16(code), value, body.size() - idDigits == 4 ? 16 : 32);
    {
        // Text and time are added under one lock, so that equal indexes belong to the same
        // request. Malformed requests are recorded too.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        requestTimes_.push_back(std::chrono::steady_clock::now());
    }
    requestArrived_.notify_all();
    // With `after` at 2, two requests are served and the third starts the flood, itself going
    // unanswered. The counter moves only while a flood is armed and has not begun.
    if (int32_t after = floodAfter_; after >= 0 && !flooding_ && requestsServed_++ >= after) {
        // From now on the line only floods: its writes must never wait for a reader.
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        floodUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(floodForMs_.load(), 0));
        flooding_ = true;
    }
    if (flooding_) return;

    std::vector<uint16_t> words;
    RequestHook hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The hook is copied and called without the lock, so it may use the link's own methods
        // that take the mutex.
        hook = requestHook_;
    }
    std::vector<uint16_t> ownLater;  // a shifted answer's own words
    int32_t ownDelayMs = 0;
    if (read) {
        if (!parseHex(body, 2, 4, code)) return;
        if (hook) words = hook(0x3d, code);
        std::optional<uint32_t> shiftedTo;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A reply from the hook comes first and does not use up one of the shifted answers.
            if (words.empty() && shifted_.times > 0 && shifted_.code == code) {
                --shifted_.times;
                ownDelayMs = shifted_.delayMs;
                shiftedTo = shifted_.asCode;
            }
        }
        if (shiftedTo) {
            // Read now although sent later: the delayed answer carries the value from the time of
            // the request.
            ownLater = drive_.readWords(fromCode16(code));
            words = drive_.readWords(fromCode16(*shiftedTo));
        }
        if (words.empty()) words = drive_.readWords(fromCode16(code));
    } else if (write) {
        // The extended and indexed codes have no hook.
        if (hook && idDigits == 2) words = hook(code, value);
        if (words.empty()) words = drive_.writeReply(fromCode16(code), value);
        // An ordinary write ends here, so the silence and the fault counters below see just those
        // requests that are owed an answer.
        if (words.empty()) return;
    } else {
        return;
    }

    {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool lost = read && std::find(unansweredReads_.begin(), unansweredReads_.end(), code) !=
                                      unansweredReads_.end();
        // The request has already had its effect: a silenced chunk request has moved the capture's
        // read position all the same.
        if (silent_ || lost) {
            unanswered_.push_back(request);
            return;
        }
    }
    std::string answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answer = strayBytes_;
    }
    // Remembered so that a short answer keeps all stray bytes and the first byte of the real
    // answer.
    size_t strayCount = answer.size();
    for (uint16_t word : words) {
        answer += char(word & 0xff);
        answer += char(word >> 8);
    }
    if (shortAnswers_) answer.resize(strayCount + 1);
    // Whether this is the `every`-th of the counted requests (every 0: never).
    auto due = [](int32_t every, int32_t& count) { return every > 0 && ++count % every == 0; };
    // A counter stands still while its fault is off, because the test of `every` comes first.
    // Starting from zero, an `every` of 3 strikes the 3rd, 6th and 9th answer.
    if (due(dropEvery_, answersSinceDrop_)) answer.pop_back();
    int32_t delay = answerDelayMs_;
    // Testing `read` first keeps replies to writes out of the count. The late delay is added to
    // the general one.
    if (read && due(lateEvery_, readsSinceLate_)) delay += lateDelayMs_;
    if (delay > 0 && waitForStop(delay)) return;
    // A paced answer is not split, and it does not advance the split counter either.
    if (uint32_t baud = baud_; baud > 0) {
        sendPaced(answer, request.size(), baud);
    } else if (due(splitEvery_, answersSinceSplit_) && answer.size() > 1) {
        sendBytes(answer.substr(0, 1));
        if (waitForStop(splitGapMs_)) return;
        sendBytes(answer.substr(1));
    } else {
        sendBytes(answer);
    }
    const bool block = !read && words.size() > 1;
    // Reads and blocks have counters of their own. A one-word reply to a write, such as a capture
    // count, belongs to neither and is not repeated.
    if (read ? due(repeatEvery_, readsSinceRepeat_) : block && due(repeatBlockEvery_, blocksSinceRepeat_)) {
        if (waitForStop(read ? repeatDelayMs_ : repeatBlockDelayMs_)) return;
        sendBytes(answer);
    }
    if (!ownLater.empty()) {
        if (waitForStop(ownDelayMs)) return;
        std::string own;
        for (uint16_t word : ownLater) {
            own += char(word & 0xff);
            own += char(word >> 8);
        }
        sendBytes(own);
    }
}

void SimulatedSerialLink::sendPaced(const std::string& bytes, size_t requestBytes, uint32_t baud) {
    using Clock = std::chrono::steady_clock;
    // Ten bits a byte: at 9600 baud a byte takes about 1.04 ms, so the answer to a 7-byte request
    // starts after some 7.3 ms.
    const auto byteTime = std::chrono::duration<double>(10.0 / baud);
    // The pseudo-terminal delivered the request at once; on the line its bytes take their
    // time before the answer can start.
    const Clock::time_point start = Clock::now() + std::chrono::duration_cast<Clock::duration>(byteTime * double(requestBytes));
    auto due = [&](size_t sent) {
        return start + std::chrono::duration_cast<Clock::duration>(byteTime * double(sent));
    };
    constexpr size_t kSlice = 8;
    // Each slice is released when its last byte would be due; 20 bytes go out as 8, 8 and 4. The
    // due times count from the fixed start, so a late wake-up does not add to the delay of later
    // slices.
    for (size_t sent = 0; sent < bytes.size(); sent += kSlice) {
        const size_t n = std::min(kSlice, bytes.size() - sent);
        std::this_thread::sleep_until(due(sent + n));
        sendBytes(bytes.substr(sent, n));
    }
}

void SimulatedSerialLink::sendBytes(const std::string& bytes) {
    // Keeps the bytes of sendNow() from mixing with an answer, and the descriptor from being
    // closed during the write.
    std::lock_guard<std::mutex> lock(mutex_);
    if (master_ >= 0) (void)!::write(master_, bytes.data(), bytes.size());
}

void SimulatedSerialLink::setStrayBytes(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    strayBytes_ = bytes;
}

void SimulatedSerialLink::sendNow(const std::string& bytes) { sendBytes(bytes); }

std::vector<std::string> SimulatedSerialLink::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<SimulatedSerialLink::TimedRequest> SimulatedSerialLink::timedRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<TimedRequest> timed;
    for (size_t i = 0; i < requests_.size(); ++i) timed.push_back({requests_[i], requestTimes_[i]});
    return timed;
}

std::vector<std::string> SimulatedSerialLink::malformedRequests() const {
    std::vector<std::string> malformed;
    // requests() hands out a copy, so the checks run without the lock and new requests can arrive
    // meanwhile.
    for (const std::string& request : requests()) {
        // Two hex digits of register and four or eight of value; an extended register has
        // more, so any even count from 6 to 12 is a whole request.
        size_t digits = request.size() - 1;
        // The first character that is no hexadecimal digit must be the final "X" itself. A request
        // ended by a different read terminator counts as malformed here.
        bool whole = !request.empty() && request.back() == 'X' && digits >= 6 && digits <= 12 && digits % 2 == 0 &&
                     request.find_first_not_of("0123456789abcdef") == digits;
        if (!whole) malformed.push_back(request);
    }
    return malformed;
}

void SimulatedSerialLink::clearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
    requestTimes_.clear();
    unanswered_.clear();
}

std::vector<std::string> SimulatedSerialLink::unansweredRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unanswered_;
}

bool SimulatedSerialLink::waitForRequests(size_t count, int32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is checked before waiting, so requests that are already here return at once.
    // The number counts from the last clear or take.
    return requestArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return requests_.size() >= count; });
}

bool SimulatedSerialLink::waitForRequest(const std::string& request, int32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return requestArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::find(requests_.begin(), requests_.end(), request) != requests_.end();
    });
}

bool SimulatedSerialLink::waitForUnreadBytes(int count, int32_t timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int unread = 0;
        // Looks before it checks the deadline, so a time-out of 0 still gets one look. It polls
        // because nothing signals the reader's queue.
        if (::ioctl(slave_, FIONREAD, &unread) == 0 && unread >= count) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool SimulatedSerialLink::waitUntilAnswered(int32_t timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The queue first: bytes gone from it were taken with handling_ already set.
        int queued = 0;
        // handling_ stays set through delays, repeats and paced sending, so those are waited for.
        // An unfinished request already read by serve() does not hold this up.
        if (::ioctl(master_, FIONREAD, &queued) == 0 && queued == 0 && !handling_.load()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<std::string> SimulatedSerialLink::takeRequests(size_t count) {
    // Writes are not answered, so the drive may still be reading the last ones: a loaded
    // machine gets the time it needs (a passing test waits only until they are here).
    waitForRequests(count, int32_t(busymachine::kSlack.count()));
    // Only to see one too many: a late one is missed on a loaded machine, never invented.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> taken;
    // Taking and emptying happen under one lock, so a request arriving now is kept for the next
    // call. The unanswered list stays, unlike in clearRequests().
    taken.swap(requests_);
    requestTimes_.clear();
    return taken;
}
