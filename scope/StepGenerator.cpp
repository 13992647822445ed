#include "scope/StepGenerator.h"

#include "core/MessageFunction.h"
#include "core/ProgramClose.h"
#include "core/TranslateString.h"
#include "drive/WrapSemaphore.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "widgets/DriveWorker.h"
#include "widgets/WidgetLists.h"

#include <limits>
#include <memory>

namespace {

// An optional "+" or "-" and decimal digits, within [minimum, maximum].
bool readNumber(const std::string& text, int64_t minimum, int64_t maximum, int64_t& value) {
    size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (i == text.size()) return false;
    int64_t number = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        number = number * 10 + (text[i] - '0');
        if (number > int64_t(1) << 33) return false;
    }
    if (text[0] == '-') number = -number;
    if (number < minimum || number > maximum) return false;
    value = number;
    return true;
}

bool readField(const std::string& text, bool isTime, const char* message, int64_t& value) {
    const int64_t minimum = isTime ? 0 : std::numeric_limits<int32_t>::min();
    const int64_t maximum = isTime ? std::numeric_limits<uint32_t>::max() : std::numeric_limits<int32_t>::max();
    if (readNumber(text, minimum, maximum, value)) return true;
    messageFunction(TranslateString(message), TranslateString("Error"), kMessageErrorStyle);
    return false;
}

// The step generator's place in the drive lock's fair order: its writes, and the Stop's 0,
// go before work that is already waiting (a long job's next request), so a Stop waits only
// for the request on the line.
int32_t lockPriority() { return getMorvexSettings().stepGeneratorLockPriority; }

}  // namespace

StepGenerator::StepGenerator(ZolmarPort& port, StepView& view) : port_(port), view_(view) {}

StepGenerator::~StepGenerator() {
    handOff_.close();
    halt_.clear();
    if (running()) {
        stopThread();
        if (port_.isOpen()) port_.writeRegisterLocked(Regid(values_.stepRegister), 0, false);
    }
    // A stop whose job has not run yet (no worker took it) ends here: the loop uses this object.
    if (ending_) ending_->finish(port_, false);
}

bool StepGenerator::EndingLoop::finish(ZolmarPort& port, bool showErr) {
    std::lock_guard<std::mutex> once(mutex_);
    if (finished_) return true;
    finished_ = true;
    if (thread_.joinable()) thread_.join();
    if (!port.isOpen()) return true;
    return port.writeRegisterLocked(Regid(register_), 0, showErr, lockPriority());
}

void StepGenerator::LoopEnd::tell() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        ended_ = true;
    }
    told_.notify_all();
}

bool StepGenerator::LoopEnd::waitFor(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> hold(mutex_);
    return told_.wait_for(hold, wait, [this] { return ended_; });
}

bool StepGenerator::start(const StepFields& fields) {
    if (running()) return false;
    if (!fields.stepType) {
        messageFunction(TranslateString("Nothing selected as Step type!"), TranslateString("Error"), kMessageErrorStyle);
        return false;
    }
    values_.stepRegister = *fields.stepType;
    // Stored as read, so a failure leaves the fields before it changed.
    int64_t v = 0;
    if (!readField(fields.value1, false, "Wrong value for Step value 1!", v)) return false;
    values_.value1 = int32_t(v);
    if (!readField(fields.time1, true, "Wrong value for Step time 1!", v)) return false;
    values_.time1 = uint32_t(v);
    if (!readField(fields.value2, false, "Wrong value for Step value 2!", v)) return false;
    values_.value2 = int32_t(v);
    if (!readField(fields.time2, true, "Wrong value for Step time 2!", v)) return false;
    values_.time2 = uint32_t(v);
    if (!readField(fields.stopValue, false, "Wrong value for Step stop!", v)) return false;
    values_.stopValue = int32_t(v);
    if (!readField(fields.stopTime, true, "Wrong value for Step stop-time!", v)) return false;
    values_.stopTime = uint32_t(v);
    if (fields.twoStepsOnly) values_.stopTime = 0;

    wait_ = std::make_shared<StoppableWait>();
    auto end = std::make_shared<LoopEnd>();
    thread_ = std::thread(&StepGenerator::loop, this, wait_, values_, ending_, end);
    // The close's guard, if the window thread cannot stop the loop: it wakes the loop, lets
    // its write on the line end (the drive answers a write at once or not at all) and writes
    // the 0, quietly.
    halt_.set([port = &port_, wait = wait_, end, stepRegister = values_.stepRegister, priority = lockPriority()] {
        wait->requestStop();
        end->waitFor(std::chrono::milliseconds(500));
        if (port->isOpen()) port->writeRegisterLocked(Regid(stepRegister), 0, false, priority);
    });
    view_.setStepControlsEnabled(false);
    view_.exportScriptVariables();
    return true;
}

