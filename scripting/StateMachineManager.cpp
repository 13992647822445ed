/*
 * Runs scripts as named state machines in slices of a few statements. A command text arrives at
 * runCommand, which queues it or passes it through execute and executeWords to the list's
 * operations and from there to one StateMachineManager. A tick turns a step budget into passes of
 * runSteps, which steps the script, obeys its debug control and breakpoints, and moves the status
 * between RUNNING, IDLE and ERROR. A tick that meets a statement waiting for a drive answer is
 * stored and continued later. The busy_ counter is raised around stepping, jumping, replacing and
 * destroying machines, so that commands issued meanwhile cannot change the list underneath.
 */
#include "scripting/StateMachineManager.h"

#include "core/LogFile.h"
#include "core/QuotedString.h"
#include "core/Stopwatch.h"
#include "core/TextFunctions.h"
#include "core/TextScanner.h"
#include "platform/Path.h"
#include "scripting/StateMachineShell.h"
#include "scripting/StateMachineTermRegid.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fnmatch.h>
#include <algorithm>

namespace {

// Ids are taken by pre-increment, so the first machine gets 1 and 0 stays the value of no machine.
std::atomic<int32_t> uniqueIdCounter{0};

// A step budget times a factor: whole steps, at least 1, saturated at the int32 limit.
int32_t scaledBudget(int32_t budget, double factor) {
    // Budget 5 at factor 0.5 gives 2.5 and so 2 steps; budget 3 at factor 0.1 gives 0 and is
    // raised to 1, so a slowed machine still moves on every tick.
    const double steps = std::floor(double(budget) * factor);
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as 1
    // and never reaches the cast to int32.
    if (!(steps >= 1.0)) return 1;
    return steps >= double(INT32_MAX) ? INT32_MAX : int32_t(steps);
}

// A decimal count as the commands give it: saturated, nothing readable as 0.
int32_t commandNumber(const std::string& text) {
    TextScanner scanner(text);
    int32_t value = 0;
    return scanner.scanInt(value) ? value : 0;
}

// The scope of a machine step: commands issued meanwhile are queued.
struct BusyScope {
    // A counter rather than a flag, because scopes can nest: the inner one ending must not open
    // the list to commands while the outer one is still at work.
    explicit BusyScope(std::atomic<int32_t>& counter) : counter_(counter) { ++counter_; }
    ~BusyScope() { --counter_; }
    std::atomic<int32_t>& counter_;
};

}  // namespace

std::string statusName(int32_t status) {
    switch (status) {
    case machineCREATED: return "CREATED";
    case machineERROR: return "ERROR";
    case machineRUNNING: return "RUNNING";
    case machineIDLE: return "IDLE";
    // An unknown status gives an empty name, which setStatusText takes as "no prefix".
    default: return "";
    }
}

// ---------------------------------------------------------------- runner

bool StateMachine::setStatusText(const std::string& text, bool result) {
    script.statusReport(statusName.empty() ? text : statusName + " " + text, rangeStart, rangeCount);
    return result;
}

bool StateMachine::gotoState(const std::string& name, bool quiet) {
    script.setActivityText("gotoState " + name);
    const bool found = script.gotoState(name, quiet);
    return setStatusText("gotoState " + name, found);
}

// ---------------------------------------------------------------- manager

StateMachineManager::StateMachineManager(const std::string& machineName, const std::string& fileName,
                                         ZolmarPort* port)
    : runner_(machineName, port), machineName_(machineName), fileName_(fileName), port_(port) {
    uniqueId_ = ++uniqueIdCounter;
    statusVariableName_ = machineName + "_machine";
    // The machine name may hold dots, as addEach builds "prefix.stem"; the variable name has them
    // as underscores, so "axis.left" reports in "axis_left_machine".
    replaceAll(statusVariableName_, ".", "_");
    // The status variable exists, still with CREATED, before the script is loaded.
    setStatusVariable();
    refreshStatusName();
    const bool loaded = runner_.setStatusText("load", runner_.script.load(fileName));
    int32_t next = machineERROR;
    // A file that loads but has no "init" state is no error: the machine starts IDLE and waits for
    // a state from "queue" or "goto". Only a failed load leaves ERROR.
    if (loaded) next = runner_.gotoState(initialState_, true) ? machineRUNNING : machineIDLE;
    setStatus(next);
    rebuildReport();
}

