/*
 * Turns the adapter calls forwarded by the loaded library into register reads and writes on the
 * simulated drive. A channel must be initialised before frames pass: write() records the frame and
 * hands those addressed to the drive to serveRequest(), which either changes a register or puts an
 * answer in waiting_, from where read() fetches it once its time has come. The setters change how
 * later calls behave, and one mutex guards the state they share with the adapter calls, so a test
 * may adjust the bus while another thread is using it.
 */
#include "tests/support/SimulatedCanBus.h"

#include "core/TextFunctions.h"

#include <cstring>
#include <dlfcn.h>

using namespace platform;

std::string SimulatedCanBus::standInLibraryPath() { return MORVEX_PCAN_STAND_IN; }

std::string SimulatedCanBus::incompleteStandInLibraryPath() { return MORVEX_PCAN_STAND_IN_INCOMPLETE; }

SimulatedCanBus::SimulatedCanBus(SimulatedDrive& drive, const std::string& library)
    : drive_(drive), library_(library) {
    handle_ = ::dlopen(library_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror() describes the latest failure and clears it, so it is read straight after the
        // failed dlopen().
        error_ = ::dlerror();
        return;
    }
    attach_ = reinterpret_cast<PcanStandInAttachFunction>(::dlsym(handle_, kPcanStandInAttach));
    if (!attach_) {
        error_ = "no attach hook in " + library_;
        return;
    }
    // Done last: from here on the library can call into this object, whose members are all
    // initialised before the constructor body runs.
    attach_(this);
}

SimulatedCanBus::~SimulatedCanBus() {
    // Detach before closing: if other code still holds the library, dlclose() leaves it loaded,
    // and it would keep a pointer to a destroyed bus.
    if (attach_) attach_(nullptr);
    if (handle_) ::dlclose(handle_);
}

pcan::Frame SimulatedCanBus::frame(uint32_t id, std::initializer_list<uint8_t> bytes, bool extended) {
    pcan::Frame f{};
    f.id = id;
    f.type = extended ? pcan::kExtended : pcan::kStandard;
    // Bytes beyond the capacity of the data field are dropped, so length never exceeds it.
    for (uint8_t byte : bytes)
        if (f.length < sizeof f.data) f.data[f.length++] = byte;
    return f;
}

void SimulatedCanBus::setIds(uint32_t requestId, bool requestExtended, uint32_t replyId, bool replyExtended) {
    std::lock_guard<std::mutex> lock(mutex_);
    requestId_ = requestId;
    requestExtended_ = requestExtended;
    replyId_ = replyId;
    replyExtended_ = replyExtended;
}

void SimulatedCanBus::setSilent(bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = silent;
}

void SimulatedCanBus::setShortAnswers(bool shortAnswers) {
    std::lock_guard<std::mutex> lock(mutex_);
    shortAnswers_ = shortAnswers;
}

void SimulatedCanBus::setStrayFrames(const std::vector<pcan::Frame>& frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    strayFrames_ = frames;
}

void SimulatedCanBus::setAnswerDelayMs(int32_t delayMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    answerDelayMs_ = delayMs;
}

void SimulatedCanBus::setRepeatAnswers(int32_t delayMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    repeatDelayMs_ = delayMs;
}

// Needs no initialised channel, but a later uninitialize() discards the frame if it is still
// unread.
void SimulatedCanBus::sendNow(const pcan::Frame& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back({frame, std::chrono::steady_clock::now()});
}

void SimulatedCanBus::setWriteStatus(pcan::Status status) {
    std::lock_guard<std::mutex> lock(mutex_);
    writeStatus_ = status;
}

void SimulatedCanBus::setInitializeStatus(pcan::Status status) {
    std::lock_guard<std::mutex> lock(mutex_);
    initializeStatus_ = status;
}

void SimulatedCanBus::setChannelCondition(pcan::Handle channel, uint32_t condition) {
    std::lock_guard<std::mutex> lock(mutex_);
    conditions_[channel] = condition;
}

std::vector<pcan::Frame> SimulatedCanBus::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void SimulatedCanBus::clearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

std::vector<std::string> SimulatedCanBus::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

// Counts delayed frames too, including those that read() would not hand out yet.
size_t SimulatedCanBus::waitingFrames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_.size();
}

// ---- the adapter's calls ----

pcan::Status SimulatedCanBus::initialize(pcan::Handle channel, pcan::BitRateCode bitRate,
                                         pcan::HardwareType hardware, uint32_t ioPort, uint16_t interrupt) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(stringPrintf("CAN_Initialize(0x%x, 0x%04x, %u, %u, %u)", channel, bitRate, hardware, ioPort,
                                  interrupt));
    // The call is already in the log, so refused attempts show up in calls(); a refusal leaves the
    // channel's earlier state as it was.
    if (initializeStatus_ != pcan::kOk) return initializeStatus_;
    initialized_[channel] = true;
    return pcan::kOk;
}

pcan::Status SimulatedCanBus::uninitialize(pcan::Handle channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(stringPrintf("CAN_Uninitialize(0x%x)", channel));
    // Looking up a channel never seen before creates a false entry, so unknown channels count as
    // not initialised.
    if (!initialized_[channel]) return pcan::kNotInitialized;
    initialized_[channel] = false;
    // All channels share one queue, so closing one drops every waiting frame.
    waiting_.clear();
    return pcan::kOk;
}

