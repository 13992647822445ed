/*
 * Runs one line script on a worker thread and passes its output to a queue. start() prepares the
 * holder and a new interpreter on the owner's thread, work() then uses them alone, and its last
 * act is the `ended` callback, after which the owner calls join(). The atomic flags carry stop,
 * pause and key requests to the worker, which looks at them between steps and through the
 * interpreter's hooks. A run counts as active until join(), so neither start() nor newHolder()
 * touches the holder before that.
 */
#include "dialogs/LineScriptRun.h"

#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/ZolmarPort.h"
#include "platform/Path.h"
#include "scripting/RegisterScript.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace {

// A paused run looks at its flags this often: well under a percent of a core.
constexpr auto kPausedSlice = std::chrono::milliseconds(10);

}  // namespace

LineScriptRun::LineScriptRun(ZolmarPort* port, Callbacks callbacks)
    : port_(port), callbacks_(std::move(callbacks)), holder_(std::make_unique<RegisterScript>(RegisterScript::kExecute)) {}

LineScriptRun::~LineScriptRun() {
    // The stop flag also ends a pause, so joining a paused worker does not hang. The holder may be
    // released only after the join, because the worker uses it until then.
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    holder_->attachInterpreter(nullptr);
    holder_->release();
}

void LineScriptRun::newHolder() {
    if (active_.load()) return;
    holder_->attachInterpreter(nullptr);
    holder_->release();
    holder_ = std::make_unique<RegisterScript>(RegisterScript::kExecute);
    // Makes the next start() hand over the file name even if it is the same one.
    nameSet_ = false;
}

bool LineScriptRun::start(const std::string& fileName) {
    if (active_.load()) return false;
    // A key left from an earlier run must not answer the first "key" of this one.
    pendingKey_ = 0;
    waitingForKey_ = false;
    output(TranslateString("DialogScript load ") + fileName, false);
    holder_->attachInterpreter(nullptr);
    // Running the same file again skips the release, so what the holder keeps for that file
    // survives until another name or newHolder().
    if (holder_->fileName() != fileName || !nameSet_) {
        holder_->setFileName(fileName);
        nameSet_ = true;
        holder_->release();
    }
    std::error_code error;
    // The error_code form makes an unreadable path count as missing instead of throwing.
    const bool exists = std::filesystem::is_regular_file(platform::resolvePath(fileName), error);
    if (exists) {
        holder_->attachInterpreter(std::make_unique<ZolmarScript>());
        output(TranslateString(" = ") + ZolmarScript::statusName(ZolmarScript::kOk), false);
    } else {
        output(TranslateString(" failed "), false);
    }
    output("", true);
    if (!exists) {
        notify(callbacks_.stateChanged);
        return false;
    }
    // The hooks belong to the interpreter attached above, so they are set anew for each run. The
    // run's own three are assigned after the host's and replace any the host set in their place.
    ZolmarScriptHooks& hooks = holder_->interpreter()->hooks;
    installScriptHostHooks(hooks, fileName);
    hooks.output = this;
    hooks.keyPoll = [this] { return pollKey(); };
    hooks.stopRequested = [this] { return stop_.load(); };
    output(TranslateString("DialogScript start"), true);

    // The flags are set before the thread exists: a leftover stop would end the new run at once,
    // and the worker's callbacks must already see running() as true.
    stop_ = false;
    pause_ = false;
    active_ = true;
    try {
        worker_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        // No worker was made, so nobody will call `ended`; the run is undone here and start()
        // returns false.
        active_ = false;
        holder_->attachInterpreter(nullptr);
        output("ERROR thread->Run() failed", true);
    }
    notify(callbacks_.stateChanged);
    return active_.load();
}

void LineScriptRun::work() {
    // Lives until work() returns, so compiling and all steps happen under the watch.
    const RegisterWriteWatch watch(callbacks_.writes);
    // A "qvs" source is compiled here, never on the window's thread.
    const int started = holder_->execute(port_);
    if (!holder_->errorMessage().empty()) output("ERROR " + holder_->errorMessage(), true);
    if (started == 0 && holder_->running()) {
        int32_t passes = 0;
        // Called between passes; returning true ends the script. Waiting in here is what holds the
        // interpreter still during a pause.
        holder_->runLineScript([this, &passes] {
            if (pause_.load() && !stop_.load()) {
                resting_ = true;
                while (pause_.load() && !stop_.load()) std::this_thread::sleep_for(kPausedSlice);
                resting_ = false;
            }
            // Sleeps at passes 102, 204 and so on, so a script that loops without waiting leaves
            // the processor some time.
            if (++passes % kPassesPerSleep == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return stop_.load();
        });
        const char* endText = stop_.load() ? "DialogScript stopped " : "DialogScript finished ";
        output("", true, true);
        output(TranslateString(endText) + ZolmarScript::statusName(holder_->lastStatus()), true, true);
        output("", true, true);
    }
    // The interpreter goes before `ended` is announced, while its hooks still point to a living
    // run.
    holder_->attachInterpreter(nullptr);
    // The drive lock forgets this thread's place in its fair order.
    if (port_ != nullptr) port_->driveLock().removeThread();
    waitingForKey_ = false;
    notify(callbacks_.ended);
}

void LineScriptRun::join() {
    if (worker_.joinable()) worker_.join();
    // Only here does the run stop being active. Called before the worker has ended, join() blocks
    // until it does.
    active_ = false;
}

void LineScriptRun::stop() {
    if (!active_.load()) return;
    // Only a request: the worker sees it at its next look, and running() stays true until join().
    stop_ = true;
    notify(callbacks_.stateChanged);
}

void LineScriptRun::setPaused(bool paused) {
    pause_ = paused;
    notify(callbacks_.stateChanged);
}

void LineScriptRun::pressKey(int32_t key) {
    // A key is taken only while the script waits. A second key before the next poll replaces the
    // first.
    if (key == 0 || !waitingForKey_.load()) return;
    pendingKey_ = key;
    notify(callbacks_.stateChanged);
}

int32_t LineScriptRun::pollKey() {
    // The exchange takes and clears the key in one step, so a key is delivered once.
    const int32_t key = pendingKey_.exchange(0);
    // Only changes are announced. The first empty poll sets the waiting flag and notifies, further
    // empty polls do neither, and the poll that finds a key clears the flag and notifies again.
    if (key != 0 || !waitingForKey_.load()) {
        waitingForKey_ = key == 0;
        notify(callbacks_.stateChanged);
    }
    return key;
}

void LineScriptRun::output(const std::string& text, bool lineEnd, bool always) {
    // Script lines echoed to the window: their control characters written out.
    if (queue_.push(escapeControlCharacters(text), lineEnd, always)) notify(callbacks_.outputWaiting);
}