StateMachineManager::~StateMachineManager() { enabled_ = false; }

void StateMachineManager::resetUniqueIds() { uniqueIdCounter = 0; }

void StateMachineManager::setStatusVariable() {
    // The variable returned by one call is handed back in the next, so the first call passes null
    // and the later ones pass the variable already known.
    statusVariable_ =
        stateMachineExtern().globalVariables().setNumber(statusVariableName_, status_, statusVariable_);
}

void StateMachineManager::setStatus(int32_t status) {
    StateMachineScript& script = runner_.script;
    // The terms are closed on entering ERROR or IDLE, not on staying there, so setting the same
    // status again neither closes nor logs twice. Leaving ERROR for RUNNING closes nothing, as
    // that was done when the error came.
    if (status_ == machineERROR) {
        if (status == machineIDLE) script.closeTerms();
    } else if (status == machineERROR) {
        logWrite("ERROR StateMachineManager name=" + machineName_ + " file=" + fileName_ +
                     " err=" + script.errorText(),
                 true);
        script.closeTerms();
    } else if (status_ != machineIDLE && status == machineIDLE) {
        script.closeTerms();
    }
    // The old status is needed for the comparisons above, so it is overwritten only after them;
    // the shown name and the script variable then follow it.
    status_ = status;
    refreshStatusName();
    setStatusVariable();
}

int32_t StateMachineManager::debugValue() {
    StateMachineTerm* term = runner_.script.debugTerm(false);
    // No debug control reads as 0, the same as a control that lets the machine run freely.
    return term ? scriptNumberToInt(runner_.script.termNumber(term)) : 0;
}

bool StateMachineManager::setDebugValue(int32_t value, bool create) {
    // With create false a script without a debug control stays without one, and the call returns
    // false. The tick relies on this to avoid adding a term to each machine it runs.
    StateMachineTerm* term = runner_.script.debugTerm(create);
    if (!term) return false;
    runner_.script.setTermNumber(term, value);
    return true;
}

// True means the request was taken, not that the state exists: an unknown name puts the machine in
// ERROR and still returns true. Only a machine already in ERROR refuses.
bool StateMachineManager::queueState(const std::string& name) {
    if (status_ == machineERROR) return false;
    if (status_ == machineIDLE) {
        setStatus(runner_.gotoState(name, false) ? machineRUNNING : machineERROR);
    } else if (runner_.script.findState(name) < 0) {
        setStatus(machineERROR);
    } else {
        // There is one place for a waiting state, so a second request before the current state
        // ends replaces the first.
        pendingState_ = name;
    }
    refreshStatusName();
    runner_.setStatusText("queuedState " + name, true);
    return true;
}

bool StateMachineManager::dumpListing() const {
    runner_.script.dumpListing();
    return true;
}

bool StateMachineManager::waitingForDriveAnswer() {
    StateMachineTerm* term = runner_.script.waitingTerm();
    // Other terms can make a script wait too; only a drive term counts here, since only then does
    // the tick owe steps that resumeTick must run.
    return term && dynamic_cast<StateMachineTermRegid*>(term) && term->isWaiting();
}

bool StateMachineManager::resumeTick(bool debugWindows) {
    if (!tickLeft_ || waitingForDriveAnswer()) return false;
    // Copied and cleared before running, because runSteps may meet the next drive statement and
    // store a new remainder in tickLeft_, which a later reset would wipe out.
    TickLeft left = *tickLeft_;
    tickLeft_.reset();
    runSteps(left, debugWindows);
    return true;
}

