#pragma once
// How state-machine scripts reach the program while the main window exists: the script
// engine knows only StateMachineShell (scripting/), and this forwards each of its calls to the
// part of the program that does the work, so the engine stays free of windows:
// - action items: checked and run by the action language (ActionItemThings) through the main
//   window's ShellServices, the desktop launcher and the port's register writer;
// - register-written notices: to every page through ShellServices;
// - progress windows: made by the factory the window library gives (the main frame's
//   progress dialog), none without one;
// - the folder of script data: the "ScriptDataDirectory" preference;
// - the folder self-test: register scripts checked without a drive.
// The main window installs one with setStateMachineShell while it exists.

#include "scripting/StateMachineShell.h"
#include "scripting/StateMachineTerm.h"

#include <functional>
#include <memory>
#include <string>

class DesktopLauncher;
struct FileDialogRequest;

// The register-file filter of file dialogs; GTK filters are case-sensitive, so both cases.
inline constexpr const char* kRegisterFileFilter = "Register File (*.qrf)|*.qrf;*.QRF";

// The file dialog that answers a script's file pick: register files start in the folder and
// with the name of the register-file preferences and show only register files; other files
// start in the script's folder and show every file.
FileDialogRequest fileDialogRequestFor(const ScriptFileRequest& request);

// The program's services for script terms: the defaults of StateMachineExtern, and the text
// placeholders of labels ("%firmware%", "%var:name:%", ...) expanded in formatted texts and in
// the arguments of system functions, with the script's variables.
class ProgramScriptServices : public StateMachineExtern {
public:
    void expandPlaceholders(std::string& text, ExpressionItemList* variables) override;
};
// Installs the program's one ProgramScriptServices (start-up, window and batch mode alike).
void installProgramScriptServices();

class ProgramStateMachineShell : public StateMachineShell {
public:
    using ProgressFactory = std::function<std::unique_ptr<ScriptProgressWindow>(const std::string& text)>;

    ProgramStateMachineShell(DesktopLauncher& launcher, ProgressFactory progress);

    std::unique_ptr<ScriptProgressWindow> createProgressWindow(const std::string& text) override;
    // An item with an action text is checked by the action language; an item without one is
    // fine when it does anything at all.
    bool verifyAction(const ScriptActionTexts& texts) override;
    // Runs the item now; false without a main window.
    bool runActionItem(const ScriptActionTexts& texts) override;
    std::string scriptDataFolder() override;
    void notifyRegisterWritten(const Regid& regid) override;

private:
    DesktopLauncher& launcher_;
    ProgressFactory progress_;
};
