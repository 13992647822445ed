#include "shell/CommandFileRunner.h"

#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/WrapSemaphore.h"
#include "shell/Preferences.h"
#include "shell/RegisterFileCommands.h"

#include <functional>
#include <utility>

namespace {

void showBox(const std::string& text, const std::string& caption, int32_t style) {
    messageFunction(text, TranslateString(caption), style);
}

}  // namespace

CommandFileRunner::CommandFileRunner(ZolmarCommandLine& interpreter, WrapSemaphoreRegistry* driveLock,
                                     RegisterWriteWatch::Listener writes)
    : interpreter_(interpreter), driveLock_(driveLock), writes_(std::move(writes)) {}

CommandFileRunner::~CommandFileRunner() {
    stop();
    handOff_.close();
}

bool CommandFileRunner::refuseWhileRunning() {
    if (!running_.load()) return false;
    showBox(TranslateString(kBusyText), "Error", kMessageErrorStyle);
    return true;
}

bool CommandFileRunner::start(const std::string& names, bool showSuccess) {
    if (refuseWhileRunning()) return false;
    std::vector<std::string> files;
    for (const std::string& name : splitQuoted(names, ";"))
        if (!name.empty()) files.push_back(name);
    if (files.empty()) return false;
    join();
    stopping_ = false;
    interpreter_.requestStop(false);
    running_ = true;
    worker_ = std::thread([this, files = std::move(files), showSuccess]() mutable { run(std::move(files), showSuccess); });
    return true;
}

bool CommandFileRunner::chooseAndStart(const std::function<bool(FileDialogRequest&)>& showDialog,
                                       const std::function<void()>& starting) {
    // No file is chosen for a run that would be refused anyway.
    if (refuseWhileRunning()) return false;
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Open;
    request.message = TranslateString("Execute command file");
    request.defaultDirectory = getCommandDataDirectory();
    request.defaultFile = getCommandDataFilename();
    // The pattern follows the description: command files, not register scripts.
    request.wildcard = fileDialogWildcard(TranslateString("Command File (*.cmd)|*.cmd|All Files (*.*)|*.*"));
    if (!showDialog(request) || request.chosenPath.empty()) return false;
    setCommandDataDirectory(folderPart(request.chosenPath));
    setCommandDataFilename(fileNamePart(request.chosenPath));
    if (starting) starting();
    return start(request.chosenPath, true);
}

void CommandFileRunner::run(std::vector<std::string> files, bool showSuccess) {
    const RegisterWriteWatch watch(writes_);
    // Boxes belong to the user-interface thread; they come in the order of the files. The last
    // file's box waits until the run is over, so that a new run started from it is not refused
    // as "still running".
    std::function<void()> lastBox;
    for (const std::string& file : files) {
        if (stopping_.load()) break;
        if (lastBox) handOff_.post(std::exchange(lastBox, nullptr));
        interpreter_.resetRunSettings();
        interpreter_.runCommandFile(file);
        // A run cut short by the window closing shows no box: nobody is left to read it.
        if (stopping_.load()) break;
        std::string error = interpreter_.errorText();
        if (!error.empty())
            lastBox = [error] { showBox(error, "Error", kMessageErrorStyle); };
        else if (showSuccess)
            lastBox = [file] {
                showBox(TranslateString("Command file ok, ") + file, "Info", kMessageIconInformation | kMessageOk);
            };
    }
    if (driveLock_) driveLock_->removeThread();
    running_ = false;
    if (lastBox) handOff_.post(std::move(lastBox));
}

void CommandFileRunner::stop() {
    stopping_ = true;
    interpreter_.requestStop(true);
    join();
}

void CommandFileRunner::join() {
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}
