/*
 * Connects scripts to the program's windows, files and desktop. Calls that need the main window
 * ask getShellServices anew and do nothing when it is null. Script terms get their placeholder
 * expansion from one shared service object, and file picks are turned into dialog requests from
 * the stored preferences.
 */
#include "shell/ProgramStateMachineShell.h"

#include "core/LogFile.h"
#include "scripting/ZolmarScriptHost.h"
#include "shell/Preferences.h"
#include "widgets/ActionLanguage.h"
#include "widgets/ShellServices.h"
#include "widgets/TextPlaceholders.h"

void ProgramScriptServices::expandPlaceholders(std::string& text, ExpressionItemList* variables) {
    replaceTextPlaceholders(text, 0, variables);
}

void installProgramScriptServices() {
    // Static because setStateMachineExtern is given its address; a second call hands over the same
    // object.
    static ProgramScriptServices services;
    setStateMachineExtern(&services);
}

ProgramStateMachineShell::ProgramStateMachineShell(DesktopLauncher& launcher, ProgressFactory progress)
    : launcher_(launcher), progress_(std::move(progress)) {}

std::unique_ptr<ScriptProgressWindow> ProgramStateMachineShell::createProgressWindow(const std::string& text) {
    return progress_ ? progress_(text) : nullptr;
}

bool ProgramStateMachineShell::verifyAction(const ScriptActionTexts& texts) {
    // An action text decides alone: if it fails the check, a URL beside it does not rescue the
    // item.
    if (!texts.action.empty()) return ActionItemThings::verifyAction(texts.action);
    return !texts.url.empty() || !texts.command.empty() || !texts.script.empty();
}

bool ProgramStateMachineShell::runActionItem(const ScriptActionTexts& texts) {
    ShellServices* shell = getShellServices();
    if (shell == nullptr) return false;
    ActionItemThings things;
    things.url = texts.url;
    things.script = texts.script;
    things.action = texts.action;
    if (!texts.url.empty()) {
        launcher_.openInBrowser(texts.url);
        // The URL is already opened, so it is taken out before things.run sees the item.
        things.url.clear();
    }
    // The words go to the program as they are: joined into one command text and split again
    // they would change at every double quote a word holds.
    if (!texts.command.empty()) {
        std::string error;
        // A program that does not start is logged and no more; the action and script still run and
        // the result stays true.
        if (launcher_.runProgram(texts.command, error) < 0)
            logPrintf("ERROR ProgramStateMachineShell::runActionItem(%s) %s\n",
                      joinCommandWords(texts.command).c_str(), error.c_str());
    }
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
        // Just the folder is preset here, so defaultFile keeps its initial value.
        dialog.defaultDirectory = request.folder();
        dialog.wildcard = '*';
    }
    return dialog;
}
