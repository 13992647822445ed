#pragma once
// Named state machines side by side: a StateMachineManager is one machine (its compiled
// script, status, program-wide status variable, pending state, enable flag and unique id) and
// StateMachineList holds all of them, with the one entry for the machine commands ("add",
// "addEach", "queue", "goto", "enable", "tick", "tickEach", "menu", "reload", "reloadEach")
// that the shell and the action language call. Machines have no timer and no lock: they run
// only on the thread that owns the list; a command from another thread, or from inside a
// machine's own step, waits in the list's queue and runs after the step.

#include "scripting/StateMachineScript.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

enum StateMachineStatus : int32_t {
    machineCREATED = 0,
    machineERROR = 1,
    machineRUNNING = 2,
    machineIDLE = 3,
};
std::string statusName(int32_t status);

// The runner part of a machine: its script, the status name it shows and the line range of its
// status reports (-999..999 the whole listing, 0..0 the current line only).
struct StateMachine {
    StateMachine(const std::string& machineName, ZolmarPort* port) : script(machineName, port) {}

    // Jumps to the state; the status report is rebuilt with "gotoState " + name.
    bool gotoState(const std::string& name, bool quiet);
    // The activity text becomes status name + " " + text; returns `result`.
    bool setStatusText(const std::string& text, bool result);

    std::string activityWord = "tick";
    StateMachineScript script;
    std::string statusName;
    int32_t rangeStart = -1;
    int32_t rangeCount = 1;
};

class StateMachineManager {
public:
    StateMachineManager(const std::string& machineName, const std::string& fileName, ZolmarPort* port);
    ~StateMachineManager();
    StateMachineManager(const StateMachineManager&) = delete;
    StateMachineManager& operator=(const StateMachineManager&) = delete;

    void setStatus(int32_t status);
    void refreshStatusName() { runner_.statusName = statusName(status_); }
    int32_t debugValue();
    bool setDebugValue(int32_t value, bool create);
    // Runs up to `budget` steps (scaled by turbo, updated in place); false when the machine is
    // or becomes IDLE or ERROR. A tick that stops at a drive statement whose request is out
    // (drive.read, drive.write, drive.writeRead) goes on with resumeTick once the answer is back.
    bool tick(int32_t& budget, bool debugWindows);
    // Goes on with the tick that stopped at a drive statement, once its answer is back: the
    // steps that tick had left, under the rules it started with (turbo and the debug control
    // are not applied again), as it would have gone on had the drive answered at once. False
    // when no tick is owed steps or the answer is still out.
    bool resumeTick(bool debugWindows);
    // An idle machine jumps at once; a running one takes the state when its current one ends.
    bool queueState(const std::string& name);
    // Writes the listing of the script to the log.
    bool dumpListing() const;

    int32_t status() const { return status_; }
    const std::string& name() const { return machineName_; }
    const std::string& fileName() const { return fileName_; }
    ZolmarPort* port() const { return port_; }
    int32_t uniqueId() const { return uniqueId_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const std::string& pendingState() const { return pendingState_; }
    StateMachine& runner() { return runner_; }
    StateMachineScript& script() { return runner_.script; }
    const std::string& restText() const { return restText_; }
    // The activity text becomes the rest text (rebuilds the status report).
    void rebuildReport() { runner_.setStatusText(restText_, true); }

    // The program-wide counter behind unique ids (tests start it afresh).
    static void resetUniqueIds();

private:
    // What a tick has left: its budget, the rounds of its loop and its step mode.
    struct TickLeft {
        int32_t budget = 0;
        int32_t rounds = 0;
        bool stepMode = false;
    };
    // The tick's loop from where `left` stands.
    bool runSteps(TickLeft& left, bool debugWindows);
    void setStatusVariable();

    // The statement of the script that waits for its drive request's answer, if any.
    bool waitingForDriveAnswer();

    int32_t status_ = machineCREATED;
    // The tick that stopped at a drive statement whose answer is owed.
    std::optional<TickLeft> tickLeft_;
    std::string pendingState_;
    wzvariable* statusVariable_ = nullptr;
    std::string statusVariableName_;
    std::string initialState_ = "init";
    std::string restText_;
    StateMachine runner_;
    int32_t uniqueId_ = 0;
    bool enabled_ = true;
    std::string machineName_;
    std::string fileName_;
    ZolmarPort* port_;
};

// A snapshot of one machine for the debug views.
struct StateMachineInfo {
    std::string machineName;
    std::string fileName;
    int32_t uniqueId = 0;
    ExpressionItemList* variables = nullptr;
    std::string statusReport;
    int32_t debugValue = 0;
    StateMachineDriveAccess driveAccess;
};

// Where the "menu" command puts its items; the main window implements it.
class StateMachineMenuHost {
public:
    virtual ~StateMachineMenuHost() = default;
    // Whether a menu of that title exists (else the File menu is used, when there is one).
    virtual bool hasMenu(const std::string& title) = 0;
    virtual bool hasFileMenu() = 0;
    // `title` empty: the File menu.
    virtual void addSeparator(const std::string& title) = 0;
    virtual void addItem(const std::string& title, int32_t id, const std::string& label) = 0;
};

class StateMachineList {
public:
    static constexpr size_t kMaxPendingCommands = 101;
    static constexpr int32_t kMenuSlots = 6;
    static constexpr int32_t kFirstMenuId = 35;
    static constexpr int32_t kWarningBudget = 20;

