#include "drive/MinimumCANZolmarPort.h"

#include "core/FileUtil.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

namespace {

// What a reply repeats in front of its words: the register number for a plain id, the
// 16-bit code (low byte first) for an extended or indexed one.
struct ReplyPrefix {
    uint8_t bytes[2] = {0, 0};
    int length = 1;

    explicit ReplyPrefix(const Regid& regid) {
        if (regid.idWithoutHalf() < 0x100 && !regid.isIndexed()) {
            bytes[0] = uint8_t(regid.idWithoutHalf());
        } else {
            uint32_t code = uint32_t(regid.code16());
            bytes[0] = uint8_t(code);
            bytes[1] = uint8_t(code >> 8);
            length = 2;
        }
    }
    bool matches(const CANMessage& frame) const {
        if (frame.length() < length) return false;
        for (int i = 0; i < length; ++i)
            if (frame.byteAt(i) != bytes[i]) return false;
        return true;
    }
};

// The word at `offset`, low byte first.
uint16_t wordAt(const CANMessage& frame, int offset) {
    return uint16_t(frame.byteAt(offset) | frame.byteAt(offset + 1) << 8);
}

void pushLittleEndian(CANMessage& frame, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) frame.push(uint8_t(value >> (8 * i)));
}

// Keeps the reply words: into the caller's output when given, and the first two for the
// result line.
struct ReplyWords {
    int32_t* output;
    uint16_t firstTwo[2] = {0, 0};

    void store(int index, uint16_t word) {
        if (output) output[index] = int16_t(word);
        if (index < 2) firstTwo[index] = word;
    }
};

// An empty receive queue is polled again after this pause: short against a drive's answer
// time, long enough not to keep a core busy while waiting.
constexpr auto kPollPause = std::chrono::microseconds(100);
constexpr int kFlushFrames = 999;

}  // namespace

MinimumCANZolmarPort::MinimumCANZolmarPort(MinimumZolmarPortData* data, std::unique_ptr<CANPort> channel,
                                           const CANParameters* parameters)
    : MinimumZolmarPort(data), channel_(std::move(channel)), parameters_(parameters) {}

MinimumCANZolmarPort::~MinimumCANZolmarPort() { close(); }

int MinimumCANZolmarPort::open(const std::string& name, uint32_t bitRate) {
    close();
    data_->resetData();
    clock_.restart();
    errorText_.clear();
    if (!channel_) {
        errorText_ = "MinimumCANZolmarPort::open !CANport";
        return 1;
    }
    if (channel_->open(name, parameters_ ? parameters_->bitRate : int32_t(bitRate))) return 0;
    errorText_ = "MinimumCANZolmarPort::open " + channel_->errorText();
    return 1;
}

void MinimumCANZolmarPort::close() {
    if (isOpen()) channel_->close();
}

double MinimumCANZolmarPort::replyDeadline(int count) const {
    if (!parameters_) return count * 0.005 + 0.2;
    return count * parameters_->readTimeoutPerWord + parameters_->readTimeout;
}

bool MinimumCANZolmarPort::writeRegister(const Regid& regid, int32_t value, bool is32, bool isWrite) {
    if (!isOpen()) return false;
    drainBeforeRequest();
    std::memcpy(data_->previousCommand, data_->command, sizeof data_->command);
    std::memcpy(data_->previousReply, data_->reply, sizeof data_->reply);
    if (std::string why = regid.validate(); !why.empty()) {
        errorText_ = why;
        return false;
    }

    uint32_t txId = parameters_ ? parameters_->txId : 0;
    std::unique_ptr<CANMessage> frame = channel_->newMessage(txId, parameters_ && parameters_->txExtended == 1, 0);
    if (!frame) {
        errorText_ = stringPrintf("newMessage failed, CANparameters?=%d, ID=0x%x", parameters_ ? 1 : 0, txId);
        return false;
    }
    uint32_t bits = uint32_t(value);
    int valueBytes = is32 ? 4 : 2;
    uint32_t id = uint32_t(regid.idWithoutHalf());
    if (id < 0x100 && !regid.isIndexed()) {
        // A plain id; a read request is a write of 0x3d carrying the wanted id, so isWrite
        // makes no difference.
        frame->push(uint8_t(id));
        pushLittleEndian(*frame, bits, valueBytes);
    } else {
        int32_t code = regid.code16();
        if (code < 0 || code > 0xffff) return false;
        if (isWrite) {
            pushLittleEndian(*frame, uint32_t(code), 2);
            pushLittleEndian(*frame, bits, valueBytes);
        } else {
            frame->push(0x3d);
            frame->push(0x00);
            pushLittleEndian(*frame, uint32_t(code), 2);
        }
    }

    data_->command[0] = 0;
    bool written = channel_->write(frame.get());
    if (!written || debug_) {
        char* trace = data_->command;
        for (int i = 0; i < frame->length(); ++i) std::snprintf(trace + 2 * i, 3, "%02x", frame->byteAt(i));
    }
    if (debug_) logPrintf("DEBUG CAN %012.6lf:   write %s=%d\n", clock(), frame->traceText().c_str(), written ? 1 : 0);
    if (!written) {
        // Without a text of its own a refused frame would fail the request without a reason.
        errorText_ = stringPrintf("CAN write failed, status 0x%08x, %s", channel_->lastStatus(), data_->command);
        return false;
    }
    addSaturating(data_->writesCompleted, 1);
    addSaturating(data_->bytesWritten, 1);
    return true;
}

