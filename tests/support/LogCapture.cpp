/*
 * Points the shared application log at a temporary file and reads it back.
 */
#include "tests/support/LogCapture.h"

#include "core/LogFile.h"

LogCapture::LogCapture() { getLogFile().open(dir_.file("app.log"), false); }

LogCapture::~LogCapture() { getLogFile().close(); }

std::string LogCapture::text() {
    getLogFile().flush();
    return dir_.read("app.log");
}

std::string LogCapture::take() {
    // Read first, because the reopening below starts afresh.
    std::string logged = text();
    getLogFile().open(dir_.file("app.log"), false);
    return logged;
}
