/*
 * Turns an argument list or the lines of a command file into options and carries them out one
 * after another. Both sources end in commandStep, which picks one option word and lets runOption
 * fetch its parameters through getNextArg; a nested command file comes back into runCommandFile
 * from there. The shared state is the error text: the first failure fills it, and the loops and
 * steps test it before going on. Options act in the order given, so settings such as a port name
 * or firmware bounds must come before the option that uses them. resetRunSettings has to clear an
 * old error before another run.
 */
#include "scripting/ZolmarCommandLine.h"

#include "core/FileUtil.h"
#include "core/LogFile.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "drive/ZolmarLoadSave.h"
#include "platform/SerialLine.h"

#include <climits>

#include <cstdarg>
#include <strings.h>

namespace {

// Ends in a blank, so option texts are appended directly.
constexpr const char* kStep = "ZolmarCommandLine::commandStep ";

// Printing a null pointer with "%s" is undefined, so the traces pass their words through here.
const char* orNull(const char* text) { return text != nullptr ? text : "(null)"; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The argument before `index` for the "parameter expected" texts.
std::string argumentBefore(int count, const char* const* arguments, int index) {
    int before = index - 1;
    if (before < 0 || before >= count || arguments[before] == nullptr) return "???";
    return arguments[before];
}

}  // namespace

bool parseCommandLineNumber(const char* text, int32_t minimum, int32_t maximum, int32_t& value) {
    int64_t number = 0;
    // The forms of both script kinds: "-5", "+5", "0x10", "0X10".
    if (text == nullptr || !parseWholeNumber(text, NumberForm::DecimalOrHexadecimal, minimum, maximum, number))
        return false;
    // Both bounds passed to the parser are 32-bit values, so the narrowing loses nothing.
    value = int32_t(number);
    return true;
}

// Quotes may open in the middle of a word: the line -let a"b c"d gives the two arguments -let and
// ab cd. There is no escape for a quote character.
std::vector<std::string> splitCommandLine(const std::string& line) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;  // `current` has at least one character
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (isBlank(c)) {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else if (c == '"') {
            // Without a closing quote the rest of the line belongs to the argument, blanks
            // included, and setting i to the line size ends the loop.
            size_t close = line.find('"', i + 1);
            size_t end = close == std::string::npos ? line.size() : close;
            // An empty pair of quotes leaves inArgument as it was, so a""b is still the one
            // argument ab and a lone pair gives none.
            if (end > i + 1) {
                current.append(line, i + 1, end - i - 1);
                inArgument = true;
            }
            i = end;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) arguments.push_back(current);
    // commandStep takes a single empty argument for a blank line and goes on without an error.
    if (arguments.empty()) arguments.emplace_back();
    return arguments;
}

void ZolmarCommandLine::commandFileOutput(const std::string& text) { logWrite(text, false); }

// Formats first and then goes through the virtual commandFileOutput, so a derived class that
// redirects the output gets these texts too.
void ZolmarCommandLine::outputPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = stringPrintfV(format, args);
    va_end(args);
    commandFileOutput(text);
}

// The first error wins: what fails later as a consequence does not replace the cause.
void ZolmarCommandLine::fail(const std::string& text) {
    if (!errorText_.empty()) return;
    errorText_ = text;
    // Whatever operation a stop ended (a sleep, a file, a load, a save, a script), the run's
    // error says what stopped it: a signal is named, not only that something ended.
    if (stopRequested()) {
        // One copy of the reason serves both the search and the append, because another thread may
        // change it in between. Callers that put the reason into their text already do not get it
        // twice.
        const std::string why = stopReason();
        if (errorText_.find(why) == std::string::npos) errorText_ += ", " + why;
    }
}

// The base folder and a pending stop request are also left alone; requestStop(false) has to clear
// the stop before the next run.
void ZolmarCommandLine::resetRunSettings() {
    depth_ = 0;
    baudRate_ = 0;
    portName_.clear();
    fileVersion_ = 1.0;
    verbose_ = 100;
    firmwareMin_ = 0;
    firmwareMax_ = 0;
    errorText_.clear();
    unsavedRead_.clear();
}