std::unique_ptr<CANMessage> MinimumCANZolmarPort::receive() {
    uint32_t rxId = parameters_ ? parameters_->rxId : 0;
    std::unique_ptr<CANMessage> frame = channel_->newMessage(rxId, parameters_ && parameters_->rxExtended == 1, 0);
    if (!frame || !channel_->read(frame.get())) return nullptr;
    if (debug_) logPrintf("DEBUG CAN %012.6lf:   read %s\n", clock(), frame->traceText().c_str());
    return frame;
}

int MinimumCANZolmarPort::readWords(const Regid& regid, int32_t* words, int count) {
    if (!isOpen() || count < 1) return 0;
    Stopwatch watch;
    double deadline = replyDeadline(count);
    data_->reply[0] = 0;
    ReplyPrefix prefix(regid);
    ReplyWords reply{words};
    // Only frames from the receive identifier are replies: a frame another node sends that
    // happens to begin with the register number must not be taken for the drive's answer.
    uint32_t rxId = parameters_ ? parameters_->rxId : 0;
    bool rxExtended = parameters_ && parameters_->rxExtended == 1;
    auto isReply = [&](const CANMessage& frame) { return frame.isDataFrameFrom(rxId, rxExtended) && prefix.matches(frame); };

    char* trace = data_->reply;
    const size_t traceSize = sizeof data_->reply;
    int received = 0;
    if (count <= 2) {
        // One frame carries the whole reply: the prefix, then one or two words.
        // Waited for until the deadline, not for a number of polls: how many polls fit in a
        // drive's answer time depends on the machine.
        while (watch.elapsed() < deadline) {
            std::unique_ptr<CANMessage> frame = receive();
            if (!frame) {
                std::this_thread::sleep_for(kPollPause);
                continue;
            }
            if (!isReply(*frame)) continue;
            if (frame->length() < prefix.length + 2 * count) break;  // the reply itself is short
            for (int i = 0; i < count; ++i) reply.store(i, wordAt(*frame, prefix.length + 2 * i));
            if (count == 1) std::snprintf(trace, traceSize, "%04x", reply.firstTwo[0]);
            else std::snprintf(trace, traceSize, "%04x%04x", reply.firstTwo[1], reply.firstTwo[0]);
            received = count;
            break;
        }
    } else {
        // Longer replies come one word a frame, within the deadline that grows with the words.
        size_t traced = 0;
        while (received < count && watch.elapsed() < deadline) {
            std::unique_ptr<CANMessage> frame = receive();
            if (!frame) {
                std::this_thread::sleep_for(kPollPause);
                continue;
            }
            if (!isReply(*frame) || frame->length() < prefix.length + 2) continue;
            uint16_t word = wordAt(*frame, prefix.length);
            reply.store(received++, word);
            if (traced + 1 < traceSize) {
                std::snprintf(trace + traced, traceSize - traced, "%04x,", word);
                traced = std::strlen(trace);
            }
        }
    }

    double spent = watch.elapsed();
    if (received < count || debug_) {
        logPrintf("DEBUG CAN %012.6lf:   result ok=%d %d/%d %04x %04x t=%.6lf/%.6lf\n", clock(),
                  received == count ? 1 : 0, received, count, reply.firstTwo[0], reply.firstTwo[1], spent, deadline);
    }
    if (received == count) {
        addSaturating(data_->readsCompleted, 1);
        addSaturating(data_->wordsRead, count);
    } else {
        if (errorText_.empty())
            errorText_ = stringPrintf("Timed out after reading %d of %d bytes, %s", received * 2, count * 2, trace);
    }
    return received;
}

int MinimumCANZolmarPort::flush() {
    // Frames received before a request are no reply to it. A repeated or late answer would be
    // taken for the next read of the same register (the reply prefix tells only registers
    // apart), so they are always removed; those from the drive's identifier count as stray.
    return drainFrames();
}

int MinimumCANZolmarPort::strayAfterReply() {
    // A frame of the drive's already behind the reply: the reply may have been a repeat.
    return drainFrames();
}

int MinimumCANZolmarPort::drainFrames() {
    if (!isOpen()) return 0;
    const uint32_t rxId = parameters_ ? parameters_->rxId : 0;
    const bool rxExtended = parameters_ && parameters_->rxExtended == 1;
    int removed = 0, fromDrive = 0;
    while (removed < kFlushFrames) {
        std::unique_ptr<CANMessage> frame = receive();
        if (!frame) break;
        ++removed;
        if (frame->isDataFrameFrom(rxId, rxExtended)) ++fromDrive;
    }
    addSaturating(data_->flushedTotal, removed);
    if (fromDrive > 0 && errorText_.empty()) errorText_ = stringPrintf("%d frames of the drive where no reply was due", fromDrive);
    return fromDrive;
}
