#include "scope/DataCaptureThread.h"

#include "core/MessageFunction.h"
#include "core/Stopwatch.h"
#include "drive/ReadingRelease.h"
#include "drive/ZolmarPort.h"
#include "scope/ScopePageState.h"
#include "settings/MorvexSettings.h"

#include <algorithm>
#include <cmath>

namespace {

// The count goes where the text has "%u"; a translated text without one is shown as it is,
// so a catalogue's format never reaches a printf.
std::string withCount(const std::string& text, uint32_t count) {
    const size_t at = text.find("%u");
    if (at == std::string::npos) return text;
    return text.substr(0, at) + std::to_string(count) + text.substr(at + 2);
}

}  // namespace

DataCaptureThread::DataCaptureThread(ZolmarPort& port, ScopePageState& page, CaptureThreadHost& host, CaptureRun run)
    : port_(port), page_(page), host_(host), run_(std::move(run)) {}

DataCaptureThread::~DataCaptureThread() {
    requestStop();
    join();
}

void DataCaptureThread::start() { thread_ = std::thread(&DataCaptureThread::entry, this); }

void DataCaptureThread::join() {
    if (thread_.joinable() && !isCurrentThread()) thread_.join();
}

void DataCaptureThread::entry() {
    const int32_t result = capture();
    // Whatever the end, this thread leaves the drive lock's fair order.
    port_.driveLock().removeThread();
    if (result == kFailed) host_.clearRerunPending();
    result_.store(result);
    state_.store(kExiting);
    host_.postEnded(run_.generation, result, secondsSinceStart(), result == kFailed ? error_ : std::string());
    state_.store(kEnded);
}

void DataCaptureThread::error(const std::string& message) {
    if (!stopRequested()) messageFunction(message, run_.texts.errorCaption, kMessageErrorStyle);
}

int32_t DataCaptureThread::fail(const std::string& message) {
    // A run being stopped shows no error, neither in a box nor in the state it leaves.
    if (!stopRequested()) error_ = message;
    if (!message.empty()) error(message);
    return kFailed;
}

