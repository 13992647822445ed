/*
 * Loads and runs two kinds of script. A register script is read by load() into lines_ and carried
 * out by runLines(), which sends each command to the drive through the port, or in test mode only
 * checks it. A line script runs in an attached ZolmarScript interpreter: execute() compiles the
 * source if needed and opens it, then stepLineScript() or runLineScript() advances it until a
 * status other than kOk or a stop request ends it. Failures are kept in errorMessage_ and logged,
 * and running_ keeps a second execute() out while a script is under way.
 */
#include "scripting/RegisterScript.h"

#include "core/FileUtil.h"
#include "core/GlobalExpressionLists.h"
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "core/TextScanner.h"
#include "core/TranslateString.h"
#include "core/WidgetHelperText.h"
#include "drive/ZolmarPort.h"
#include "platform/Path.h"
#include "platform/ProcessLauncher.h"
#include "scripting/ZolmarScript.h"
#include "scripting/ZolmarScriptHost.h"
#include "settings/MorvexSettings.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

// Keywords are in capitals because load() raises the script's word before comparing. A command
// number must not be 0, which load() takes for an unknown word.
struct CommandName {
    const char* keyword;
    int32_t command;
};
constexpr CommandName kCommands[] = {
    {"SETREGISTER", RegisterScript::kSetRegister},       {"SAVETOEEPROM", RegisterScript::kSaveToEeprom},
    {"READFROMEEPROM", RegisterScript::kReadFromEeprom}, {"READFROMDRIVE", RegisterScript::kReadFromDrive},
    {"ANDREGISTER", RegisterScript::kAndRegister},       {"ORREGISTER", RegisterScript::kOrRegister},
    {"SLEEP", RegisterScript::kSleep},
};

// These commands have a second word, the value, which load() scans only for them.
bool takesRegister(int32_t command) {
    return command == RegisterScript::kSetRegister || command == RegisterScript::kAndRegister ||
           command == RegisterScript::kOrRegister;
}

std::string toUpperAscii(std::string text) {
    // Touches the letters a to z alone, whatever the locale, so bytes of an umlaut stay as they
    // are.
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

// A variable index such as 0x805[ax] takes the variable's value now.
void evaluateVariableIndex(Regid& regid) {
    // The cast gives null for a register without a variable index, which is then left unchanged.
    auto expansion = std::dynamic_pointer_cast<RegidExpansionVariableIndex>(regid.expansion());
    if (!expansion || !expansion->hasName()) return;
    int32_t value = 0;
    getGlobalExpressionItemList().getNumber(expansion->name(), value);
    expansion->setLastValue(value);
    regid.setIndex(expansion->evaluate());
}

}  // namespace

// The script's numbers through the program's one reader of whole numbers, in the forms
// line scripts and the batch options take as well, each at 32 bits.
bool scanScriptSigned(const std::string& text, int32_t& value) {
    int64_t number = 0;
    // A refused text leaves value untouched. The signed range ends at 2147483647, so 2147483648 is
    // refused here but accepted by scanScriptUnsigned().
    if (!parseWholeNumber(text, NumberForm::DecimalOrHexadecimal, INT32_MIN, INT32_MAX, number)) return false;
    value = int32_t(number);
    return true;
}

bool scanScriptUnsigned(const std::string& text, uint32_t& value) {
    int64_t number = 0;
    if (!parseWholeNumber(text, NumberForm::DecimalOrHexadecimal, 0, UINT32_MAX, number)) return false;
    value = uint32_t(number);
    return true;
}