bool StateMachineManager::tick(int32_t& budget, bool debugWindows) {
    // The tick before, still owed steps whose drive answer is back, goes first.
    resumeTick(debugWindows);
    if (!enabled_ || budget <= 0) return true;
    StateMachineScript& script = runner_.script;
    bool stepMode = false;
    bool scale = true;
    // A budget of exactly 2 also releases a halted machine: its debug control goes to 0 and the
    // tick runs as a normal one, turbo included.
    if (budget == 2) {
        setDebugValue(0, false);
    } else {
        const int32_t d = debugValue();
        // Control 2 asks for a single step: this tick runs one statement whatever its budget, and
        // the control falls back to 1, halted.
        if (d == 2) {
            budget = 1;
            setDebugValue(1, false);
            stepMode = true;
            scale = false;
        } else if (d == 1) {
            // A halted machine ignores normal ticks; only a budget of 1 gets through, as a manual
            // single step. Returning true tells the caller that it is neither IDLE nor ERROR by
            // this tick's doing.
            if (budget != 1) return true;
            stepMode = true;
            scale = false;
        }
    }
    if (scale && script.turboTerm()) {
        double t = script.termNumber(script.turboTerm());
        if (std::isnan(t)) t = 0.0;  // an unreadable turbo slows down instead of stopping
        // The turbo factor is held between 0.1 and 10: with a budget of 20, turbo 0 gives 2 steps,
        // 2.5 gives 50 and 50 gives 200.
        if (t < 0.1) {
            budget = scaledBudget(budget, 0.1);
        } else {
            const double f = std::min(t, 10.0);
            if (f != 1.0) budget = scaledBudget(budget, f);
        }
    }
    // Budget and rounds start equal but part later: a pass in which a state ends uses a round and
    // no budget. The rounds therefore bound the loop even when states keep following each other
    // without a counted step.
    TickLeft left{budget, budget, stepMode};
    const bool result = runSteps(left, debugWindows);
    budget = left.budget;
    return result;
}

