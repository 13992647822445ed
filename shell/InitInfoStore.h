#pragma once
// The process-wide store of start-up warnings: every "ERROR"/"WARN" line the log writes
// while collecting is on, each batch headed by the line of the port opening that caused
// it. The log hands its lines to initInfoLogCallback (installed at start-up);
// DriveSession::InitPort starts a new batch; the Info window will show the lines.
//
// Threads: the log callback runs on whichever thread logs; every access takes the lock.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class InitInfoStore {
public:
    // Appends the line (after the pending header line, if any) and sets the changed flag;
    // its index, or -1 when not collecting.
    int32_t addLine(const std::string& line);
    // Under the lock: the header line that the next added line is preceded by, the changed
    // flag cleared and collecting on.
    void startBatch(const std::string& headerLine);
    void setCollecting(bool collecting);

    bool collecting();
    bool changed();
    // Under the lock: whether lines came since the last call, and the flag cleared.
    bool takeChanged();
    std::vector<std::string> lines();

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
    bool changed_ = false;
    std::string pendingHeader_;
    bool collecting_ = true;
};

InitInfoStore& getInitInfoStore();

// The log's line callback: a non-empty line whose text after leading blanks, tabs and
// line breaks begins with "ERROR" or "WARN" (any letter case) is added whole.
void initInfoLogCallback(const char* line, int32_t userValue);
void setInitInfoCollecting(bool collecting);
