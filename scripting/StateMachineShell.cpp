/*
 * Gives scripts one access point to the desktop: callers fetch the installed shell, or a built-in
 * default when none is set, and call its virtual methods. The default launches programs through
 * one helper and runs drive work inline. An installed shell is only pointed to, never owned, so it
 * must outlive its use.
 */
#include "scripting/StateMachineShell.h"

#include "core/LogFile.h"
#include "platform/ProcessLauncher.h"
#include "scripting/RegisterScript.h"

namespace {
StateMachineShell defaultShell;
std::atomic<StateMachineShell*> installedShell{nullptr};

bool start(const std::vector<std::string>& arguments) {
    std::string error;
    if (platform::startProcess(arguments, error)) return true;
    logPrintf("WARN  StateMachine: %s\n", error.c_str());
    return false;
}
}  // namespace

StateMachineShell& stateMachineShell() {
    // Acquire pairs with the release store in the setter, so a thread that sees the pointer also
    // sees the finished object.
    StateMachineShell* shell = installedShell.load(std::memory_order_acquire);
    return shell ? *shell : defaultShell;
}

void setStateMachineShell(StateMachineShell* shell) { installedShell.store(shell, std::memory_order_release); }

bool StateMachineShell::postFileDialogRequest(std::shared_ptr<ScriptFileRequest>) { return false; }

std::unique_ptr<ScriptProgressWindow> StateMachineShell::createProgressWindow(const std::string&) { return nullptr; }

bool StateMachineShell::verifyAction(const ScriptActionTexts& texts) {
    // A filled action or script text refuses the whole item, even beside a valid command.
    if (!texts.action.empty() || !texts.script.empty()) return false;
    return !texts.command.empty() || !texts.url.empty();
}

bool StateMachineShell::runActionItem(const ScriptActionTexts& texts) {
    // The command wins when a URL is also given; action and script texts are not checked here, so
    // verifyAction must come first.
    if (!texts.command.empty()) return start(texts.command);
    if (!texts.url.empty()) return start({"xdg-open", texts.url});
    return false;
}

bool StateMachineShell::startFile(const std::string& path) { return start({"xdg-open", path}); }

// The leading :: picks the free function; without it the method would call itself endlessly.
bool StateMachineShell::testAllScriptFiles(const std::string& folder) { return ::testAllScriptFiles(folder); }

std::string StateMachineShell::scriptDataFolder() { return std::string(); }
bool StateMachineShell::wakeMainWindow(bool) { return false; }
void StateMachineShell::notifyRegisterWritten(const Regid&) {}

void StateMachineShell::runDriveWork(std::function<void()> work, std::function<void()> done) {
    work();
    // Runs before this call returns, so the caller's state must be ready beforehand.
    if (done) done();
}
void StateMachineShell::runDriveRequest(std::function<void()> work, std::function<void()> done) {
    work();
    if (done) done();
}
bool StateMachineShell::pagesRead(const Regid&, int32_t&, uint32_t&, bool&) { return false; }
bool StateMachineShell::pagesWrite(const Regid&, int32_t, uint32_t) { return false; }
int32_t StateMachineShell::pagesWriteRead(const Regid&, uint32_t, int32_t*, int32_t) { return 0; }