// An error text left from an earlier run keeps the loop from starting and makes the result false.
bool ZolmarCommandLine::runArguments(int count, const char* const* arguments) {
    if (count <= 1) return false;
    int index = 1;
    // While this is set, runCommandFile leaves registers that were not read unreported, so options
    // after a "-commandfile" still run before the failure is raised.
    argumentsRunning_ = true;
    // A stop (a close signal) ends the run before its next option, as it ends a file.
    while (errorText_.empty() && !stopRequested()) {
        if (!commandStep(count, arguments, index) || index >= count) break;
    }
    // A run a stop cut short did not go well, also when the stop came during its last option.
    if (errorText_.empty() && stopRequested()) fail("ZolmarCommandLine::runArguments " + stopReason());
    argumentsRunning_ = false;
    reportUnsavedRead();
    return errorText_.empty();
}

// fail keeps an earlier error, so the missing registers show up only when nothing else went wrong.
// The list is emptied either way and is not reported a second time.
void ZolmarCommandLine::reportUnsavedRead() {
    if (unsavedRead_.empty()) return;
    fail(std::string(kStep) + "commandRegistersPortToMaps failed registers not read from the drive: " +
         ZolmarLoadSave::registerNames(unsavedRead_));
    unsavedRead_.clear();
}

// The result points into the argument list or into variables_, so it is valid no longer than
// those. A variable's value is used as it stands and not looked up again, and an "@name" that is
// not defined is passed on with its "@".
const char* ZolmarCommandLine::getNextArg(int count, const char* const* arguments, int& index) {
    if (index < 0 || index >= count || arguments == nullptr) {
        fail("ZolmarCommandLine::getNextArg parameter expected after " + argumentBefore(count, arguments, index));
        return nullptr;
    }
    const char* argument = arguments[index];
    // The index moves before the null test, which is why the error below names the argument before
    // index - 1.
    ++index;
    if (verbose_ >= kVerboseArguments) outputPrintf("ZolmarCommandLine::getNextArg %s\n", orNull(argument));
    if (argument == nullptr) {
        fail("ZolmarCommandLine::getNextArg parameter is NULL after " + argumentBefore(count, arguments, index - 1));
        return nullptr;
    }
    if (argument[0] != '@') return argument;
    auto found = variables_.find(argument + 1);
    if (found == variables_.end()) return argument;
    if (verbose_ >= kVerboseArguments) outputPrintf("ZolmarCommandLine::getNextArg lookup=%s\n", found->second.c_str());
    return found->second.c_str();
}

// False covers both an error and a harmless end such as a comment; callers tell them apart by the
// error text.
bool ZolmarCommandLine::commandStep(int count, const char* const* arguments, int& index) {
    if (index < 0 || index >= count || !errorText_.empty()) return false;
    if (arguments == nullptr) {
        fail("ZolmarCommandLine::commandStep argv==NULL");
        return false;
    }
    const char* argument = arguments[index];
    ++index;
    if (verbose_ >= kVerboseSteps) outputPrintf("ZolmarCommandLine::commandStep %s\n", orNull(argument));
    if (argument == nullptr) {
        fail("ZolmarCommandLine::commandStep argv[i]==NULL");
        return false;
    }
    // Just an empty word at the very end passes. An empty word with others after it goes to
    // runOption and fails as unknown.
    if (argument[0] == 0 && index == count) return true;
    // A comment ends the list without an error: in a command file the next line follows, in the
    // program's argument list the whole run is over.
    if (argument[0] == '#' || (argument[0] == '/' && argument[1] == '/')) return false;
    runOption(argument, count, arguments, index);
    return errorText_.empty();
}