pcan::Status SimulatedCanBus::read(pcan::Handle channel, pcan::Frame& frame, pcan::Timestamp* timestamp) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_[channel]) return pcan::kNotInitialized;
    // Only the front frame's time is checked: frames leave in queue order, and one that is not due
    // yet holds back those behind it.
    if (waiting_.empty() || waiting_.front().readableAt > std::chrono::steady_clock::now())
        return pcan::kReceiveQueueEmpty;
    frame = waiting_.front().frame;
    waiting_.pop_front();
    if (timestamp) *timestamp = pcan::Timestamp{};
    return pcan::kOk;
}

pcan::Status SimulatedCanBus::write(pcan::Handle channel, const pcan::Frame& frame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!initialized_[channel]) return pcan::kNotInitialized;
        // Recorded before the status check, so requests() also lists frames whose write is then
        // refused.
        requests_.push_back(frame);
        if (writeStatus_ != pcan::kOk) return writeStatus_;
        // The drive only hears its own identifier.
        if (frame.id != requestId_ || ((frame.type & pcan::kExtended) != 0) != requestExtended_) return pcan::kOk;
    }
    // Called after the block has released the mutex, because serveRequest() takes the same
    // non-recursive mutex and would otherwise deadlock.
    serveRequest(frame);
    return pcan::kOk;
}

pcan::Status SimulatedCanBus::getValue(pcan::Handle channel, pcan::Parameter parameter, void* buffer,
                                       uint32_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(stringPrintf("CAN_GetValue(0x%x, 0x%02x, %u)", channel, parameter, length));
    if (parameter != pcan::kChannelCondition || length < 4) return pcan::kIllegalOperation;
    auto it = conditions_.find(channel);
    uint32_t condition = it == conditions_.end() ? pcan::kChannelAvailable : it->second;
    std::memcpy(buffer, &condition, 4);
    return pcan::kOk;
}

// ---- the drive ----

namespace {

Regid fromCode16(uint32_t code) {
    Regid regid;
    regid.setFromCode16(int32_t(code));
    return regid;
}

// Starts at the highest byte and shifts down to the lowest: bytes 56 04 give 0x0456. The caller
// keeps from + count within the frame; count is at most 4 to fit the result.
uint32_t littleEndian(const pcan::Frame& frame, int from, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | frame.data[from + i];
    return value;
}

}  // namespace

void SimulatedCanBus::serveRequest(const pcan::Frame& request) {
    // The length tells the kind: a plain id is 1 byte and an extended or indexed code 2,
    // values 2 or 4 bytes; a read request is a write of register 0x3d (plain: 3d and the
    // wanted id; extended: 3d 00 and the wanted code, which no write begins with).
    const pcan::Frame& r = request;
    Regid wanted;
    // Write cases return here, and only read requests go on to the answer below. For example, 3d
    // 1b 00 asks for code 0x001b, while 1b 34 12 writes 0x1234 to register 0x1b as 16 bits.
    switch (r.length) {
    case 3:
        if (r.data[0] == 0x3d) {
            wanted = fromCode16(littleEndian(r, 1, 2));
            break;
        }
        drive_.write(Regid(r.data[0]), littleEndian(r, 1, 2), 16);
        return;
    case 5: drive_.write(Regid(r.data[0]), littleEndian(r, 1, 4), 32); return;
    case 4:
        if (r.data[0] == 0x3d && r.data[1] == 0x00) {
            wanted = fromCode16(littleEndian(r, 2, 2));
            break;
        }
        drive_.write(fromCode16(littleEndian(r, 0, 2)), littleEndian(r, 2, 2), 16);
        return;
    case 6: drive_.write(fromCode16(littleEndian(r, 0, 2)), littleEndian(r, 2, 4), 32); return;
    default: return;
    }

    std::lock_guard<std::mutex> lock(mutex_);
    // Writes have been applied by now, so silence suppresses answers only.
    if (silent_) return;
    pcan::Frame answer = frame(replyId_, {}, replyExtended_);
    uint32_t code = uint32_t(wanted.code16());
    bool plain = wanted.idWithoutHalf() < 0x100 && !wanted.isIndexed();
    answer.data[answer.length++] = uint8_t(code);
    if (!plain) answer.data[answer.length++] = uint8_t(code >> 8);
    // Each word goes out low byte first, so 0x0456 becomes 56 04; a 32-bit value takes two words.
    for (uint16_t word : drive_.readWords(wanted)) {
        answer.data[answer.length++] = uint8_t(word);
        answer.data[answer.length++] = uint8_t(word >> 8);
    }
    if (shortAnswers_) --answer.length;
    // Stray frames and the answer share one time and differ only in queue order, strays first.
    // With an answer delay of 10 ms and a repeat delay of 5 ms, the answer is readable after 10 ms
    // and its copy after 15 ms.
    auto readableAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerDelayMs_);
    for (const pcan::Frame& stray : strayFrames_) waiting_.push_back({stray, readableAt});
    waiting_.push_back({answer, readableAt});
    if (repeatDelayMs_ > 0) waiting_.push_back({answer, readableAt + std::chrono::milliseconds(repeatDelayMs_)});
}