    // The constructing thread owns the machines until setOwnerThread says otherwise.
    StateMachineList();
    ~StateMachineList();

    // ---- the one command entry ----
    // Runs "command name a1 a2 a3" (quoted words keep their blanks). On the owning thread and
    // outside any machine's step it runs at once (and then whatever waited); otherwise it is
    // queued (false only when the queue is full). Returns true on success.
    bool runCommand(const std::string& commandText, bool fromMainThread = true);
    // Runs the queued commands; only on the owning thread outside a step. How many ran.
    int32_t runPending();
    size_t pendingCount();
    void setOwnerThread(std::thread::id owner) { owner_ = owner; }
    // The port new machines get, the menu host of "menu", the debug-windows flag.
    void setPort(ZolmarPort* port) { port_ = port; }
    void setMenuHost(StateMachineMenuHost* host) { menuHost_ = host; }
    void setDebugWindows(bool on) { debugWindows_ = on; }
    bool debugWindows() const { return debugWindows_; }
    // The action of an Extras menu item (slot 0..5), empty when free.
    const std::string& menuAction(int32_t slot) const;

    // ---- the list's own operations ----
    int32_t find(const std::string& name) const;
    int32_t add(const std::string& name, const std::string& fileName, ZolmarPort* port);
    int32_t addEach(const std::string& prefix, const std::string& pattern, ZolmarPort* port);
    bool replace(int32_t index, const std::string& name, const std::string& fileName, ZolmarPort* port);
    bool tick(int32_t index, int32_t& budget);
    // Every machine whose tick stopped at a drive statement and whose answer is back goes on
    // with that tick (resumeTick); on the owning thread outside a step. How many went on.
    int32_t resumeAnswered();
    bool reload(int32_t index, bool keepDebugValue);
    bool getInfo(int32_t index, StateMachineInfo& out, bool refresh, bool fullListing);
    bool setDebugValue(int32_t index, int32_t value);
    void clear();

    size_t size() const { return machines_.size(); }
    StateMachineManager* at(int32_t index) const {
        return index >= 0 && size_t(index) < machines_.size() ? machines_[size_t(index)].get() : nullptr;
    }

private:
    bool mustQueue() const;
    bool execute(const std::string& commandText, bool fromMainThread);
    bool executeWords(const std::vector<std::string>& words, int32_t index, bool fromMainThread, std::string& failure);
    bool menuCommand(const std::vector<std::string>& words, bool fromMainThread, std::string& failure);

    std::vector<std::unique_ptr<StateMachineManager>> machines_;
    bool debugWindows_ = false;
    ZolmarPort* port_ = nullptr;
    StateMachineMenuHost* menuHost_ = nullptr;
    std::array<std::string, kMenuSlots> menuActions_;
    int32_t warningsLeft_ = kWarningBudget;
    std::thread::id owner_;
    std::atomic<int32_t> busy_{0};  // > 0 while a machine steps or a machine is replaced
    std::mutex queueMutex_;
    std::deque<std::pair<std::string, bool>> pending_;
};
