#pragma once
// The interpreter of the batch mode: runs the program's argument list and command files
// option by option, keeps a small run state (port name, baud rate, register-file version,
// firmware bounds, variables, one register set), resolves file names against the folder of
// the command file being read, and does every drive or file action through ten abstract
// operations. The drive session (shell/DriveSession) implements them on the port; tests
// implement them with fakes. The interpreter never throws and never shows a box: the first
// failure sets the error text, and from then on every step is refused.
#include "drive/Regid.h"
#include "drive/RegisterMaps.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class ZolmarCommandLine {
public:
    static constexpr int32_t kMaxCommandFileDepth = 10;  // a deeper file is refused
    // Verbose thresholds: the firmware report, each option word and command-file line, each
    // parameter read and variable lookup.
    static constexpr int32_t kVerboseFirmware = 10;
    static constexpr int32_t kVerboseSteps = 20;
    static constexpr int32_t kVerboseArguments = 50;

    ZolmarCommandLine() = default;
    virtual ~ZolmarCommandLine() = default;
    ZolmarCommandLine(const ZolmarCommandLine&) = delete;
    ZolmarCommandLine& operator=(const ZolmarCommandLine&) = delete;

    // ---- the ten operations ----
    // True when the drive is connected afterwards.
    virtual bool commandOpenPort(const std::string& portName) = 0;
    virtual bool commandClosePort() = 0;
    // Sets `value` only when the read succeeded.
    virtual bool commandReadRegister(Regid regid, uint16_t& value) = 0;
    virtual bool commandLoadAndExecuteScript(const std::string& path) = 0;
    virtual bool commandRegistersFileToMaps(const std::string& path, RegisterMaps& maps) = 0;
    virtual bool commandRegistersMapsToPort(RegisterMaps& maps) = 0;
    virtual bool commandRegistersPortToMaps(RegisterMaps& maps) = 0;
    // `version` is 1.0 or 1.1.
    virtual bool commandRegistersWriteMapsToFrom(const std::string& path, RegisterMaps& maps, double version) = 0;
    virtual bool commandSleep(int32_t milliseconds) = 0;
    virtual bool commandReadRegidDefFile(const std::string& name) = 0;

    // Where the verbose output goes; the base writes it to the log.
    virtual void commandFileOutput(const std::string& text);

    // ---- running ----
    // A whole program argument list; entry 0 (the program name) is skipped. False with an
    // empty error text when there is nothing to run.
    bool runArguments(int count, const char* const* arguments);
    // The option at `index` with its parameters; `index` moves past what it consumed. False
    // stops the list: an error, the end of the list or a comment.
    bool commandStep(int count, const char* const* arguments, int& index);
    // The parameter at `index` ("@name" replaced by a defined variable's value), or null
    // after setting the error text.
    const char* getNextArg(int count, const char* const* arguments, int& index);
    // Runs a command file, named as resolved by the caller. True also when a step inside
    // failed: callers look at the error text.
    bool runCommandFile(const std::string& name);
    // Checks the drive's firmware version against the bounds; the texts name the source in
    // the error text.
    bool testFirmwareVersion(const std::string& name, const std::string& path);
    // `name` against the folder of the command file being read.
    std::string makeFullPath(const std::string& name) const;
    // The settings of one run back to their start values; variables and register set stay.
    void resetRunSettings();

    // Any thread: the command file being run ends before its next option, with an error text
    // (the window is closing); long operations such as sleeps end early. Cleared by the caller
    // before the next run.
    // `why` says what stopped it ("stopped by SIGTERM"); the run's error text names it,
    // whichever operation the stop ended.
    void requestStop(bool stop, const std::string& why = {}) {
        {
            std::lock_guard<std::mutex> lock(stopReasonLock_);
            stopReason_ = stop ? why : std::string();
        }
        stopRequested_ = stop;
    }
    bool stopRequested() const { return stopRequested_.load(); }
    // What the stop request said; "stopped" when it said nothing.
    std::string stopReason() const {
        std::lock_guard<std::mutex> lock(stopReasonLock_);
        return stopReason_.empty() ? "stopped" : stopReason_;
    }

    // ---- run state ----
    const std::string& errorText() const { return errorText_; }
    const std::string& portName() const { return portName_; }
    // The rate given by "-baudrate"; 0 when none.
    int32_t baudRate() const { return baudRate_; }
    double fileVersion() const { return fileVersion_; }
    int32_t verboseLevel() const { return verbose_; }
    int32_t firmwareMin() const { return firmwareMin_; }
    int32_t firmwareMax() const { return firmwareMax_; }
    int32_t commandFileDepth() const { return depth_; }
    const std::string& baseFolder() const { return baseFolder_; }
    const std::map<std::string, std::string>& variables() const { return variables_; }
    RegisterMaps& registerSet() { return registers_; }

protected:
    // A reason an operation gives for its failure, added to the option's error text.
    void setFailureDetail(const std::string& detail) { failureDetail_ = detail; }
    // printf to commandFileOutput.
    void outputPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    void fail(const std::string& text);
    // A set read from the drive with registers missing that no save has reported: the end of
    // the run fails with them.
    void reportUnsavedRead();
    void runOption(const char* option, int count, const char* const* arguments, int& index);

    int32_t depth_ = 0;
    std::string baseFolder_;
    std::string separator_ = "/";
    RegisterMaps registers_;
    std::map<std::string, std::string> variables_;
    int32_t baudRate_ = 0;
    std::string portName_;
    double fileVersion_ = 1.0;
    int32_t verbose_ = 100;
    int32_t firmwareMin_ = 0;
    int32_t firmwareMax_ = 0;
    std::string errorText_;
    std::string failureDetail_;
    std::vector<Regid> unsavedRead_;
    bool argumentsRunning_ = false;
    std::atomic<bool> stopRequested_{false};
    mutable std::mutex stopReasonLock_;
    std::string stopReason_;
};

// A number of the option table in the forms scripts take (an optional sign and decimal
// digits, or "0x"/"0X" and hexadecimal digits), nothing else (no blanks), from `minimum` to
// `maximum`; false leaves `value` as it was.
bool parseCommandLineNumber(const char* text, int32_t minimum, int32_t maximum, int32_t& value);
// A command-file line split into its arguments: blanks and tabs separate, double-quoted
// stretches join (quotes dropped); a stretch that adds nothing makes no argument; a line
// without arguments gives one empty argument.
std::vector<std::string> splitCommandLine(const std::string& line);
