/*
 * Writes log text to a file, with one process-wide instance behind the free functions at the end.
 * writeLine and vprintf write out control characters, hand the text to a callback when one is set,
 * and let applyFlushRule count each write. Opening first closes the file held before; while file_
 * is null, nothing is written and both return false. The helpers for times and marks build their
 * text and pass it to writeLine of the shared instance.
 */
#include "core/LogFile.h"

#include "core/FileUtil.h"
#include "core/Stopwatch.h"
#include "core/TextFunctions.h"

#include <cerrno>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

LogFile::~LogFile() { close(); }

// close() takes the lock itself, so it runs before the guard is made. The name is kept even when
// the opening fails.
bool LogFile::open(const std::string& name, bool logTheOpen) {
    close();
    std::lock_guard guard(lock_);
    name_ = name;
    file_ = openFileLogged(name.c_str(), "w", logTheOpen, logTheOpen);
    lineCount_ = 0;
    return file_ != nullptr;
}

namespace {

// Number 1 stands for the plain name, so at most nine files are tried.
constexpr int kLastUnsharedCopy = 9;

// "morvex.log" as the copy `number` takes it: "morvex-2.log".
std::string numberedName(const std::string& name, int number) {
    if (number == 1) return name;
    const size_t slash = name.find_last_of("/\\");
    size_t dot = name.find_last_of('.');
    // A dot in a folder name starts no extension: in "logs.d/run" it stands before the slash, so
    // copy 2 becomes "logs.d/run-2".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = name.size();
    return name.substr(0, dot) + "-" + std::to_string(number) + name.substr(dot);
}

}  // namespace

bool LogFile::openUnshared(const std::string& name, bool logTheOpen) {
    close();
    std::lock_guard guard(lock_);
    name_ = name;
    lineCount_ = 0;
    for (int number = 1; number <= kLastUnsharedCopy; ++number) {
        const std::string candidate = numberedName(name, number);
        // Opened without emptying it: it is emptied only once it is known to be this
        // program's. Appending also keeps every line at the file's end whatever happens to it.
        FILE* file = openFileLogged(candidate.c_str(), "a", logTheOpen, logTheOpen);
        // A file that cannot be opened ends the search; only a held one leads to the next number.
        if (!file) return false;
        // The lock is requested without waiting. It belongs to this open file, so it lasts until
        // the stream is closed.
        if (::flock(fileno(file), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            std::fclose(file);
            continue;
        }
        // A file system without locks (ENOLCK) leaves the file to this program as before.
        if (::ftruncate(fileno(file), 0) != 0) {
            std::fclose(file);
            return false;
        }
        // Set only after locking and emptying, so a failed attempt leaves the log closed.
        file_ = file;
        name_ = candidate;
        return true;
    }
    return false;
}

bool LogFile::writeLine(const std::string& text, bool addNewline) {
    // Log lines carry texts read from files: a control character in them must not reach a
    // terminal that shows the log.
    const std::string shown = hasControlCharacters(text) ? escapeControlCharacters(text) : std::string();
    // Refers to the caller's text when nothing had to be escaped, which saves a copy.
    const std::string& line = shown.empty() ? text : shown;
    // The callback gets the line without the newline added below.
    if (lineCallback_) lineCallback_(line.c_str(), userValue_);
    std::lock_guard guard(lock_);
    if (!file_) return false;
    std::fputs(line.c_str(), file_);
    if (addNewline) std::fputc('\n', file_);
    applyFlushRule();
    return true;
}

bool LogFile::printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = vprintf(format, args);
    va_end(args);
    return ok;
}

bool LogFile::vprintf(const char* format, va_list args) {
    if (!format) return false;
    {
        // A closed log returns here before the cost of formatting. The lock is not held while the
        // text is formatted, so file_ has to be checked again before writing.
        std::lock_guard guard(lock_);
        if (!file_) return false;
    }
    std::string text;
    {
        // Log lines carry numbers: the user's locale must not turn their points into commas.
        CNumericScope cNumbers;
        char small[512];
        va_list measure;
        // The first vsnprintf uses up the list it is given; the copy keeps `args` fresh for a
        // second pass.
        va_copy(measure, args);
        int n = std::vsnprintf(small, sizeof small, format, measure);
        va_end(measure);
        if (n < 0) return false;
        // n leaves out the ending zero: 511 characters still fit, 512 need the second pass.
        if (size_t(n) < sizeof small) {
            text.assign(small, size_t(n));
        } else {
            text.resize(size_t(n));
            std::vsnprintf(text.data(), text.size() + 1, format, args);
        }
    }
    if (hasControlCharacters(text)) text = escapeControlCharacters(text);
    std::lock_guard guard(lock_);
    if (!file_) return false;
    std::fwrite(text.data(), 1, text.size(), file_);
    applyFlushRule();
    if (lineCallback_) lineCallback_(text.c_str(), userValue_);
    return true;
}

// The caller holds the lock and has checked file_. Period 0 leaves flushing to the stream; period
// 3 flushes after every third write, counting calls and not newlines.
void LogFile::applyFlushRule() {
    if (flushPeriod_ == 0) return;
    if (++lineCount_ >= flushPeriod_) {
        lineCount_ = 0;
        std::fflush(file_);
    }
}

void LogFile::flush() {
    std::lock_guard guard(lock_);
    if (!file_) return;
    // The next period starts anew, as everything written so far goes out now.
    lineCount_ = 0;
    std::fflush(file_);
}

// May be called repeatedly. Closing the stream also gives up the lock taken by openUnshared, while
// name_ stays readable.
void LogFile::close() {
    std::lock_guard guard(lock_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool LogFile::isOpen() {
    std::lock_guard guard(lock_);
    return file_ != nullptr;
}

std::string LogFile::name() {
    std::lock_guard guard(lock_);
    return name_;
}

void LogFile::setFlushPeriod(int32_t lines) {
    std::lock_guard guard(lock_);
    flushPeriod_ = lines;
}

void LogFile::setLineCallback(LineCallback callback, int32_t userValue) {
    std::lock_guard guard(lock_);
    lineCallback_ = callback;
    userValue_ = userValue;
}

LogFile& getLogFile() {
    // Never destroyed, so that threads and static destructors may still log at exit.
    static LogFile* log = new LogFile;
    return *log;
}

bool logWrite(const std::string& text, bool addNewline) { return getLogFile().writeLine(text, addNewline); }

bool logPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Variable arguments cannot be handed on to another "..." function, hence vprintf.
    bool ok = getLogFile().vprintf(format, args);
    va_end(args);
    return ok;
}

void logFlush() { getLogFile().flush(); }

void logEmptyLine() { logWrite("", true); }

void logGuiStart(const char* pageName) {
    logWrite(std::string("\nINFO  GUI=") + (pageName ? pageName : ""), true);
}

// The text follows the number directly: 1.5 with " done" gives "INFO  time=1.500000 done".
void logTime(double seconds, const char* text) {
    logWrite(stringPrintf("INFO  time=%f", seconds) + (text ? text : ""), true);
}

void logElapsed(const char* text) { logTime(secondsSinceStart(), text); }

namespace {
TimeMarkStatistics timeMarkStatistics = nullptr;
}

void setTimeMarkStatistics(TimeMarkStatistics statistics) { timeMarkStatistics = statistics; }

void logTimeMark(const char* text) {
    // The blank is added even without statistics, so such a mark ends in one.
    std::string mark = std::string(text ? text : "") + " " + (timeMarkStatistics ? timeMarkStatistics() : "");
    logElapsed(mark.c_str());
}