// Returns 0 when the whole file was read, -1 when it could not be opened or read, and otherwise
// the number of the first line with an unknown command. Only the keywords are checked; registers
// and values are looked at by runLines(). The lines before an unknown command stay in lines_, so
// run the script only after a 0.
int RegisterScript::load(const std::string& fileName) {
    fileName_ = fileName;
    logPrintf("INFO\t%s%s)\n", mode_ == kTest ? "script test load (" : "script load (", fileName.c_str());
    lines_.clear();
    std::string why;
    FILE* file = openFileLogged(fileName.c_str(), "r", true, true, &why);
    if (file == nullptr) {
        reportError(why, std::string());
        return -1;
    }
    // Left in place, the mark would become part of the first word and make it an unknown command.
    skipByteOrderMark(file);
    // Lines are read whole: a long line never splits into a second command.
    std::string raw;
    int32_t lineNumber = 1;
    // Blank lines and comments are counted too, so the number in a message is the one an editor
    // shows.
    for (; readWholeLine(raw, file); ++lineNumber) {
        logPrintf("INFO  getLine: %s\n", raw.c_str());
        const char* rest = skipSpacesOrEmpty(raw.c_str());
        if (*rest == 0 || *rest == '#') continue;
        RegisterScriptLine line;
        line.lineNumber = lineNumber;
        line.text = rest;
        TextScanner scanner(line.text);
        QuotedString word;
        scanner.scanWord(word, false, false);
        std::string keyword = toUpperAscii(word.text);
        for (const CommandName& entry : kCommands) {
            if (keyword == entry.keyword) line.command = entry.command;
        }
        if (line.command == 0) {
            // The title is given in test mode only: a test shows a message box, a normal load just
            // logs the error and keeps it for the caller.
            reportError(stringPrintf(TranslateString("Unknown script command (line %u) (%s)!").c_str(),
                                     unsigned(lineNumber), keyword.c_str()),
                        mode_ == kTest ? TranslateString("Error") : std::string());
            closeFile(file);
            return lineNumber;
        }
        scanner.scanWord(line.first, false, false);
        if (takesRegister(line.command)) scanner.scanWord(line.second, true, false);
        lines_.push_back(std::move(line));
    }
    // Asked before the file is closed, since the stream cannot be queried afterwards.
    const bool readError = std::ferror(file) != 0;
    closeFile(file);
    if (readError) {
        // The counter already stands one past the last line read: after 7 good lines it is 8, and
        // the message names 7.
        reportError(fileName + ": read error after line " + std::to_string(lineNumber - 1), std::string());
        // A script cut off in the middle must not run as if it were complete.
        lines_.clear();
        return -1;
    }
    return 0;
}

// Returns 0 when every line was done, 1 after a stop or a failed register or SLEEP command, 2 for
// a number that cannot be read and 3 for a failed EEPROM command. The first line that fails ends
// the run; what earlier lines wrote to the drive is not taken back.
int RegisterScript::runLines(ZolmarPort& port) {
    logPrintf("INFO\t%s%s)\n", mode_ == kTest ? "script test execute (" : "script execute (", fileName_.c_str());
    // Each run starts from 1, whatever a READFROMDRIVE of the run before left here.
    readFromDrive_ = 1;
    for (const RegisterScriptLine& line : lines_) {
        // Asked between lines, so a command already begun is finished first.
        if (stopRequested_ && stopRequested_()) {
            logPrintf("INFO\tscript stopped before line %d (%s)\n", line.lineNumber, fileName_.c_str());
            return 1;
        }
        int result = 0;
        switch (line.command) {
        case kSetRegister:
        case kAndRegister:
        case kOrRegister:
            result = runRegisterCommand(port, line);
            break;
        case kSleep: {
            int32_t milliseconds = 0;
            // No register goes with the value, so it is read as a plain 32-bit number. A test only
            // parses it, and a negative time passes but does not wait.
            if (!parseValue(port, line.first.text, line.lineNumber, milliseconds, nullptr)) {
                result = 1;
            } else if (mode_ == kExecute && milliseconds >= 0 && !sleepUnlessStopped(milliseconds, stopRequested_)) {
                logPrintf("INFO\tscript stopped in its SLEEP on line %d (%s)\n", line.lineNumber, fileName_.c_str());
                result = 1;
            }
            break;
        }
        case kSaveToEeprom:
        case kReadFromEeprom: {
            uint32_t number = 0;
            if (!scanScriptUnsigned(line.first.text, number)) return 2;
            // Leaves after the number has been checked, so a test finds a bad one without a drive.
            if (mode_ == kTest) break;
            int code = line.command == kSaveToEeprom ? saveToEeprom(port, number) : readFromEeprom(port, number);
            // The helpers tell offline (1) from a failed write (2); the caller of runLines() sees
            // 3 for both, and errorMessage_ tells them apart.
            if (code != 0) result = 3;
            break;
        }
        case kReadFromDrive: {
            int32_t number = 0;
            if (!scanScriptSigned(line.first.text, number)) return 2;
            // Only stores the number; nothing is sent to the drive.
            readFromDrive_ = number;
            break;
        }
        default:
            break;
        }
        if (result != 0) return result;
    }
    return 0;
}