int32_t DataCaptureThread::capture() {
    state_.store(kEntered);
    const CaptureRun::Texts& texts = run_.texts;
    const StatusColours& colours = run_.colours;
    const bool roll = run_.runMode == kRunRoll;
    const Regid bufferRegister(CaptureRegister::kBuffer);
    const Regid armRegister(CaptureRegister::kArm);

    uint32_t chunk = std::clamp<uint32_t>(run_.chunk, 1, 256);
    chunk = std::min(chunk, page_.sampleBuffer.capacity());
    if (roll) port_.driveLock().boostThread(getMorvexSettings().captureLockPriority);

    uint32_t threshold = run_.bufferSize;
    if (run_.readSize != 0 && run_.readSize < threshold) threshold = run_.readSize;
    // A threshold of 0 would read an empty buffer over and over.
    threshold = std::max<uint32_t>(threshold, 1);
    const int32_t pollPeriod = run_.pollPeriod < 0 ? 200 : run_.pollPeriod;
    const int32_t pollSteps = (pollPeriod + 4) / 5;
    const int32_t pollStep = 5 * pollSteps;
    const double blockDuration = roll && run_.readSize != 0 && run_.channelCount != 0
                                     ? double(run_.readSize / run_.channelCount) * run_.sampleInterval
                                     : 0.0;
    bool continuous = roll && (run_.rollMode & kRollModeContinuous) != 0 &&
                      (run_.captureCapabilities & CaptureRegister::kCanRoll) != 0 && blockDuration != 0.0;
    uint32_t captureIndex = 0;
    double armTime = 0.0, refTime = 0.0;
    // Blocks hold what the thread asked for; never more than a block's array.
    const uint32_t needed = run_.readSize != 0 ? run_.readSize : run_.bufferSize;

    for (;;) {
        state_.store(kWaiting);
        SampleBlock* target;
        {
            std::lock_guard<std::mutex> hold(page_.dataLock);
            target = roll ? &page_.rollBlocks.blockToFill(std::max<uint32_t>(needed, 1)) : &page_.freeFixedBlock();
        }
        if (stopRequested()) return kStopped;
        status(texts.waiting, colours.waiting);

        if (captureIndex == 0) {
            if (!port_.writeRegisterLocked(armRegister, continuous ? 1 : 0, !stopRequested())) return kFailed;
            armTime = refTime = secondsSinceStart();
        }

        // Poll the fill count until a buffer's worth is there.
        uint32_t count = 0;
        bool seen = false;
        int32_t countdown = 9999;
        for (bool first = true;; first = false) {
            if (roll && first && blockDuration != 0.0) {
                const double offset = continuous ? captureIndex * blockDuration : 0.0;
                const int64_t remaining =
                    int64_t(std::trunc((blockDuration - (secondsSinceStart() - armTime - offset)) * 1000));
                if (remaining + 2 > 0 && !wait_.sleepMs((remaining + 6) / 5 * 5)) return kStopped;
            }
            // Asking the fill count changes nothing in the drive: a reading that failed (a
            // reply the line could not prove, with bytes where none was due) is asked once more.
            int32_t word = 0;
            const auto askCount = [&] {
                return port_.writeNbitRead16(bufferRegister, uint16_t(CaptureRegister::kCount), &word, 1) == 1;
            };
            if (!askCount() && (stopRequested() || !askCount())) return fail(texts.countError);
            count = uint16_t(word);
            if (count != 0 && !seen) {
                seen = true;
                countdown = 99999;
            }
            countdown += pollStep;
            if (countdown >= 1000) {
                status(withCount(count < 1000 ? texts.waitingSmall : texts.waitingLarge, count),
                                 colours.waitingCount);
                countdown = 0;
            }
            if (continuous && count >= 10 * threshold) {
                // The drive ran ahead of the reads: arm each block on its own from now on, or
                // give up where that is not allowed.
                if ((run_.rollMode & kRollModeArmEach) == 0) return kFailed;
                continuous = false;
                if (captureIndex > 0) armTime = refTime = secondsSinceStart();
                break;
            }
            if (count >= threshold) break;
            if (!wait_.sleepMs(pollSteps * 5)) return kStopped;
        }

        if (stopRequested()) return kStopped;
        state_.store(kReading);
        if (run_.readSize != 0) count = std::min(count, run_.readSize);
        count = std::min(count, target->capacity());
        status(texts.reading, colours.reading);
        if (stopRequested()) return kStopped;

        // Each block counts once the line proved it (the drain before the next block's
        // request, the closing drain after the last): a block that stray bytes doubted may be
        // another request's answer, and every later word would land one place off. The
        // capture ends naming the first such block instead of keeping it.
        std::string doubtedBlock;
        ZolmarPort::ProvenReadings proof(port_);
        const auto holdBlock = [&doubtedBlock](std::string named) {
            ReadingRelease::ofThisThread()->hold({}, [&doubtedBlock, named = std::move(named)] {
                if (doubtedBlock.empty()) doubtedBlock = named;
            });
        };
        const uint32_t first = std::min(count, chunk);
        if (port_.writeNbitRead16(bufferRegister, uint16_t(first), target->values.data(), int(first)) < int(first))
            return fail(withCount(texts.firstError, first));
        holdBlock(withCount(texts.firstError, first));
        for (uint32_t done = first; done < count; done += chunk) {
            if (stopRequested()) return kStopped;
            const uint32_t n = std::min(chunk, count - done);
            if (port_.writeNbitRead16(bufferRegister, uint16_t(n | CaptureRegister::kContinue), target->values.data() + done,
                                      int(n)) < int(n))
                return fail(withCount(texts.nextError, n));
            holdBlock(withCount(texts.nextError, n));
        }
        proof.prove();
        if (!doubtedBlock.empty()) return fail(doubtedBlock);

        if (continuous) {
            host_.postContinuousBlock();
        } else if (run_.runMode != kRunSingle) {
            if (roll && blockDuration != 0.0) {
                const int64_t remaining = int64_t(std::trunc((blockDuration - (secondsSinceStart() - refTime)) * 1000));
                if (remaining - 5 > 0 && !wait_.sleepMs((remaining - 1) / 5 * 5)) return kStopped;
            }
            if (!port_.writeRegisterLocked(armRegister, 0, !stopRequested())) return kFailed;
            armTime = refTime = secondsSinceStart();
        }

        status(texts.line, StatusColours::kKeepColour);
        if (stopRequested()) return kStopped;

        {
            std::lock_guard<std::mutex> hold(page_.dataLock);
            target->count = count;
            target->channels = run_.channelCount;
            target->sampleInterval = run_.sampleInterval;
            target->startTime = continuous ? captureIndex * blockDuration + armTime : armTime;
            target->endTime = run_.channelCount == 0
                                  ? target->startTime
                                  : target->startTime + double(count / run_.channelCount) * run_.sampleInterval;
            page_.publish(*target);
            if (roll) {
                if (page_.rollBlocks.firstStartTime == 0.0) page_.rollBlocks.firstStartTime = target->startTime;
                page_.rollBlocks.lastEndTime = target->endTime;
            }
        }

        status(texts.drawing, StatusColours::kKeepColour);
        if (!roll) host_.postDataReady();
        if (run_.runMode == kRunSingle) {
            state_.store(kSingleDone);
            host_.postSingleFinished(run_.generation);
            return kSingleFinished;
        }
        ++captureIndex;
    }
}
