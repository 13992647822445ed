#include "shell/ProgramStateMachineShell.h"

#include "scripting/ZolmarScriptHost.h"
#include "shell/Preferences.h"
#include "widgets/ActionLanguage.h"
#include "widgets/ShellServices.h"

ProgramStateMachineShell::ProgramStateMachineShell(DesktopLauncher& launcher, ProgressFactory progress)
    : launcher_(launcher), progress_(std::move(progress)) {}

std::unique_ptr<ScriptProgressWindow> ProgramStateMachineShell::createProgressWindow(const std::string& text) {
    return progress_ ? progress_(text) : nullptr;
}

bool ProgramStateMachineShell::verifyAction(const ScriptActionTexts& texts) {
    if (!texts.action.empty()) return ActionItemThings::verifyAction(texts.action);
    return !texts.url.empty() || !texts.command.empty() || !texts.script.empty();
}

bool ProgramStateMachineShell::runActionItem(const ScriptActionTexts& texts) {
    ShellServices* shell = getShellServices();
    if (shell == nullptr) return false;
    ActionItemThings things;
    things.url = texts.url;
    // The action language splits its command text into words again; quoting keeps each word.
    if (!texts.command.empty()) things.command = joinCommandWords(texts.command);
    things.script = texts.script;
    things.action = texts.action;
    PortRegisterWriter writer(shell->port());
    things.run(*shell, launcher_, &writer);
    return true;
}

std::string ProgramStateMachineShell::scriptDataFolder() { return getScriptDataDirectory(); }

void ProgramStateMachineShell::notifyRegisterWritten(const Regid& regid) {
    if (ShellServices* shell = getShellServices()) shell->notifyRegisterWritten(regid, nullptr);
}

FileDialogRequest fileDialogRequestFor(const ScriptFileRequest& request) {
    FileDialogRequest dialog;
    dialog.kind = request.isLoad() ? FileDialogRequest::Kind::Open : FileDialogRequest::Kind::Save;
    dialog.message = request.message();
    if (request.isRegisterFile()) {
        dialog.defaultDirectory = getRegisterDataDirectory();
        dialog.defaultFile = getRegisterDataFilename();
        dialog.wildcard = kRegisterFileFilter;
    } else {
        dialog.defaultDirectory = request.folder();
        dialog.wildcard = "*";
    }
    return dialog;
}