// Each branch takes its parameters in order through the shared index, so the index ends up behind
// the last one consumed. Failures are left in the error text, which commandStep tests afterwards.
void ZolmarCommandLine::runOption(const char* option, int count, const char* const* arguments, int& index) {
    // Upper and lower case are the same in option words: "-LET" is "-let".
    auto is = [option](const char* name) { return strcasecmp(option, name) == 0; };
    auto next = [&]() { return getNextArg(count, arguments, index); };
    // A FILE parameter: the text as given and its full path; false when missing.
    std::string file, path;
    // The file as given and its full path, or once when they are the same.
    auto named = [&]() { return file == path ? file : file + ", " + path; };
    auto nextFile = [&]() {
        const char* name = next();
        if (name == nullptr) return false;
        file = name;
        path = makeFullPath(file);
        return true;
    };
    // A number that does not read whole is no number: nothing changes and the run ends.
    // Times, bounds and rates are never negative: "-sleepms -5" is a typing error, not "no sleep".
    auto nextNumber = [&](int32_t& target, int32_t minimum = INT32_MIN) {
        const char* text = next();
        if (text == nullptr) return false;
        if (parseCommandLineNumber(text, minimum, INT32_MAX, target)) return true;
        fail(std::string(kStep) + "bad number for " + option + ": " + text);
        return false;
    };
    // The option's error text with the reason the operation gave.
    failureDetail_.clear();
    // The option's text names the file already: a reason that begins with its name again
    // keeps only the reason.
    auto failWithDetail = [this, &path](std::string text) {
        std::string detail = failureDetail_;
        // With the path /a/b.txt the reason "/a/b.txt: no header" becomes "no header". The 2 is
        // the length of both joints and must change with them.
        for (const char* joint : {": ", ", "}) {
            if (!path.empty() && detail.starts_with(path + joint)) detail.erase(0, path.size() + 2);
        }
        // back() needs a text that is not empty, which holds because the callers start theirs with
        // kStep.
        if (!detail.empty()) text += (text.back() == ' ' ? "" : ", ") + detail;
        fail(text);
    };

    if (is("-let")) {
        const char* name = next();
        if (name == nullptr) return;
        std::string key = name;  // the value's lookup may reuse storage of the map
        const char* value = next();
        if (value == nullptr) return;
        // emplace leaves an existing entry as it is: after "-let a 1" a second "-let a 2" still
        // gives 1. The value is stored already resolved, so "-let b @a" copies what a holds now.
        variables_.emplace(key, value);
    } else if (is("-sleepms")) {
        int32_t milliseconds = 0;
        // The result is not looked at; a sleep cut short by a stop is noticed by the loops, which
        // test stopRequested before the next option.
        if (nextNumber(milliseconds, 0)) commandSleep(milliseconds);
    } else if (is("-verbose")) {
        // No minimum here: a level below 10, also a negative one, silences every trace in this
        // class.
        nextNumber(verbose_);
    } else if (is("-firmwareMin")) {
        // A bound of 0 means no bound in testFirmwareVersion.
        nextNumber(firmwareMin_, 0);
    } else if (is("-firmwareMax")) {
        nextNumber(firmwareMax_, 0);
    } else if (is("-baudrate")) {
        // A rate the serial line cannot take is refused here, naming the option, not later as
        // a port that would not open.
        int32_t rate = 0;
        // The minimum is 1 because a stored rate of 0 stands for "none given".
        if (!nextNumber(rate, 1)) return;
        if (!platform::isSupportedBaudRate(uint32_t(rate))) {
            fail(std::string(kStep) + "bad baud rate for " + option + ": " + std::to_string(rate));
            return;
        }
        baudRate_ = rate;
    } else if (is("-portname")) {
        if (const char* name = next()) portName_ = name;
    } else if (is("-fileversion")) {
        const char* version = next();
        if (version == nullptr) return;
        // Compared as text, so "1" or "1.10" is refused although it is the same number.
        if (std::string(version) == "1.0") {
            fileVersion_ = 1.0;
        } else if (std::string(version) == "1.1") {
            fileVersion_ = 1.1;
        } else {
            fail(std::string(kStep) + "bad fileversion, allowed 1.0 or 1.1, " + version);
        }
    } else if (is("-regidDef")) {
        if (!nextFile()) return;
        if (!commandReadRegidDefFile(path)) failWithDetail(std::string(kStep) + "commandReadRegidDefFile failed " + file);
    } else if (is("-openport")) {
        if (!commandOpenPort(portName_)) failWithDetail(std::string(kStep) + "commandOpenPort failed " + portName_);
    } else if (is("-closeport")) {
        if (!commandClosePort()) fail(std::string(kStep) + "commandClosePort failed ");
    } else if (is("-runscript")) {
        if (!nextFile()) return;
        if (!commandLoadAndExecuteScript(path))
            failWithDetail(std::string(kStep) + "commandLoadAndExecuteScript failed " + named());
    } else if (is("-registersFileToMaps")) {
        if (!nextFile()) return;
        // Emptied first, so registers of an earlier load do not mix with those of this file.
        registers_.clear();
        if (!commandRegistersFileToMaps(path, registers_))
            failWithDetail(std::string(kStep) + "commandRegistersFileToMaps failed " + named());
    } else if (is("-registersMapsToPort")) {
        // The registers may come from several sources by now, so the error text names "maps" in
        // place of a file.
        if (!testFirmwareVersion("maps", "maps")) return;
        if (!commandRegistersMapsToPort(registers_)) failWithDetail(std::string(kStep) + "commandRegistersMapsToPort failed ");
    } else if (is("-registersPortToMaps")) {
        registers_.clear();
        unsavedRead_.clear();
        if (commandRegistersPortToMaps(registers_)) return;
        // Registers read with others missing may still go beside a saved file: the failure
        // waits for a save, or for the end of the run.
        if (!registers_.empty() && !registers_.unread.empty()) {
            unsavedRead_ = registers_.unread;
            return;
        }
        // Reached when nothing was read, or when the operation failed without listing unread
        // registers: there is nothing worth saving, so the run ends at once.
        failWithDetail(std::string(kStep) + "commandRegistersPortToMaps failed ");
    } else if (is("-registersMapsToFile")) {
        if (!nextFile()) return;
        if (!commandRegistersWriteMapsToFrom(path, registers_, fileVersion_))
            failWithDetail(std::string(kStep) + "commandRegistersWriteMapsToFrom failed " + named());
    } else if (is("-loadregisters")) {
        if (!nextFile()) return;
        registers_.clear();
        if (!commandRegistersFileToMaps(path, registers_)) {
            failWithDetail(std::string(kStep) + "commandRegistersFileToMaps failed " + named());
            return;
        }
        // The check looks up the version in the set just loaded, so it has to follow the load, and
        // it precedes the write so that a drive outside the bounds receives nothing.
        if (!testFirmwareVersion(file, path)) return;
        if (!commandRegistersMapsToPort(registers_)) {
            failWithDetail(std::string(kStep) + "commandRegistersMapsToPort failed " + path);
        }
    } else if (is("-commandfile")) {
        if (!nextFile()) return;
        // The result can be dropped, since runCommandFile leaves its failures in the error text.
        runCommandFile(path);
    } else {
        fail(std::string(kStep) + "unknown: " + option);
    }
}