bool StateMachineManager::runSteps(TickLeft& left, bool debugWindows) {
    StateMachineScript& script = runner_.script;
    int32_t& budget = left.budget;
    bool& stepMode = left.stepMode;
    StateMachineTerm* debug = script.debugTerm(false);
    // Reads the term anew on every call, so a statement that changes the debug control takes
    // effect within the same tick. Both lambdas hold `debug` by reference and so also see a
    // control created at a breakpoint below.
    auto control = [&]() { return debug ? scriptNumberToInt(script.termNumber(debug)) : 0; };
    auto setControl = [&](int32_t value) {
        if (debug) script.setTermNumber(debug, value);
    };
    bool stoppedWaiting = false;
    for (; left.rounds > 0; --left.rounds) {
        if (budget <= 0 || !enabled_) return true;
        if (status_ == machineIDLE || status_ == machineERROR) return false;
        if (script.isPaused()) {
            // When the wake time has come, the pass goes on and runs the next statement; a pause
            // that is over costs no round.
            if (externElapsedSeconds() >= script.wakeTime()) {
                script.endPause();
            } else {
                stoppedWaiting = true;
                break;
            }
        }
        // Leaves tickLeft_ alone: if the answer of an earlier tick is still out, its remainder
        // stays as stored and this tick adds nothing to it.
        if (script.waitingTerm() && script.waitingTerm()->isWaiting()) {
            stoppedWaiting = true;
            break;
        }
        // A statement that takes its drive answer met these checks when it sent its request:
        // its breakpoint does not stop it a second time.
        if (!script.resumesAwaitedStatement() && script.errorText().empty() && script.currentLine() >= 0 &&
            size_t(script.currentLine()) < script.lineCount()) {
            if (StateMachineLine* u = script.nextLine()) {
                if (u->type == LINE_GOTO || u->type == LINE_RETURN || u->type == LINE_END_FUNCTION) {
                    setStatus(machineRUNNING);
                    // Control 3 runs on to the next goto, 4 to the next return or function end.
                    // That statement is still run, as the last step of this tick, and the control
                    // of 1 then halts the machine.
                    if (control() == (u->type == LINE_GOTO ? 3 : 4)) {
                        stepMode = true;
                        budget = 1;
                        setControl(1);
                    }
                } else if (u->type == LINE_PAUSE) {
                    // A pause is the last statement of its tick: the step brings the budget to 0
                    // and the next pass returns.
                    budget = 1;
                }
                // A breakpoint is 1 when armed and 2 when the machine has halted on it. The halt
                // returns before the statement runs, so on release the line comes up again with 2,
                // is re-armed to 1 by the branch below and this time runs. Without the 2 the
                // machine would halt on the same line for ever.
                if (!stepMode && u->breakpoint == 1) {
                    setStatus(machineRUNNING);
                    // A control of -1 runs through breakpoints and leaves them armed.
                    if (control() != -1) {
                        // A machine whose debug control was never set halts here too: a
                        // breakpoint that stopped for one tick only would be run over.
                        if (!debug) debug = script.debugTerm(true);
                        setControl(1);
                        runner_.rangeStart = -999;
                        runner_.rangeCount = 999;
                        u->breakpoint = 2;
                        return runner_.setStatusText("breakpoint", true);
                    }
                } else if (u->breakpoint != 0) {
                    setStatus(machineRUNNING);
                    u->breakpoint = 1;
                }
            }
        }
        bool r = false;
        // The last step of a tick reports the whole listing when the debug windows are on; other
        // steps use the narrow range.
        if (debugWindows && budget == 1) {
            refreshStatusName();
            runner_.rangeStart = -999;
            runner_.rangeCount = 999;
            r = script.step();
            runner_.setStatusText(runner_.activityWord, r);
        } else {
            runner_.rangeStart = 0;
            runner_.rangeCount = 0;
            r = script.step();
            if (r && control() == 1) {
                runner_.rangeStart = -999;
                runner_.rangeCount = 999;
                runner_.setStatusText(runner_.activityWord, r);
            } else if (!r) {
                runner_.setStatusText(runner_.activityWord, false);
            }
        }
        // A step that returns false has two meanings: with an error text the script failed,
        // without one the current state has come to its end.
        if (!r) {
            if (!script.errorText().empty()) {
                setStatus(machineERROR);
                runner_.setStatusText("", false);
                return false;
            }
            if (!pendingState_.empty()) {
                const std::string next = pendingState_;
                pendingState_.clear();
                setStatus(runner_.gotoState(next, false) ? machineRUNNING : machineERROR);
            } else {
                // The next pass sees IDLE and returns false, if a round is left; otherwise the
                // last line of this method gives the same result.
                setStatus(machineIDLE);
            }
            refreshStatusName();
            runner_.setStatusText("", true);
            continue;
        }
        // Neither budget nor rounds are lowered for this pass. With a budget of 10 and a request
        // in the third statement, 8 steps are kept, and the waiting statement is the first of
        // them.
        if (waitingForDriveAnswer()) {
            // The statement's request is out: it runs, and counts, when it takes the answer.
            // The tick stops here and goes on from here with what is left of it.
            tickLeft_ = left;
            stoppedWaiting = true;
            break;
        }
        --budget;
        // A statement may itself set the control to 1; the tick then ends at once. In step mode
        // the control is already 1, so it is not tested there.
        if (!stepMode && control() == 1) return true;
    }
    if (stoppedWaiting && debugWindows) runner_.setStatusText("", true);
    return status_ != machineIDLE && status_ != machineERROR ? true : false;
}

// ---------------------------------------------------------------- list

StateMachineList::StateMachineList() : owner_(std::this_thread::get_id()) {}

StateMachineList::~StateMachineList() { clear(); }

void StateMachineList::clear() {
    BusyScope busy(busy_);
    machines_.clear();
}

const std::string& StateMachineList::menuAction(int32_t slot) const {
    static const std::string none;
    // Returns a reference, so a slot out of range needs a string that outlives the call.
    return slot >= 0 && slot < kMenuSlots ? menuActions_[size_t(slot)] : none;
}

int32_t StateMachineList::find(const std::string& name) const {
    for (size_t i = 0; i < machines_.size(); ++i) {
        // Names match without regard to case. The null test matters because an entry is empty
        // while its machine is being replaced.
        if (machines_[i] && equalsNoCase(machines_[i]->name(), name)) return int32_t(i);
    }
    return -1;
}

