#pragma once
// Register scripts ("qsf"): a text file of drive commands, one a line, that write
// registers, clear or set bits, make the drive save its parameters to its EEPROM or reload
// them, wait, and tell the caller whether to read all registers again afterwards. The main
// window's script command, dropped files and the batch option "-runscript" load a script and
// run it against the port; the script-file test runs it in test mode, where every line is
// checked and nothing is sent and nothing waits.
#include "core/QuotedString.h"
#include "drive/Regid.h"

#include <cstdint>
#include <string>
#include <vector>

class ZolmarPort;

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

    explicit RegisterScript(int32_t mode = kExecute) : mode_(mode) {}

    // 0 when the whole file was read, -1 when it cannot be opened, N > 0 when line N holds an
    // unknown keyword (the lines before it stay loaded).
    int load(const std::string& fileName);
    // 0 every line done; 1 a register or SLEEP line failed; 2 the number of an EEPROM or
    // READFROMDRIVE line was not a number; 3 an EEPROM command failed. Stops at the first
    // failing line; what earlier lines did stays done. `port` may be closed in test mode.
    int runLines(ZolmarPort& port);

    // Records the failure, logs it and, with a title, shows it with the file name.
    void reportError(const std::string& message, const std::string& title);
    // The checks of one register command; false after reporting the failure.
    bool parseRegister(ZolmarPort& port, const std::string& registerText, const std::string& valueText,
                       int32_t lineNumber, Regid& regid, int32_t& value);
    // A value: "0x" and hexadecimal digits, a decimal number with optional sign, or (for the
    // register commands) a double quote, two characters and a double quote. A hexadecimal
    // value 0x8000..0xFFFF is sign-extended for a signed register that is 16 bits wide or a
    // half. Texts that are not wholly one of these forms are refused.
    bool parseValue(ZolmarPort& port, const std::string& valueText, int32_t lineNumber, int32_t& value,
                    const Regid* regid);
    // 0 done, 1 drive offline, 2 drive error.
    int saveToEeprom(ZolmarPort& port, uint32_t number);
    int readFromEeprom(ZolmarPort& port, uint32_t number);

    const std::string& fileName() const { return fileName_; }
    const std::string& errorMessage() const { return errorMessage_; }
    int32_t readFromDriveFlag() const { return readFromDrive_; }
    int32_t mode() const { return mode_; }
    const std::vector<RegisterScriptLine>& lines() const { return lines_; }

private:
    int runRegisterCommand(ZolmarPort& port, const RegisterScriptLine& line);
    int eepromCommand(ZolmarPort& port, int32_t functionRegister, uint32_t number, const char* failureText);

    std::string fileName_;
    int32_t readFromDrive_ = 1;
    int32_t mode_;
    std::string errorMessage_;
    std::vector<RegisterScriptLine> lines_;
};

// The strict number readers of register scripts: the whole text must be the number.
// Hexadecimal: "0x" (lower-case x) and 1 to 8 hexadecimal digits. Decimal: an optional sign
// and digits within the 32-bit range (unsigned: no sign, up to 4294967295).
bool scanScriptHex(const std::string& text, uint32_t& value);
bool scanScriptSigned(const std::string& text, int32_t& value);
bool scanScriptUnsigned(const std::string& text, uint32_t& value);
