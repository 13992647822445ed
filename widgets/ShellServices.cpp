/*
 * Routes requests to the application shell through one process-wide atomic pointer that any thread
 * may read. Each free function loads that pointer once and then tests and uses its own copy, so a
 * shell removed between the two steps cannot turn the call into a null call. Formatted output is
 * first built as a complete string and then takes the same path as plain command output.
 */
#include "widgets/ShellServices.h"

#include "core/FormatCheck.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

namespace {
std::atomic<ShellServices*> installed{nullptr};
}  // namespace

void setShellServices(ShellServices* services) { installed.store(services); }

ShellServices* getShellServices() { return installed.load(); }

void ShellServices::runAfter(int32_t milliseconds, std::function<void()> work) {
    // A zero or negative delay skips the sleep; either way the work has finished when this default
    // returns.
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    work();
}

bool shellExecuteScriptFile(const std::string& fileName) {
    ShellServices* shell = getShellServices();
    return shell != nullptr && shell->executeScriptFile(fileName);
}

bool shellExecuteMenuAction(const std::string& action) {
    ShellServices* shell = getShellServices();
    return shell != nullptr && shell->executeMenuAction(action);
}

void shellPostMenuCommand(const std::string& command) {
    if (ShellServices* shell = getShellServices()) shell->postMenuCommand(command);
}

void shellPostUpdateAll() {
    if (ShellServices* shell = getShellServices()) shell->postUpdateAll();
}

void shellCommandFileOutput(const std::string& text) {
    if (ShellServices* shell = getShellServices()) {
        shell->commandFileOutput(text);
        return;
    }
    // Without a main window the output still reaches the user and the log.
    std::fputs(text.c_str(), stdout);
    // stdout may be buffered, so the flush makes the text appear now and not when the buffer
    // fills.
    std::fflush(stdout);
    logWrite(text, false);
}

void outputPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = stringPrintfV(format, args);
    va_end(args);
    shellCommandFileOutput(text);
}

void outputPrintfChecked(const std::string& format, const char* builtIn, ...) {
    // Kept in a named string because the reference below may point to it until the formatting is
    // done.
    const std::string builtInText = builtIn;
    const std::string& checked = checkedFormat(format, builtInText);
    va_list args;
    // va_start must name the last named parameter, which is also not a reference, as `format` is.
    va_start(args, builtIn);
    std::string text = stringPrintfV(checked.c_str(), args);
    va_end(args);
    shellCommandFileOutput(text);
}

StateMachineList* shellMachineList() {
    ShellServices* shell = getShellServices();
    return shell != nullptr ? shell->machineList() : nullptr;
}