int RegisterScript::runRegisterCommand(ZolmarPort& port, const RegisterScriptLine& line) {
    Regid regid;
    int32_t value = 0;
    if (!parseRegister(port, line.first.text, line.second.text, line.lineNumber, regid, value)) return 1;
    // Register and value have been checked by now, which is all a test wants.
    if (mode_ == kTest) return 0;
    bool ok = false;
    if (line.command == kSetRegister) {
        // A value the drive changed is only a warning: the command still counts as done.
        ok = port.writeAndVerify(regid, value, true, true);
    } else if (line.command == kAndRegister) {
        // The OR mask 0 sets no bits: with the value 0x00F0 only bits 4 to 7 of the register can
        // stay set.
        ok = port.writeAndOr(regid, uint32_t(value), 0, true);
    } else {
        // The AND mask of all ones clears nothing: with the value 0x0001 bit 0 is set and the
        // others keep their state.
        ok = port.writeAndOr(regid, 0xFFFFFFFFU, uint32_t(value), true);
    }
    return ok ? 0 : 1;
}

// The message is kept and logged in any case; an empty title means that no message box appears.
void RegisterScript::reportError(const std::string& message, const std::string& title) {
    errorMessage_ = message;
    logPrintf("ERROR script, message=%s (%s)\n", message.c_str(), fileName_.c_str());
    if (!title.empty()) messageFunction(message + "\n" + fileName_, title, kMessageErrorStyle);
}

bool RegisterScript::parseRegister(ZolmarPort& port, const std::string& registerText, const std::string& valueText,
                                   int32_t lineNumber, Regid& regid, int32_t& value) {
    std::string error = TranslateString("Error");
    // Only a real run needs the drive. It is asked for first, so that an offline drive is not
    // reported as a wrong register or value.
    if (mode_ == kExecute && !port.isOpen()) {
        reportError(TranslateString("Drive is offline!"), error);
        return false;
    }
    // The whole text must name the register: "12abc" is no register 12.
    std::string problem;
    const bool whole = Regid::fromWholeText(registerText, regid, problem);
    // The second, looser reading is there for the message alone, so that it can name the register
    // that was understood; a text that was not read whole is still refused below.
    if (!whole) regid = Regid::fromText(registerText);
    std::string wrongId =
        stringPrintf(TranslateString("Wrong register ID (line %u)!").c_str(), unsigned(lineNumber)) + " " +
        regid.toString();
    // An ID of 0 is refused even when the whole text was read.
    if (regid.id() == 0) {
        reportError(wrongId, error);
        return false;
    }
    if (!whole) {
        reportError(wrongId + "\n" + problem, error);
        return false;
    }
    // Done only once the register is accepted, and only in a real run: the variable may change
    // between runs, so its value is taken just before the command.
    if (mode_ == kExecute) evaluateVariableIndex(regid);
    return parseValue(port, valueText, lineNumber, value, &regid);
}

