#pragma once
// What widgets, pages and dialogs need of the application shell, without knowing the main
// window: running a script file or a menu action, asking for a full refresh, the register
// files, file dialogs, the requests of the action language (visibility, focus, stepping, log
// lines, machine commands, register-written notices), command output, the port and the
// register limits. The main window
// implements it and installs itself while it exists; tests install a fake
// (tests/support/FakeShellServices.h). Every caller tolerates that none is installed (before
// the main window is built, after it is gone, in batch mode) and then gets the answer that
// "no main window" gives: false, nothing done, no port.

#include "drive/RegisterWriteWatch.h"

#include <cstdint>
#include <functional>
#include <string>

class ZolmarPort;
class RegisterMinMax;
class StateMachineList;
class Regid;
class wxWindow;

// A file dialog that a worker or a script asks for: shown by the main window on the
// user-interface thread, which records the answer here.
struct FileDialogRequest {
    enum class Kind { Open, Save };  // open: the file must exist; save: asks before overwriting
    Kind kind = Kind::Open;
    std::string message;
    std::string defaultDirectory;
    std::string defaultFile;
    std::string wildcard;
    bool posted = false;
    bool answered = false;
    bool accepted = false;
    std::string chosenPath;
};

class ShellServices {
public:
    virtual ~ShellServices() = default;

    // Runs a script file; false when it could not be run.
    virtual bool executeScriptFile(const std::string& fileName) = 0;
    // Runs a text through the menu-action interpreter at once and gives its result.
    virtual bool executeMenuAction(const std::string& action) = 0;
    // Queues a menu command ("Menu->Item" or a number) for the user-interface thread.
    virtual void postMenuCommand(const std::string& command) = 0;
    // Queues the full refresh when the drive is online or a file is viewed.
    virtual void postUpdateAll() = 0;
    // Loads or saves a register data file (empty template: the user picks the file).
    virtual void postRegisterFileRequest(bool save, const std::string& fileTemplate) = 0;
    // Requests are posted: they run after the current handler, in posting order.
    // Re-evaluates which elements are visible.
    virtual void postEvalVisible() = 0;
    // Moves the focus to the named widget.
    virtual void postSetFocus(const std::string& widgetName) = 0;
    // Steps the focused value by `steps` increments.
    virtual void postIncValue(int32_t steps) = 0;
    // Writes a line to the log.
    virtual void postLog(const std::string& text) = 0;
    // A machine command; the shell calls MachineCommandQueue::taken() when it handles it.
    virtual void postMachineCommand(const std::string& text) = 0;
    // Called on the thread that wrote `regid`, right after the write: every widget showing
    // it follows with the value the drive took; the origin is the writer's page.
    virtual void notifyRegisterWritten(const Regid& regid, const void* pageLink) = 0;
    // Every widget showing `regid` reads it again (on the drive worker), where nothing was
    // written and the drive alone knows the value ("readFromDrive="). By default as a write.
    virtual void notifyRegisterToRead(const Regid& regid, const void* pageLink) { notifyRegisterWritten(regid, pageLink); }
    // Runs `work` after `milliseconds` (an action's "sleepMs="). The main window runs it on the
    // user-interface thread without waiting there meanwhile, and drops it when it closes; the
    // default sleeps on the calling thread and runs it at once (batch mode, tests).
    virtual void runAfter(int32_t milliseconds, std::function<void()> work);
    // For a write watch around work on a thread of its own that writes registers (a line
    // script): every widget showing a register it writes follows the write.
    virtual RegisterWriteWatch::Listener noticeOfEachWrite() { return {}; }
    // Queues a file dialog; the request is owned by the caller and answered on the
    // user-interface thread.
    virtual void postFileDialogRequest(FileDialogRequest& request) = 0;
    // Standard output in batch mode, else the command output window; and the log.
    virtual void commandFileOutput(const std::string& text) = 0;
    // Hands an existing help file to the system's viewer when that is allowed.
    virtual bool openHelpFile(const std::string& fileName) = 0;
    // Restarts the refresh periods so the next cycle comes a whole period later.
    virtual void resetReadOnlyTick() = 0;
    virtual void resetStatusBarTick() = 0;
    // The program's state machines (the debug windows show them); owned by the main window
    // and used on the user-interface thread only. Null where there is none.
    virtual StateMachineList* machineList() { return nullptr; }

    // A text of the user's preferences; empty when it is not stored. User-interface thread.
    virtual std::string preferenceText(const std::string& key) {
        (void)key;
        return {};
    }
    // The register printout as the print menus make it: the registers are read on the drive
    // worker with a progress, then the print dialog opens. User-interface thread.
    virtual void printDriveRegisters(bool allRegisters) { (void)allRegisters; }
    // The e-mail of the drive's settings, its dialog over `parent`. User-interface thread.
    virtual void mailSettings(wxWindow* parent) { (void)parent; }

    // The port of the connected drive and the register limits; never null while installed.
    virtual ZolmarPort& port() = 0;
    virtual const RegisterMinMax& limits() const = 0;
};

// Installed by the main window when it exists (nullptr when it goes); read from any thread.
void setShellServices(ShellServices* services);
ShellServices* getShellServices();

// The calls above through the installed shell, with the "no main window" answer otherwise.
bool shellExecuteScriptFile(const std::string& fileName);
bool shellExecuteMenuAction(const std::string& action);
void shellPostMenuCommand(const std::string& command);
void shellPostUpdateAll();
void shellCommandFileOutput(const std::string& text);
// The installed shell's state machines, or null.
StateMachineList* shellMachineList();
// Formatted command and script output through shellCommandFileOutput. The format is the
// program's own text (checked when compiled); a format from settings, a catalogue or a script
// goes through outputPrintfChecked, which uses it only when its conversions take the
// arguments that `builtIn` takes, and `builtIn` otherwise.
void outputPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void outputPrintfChecked(const std::string& format, const char* builtIn, ...);