bool StateMachineList::replace(int32_t index, const std::string& name, const std::string& fileName,
                               ZolmarPort* port) {
    if (!at(index)) return false;
    BusyScope busy(busy_);
    // The old machine is destroyed before the new one is built, so the two never exist together.
    // The name and file name must therefore not be references into the old machine. The index
    // stays the same.
    machines_[size_t(index)].reset();
    machines_[size_t(index)] = std::make_unique<StateMachineManager>(name, fileName, port);
    if (debugWindows_) machines_[size_t(index)]->dumpListing();
    return true;
}

int32_t StateMachineList::add(const std::string& name, const std::string& fileName, ZolmarPort* port) {
    const int32_t existing = find(name);
    // Adding a known name replaces that machine in place, so the other indexes do not shift.
    if (existing >= 0) return replace(existing, name, fileName, port) ? existing : -1;
    BusyScope busy(busy_);
    machines_.push_back(std::make_unique<StateMachineManager>(name, fileName, port));
    if (debugWindows_) machines_.back()->dumpListing();
    return int32_t(machines_.size()) - 1;
}

int32_t StateMachineList::addEach(const std::string& prefix, const std::string& pattern, ZolmarPort* port) {
    std::string path = pattern;
    // The pattern "axes\*.txt" becomes folder "axes" and file pattern "*.txt"; with prefix "m" the
    // file "left.txt" gives machine "m.left" from "axes/left.txt".
    std::replace(path.begin(), path.end(), '\\', '/');
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string filePattern = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<std::string> names;
    std::error_code error;
    // With the error code given, a folder that cannot be opened yields no entries, and the result
    // is 0.
    for (const auto& entry : std::filesystem::directory_iterator(platform::resolvePath(folder), error)) {
        if (!entry.is_regular_file(error)) continue;
        const std::string fileName = entry.path().filename().string();
        if (fnmatch(filePattern.c_str(), fileName.c_str(), FNM_CASEFOLD) == 0) names.push_back(fileName);
    }
    // Directory order is unspecified; sorting makes the order in which machines are added, and so
    // their indexes, repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& fileName : names) {
        const size_t dot = fileName.rfind('.');
        // A name whose only dot comes first is kept whole, as cutting there would leave an empty
        // stem.
        const std::string stem = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
        add(prefix + "." + stem, slash == std::string::npos ? fileName : folder + "/" + fileName, port);
    }
    return int32_t(names.size());
}

bool StateMachineList::tick(int32_t index, int32_t& budget) {
    StateMachineManager* machine = at(index);
    if (!machine) return false;
    BusyScope busy(busy_);
    return machine->tick(budget, debugWindows_);
}

int32_t StateMachineList::resumeAnswered() {
    if (mustQueue()) return 0;
    int32_t resumed = 0;
    // Commands issued by the resumed steps are queued, and they run only after this loop: an "add"
    // in between could reallocate machines_ and break the iteration.
    for (const auto& machine : machines_) {
        if (!machine) continue;
        BusyScope busy(busy_);
        if (machine->resumeTick(debugWindows_)) ++resumed;
    }
    runPending();
    return resumed;
}

bool StateMachineList::reload(int32_t index, bool keepDebugValue) {
    StateMachineManager* old = at(index);
    if (!old) return false;
    // -1 doubles as "nothing kept", so a control of -1 is not carried over to the new machine.
    const int32_t kept = keepDebugValue ? old->debugValue() : -1;
    // Copies, not references: the machine that holds these strings is destroyed before the new one
    // is built from them.
    const std::string name = old->name();
    const std::string fileName = old->fileName();
    ZolmarPort* port = old->port();
    BusyScope busy(busy_);
    machines_[size_t(index)].reset();
    machines_[size_t(index)] = std::make_unique<StateMachineManager>(name, fileName, port);
    StateMachineManager& machine = *machines_[size_t(index)];
    if (debugWindows_) machine.dumpListing();
    if (keepDebugValue && kept != -1) machine.setDebugValue(kept, true);
    return true;
}