// Reads three forms: two characters in quotes, hexadecimal after 0x, and decimal. With a register
// the number is checked against it; without one, as for SLEEP, it only has to fit 32 bits. value
// is written only on success.
bool RegisterScript::parseValue(ZolmarPort& port, const std::string& valueText, int32_t lineNumber, int32_t& value,
                                const Regid* regid) {
    const std::string wrongValue =
        stringPrintf(TranslateString("Wrong register value (line %u)!").c_str(), unsigned(lineNumber));
    // The value as written: a number, or bits for a hexadecimal text.
    int64_t number = 0;
    RegistersInfo::ValueForm form = RegistersInfo::ValueForm::Number;
    bool ok = false;
    if (!valueText.empty() && valueText[0] == '"') {
        // Size 4 is two characters and their quotes; any other quoted length is refused. The first
        // character is the low byte: "AB" gives 65 + 256 x 66 = 16961. Both bytes count as signed,
        // so one above 127 is subtracted.
        if (valueText.size() == 4 && valueText[3] == '"') {
            number = int32_t(int8_t(valueText[1])) + 256 * int32_t(int8_t(valueText[2]));
            ok = true;
        }
    } else if (valueText.starts_with("0x") || valueText.starts_with("0X")) {
        uint64_t hex = 0;
        // "0x" or "0X", as everywhere else. Read wide for a register, as the decimal numbers
        // below.
        ok = parseWholeUnsigned(valueText, NumberForm::Hexadecimal, regid ? uint64_t(INT64_MAX) : 0xffffffffULL, hex);
        // The limit of INT64_MAX set above keeps this cast from turning negative.
        number = int64_t(hex);
        form = RegistersInfo::ValueForm::Bits;
    } else if (regid == nullptr) {
        int32_t decimal = 0;
        ok = scanScriptSigned(valueText, decimal);
        number = decimal;
    } else {
        // Read wide, so that a number too large for its register is named, not refused unread.
        ok = parseWholeSigned(valueText, INT64_MIN, INT64_MAX, number);
    }
    if (ok && regid != nullptr) {
        // The widths are the connected drive's; without one (test mode) a value must at
        // least fit 32 bits.
        std::string problem;
        // In a test, -2147483648 to 4294967295 pass, the signed and the unsigned 32-bit range
        // together.
        if (mode_ == kExecute) {
            problem = port.valueProblem(*regid, number, form);
        } else if (number < INT32_MIN || number > int64_t(UINT32_MAX)) {
            problem = stringPrintf("value %s does not fit 32 bits", valueText.c_str());
        }
        if (!problem.empty()) {
            reportError(wrongValue + " " + problem, TranslateString("Error"));
            return false;
        }
    }
    if (!ok) {
        reportError(wrongValue, TranslateString("Error"));
        return false;
    }
    // Keeps the low 32 bits, so 4294967295 becomes -1 with the same bit pattern.
    value = int32_t(uint32_t(number));
    // Hexadecimal text states bits, so for a signed 16-bit register or half register the top bit
    // is the sign: 0xFFFE is 65534 - 65536 = -2, while 0x7FFF stays 32767. An unsigned register
    // keeps 65534, and a decimal 65534 is not converted, since its form is Number.
    if (form == RegistersInfo::ValueForm::Bits && regid != nullptr && number >= 0x8000 && number <= 0xFFFF) {
        bool narrow = regid->isLowHalf() || regid->isHighHalf() || !port.is32Bit(*regid);
        if (narrow && !port.isUnsigned(*regid)) value = int32_t(number) - 0x10000;
    }
    return true;
}

// Both EEPROM commands work by writing their number to a function register and then waiting
// kEepromWaitMs, so the next script line does not start at once. Returns 0 when written, 1 when
// offline and 2 when the write failed.
int RegisterScript::eepromCommand(ZolmarPort& port, int32_t functionRegister, uint32_t number,
                                  const char* failureText) {
    if (!port.isOpen()) {
        reportError(TranslateString("Drive is offline!"), TranslateString("Error"));
        return 1;
    }
    if (!port.writeAndSleep(Regid(functionRegister), int32_t(number), kEepromWaitMs)) {
        reportError(TranslateString(failureText), TranslateString("Error"));
        return 2;
    }
    return 0;
}