// Lines are split and handed to commandStep; a "-commandfile" among them calls this method again,
// with folder and separator saved around the inner file.
bool ZolmarCommandLine::runCommandFile(const std::string& name) {
    if (!errorText_.empty()) return false;
    if (name.empty()) {
        fail("ZolmarCommandLine::runCommandFile file name is empty");
        return false;
    }
    // A file that runs itself ends here with an error.
    if (depth_ > kMaxCommandFileDepth) {
        fail("ZolmarCommandLine::runCommandFile nesting too deep " + name);
        return false;
    }
    std::string why;
    bool missing = false;
    FILE* file = openFileLogged(name.c_str(), "r", true, true, &why, &missing);
    if (file == nullptr) {
        // Only a file that is not there is "not found"; a FIFO, a folder or a file without
        // read permission says what it is.
        fail("ZolmarCommandLine::runCommandFile " + std::string(missing ? "file not found: " : "not a readable file: ") +
             name + " (" + why + ")");
        return false;
    }
    // A byte order mark would otherwise stick to the first option and make it unknown.
    skipByteOrderMark(file);
    std::string savedFolder = baseFolder_;
    std::string savedSeparator = separator_;
    size_t lastSeparator = name.find_last_of("/\\");
    // The separator stays on the folder: "jobs/a.txt" gives "jobs/". A bare "a.txt" gives an empty
    // folder, and names inside it are then used as written.
    baseFolder_ = lastSeparator == std::string::npos ? std::string() : name.substr(0, lastSeparator + 1);
    ++depth_;

    // Lines are read whole: a long line never splits into a second command.
    std::string line;
    while (errorText_.empty() && readWholeLine(line, file)) {
        logPrintf("INFO  getLine: %s\n", line.c_str());
        if (verbose_ >= kVerboseSteps) outputPrintf("ZolmarCommandLine::runCommandFile, line:%s\n", line.c_str());
        std::vector<std::string> words = splitCommandLine(line);
        std::vector<const char*> arguments;
        // The pointers lead into words, which must stay unchanged until the line has run.
        for (const std::string& word : words) arguments.push_back(word.c_str());
        int count = int(arguments.size());
        int index = 0;
        // A comment or the end of the line ends this inner loop alone; the outer one goes on as
        // long as there is no error.
        while (errorText_.empty() && index < count && !stopRequested() &&
               commandStep(count, arguments.data(), index)) {
        }
        // A stopped file is not a file that went well.
        if (errorText_.empty() && stopRequested()) fail("ZolmarCommandLine::runCommandFile " + stopReason() + ": " + name);
    }
    // Tells a read error from the normal end of the file, and must be asked before the file is
    // closed.
    if (std::ferror(file)) fail("ZolmarCommandLine::runCommandFile read error: " + name);

    // No return stands between the increment of depth_ and this point, so depth, file and folder
    // are restored after failures too.
    --depth_;
    closeFile(file);
    baseFolder_ = savedFolder;
    separator_ = savedSeparator;
    // Reports for a file run directly, and then for the outermost one; under runArguments that
    // method does it.
    if (depth_ == 0 && !argumentsRunning_) reportUnsavedRead();
    return true;
}