bool StateMachineList::getInfo(int32_t index, StateMachineInfo& out, bool refresh, bool fullListing) {
    StateMachineManager* machine = at(index);
    if (!machine) return false;
    if (refresh) {
        StateMachine& runner = machine->runner();
        if (fullListing) {
            machine->refreshStatusName();
            runner.rangeStart = -999;
            runner.rangeCount = 999;
        } else {
            runner.rangeStart = 0;
            runner.rangeCount = 0;
        }
        machine->rebuildReport();
    }
    out.machineName = machine->name();
    out.fileName = machine->fileName();
    out.uniqueId = machine->uniqueId();
    // A pointer into the machine's script, not a copy: it must not be used after the machine is
    // reloaded, replaced or cleared.
    out.variables = &machine->script().variables();
    out.statusReport = machine->script().activityText();
    out.debugValue = machine->debugValue();
    out.driveAccess = machine->script().driveAccess();
    return true;
}

bool StateMachineList::setDebugValue(int32_t index, int32_t value) {
    StateMachineManager* machine = at(index);
    return machine && machine->setDebugValue(value, true);
}

// ---------------------------------------------------------------- commands

bool StateMachineList::mustQueue() const { return std::this_thread::get_id() != owner_ || busy_ > 0; }

size_t StateMachineList::pendingCount() {
    std::lock_guard<std::mutex> lock(queueMutex_);
    return pending_.size();
}

bool StateMachineList::runCommand(const std::string& commandText, bool fromMainThread) {
    if (mustQueue()) {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (pending_.size() >= kMaxPendingCommands) {
            logWrite("WARN state machine command queue full, dropped: " + commandText, true);
            return false;
        }
        // A command queued from another thread reaches the machines as one of the owner's own.
        pending_.emplace_back(commandText, fromMainThread && std::this_thread::get_id() == owner_);
        // For a queued command true means only that it was accepted; its own result is dropped in
        // runPending.
        return true;
    }
    const bool result = execute(commandText, fromMainThread);
    runPending();
    return result;
}

int32_t StateMachineList::runPending() {
    int32_t ran = 0;
    // Checked again before each command. The lock covers only taking the command out, since a
    // command may lead back to runCommand, which locks the same mutex.
    while (!mustQueue()) {
        std::pair<std::string, bool> next;
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            if (pending_.empty()) break;
            next = std::move(pending_.front());
            pending_.pop_front();
        }
        execute(next.first, next.second);
        ++ran;
    }
    return ran;
}

bool StateMachineList::execute(const std::string& commandText, bool fromMainThread) {
    std::vector<std::string> words;
    TextScanner scanner(commandText);
    for (int i = 0; i < 5; ++i) {
        QuotedString word;
        if (!scanner.scanWord(word, false, false)) break;
        words.push_back(word.text);
    }
    // Pads with empty words, so executeWords and menuCommand can read all five without checking; a
    // missing argument is an empty string.
    words.resize(5);
    const int32_t index = find(words[1]);
    std::string failure;
    const bool ok = executeWords(words, index, fromMainThread, failure);
    // Failures without a text, such as "add" with no file, are not logged. The others are logged
    // until the budget of 20 is used up, so that a command repeated on every tick cannot flood the
    // log.
    if (!ok && !failure.empty() && warningsLeft_ > 0) {
        --warningsLeft_;
        logPrintf("WARN state machine command {%s,%s,%s,%s,%s} index=%d, failed: %s\n", words[0].c_str(),
                  words[1].c_str(), words[2].c_str(), words[3].c_str(), words[4].c_str(), index, failure.c_str());
        if (warningsLeft_ == 0) logWrite("WARN state machine command, reporting limit reached\n", false);
    }
    return ok;
}

