#pragma once
// What clickable controls and evaluate elements do: open a URL or document, run a program,
// run a script, write an expression's value to a register, and run an action text of
// ";"-separated commands ("sleepMs=", "readFromDrive=", "saveFile=", "queueMachine=", ...).
// Action texts are verified when a description is read and interpreted when they run. All
// outside effects go through three small interfaces (the main frame's ShellServices, the
// desktop launcher, the register writer), so the logic is tested without a window or a drive. A
// "command=" text is split into words and started as an argument vector: no text of a
// description or of the drive ever reaches a command interpreter.

#include "drive/Regid.h"
#include "settings/BitField.h"
#include "widgets/ShellServices.h"

#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZolmarPort;

// The desktop: the default browser or document viewer, and programs from argument vectors.
class DesktopLauncher {
public:
    // The exit code of a started program, on the user-interface thread.
    using ProgramEnded = std::function<void(int32_t exitCode)>;

    virtual ~DesktopLauncher() = default;
    virtual bool openInBrowser(const std::string& url) = 0;
    // Runs the program and waits; its exit code, or -1 with `error` set.
    virtual int32_t runProgram(const std::vector<std::string>& arguments, std::string& error) = 0;
    // Starts the program and returns at once: false with `error` set when it could not start.
    // `ended` (when given) gets its exit code later, on the user-interface thread; it is
    // dropped where there is none (batch mode).
    virtual bool startProgram(const std::vector<std::string>& arguments, std::string& error, ProgramEnded ended) = 0;
};

// The launcher of the program: programs through platform::runProcess and
// platform::startProcess (no shell). Opening a URL needs the toolkit; the window library's
// launcher derives from this one for that.
class ProcessDesktopLauncher : public DesktopLauncher {
public:
    bool openInBrowser(const std::string& url) override;
    int32_t runProgram(const std::vector<std::string>& arguments, std::string& error) override;
    bool startProgram(const std::vector<std::string>& arguments, std::string& error, ProgramEnded ended) override;
};

// Register writes of an action. isOnline false: nothing is written.
class ActionRegisterWriter {
public:
    using Written = std::function<void(const Regid& regid)>;

    virtual ~ActionRegisterWriter() = default;
    virtual bool isOnline() = 0;
    // Clamps `value` to what the register (or the bits) can hold and writes it.
    virtual bool write(Regid& regid, int64_t value, const BitField* bits) = 0;
    // Writes as write() does without keeping the caller waiting for the drive; `written` gets
    // the register written once the drive took it (not after a failed write). The default
    // writes at once.
    virtual void writeThen(const Regid& regid, int64_t value, const BitField* bits, Written written);
    // A writer for the part of an action that runs later (after a "sleepMs="), when this one
    // may be gone: it answers isOnline as this one does.
    virtual std::shared_ptr<ActionRegisterWriter> keepForLater() const = 0;
};

// The writer over the program's port: the variable index is refreshed, the value clamped,
// the bits written. writeThen hands the write to the drive worker's short lane (in the order
// asked, behind what waits there) and tells `written` on the user-interface thread.
class PortRegisterWriter : public ActionRegisterWriter {
public:
    explicit PortRegisterWriter(ZolmarPort& port) : port_(port) {}
    bool isOnline() override;
    bool write(Regid& regid, int64_t value, const BitField* bits) override;
    void writeThen(const Regid& regid, int64_t value, const BitField* bits, Written written) override;
    std::shared_ptr<ActionRegisterWriter> keepForLater() const override;

private:
    ZolmarPort& port_;
};

// The program-wide count of machine commands posted and not yet handled by the shell.
class MachineCommandQueue {
public:
    static constexpr int32_t kLimit = 101;
    // Counts one more when fewer than kLimit wait; false (logged once per run) when full.
    bool reserve(const std::string& text);
    void taken();
    int32_t waiting();
    void reset();

private:
    std::mutex mutex_;
    int32_t waiting_ = 0;
    bool fullLogged_ = false;
};
MachineCommandQueue& machineCommandQueue();


// What an element's click or trigger does.
class ActionItemThings {
public:
    std::string url, command, script, action;
    int32_t expressionIndex = -1;  // item of the global expression list, -1 = none
    Regid regid;
    BitField bitField;
    const void* pageLink = nullptr;  // origin of register-written notices

    // Logs "ERROR ActionItemThings::verifyAction(...) ..." for each bad command; false then.
    static bool verifyAction(const std::string& text, int32_t depth = 0);
    // Runs the commands in their order; unknown ones are skipped, nesting beyond five levels
    // stops. The window thread never waits meanwhile: a "sleepMs=" leaves the commands after
    // it to the shell's runAfter, and "readFromDrive=" tells its registers once the register
    // writes asked before it have reached the drive.
    static void runAction(const std::string& text, ShellServices& shell, ActionRegisterWriter* writer,
                          const void* pageLink, int32_t depth = 0);
    // "@name@" replaced by the shared variable's text (nothing when unset or empty).
    static std::string expandVariables(const std::string& text);
    // prefix + argument: "now..." runs at once through the shell, else it is queued.
    static bool addPendingMachineEvent(ShellServices& shell, const std::string& prefix, const std::string& argument);

    bool isEmpty() const;
    bool hasAction() const { return !isEmpty(); }
    // The URL, else the command, script, action, or the registered expression's text.
    std::string getDescription() const;
    // URL, command, script, expression write, action text, in this order.
    void run(ShellServices& shell, DesktopLauncher& launcher, ActionRegisterWriter* writer) const;
};

class MorvexSettingsGUIElement;
// Takes an element's URL, command, script and action (verified, so bad commands are logged
// where they were read) and the page link into the things; nothing else.
void takeActionTexts(ActionItemThings& things, const MorvexSettingsGUIElement& element, const void* pageLink);
// Fills the things from an element (buttons, action panels, evaluate elements): its action
// texts and page link (takeActionTexts), the element's "expression=" registered in the global
// expression list, and with `withRegid` its first register and bits as the target of the
// expression's value.
void initActionItem(ActionItemThings& things, const MorvexSettingsGUIElement& element, const void* pageLink,
                    bool withRegid);

// A clickable control's actions with its confirmation and the program-wide guard against a
// second click within 2 s of one that opened a URL (a double click would open two browsers).
class ActionItem : public ActionItemThings {
public:
    using Clock = std::chrono::steady_clock;
    int32_t clickCount = 0;
    std::string popup;  // confirmation text for messageBoxFromText; empty = none

    virtual ~ActionItem() = default;
    virtual void beforeRun() {}
    // The guard is tested first, so a click that would be ignored asks nothing; a confirmed
    // click always runs. True when it ran.
    bool click(ShellServices& shell, DesktopLauncher& launcher, ActionRegisterWriter* writer,
               Clock::time_point now = Clock::now());
    // Forgets the last URL click (tests, and a new program run).
    static void resetUrlGuard();
};
