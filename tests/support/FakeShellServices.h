#pragma once
// A stand-in for the main window behind ShellServices: records every request and answers
// with what the test set. Installs itself for its lifetime.

#include "drive/RegisterMinMax.h"
#include "drive/ZolmarPort.h"
#include "widgets/ShellServices.h"

#include <string>
#include <vector>

class FakeShellServices : public ShellServices {
public:
    FakeShellServices() { setShellServices(this); }
    ~FakeShellServices() override { setShellServices(nullptr); }

    bool executeScriptFile(const std::string& fileName) override {
        scripts.push_back(fileName);
        return answer;
    }
    bool executeMenuAction(const std::string& action) override {
        menuActions.push_back(action);
        return answer;
    }
    void postMenuCommand(const std::string& command) override { menuCommands.push_back(command); }
    void postUpdateAll() override { ++updateAllRequests; }
    void postRegisterFileRequest(bool save, const std::string& fileTemplate) override {
        registerFileRequests.push_back((save ? "save " : "load ") + fileTemplate);
    }
    void postFileDialogRequest(FileDialogRequest& request) override {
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
    bool isMainThread() const override { return true; }
    ZolmarPort& port() override { return drivePort; }
    const RegisterMinMax& limits() const override { return registerLimits; }

    bool answer = true;
    std::vector<std::string> scripts, menuActions, menuCommands, registerFileRequests, helpFiles;
    std::vector<FileDialogRequest*> fileDialogs;
    std::string output;
    int updateAllRequests = 0, readOnlyTickResets = 0, statusBarTickResets = 0;
    ZolmarPort drivePort;
    RegisterMinMax registerLimits;
};