// With both bounds at 0 the drive is not even asked. Otherwise the register set must hold a
// version too, though it is the drive's value that is compared.
bool ZolmarCommandLine::testFirmwareVersion(const std::string& name, const std::string& path) {
    if (!errorText_.empty()) return false;
    if (firmwareMin_ == 0 && firmwareMax_ == 0) return true;
    std::string problem;
    uint16_t drive = 0;
    int32_t fileValue = 0;
    Regid version(0x1b);
    if (!commandReadRegister(version, drive)) {
        drive = 0;
        problem = "unable to read version from drive " + name + ", " + path;
    } else {
        auto found16 = registers_.values16.find(version);
        auto found32 = registers_.values32.find(version);
        // The version may be stored as a 16-bit or a 32-bit register; the 16-bit map is looked at
        // first.
        if (found16 != registers_.values16.end()) {
            fileValue = found16->second;
        } else if (found32 != registers_.values32.end()) {
            fileValue = int32_t(found32->second);
        } else {
            problem = "no version in registers file " + name + ", " + path;
        }
        if (problem.empty()) {
            // The bounds themselves are allowed: with a minimum of 100 a drive at 100 passes and
            // one at 99 is too low.
            if (firmwareMin_ != 0 && int32_t(drive) < firmwareMin_) {
                problem = "drive too low " + name + ", " + path;
            } else if (firmwareMax_ != 0 && int32_t(drive) > firmwareMax_) {
                problem = "drive too high " + name + ", " + path;
            }
        }
    }
    if (!problem.empty()) fail("ZolmarCommandLine::testFirmwareVersion " + problem);
    if (verbose_ >= kVerboseFirmware) {
        outputPrintf("ZolmarCommandLine::testFirmwareVersion drive=%d file=%d min=%d max=%d error=%s\n", int(drive),
                     int(fileValue), int(firmwareMin_), int(firmwareMax_), problem.c_str());
    }
    return errorText_.empty();
}

// Names with a colon as second character or a leading slash or backslash count as absolute and
// stay as they are. From "jobs/a.txt", the name "b.txt" becomes "jobs/b.txt".
std::string ZolmarCommandLine::makeFullPath(const std::string& name) const {
    if (baseFolder_.empty()) return name;
    if ((name.size() > 1 && name[1] == ':') || (!name.empty() && (name[0] == '/' || name[0] == '\\'))) return name;
    char last = baseFolder_.back();
    if (last == '/' || last == '\\') return baseFolder_ + name;
    return baseFolder_ + separator_ + name;
}
