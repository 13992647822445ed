/*
 * Puts itself in place as the program's ShellServices, so that calls through that interface land
 * in plain lists, counters and texts a test can read. File dialogs, help files, command file
 * output, preference look-ups and tick resets leave no text in the shared sequence; they must be
 * checked in their own members, if they have one. Nothing here locks, so calls and a test's
 * reading must not overlap on different threads.
 */
#pragma once
// A stand-in for the main window behind ShellServices: records every request and answers
// with what the test set. `requests` holds the calls as texts in calling order, for tests of
// sequences ("script(a.qsf)", "written(49)", "evalVisible"). Installs itself for its lifetime.

#include "drive/Regid.h"
#include "drive/RegisterMinMax.h"
#include "drive/ZolmarPort.h"
#include "widgets/ShellServices.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class FakeShellServices : public ShellServices {
public:
    FakeShellServices() { setShellServices(this); }
    // Uninstalls with null, not with whatever was installed before, so the lives of two fakes must
    // not overlap. The body runs before the members are destroyed, so the port outlasts the
    // installation.
    ~FakeShellServices() override { setShellServices(nullptr); }

    bool executeScriptFile(const std::string& fileName) override {
        scripts.push_back(fileName);
        requests.push_back("script(" + fileName + ")");
        return answer;
    }
    bool executeMenuAction(const std::string& action) override {
        menuActions.push_back(action);
        requests.push_back("now(" + action + ")");
        return answer;
    }
    void postMenuCommand(const std::string& command) override {
        menuCommands.push_back(command);
        requests.push_back("menu(" + command + ")");
    }
    void postUpdateAll() override {
        ++updateAllRequests;
        requests.push_back("updateAll");
    }
    void postRegisterFileRequest(bool save, const std::string& fileTemplate) override {
        // A save of "a.reg" is kept here as "save a.reg", but in the sequence as "save(a.reg)".
        registerFileRequests.push_back((save ? "save " : "load ") + fileTemplate);
        requests.push_back(std::string(save ? "save" : "load") + "(" + fileTemplate + ")");
    }
    void printDriveRegisters(bool allRegisters) override { requests.push_back(allRegisters ? "print all" : "print selection"); }
    void postEvalVisible() override { requests.push_back("evalVisible"); }
    void postSetFocus(const std::string& widgetName) override { requests.push_back("focus(" + widgetName + ")"); }
    void postIncValue(int32_t steps) override { requests.push_back("inc(" + std::to_string(steps) + ")"); }
    void postLog(const std::string& text) override { requests.push_back("log(" + text + ")"); }
    void postMachineCommand(const std::string& text) override { requests.push_back("machine(" + text + ")"); }
    void notifyRegisterWritten(const Regid& regid, const void*) override {
        requests.push_back("written(" + std::to_string(regid.id()) + ")");
    }
    void postFileDialogRequest(FileDialogRequest& request) override {
        // The list keeps the address, not a copy, so the caller's request must still exist when a
        // test reads it. No path is chosen here.
        request.posted = true;
        fileDialogs.push_back(&request);
    }
    void commandFileOutput(const std::string& text) override { output += text; }
    bool openHelpFile(const std::string& fileName) override {
        helpFiles.push_back(fileName);
        return answer;
    }
    void resetReadOnlyTick() override { ++readOnlyTickResets; }
    void resetStatusBarTick() override { ++statusBarTickResets; }
    std::string preferenceText(const std::string& key) override {
        // Looking up with find() keeps an unset key from being added; it reads the same as one set
        // to empty text.
        auto found = preferences.find(key);
        return found == preferences.end() ? std::string() : found->second;
    }
    void mailSettings(wxWindow*) override {
        ++mailRequests;
        requests.push_back("mail");
    }
    ZolmarPort& port() override { return drivePort; }
    const RegisterMinMax& limits() const override { return registerLimits; }

    // Shared by scripts, menu actions and help files; the call is recorded even when this is
    // false.
    bool answer = true;
    std::vector<std::string> requests, scripts, menuActions, menuCommands, registerFileRequests, helpFiles;
    std::vector<FileDialogRequest*> fileDialogs;
    std::string output;
    int updateAllRequests = 0, readOnlyTickResets = 0, statusBarTickResets = 0, mailRequests = 0;
    std::map<std::string, std::string> preferences;
    ZolmarPort drivePort;
    RegisterMinMax registerLimits;
};