int RegisterScript::saveToEeprom(ZolmarPort& port, uint32_t number) {
    // The German text is what TranslateString() is given to look up, so a change of wording
    // changes the lookup too.
    return eepromCommand(port, kParaWriteRegister, number, "Fehler beim Speichern ins EEprom (Kommando FUN_PARAWRITE)!");
}

int RegisterScript::readFromEeprom(ZolmarPort& port, uint32_t number) {
    return eepromCommand(port, kParaReadRegister, number, "Fehler beim Lesen vom EEprom (Kommando FUN_PARAREAD)!");
}

// ---- running a loaded script: register scripts and line scripts ----

namespace {

// The source changed after it was compiled.
bool newerThan(const std::string& source, const std::string& compiled) {
    std::error_code error;
    auto sourceTime = std::filesystem::last_write_time(platform::resolvePath(source), error);
    // A source whose time cannot be read gives no reason to throw away the compiled file.
    if (error) return false;
    auto compiledTime = std::filesystem::last_write_time(compiled, error);
    // A compiled file that is gone or unreadable counts as out of date, so execute() compiles
    // again.
    return error || sourceTime > compiledTime;
}

}  // namespace

RegisterScript::RegisterScript(int32_t mode) : mode_(mode) {}

// Deletes the compiled temporary file along with the script.
RegisterScript::~RegisterScript() { release(); }

// With an interpreter attached, execute() runs a line script, without one the loaded register
// lines. A failed open drops the interpreter, so it must be attached again before another try.
void RegisterScript::attachInterpreter(std::unique_ptr<ZolmarScript> interpreter) {
    interpreter_ = std::move(interpreter);
}

void RegisterScript::release() {
    // After a failed compile temporaryFileName_ holds a message instead of a path, so there is
    // nothing to delete.
    if (!temporaryFileName_.empty() && !compileFailed_) std::remove(temporaryFileName_.c_str());
    temporaryFileName_.clear();
    compileFailed_ = false;
}

// Without an interpreter the script is run to its end here and the result of runLines() is
// returned, or 1 without a port. With one, 0 means only that the line script is open: running_
// stays true and the caller goes on with stepLineScript() or runLineScript(). A script already
// running gives -1.
int RegisterScript::execute(ZolmarPort* port) {
    if (running_) return -1;
    running_ = true;
    if (!interpreter_) {
        int result = port != nullptr ? runLines(*port) : 1;
        running_ = false;
        return result;
    }
    if (lowerCaseExtension(fileName_) != "qvs") {
        // The file is opened as it is, so a compiled file or a failure remembered from an earlier
        // source no longer counts.
        release();
        errorMessage_.clear();
    } else {
        // A source edited since its compile is compiled again; a remembered failure stays
        // until the file name changes.
        if (!temporaryFileName_.empty() && !compileFailed_ && newerThan(fileName_, temporaryFileName_)) release();
        // The name is empty before the first compile and after release(). A failed compile fills
        // it with its message, which keeps this from trying again at each call.
        if (temporaryFileName_.empty()) compileSource();
    }
    // Stands as the status when the compile failed and nothing is opened.
    int32_t status = ZolmarScript::kFileNotFound;
    if (!compileFailed_) status = interpreter_->open(temporaryFileName_.empty() ? fileName_ : temporaryFileName_, port);
    lastStatus_ = status;
    if (status == ZolmarScript::kOk) {
        errorMessage_.clear();
        return 0;
    }
    // A failed compile has already left its own, more exact message, which the general status name
    // must not replace.
    if (errorMessage_.empty()) {
        errorMessage_ = ZolmarScript::statusName(status);
        if (!interpreter_->openProblem().empty()) errorMessage_ += " (" + interpreter_->openProblem() + ")";
    }
    logPrintf("ERROR line script %s: %s\n", fileName_.c_str(), errorMessage_.c_str());
    running_ = false;
    interpreter_->closeFile();
    interpreter_.reset();
    return -1;
}

