#pragma once
// Collects the lines written to the application log while a test runs: the log is opened
// on a file in a temporary folder (logPrintf writes only to an open log) and every line is
// also handed to a callback that keeps it, without its "\n".

#include "core/LogFile.h"
#include "tests/support/TempDir.h"

#include <string>
#include <vector>

class LogLines {
public:
    LogLines() {
        lines().clear();
        getLogFile().open(dir_.file("test.log"), false);
        getLogFile().setLineCallback(collect, 0);
    }
    ~LogLines() {
        getLogFile().setLineCallback(nullptr, 0);
        getLogFile().close();
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The lines logged since the start or the last take(), and starts afresh.
    std::vector<std::string> take() {
        std::vector<std::string> result;
        result.swap(lines());
        return result;
    }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> collected;
        return collected;
    }
    static void collect(const char* line, int32_t) {
        std::string text = line;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        lines().push_back(text);
    }

    TempDir dir_;
};