void StepGenerator::loop(std::shared_ptr<StoppableWait> wait, StepValues v, std::shared_ptr<EndingLoop> previous,
                         std::shared_ptr<LoopEnd> end) {
    // The loop stopped before this one has written its 0 before this one's first value.
    if (previous) previous->finish(port_, false);
    WrapSemaphoreRegistry& lock = port_.driveLock();
    lock.boostThread(lockPriority());
    port_.setWatchedThread(WrapSemaphore::currentThreadId());
    const Regid regid(v.stepRegister);
    const RegisterWriteWatch watch(writes_);
    auto write = [&](int32_t value) { return port_.writeRegisterLocked(regid, value, !wait->stopRequested()); };
    bool failed = false;
    while (!wait->stopRequested()) {
        if (!write(v.value1)) {
            failed = true;
            break;
        }
        if (!wait->sleepMs(v.time1)) break;
        if (!write(v.value2)) {
            failed = true;
            break;
        }
        if (!wait->sleepMs(v.time2)) break;
        if (v.stopTime != 0) {
            if (!write(v.stopValue)) {
                failed = true;
                break;
            }
            if (!wait->sleepMs(v.stopTime)) break;
        }
    }
    lock.removeThread();
    end->tell();
    // A write that failed while a stop was on its way is the stop's business.
    if (failed && !wait->stopRequested()) {
        const std::thread::id self = std::this_thread::get_id();
        handOff_.post([this, self] { onLoopFailed(self); });
    }
}

void StepGenerator::stopThread() {
    if (wait_) wait_->requestStop();
    if (thread_.joinable()) thread_.join();
}

void StepGenerator::stop() {
    if (!running()) return;
    // The loop is woken here and joined on the drive worker's short lane before the 0 goes out
    // there, so no set-point can follow the 0 and the window does not wait for the write on
    // the line. The 0 goes out after at most the one request on the line, whatever long work
    // runs; a close drains that lane before the port closes, and once the worker has gone
    // (late in a close) both happen here.
    if (wait_) wait_->requestStop();
    halt_.clear();  // the job below does what the halt would
    // The stop before is finished by its job or by the loop that followed it, which the new
    // ending finishes in turn.
    ending_ = std::make_shared<EndingLoop>(std::move(thread_), values_.stepRegister);
    auto written = std::make_shared<bool>(true);
    runOnDriveWorker(
        handOff_,
        [port = &port_, ending = ending_, written, writes = writes_] {
            const RegisterWriteWatch watch(writes);
            // At a close nobody would answer a box: the 0's failure is only logged.
            *written = ending->finish(*port, !programClosing());
        },
        [written] {
            if (!*written) ++getWidgetHelperStatics().anomalies;
        });
    view_.setStepControlsEnabled(true);
    view_.exportScriptVariables();
}

void StepGenerator::onLoopFailed(std::thread::id loopId) {
    if (!running() || thread_.get_id() != loopId) return;
    stopThread();
    halt_.clear();
    // The failed write showed its box; the 0 is tried once more, quietly, so a drive that
    // still listens is not left holding a set-point. It goes out on the drive worker's short
    // lane like a Stop's 0: the window does not wait for the drive.
    runOnDriveWorker(handOff_, [port = &port_, regid = Regid(values_.stepRegister)] {
        if (port->isOpen()) port->writeRegisterLocked(regid, 0, false, lockPriority());
    });
    view_.setStepControlsEnabled(true);
    view_.exportScriptVariables();
}

void StepGenerator::enable(bool allow) {
    if (allow) {
        if (port_.isOpen() && !port_.isVirtual()) {
            view_.setStepButtonsEnabled(true);
            view_.exportScriptVariables();
        }
        allowed_ = true;
        return;
    }
    allowed_ = false;
    stop();
    view_.setStepButtonsEnabled(false);
    view_.exportScriptVariables();
}
