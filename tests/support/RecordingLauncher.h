#pragma once
// A desktop launcher for tests: records the URLs it is asked to open and the argument vectors
// of the programs it is asked to run or start, opens and runs nothing, and reports success.
// A started program ends when the test calls its `ends` entry.

#include "widgets/ActionLanguage.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class RecordingLauncher : public DesktopLauncher {
public:
    bool openInBrowser(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    int32_t runProgram(const std::vector<std::string>& arguments, std::string&) override {
        programs.push_back(arguments);
        return 0;
    }
    bool startProgram(const std::vector<std::string>& arguments, std::string&, ProgramEnded ended) override {
        programs.push_back(arguments);
        ends.push_back(std::move(ended));
        return true;
    }

    std::vector<std::string> urls;
    std::vector<std::vector<std::string>> programs;
    std::vector<ProgramEnded> ends;  // of the started programs, in order
};
