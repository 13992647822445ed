#pragma once
// Register scripts ("qsf"): a text file of drive commands, one a line, that write
// registers, clear or set bits, make the drive save its parameters to its EEPROM or reload
// them, wait, and tell the caller whether to read all registers again afterwards. The main
// window's script command, dropped files and the batch option "-runscript" load a script and
// run it against the port; the script-file test runs it in test mode, where every line is
// checked and nothing is sent and nothing waits.
//
// The same class carries a line script ("qvx", or a "qvs" source compiled first by the
// command that "compileZiz=" names) when a ZolmarScript interpreter is attached: execute()
// opens it and the host steps it to its end (stepLineScript, runLineScript).
#include "core/QuotedString.h"
#include "drive/Regid.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZolmarPort;
class ZolmarScript;

struct RegisterScriptLine {
    int32_t lineNumber = 0;  // counted from 1 over every line of the file
    std::string text;        // the line without its leading blanks and tabs
    int32_t command = 0;     // RegisterScript::Command
    QuotedString first;      // the first word after the keyword, without quotes
    QuotedString second;     // the second word with its quotes (the three register commands)
};

class RegisterScript {
public:
    enum Command : int32_t {
        kSetRegister = 1,
        kSaveToEeprom = 2,
        kReadFromEeprom = 3,
        kReadFromDrive = 4,
        kAndRegister = 5,
        kOrRegister = 6,
        kSleep = 7,
    };
    enum Mode : int32_t { kExecute = 0, kTest = 1 };
    // The drive function registers and their wait.
    static constexpr int32_t kParaWriteRegister = 0x84;  // FUN_PARAWRITE: save to EEPROM
    static constexpr int32_t kParaReadRegister = 0x83;   // FUN_PARAREAD: reload from EEPROM
    static constexpr int32_t kEepromWaitMs = 2000;

    explicit RegisterScript(int32_t mode = kExecute);
    // Deletes the compiled form of a "qvs" source (release).
    ~RegisterScript();
    RegisterScript(const RegisterScript&) = delete;
    RegisterScript& operator=(const RegisterScript&) = delete;

    // 0 when the whole file was read, -1 when it cannot be opened, N > 0 when line N holds an
    // unknown keyword (the lines before it stay loaded).
    int load(const std::string& fileName);
    // 0 every line done; 1 a register or SLEEP line failed, or the run was stopped; 2 the
    // number of an EEPROM or READFROMDRIVE line was not a number; 3 an EEPROM command failed.
    // Stops at the first failing line; what earlier lines did stays done. `port` may be closed
    // in test mode.
    int runLines(ZolmarPort& port);
    // What a run of the lines asks before each line and during a SLEEP: once it answers true
    // (the window closing, a command file stopped) the run ends there. None: it runs to its end.
    void setStopCheck(std::function<bool()> stopRequested) { stopRequested_ = std::move(stopRequested); }

    // Records the failure, logs it and, with a title, shows it with the file name.
    void reportError(const std::string& message, const std::string& title);
    // The checks of one register command; false after reporting the failure.
    bool parseRegister(ZolmarPort& port, const std::string& registerText, const std::string& valueText,
                       int32_t lineNumber, Regid& regid, int32_t& value);
    // A value: "0x" and hexadecimal digits, a decimal number with optional sign, or (for the
    // register commands) a double quote, two characters and a double quote. A hexadecimal
    // value 0x8000..0xFFFF is sign-extended for a signed register that is 16 bits wide or a
    // half. Texts that are not wholly one of these forms are refused. In execute mode a value
    // for a register must fit its width and sign as the drive's definitions give them (a
    // hexadecimal value as bits, any other as the number it is); one that does not is
    // refused naming register and value, never cut to fit.
    bool parseValue(ZolmarPort& port, const std::string& valueText, int32_t lineNumber, int32_t& value,
                    const Regid* regid);
    // 0 done, 1 drive offline, 2 drive error.
    int saveToEeprom(ZolmarPort& port, uint32_t number);
    int readFromEeprom(ZolmarPort& port, uint32_t number);

    // ---- running a loaded script ----
    // The one entry that runs a script. -1 while it is running. A register script: the
    // result of runLines, or 1 without a port. A line script: 0 when its run has started (the
    // caller steps it), -1 when it cannot start (errorMessage() says why).
    int execute(ZolmarPort* port);
    void setFileName(const std::string& fileName) { fileName_ = fileName; }
    // Makes this a line script; execute opens it with the interpreter.
    void attachInterpreter(std::unique_ptr<ZolmarScript> interpreter);
    ZolmarScript* interpreter() { return interpreter_.get(); }
    // One step of a started line script; a status other than 1 ends the run (the script file
    // and the data files are closed, lastStatus() holds it).
    int32_t stepLineScript();
    // Steps until the run ends or `stopRequested` answers true (then 1).
    int32_t runLineScript(const std::function<bool()>& stopRequested = {});
    // Deletes the compiled file of a "qvs" source and forgets it or a remembered failure,
    // so that the next run compiles again.
    void release();
    bool running() const { return running_; }
    int32_t lastStatus() const { return lastStatus_; }
    // Empty, the compiled file's name, or after a failed compile the failure text.
    const std::string& temporaryFileName() const { return temporaryFileName_; }

    const std::string& fileName() const { return fileName_; }
    const std::string& errorMessage() const { return errorMessage_; }
    int32_t readFromDriveFlag() const { return readFromDrive_; }
    int32_t mode() const { return mode_; }
    const std::vector<RegisterScriptLine>& lines() const { return lines_; }

private:
    int runRegisterCommand(ZolmarPort& port, const RegisterScriptLine& line);
    int eepromCommand(ZolmarPort& port, int32_t functionRegister, uint32_t number, const char* failureText);
    void compileSource();
    void finishLineScript(int32_t status);

    std::string fileName_;
    int32_t readFromDrive_ = 1;
    int32_t mode_;
    std::string errorMessage_;
    std::vector<RegisterScriptLine> lines_;
    std::unique_ptr<ZolmarScript> interpreter_;
    std::string temporaryFileName_;
    bool compileFailed_ = false;  // temporaryFileName_ then names no file
    bool running_ = false;
    int32_t lastStatus_ = 1;
    std::function<bool()> stopRequested_;
};

// The strict number readers of register scripts: the whole text must be the number, in the
// forms of line scripts and the batch options ("-5", "+5", "0x10", "0X10"), within the
// signed 32-bit range (unsigned: 0 to 4294967295).
bool scanScriptSigned(const std::string& text, int32_t& value);
bool scanScriptUnsigned(const std::string& text, uint32_t& value);

// The self-test of register scripts: loads and checks a file in test mode against a port
// that is never opened, so nothing reaches a drive. True when both succeed.
bool testScriptFile(const std::string& fileName);
// Tests every "*.qsf" file of the folder (letter case ignored), all of them even after a
// failure; true when every one passed (and for a folder without scripts).
bool testAllScriptFiles(const std::string& folder);