bool StateMachineList::executeWords(const std::vector<std::string>& words, int32_t index, bool fromMainThread,
                                    std::string& failure) {
    const std::string& command = words[0];
    const std::string& name = words[1];
    const std::string& a1 = words[2];
    StateMachineManager* machine = at(index);
    if (command == "add") {
        if (name.empty() || a1.empty()) return false;
        return add(name, a1, port_) >= 0;
    }
    if (command == "addEach") {
        if (a1.empty()) return false;
        return addEach(name, a1, port_) > 0;
    }
    if (command == "queue") {
        if (!machine) return false;
        return machine->queueState(a1);
    }
    if (command == "goto") {
        if (!machine || machine->status() == machineERROR) return false;
        BusyScope busy(busy_);
        // Unlike "queue", this jumps at once, even in the middle of a running state. An unknown
        // state puts the machine in ERROR.
        machine->setStatus(machine->runner().gotoState(a1, false) ? machineRUNNING : machineERROR);
        return machine->status() != machineERROR;
    }
    if (command == "enable") {
        if (!machine) return false;
        // Anything but "0" or "false" enables, a missing argument included.
        machine->setEnabled(!(a1 == "0" || a1 == "false"));
        return true;
    }
    if (command == "tick") {
        if (!machine) return false;
        const int32_t asked = commandNumber(a1);
        int32_t budget = asked;
        // tick returns false when the machine ends during the call, so a changed budget also
        // counts as success: asked for 5, a machine that runs 2 steps and goes IDLE leaves 3.
        return tick(index, budget) || budget != asked;
    }
    if (command == "tickEach") {
        // This command names no machine, so its number is the first word after the command.
        const int32_t asked = commandNumber(name);
        for (size_t i = 0; i < machines_.size(); ++i) {
            // A fresh copy for each machine, because tick changes the budget in place and one
            // machine's use must not shorten the next one's turn.
            int32_t budget = asked;
            tick(int32_t(i), budget);
        }
        return true;
    }
    if (command == "menu") return menuCommand(words, fromMainThread, failure);
    if (command == "reload") {
        if (!machine) {
            failure = "unknown command (" + command + ")";
            return false;
        }
        return reload(index, false);
    }
    if (command == "reloadEach") {
        int32_t reloaded = 0;
        const int32_t total = int32_t(machines_.size());
        for (int32_t i = 0; i < total; ++i) reloaded += reload(i, false) ? 1 : 0;
        if (reloaded == total) return true;
        failure = stringPrintf("only reloaded %d out of %d", reloaded, total);
        return false;
    }
    failure = "unknown command (" + command + ")";
    return false;
}

bool StateMachineList::menuCommand(const std::vector<std::string>& words, bool fromMainThread, std::string& failure) {
    const std::string& name = words[1];
    const std::string& state = words[2];
    const std::string& which = words[3];
    const std::string& text = words[4];
    // The comma expression sets the failure text and then returns false.
    if (!fromMainThread) return failure = "not from main thread", false;
    if (text.empty()) return failure = "menuText missing", false;
    StateMachineManager* machine = at(find(name));
    if (!machine) return failure = "machine name (" + name + ") not found", false;
    if (machine->script().findState(state) < 0) return failure = "machine state (" + state + ") not found", false;
    std::string title = which;
    if (!menuHost_ || !menuHost_->hasMenu(which)) {
        // Falls back to the File menu, which an empty title stands for. Past this block menuHost_
        // is not null, as both tests fail without a host.
        if (!menuHost_ || !menuHost_->hasFileMenu()) return failure = "menu which (" + which + ") not found", false;
        title.clear();
    }
    std::string label = text;
    if (startsWithNoCase(text, "<sep>")) {
        menuHost_->addSeparator(title);
        // "<sep>" has 5 characters: alone it adds just the separator, while "<sep>Start" adds the
        // separator and then an item "Start".
        if (text.size() == 5) return true;
        label = text.substr(5);
    }
    // Stored as a command text with names, not as a pointer or an index, so it still finds its
    // machine after a reload. The quotes keep blanks in the names.
    const std::string action = "queue \"" + name + "\" \"" + state + "\"";
    for (int32_t slot = 0; slot < kMenuSlots; ++slot) {
        if (menuActions_[size_t(slot)] == action) return false;  // never the same item twice
    }
    for (int32_t slot = 0; slot < kMenuSlots; ++slot) {
        if (!menuActions_[size_t(slot)].empty()) continue;
        menuActions_[size_t(slot)] = action;
        // The menu id follows from the slot: slots 0 to 5 have the ids 35 to 40.
        menuHost_->addItem(title, kFirstMenuId + slot, stateMachineExtern().translate(label));
        return true;
    }
    failure = stringPrintf("maximum menu machines (%d) reached", kMenuSlots);
    return false;
}