// Runs the configured command with two more words, the source and then the file to write. On
// success temporaryFileName_ is the compiled file's path; on failure it is a message and
// compileFailed_ is set.
void RegisterScript::compileSource() {
    const std::string& command = getMorvexSettings().compileZiz;
    if (command.empty()) {
        errorMessage_ = TranslateString("compileZiz undefined!");
        temporaryFileName_ = errorMessage_;
        compileFailed_ = true;
        return;
    }
    std::error_code error;
    std::string folder = std::filesystem::temp_directory_path(error).string();
    if (error || folder.empty()) folder = "/tmp";
    std::string compiled = folder + "/XXXXXX";
    // mkstemp replaces the X's in the string itself and creates the file, so the name is unique
    // and already taken when the command starts.
    int descriptor = mkstemp(compiled.data());
    // The command is split before the file names are added, so a name with spaces stays one
    // argument.
    std::vector<std::string> words = platform::splitCommandWords(command);
    words.push_back(fileName_);
    words.push_back(compiled);
    const std::string commandText = joinCommandWords(words);
    // Stays -1 when no temporary file could be made, so that case and a command that could not be
    // run share the branch below.
    int exitStatus = -1;
    if (descriptor >= 0) {
        ::close(descriptor);
        logPrintf("INFO  compileZiz: %s\n", commandText.c_str());
        exitStatus = runCommandWords(words);
    }
    if (exitStatus < 0) {
        // Removes the file mkstemp created, which nobody else would delete, as its path is not
        // kept.
        if (descriptor >= 0) std::remove(compiled.c_str());
        const std::string failed = TranslateString("compileZiz failed!");
        errorMessage_ = failed + " " + commandText;
        temporaryFileName_ = failed;
        compileFailed_ = true;
        return;
    }
    // The compiled file is used whatever the command answered; a failing answer is noted.
    if (exitStatus != 0) logPrintf("WARN  compileZiz exit status %d: %s\n", exitStatus, commandText.c_str());
    temporaryFileName_ = compiled;
}

// Closes the script and its data files but keeps the interpreter, so execute() can open the script
// again. Clearing running_ also ends the loop in runLineScript().
void RegisterScript::finishLineScript(int32_t status) {
    lastStatus_ = status;
    interpreter_->closeFile();
    interpreter_->closeDataFiles();
    running_ = false;
}

int32_t RegisterScript::stepLineScript() {
    if (!interpreter_ || !running_) return ZolmarScript::kFileNotOpen;
    int32_t status = interpreter_->step();
    // Any status but kOk is final, the normal end of the script included, and the script is closed
    // before the caller sees it.
    if (status != ZolmarScript::kOk) finishLineScript(status);
    return status;
}

// Steps until the script ends and returns the status that ended it. A stop request is honoured
// between steps and counts as kOk; a script that was never started gives kFileNotOpen.
int32_t RegisterScript::runLineScript(const std::function<bool()>& stopRequested) {
    int32_t status = ZolmarScript::kFileNotOpen;
    while (running_) {
        if (stopRequested && stopRequested()) {
            finishLineScript(ZolmarScript::kOk);
            return ZolmarScript::kOk;
        }
        status = stepLineScript();
    }
    return status;
}

bool testScriptFile(const std::string& fileName) {
    // Never opened: in test mode the commands return before anything is written to the port.
    ZolmarPort unconnected;
    RegisterScript script(RegisterScript::kTest);
    if (script.load(fileName) != 0) return false;
    return script.runLines(unconnected) == 0;
}

bool testAllScriptFiles(const std::string& folder) {
    const char* const pattern = "*.qsf";
    logPrintf("INFO  script, testing all files, folder=%s, files=%s\n", folder.c_str(), pattern);
    bool allPassed = true;
    // The test stands left of the && so that it runs for each file; the other way round, the first
    // failure would skip the rest. A folder without matching files counts as passed.
    for (const std::string& name : listFilesOfFolder(folder, pattern, true, false))
        allPassed = testScriptFile(folder + "/" + name) && allPassed;
    return allPassed;
}
