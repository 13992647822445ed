#pragma once
// Collects the lines written to the application log while a test runs, one entry per
// write without its "\n": the log is captured on a temporary file (LogCapture) and every
// line is also handed to a callback that keeps it.

#include "core/LogFile.h"
#include "tests/support/LogCapture.h"

#include <string>
#include <vector>

class LogLines {
public:
    LogLines() {
        lines().clear();
        getLogFile().setLineCallback(collect, 0);
    }
    ~LogLines() { getLogFile().setLineCallback(nullptr, 0); }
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

    LogCapture capture_;  // opens the log before the callback is installed, closes it after
};
