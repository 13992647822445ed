#pragma once
// The text log. One process-wide instance is the application log (getLogFile); the same
// type writes debug dumps. The log adds nothing to its lines: each line carries its own
// level word ("INFO  ", "WARN  ", "ERROR ", "DEBUG ") and usually its own "\n".

#include "core/ZolmarMutex.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

class LogFile : private ZolmarClassNonCopyOrAssign {
public:
    using LineCallback = void (*)(const char* line, int32_t userValue);

    LogFile() = default;
    ~LogFile();

    // Closes the current file and opens `name` truncated ("<optional>" honoured).
    bool open(const std::string& name, bool logTheOpen);
    // Opens `name` emptied for this program alone, as `open` does, unless another running
    // program holds it (two programs started in one folder read the same settings): the first
    // free of "<name>-2.<ext>" .. "<name>-9.<ext>" is taken instead, so that neither empties
    // the other's log nor writes into it. The file is held until it is closed; name() tells
    // which file was opened.
    bool openUnshared(const std::string& name, bool logTheOpen);
    // Hands the text to the callback (also when closed), then writes it and "\n" if asked.
    bool writeLine(const std::string& text, bool addNewline);
    bool printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool vprintf(const char* format, va_list args);
    void flush();
    void close();

    bool isOpen();
    std::string name();
    void setFlushPeriod(int32_t lines);
    void setLineCallback(LineCallback callback, int32_t userValue);

private:
    void applyFlushRule();

    FILE* file_ = nullptr;
    ZolmarMutex lock_;
    std::string name_;
    int32_t lineCount_ = 0;
    int32_t flushPeriod_ = 0;
    LineCallback lineCallback_ = nullptr;
    int32_t userValue_ = 0;
};

LogFile& getLogFile();
bool logWrite(const std::string& text, bool addNewline);
bool logPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logFlush();
void logEmptyLine();
void logGuiStart(const char* pageName);
void logTime(double seconds, const char* text);
void logElapsed(const char* text);
// Start-up marks such as ", log opened MyApp::__OnInit": the elapsed time, the text and
// the statistics text that the widget toolkit registers (none until it does).
void logTimeMark(const char* text);
using TimeMarkStatistics = std::string (*)();
void setTimeMarkStatistics(TimeMarkStatistics statistics);
