#pragma once
// Sends the application log to a file in a temporary folder for the life of a test, so
// that the test can compare the exact lines the code under test logged.

#include "tests/support/TempDir.h"

#include <string>

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything logged since the capture started or was last taken.
    std::string text();
    // The same, and starts afresh.
    std::string take();

private:
    TempDir dir_;
};
