/*
 * Runs the short command texts that controls carry, such as "variable=x;sleepMs=100", together
 * with a control's URL, program, script and expression. A click passes the URL guard and the
 * question, then runs these parts in a fixed order, the command text last. That text is worked off
 * from a list of pending commands, so a sleep can hand the remainder to a timer. Drive writes go
 * to the drive worker, and their results come back through one hand-off that first checks whether
 * the same shell is still installed. Machine commands are counted in a process-wide queue with a
 * limit.
 */
#include "widgets/ActionLanguage.h"

#include "core/GlobalExpressionLists.h"
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/NumberText.h"
#include "core/TranslateString.h"
#include "core/WidgetHelperText.h"
#include "drive/RegidTextList.h"
#include "drive/ZolmarPort.h"
#include "platform/ProcessLauncher.h"
#include "settings/FileStringInfo.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/BitSelection.h"
#include "widgets/DriveWorker.h"
#include "widgets/UiHandOff.h"
#include "widgets/WidgetRegisterIO.h"

#include <cctype>
#include <cstdlib>
#include <deque>
#include <optional>
#include <utility>

namespace {

// Splitting at ";" and expanding a variable each add one level. Texts at depth 5 still run and
// those at 6 are dropped, which ends a variable that names itself.
constexpr int32_t kMaxDepth = 5;

enum class Command {
    kSleepMs, kReadAllFromDrive, kReadFromDrive, kVariableAndReset, kVariable, kSaveFile, kLoadFile,
    kEvalVisible, kSetFocus, kIncValue, kAddLog, kMachine, kMenuSelect,
};

struct CommandName {
    const char* name;
    Command command;
    // Put in front of the value to form the machine command's text; null for the commands that are
    // not machine commands.
    const char* machinePrefix = nullptr;
};

// Tried in this order; the first name found wins.
constexpr CommandName kCommands[] = {
    {"sleepMs", Command::kSleepMs},
    {"readAllFromDrive", Command::kReadAllFromDrive},
    {"readFromDrive", Command::kReadFromDrive},
    {"variableAndReset", Command::kVariableAndReset},
    {"variable", Command::kVariable},
    {"saveFile", Command::kSaveFile},
    {"loadFile", Command::kLoadFile},
    {"evalVisible", Command::kEvalVisible},
    {"setFocus", Command::kSetFocus},
    {"incValue", Command::kIncValue},
    {"addLog", Command::kAddLog},
    {"loadMachine", Command::kMachine, "add "},
    {"loadEachMachine", Command::kMachine, "addEach "},
    {"queueMachine", Command::kMachine, "queue "},
    {"gotoMachine", Command::kMachine, "goto "},
    {"enableMachine", Command::kMachine, "enable "},
    {"tickMachine", Command::kMachine, "tick "},
    {"tickEachMachine", Command::kMachine, "tickEach "},
    {"menuMachine", Command::kMachine, "menu "},
    {"reloadMachine", Command::kMachine, "reload "},
    {"reloadEachMachine", Command::kMachine, "reloadEach "},
    {"menuSelect", Command::kMenuSelect},
};

// The cast matters: std::isalnum is undefined for a negative char, as a UTF-8 byte can be.
bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

struct ParsedCommand {
    const CommandName* name = nullptr;
    // Empty both when there is no "=" and when nothing follows it.
    std::string value;
};

// The name must stand at a word start and end there (at "=", a blank or the text's end), so
// "variable" is not found inside "variableAndReset". The value is what follows its "=".
std::optional<ParsedCommand> findCommand(const std::string& command) {
    // The table's order counts before the place in the text: a name further up wins even if
    // another one stands earlier in the command.
    for (const CommandName& entry : kCommands) {
        const std::string name = entry.name;
        for (size_t at = command.find(name); at != std::string::npos; at = command.find(name, at + 1)) {
            // Only this occurrence is rejected; the search goes on one character later, as the
            // same name may still stand alone further along.
            if (at > 0 && isWordCharacter(command[at - 1])) continue;
            const size_t end = at + name.size();
            if (end < command.size() && isWordCharacter(command[end])) continue;
            ParsedCommand parsed{&entry, {}};
            if (end < command.size() && command[end] == '=') parsed.value = command.substr(end + 1);
            return parsed;
        }
    }
    return std::nullopt;
}

// A whole decimal or "0x" number of 32 bits; 0 for anything else ("012" is twelve, and a
// number beyond 32 bits is not wrapped into a small one).
int32_t valueAsInt(const std::string& value) {
    int64_t number = 0;
    // The range runs from the lowest signed to the highest unsigned value, so both "-5" and
    // "0xFFFFFFFF" are accepted.
    if (!parseWholeNumber(value, NumberForm::DecimalOrHexadecimal, INT32_MIN, UINT32_MAX, number)) return 0;
    // Keeps the low 32 bits as a signed number: "0xFFFFFFFF" is 4294967295 and becomes -1, while
    // "-5" stays -5.
    return int32_t(uint32_t(uint64_t(number)));
}

void showDriveNotOnline() {
    externErrorBox("Drive is not online!", "Error");
}

// Where an action's drive work hands its end back to the user-interface thread. Lives as long
// as the program; what comes back checks that the shell it serves is still installed.
const UiHandOff& actionHandOff() {
    static const UiHandOff handOff;
    return handOff;
}

// Compares addresses only and never looks into `shell`, which may already be gone when late work
// asks.
bool stillInstalled(const ShellServices* shell) { return getShellServices() == shell; }

// The commands of an action not yet run, each text with its nesting depth, front first.
struct ActionCommands {
    // Parts and variable contents are put in at the front, so they run before whatever was already
    // waiting.
    std::deque<std::pair<std::string, int32_t>> texts;
    const void* pageLink = nullptr;
    // Once the run goes on later (after a "sleepMs="), the writer it goes on with.
    std::shared_ptr<ActionRegisterWriter> keptWriter;
};

// A register write on the port as an action asks it, without the drive.
struct PreparedWrite {
    Regid regid;
    int32_t value = 0;
    // Empty when the whole register is written.
    std::optional<BitField> bits;
    // Points into this object, so the PreparedWrite must outlive the use of the result.
    const BitField* selected() const { return bits ? &*bits : nullptr; }
};

// Order matters: the register's expansion index is refreshed first, because the clamping below
// works on the refreshed register.
PreparedWrite prepareWrite(ZolmarPort& port, const Regid& target, int64_t value, const BitField* bits) {
    PreparedWrite write{target, 0, std::nullopt};
    refreshRegidExpansionIndex(write.regid);
    // A bit field that selects nothing counts as none. ActionItemThings::run passes its field
    // every time, so a default one must lead to a whole-register write here.
    if (bits && selectsBits(*bits)) write.bits = *bits;
    const int32_t bitCount = write.bits ? bitFieldWidth(*write.bits) : 0;
    // Clamped while still 64 bits wide; narrowing first could turn a large value into a small one
    // that looks valid.
    write.value = int32_t(clampToRegisterRange(value, write.regid, port, bitCount, write.bits && write.bits->isSigned));
    return write;
}

// Needed ahead of runCommand, whose timer callback takes up this loop again.
void runCommands(ActionCommands run, ShellServices& shell, ActionRegisterWriter* writer);

// One command; false when the commands after it were left to run later.
bool runCommand(const std::string& command, int32_t depth, ActionCommands& run, ShellServices& shell,
                ActionRegisterWriter* writer) {
    std::optional<ParsedCommand> parsed = findCommand(command);
    // An unknown command is skipped and the ones after it still run; verifyAction is what logs it.
    if (!parsed) return true;
    const std::string& value = parsed->value;
    ExpressionItemList& globals = getGlobalExpressionItemList();
    switch (parsed->name->command) {
    case Command::kSleepMs: {
        const int32_t ms = valueAsInt(value);
        // No number, zero or a negative one means no sleep: the next command follows at once.
        if (ms < 1) break;
        // The rest of the action follows the sleep; the window thread does not wait for it.
        if (writer && !run.keptWriter) run.keptWriter = writer->keepForLater();
        // The pending commands move into the timer, so the caller's `run` is used up. They take a
        // writer of their own along, since the one passed in is only borrowed for this call; a
        // second sleep uses the kept one again.
        shell.runAfter(ms, [run = std::move(run), shell = &shell]() mutable {
            if (!stillInstalled(shell)) return;
            // Still valid after the move below: the shared pointer travels with `run` into
            // runCommands, which holds it until it returns.
            ActionRegisterWriter* later = run.keptWriter.get();
            runCommands(std::move(run), *shell, later);
        });
        // Makes runCommands stop, as its list has just been moved away.
        return false;
    }
    case Command::kReadAllFromDrive: shell.postUpdateAll(); break;
    case Command::kReadFromDrive: {
        // An action run without a writer has no drive to read from, so the command does nothing
        // and shows no box.
        if (!writer || value.empty()) break;
        if (!writer->isOnline()) {
            showDriveNotOnline();
            break;
        }
        std::vector<Regid> regids;
        for (const std::string& name : splitString(value, ",")) {
            std::string trimmed = name;
            trimBlanks(trimmed);
            const Regid regid = Regid::fromText(trimmed);
            // Names that give register id 0 are left out; the others keep their order, duplicates
            // included.
            if (regid.id() != 0) regids.push_back(regid);
        }
        // Told once the drive took the writes asked before (the short lane keeps their order),
        // so the controls read what the action wrote.
        runOnDriveWorker(actionHandOff(), [] {}, [regids, shell = &shell, pageLink = run.pageLink] {
            // Checked when the work comes back, because the shell may have been replaced while the
            // worker was busy.
            if (!stillInstalled(shell)) return;
            for (const Regid& regid : regids) shell->notifyRegisterToRead(regid, pageLink);
        });
        break;
    }
    case Command::kVariableAndReset: {
        std::string held;
        globals.takeString(value, held);
        // Runs ahead of the remaining commands, one level deeper, just as for "variable" below.
        if (!held.empty()) run.texts.emplace_front(held, depth + 1);
        break;
    }
    case Command::kVariable: {
        std::string held;
        globals.getString(value, held);
        // With "a" holding "p;q", the text "variable=a;addLog=x" runs p, then q, then addLog. An
        // empty variable adds nothing.
        if (!held.empty()) run.texts.emplace_front(held, depth + 1);
        break;
    }
    case Command::kSaveFile: shell.postRegisterFileRequest(true, value); break;
    case Command::kLoadFile: shell.postRegisterFileRequest(false, value); break;
    case Command::kEvalVisible: shell.postEvalVisible(); break;
    case Command::kSetFocus: shell.postSetFocus(value); break;
    // A value that is not a number is posted as 0.
    case Command::kIncValue: shell.postIncValue(valueAsInt(value)); break;
    // Variables are filled in when the command runs, so the log shows what earlier commands of the
    // same action left in them.
    case Command::kAddLog: shell.postLog(ActionItemThings::expandVariables(value)); break;
    // The result is not looked at: when the queue is full this command is lost and the action goes
    // on.
    case Command::kMachine: ActionItemThings::addPendingMachineEvent(shell, parsed->name->machinePrefix, value); break;
    case Command::kMenuSelect: shell.postMenuCommand(value); break;
    }
    return true;
}

// A list instead of recursion: everything still to do is in `run`, so a sleep can carry it away
// whole.
void runCommands(ActionCommands run, ShellServices& shell, ActionRegisterWriter* writer) {
    while (!run.texts.empty()) {
        auto [text, depth] = std::move(run.texts.front());
        run.texts.pop_front();
        // Drops just this text; the others in the list still run.
        if (depth > kMaxDepth) continue;
        if (text.find(';') != std::string::npos) {
            const std::vector<std::string> parts = splitString(text, ";");
            // Put in from last to first because each goes to the front: for "a;b;c" c goes in
            // first and a last, so a runs first.
            for (auto part = parts.rbegin(); part != parts.rend(); ++part) run.texts.emplace_front(*part, depth + 1);
            continue;
        }
        trimBlanks(text);
        if (text.empty()) continue;
        // After false `run` has been moved into the timer and must not be touched again.
        if (!runCommand(text, depth, run, shell, writer)) return;
    }
}

std::mutex urlGuardMutex;
// Shared by all action items: a URL opened by one holds back clicks on the others too. Guarded by
// the mutex above.
std::optional<ActionItem::Clock::time_point> lastUrlClick;

}  // namespace

bool ProcessDesktopLauncher::openInBrowser(const std::string& url) {
    // Without the toolkit's launcher, the desktop's opener takes the URL as one argument.
    std::string error;
    // The URL is one element of the argument list, so blanks in it do not split it. The error text
    // is dropped; the caller learns only success or failure.
    return platform::startProcess({"xdg-open", url}, error);
}

int32_t ProcessDesktopLauncher::runProgram(const std::vector<std::string>& arguments, std::string& error) {
    return platform::runProcess(arguments, error);
}

bool ProcessDesktopLauncher::startProgram(const std::vector<std::string>& arguments, std::string& error,
                                          ProgramEnded ended) {
    // With no one to tell about the end, no callback or hand-off is needed.
    if (!ended) return platform::startProcess(arguments, error);
    // The reaper reports on its own thread; the end is shown on the user-interface thread.
    static const UiHandOff launches;
    return platform::startProcess(arguments, error, [ended = std::move(ended)](int exitCode) {
        launches.post([ended, exitCode] { ended(int32_t(exitCode)); });
    });
}

bool PortRegisterWriter::isOnline() { return port_.isOpen(); }

// Writes in place: `written` is called before this returns, on the calling thread, and not at all
// if the write fails. It gets `target`, which write() may have changed.
void ActionRegisterWriter::writeThen(const Regid& regid, int64_t value, const BitField* bits, Written written) {
    Regid target = regid;
    if (write(target, value, bits) && written) written(target);
}

bool PortRegisterWriter::write(Regid& regid, int64_t value, const BitField* bits) {
    const PreparedWrite write = prepareWrite(port_, regid, value, bits);
    // Gives the caller the register actually addressed, with its expansion index refreshed.
    regid = write.regid;
    return writeRegisterBits(port_, write.value, write.regid, write.selected());
}

void PortRegisterWriter::writeThen(const Regid& regid, int64_t value, const BitField* bits, Written written) {
    // The register and the clamped value are decided here; the drive is asked on the worker.
    auto write = std::make_shared<const PreparedWrite>(prepareWrite(port_, regid, value, bits));
    // Shared by the two callbacks below: the worker sets it and the second one reads it
    // afterwards. It starts as false, so `written` is called only after a write that succeeded.
    auto ok = std::make_shared<bool>(false);
    // The callbacks hold the port's address and shared data but not this writer, which may be gone
    // before they run. The port itself must outlive them.
    runOnDriveWorker(
        actionHandOff(),
        [port = &port_, write, ok] { *ok = writeRegisterBits(*port, write->value, write->regid, write->selected()); },
        [write, ok, written = std::move(written)] {
            if (*ok && written) written(write->regid);
        });
}

std::shared_ptr<ActionRegisterWriter> PortRegisterWriter::keepForLater() const {
    return std::make_shared<PortRegisterWriter>(port_);
}

// Only counts places; the text is used for the log alone. Each true must be matched by one
// taken(), or the place stays occupied until reset().
bool MachineCommandQueue::reserve(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (waiting_ < kLimit) {
        ++waiting_;
        return true;
    }
    // A full queue is logged once, not for each refused command; only reset() allows the message
    // again.
    if (!fullLogged_) {
        fullLogged_ = true;
        logPrintf("ERROR ActionItemThings::addPendingMachineEvent(%s) event queue too big %d\n", text.c_str(),
                  waiting_);
    }
    return false;
}

void MachineCommandQueue::taken() {
    std::lock_guard lock(mutex_);
    // Stops at zero, so a command taken after a reset() does not make the count negative.
    if (waiting_ > 0) --waiting_;
}

int32_t MachineCommandQueue::waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
}

void MachineCommandQueue::reset() {
    std::lock_guard lock(mutex_);
    waiting_ = 0;
    fullLogged_ = false;
}

MachineCommandQueue& machineCommandQueue() {
    static MachineCommandQueue queue;
    return queue;
}

bool ActionItemThings::verifyAction(const std::string& text, int32_t depth) {
    // Refuses depth 6, the same limit at which runCommands drops a text. Variables are not
    // followed here, since their contents are known only when the action runs.
    if (depth >= kMaxDepth + 1) {
        logPrintf("ERROR ActionItemThings::verifyAction(%s) action recursion too deep\n", text.c_str());
        return false;
    }
    if (text.find(';') != std::string::npos) {
        bool allPass = true;
        // The call stands before "&&" so that it is made even after a failure, and each bad part
        // gets its own log line.
        for (const std::string& part : splitString(text, ";")) allPass = verifyAction(part, depth + 1) && allPass;
        return allPass;
    }
    std::string command = text;
    trimBlanks(command);
    // Empty parts are allowed, as after a closing ";".
    if (command.empty()) return true;
    std::optional<ParsedCommand> parsed = findCommand(command);
    bool passes = parsed.has_value();
    // Only the file commands have their value checked, and only when there is one.
    if (passes && (parsed->name->command == Command::kSaveFile || parsed->name->command == Command::kLoadFile) &&
        !parsed->value.empty()) {
        FileStringInfo info;
        passes = info.set(parsed->value);
    }
    if (!passes) logPrintf("ERROR ActionItemThings::verifyAction(%s) action not recognised\n", text.c_str());
    return passes;
}

void ActionItemThings::runAction(const std::string& text, ShellServices& shell, ActionRegisterWriter* writer,
                                 const void* pageLink, int32_t depth) {
    ActionCommands run;
    run.texts.emplace_back(text, depth);
    run.pageLink = pageLink;
    runCommands(std::move(run), shell, writer);
}

// Replaces each name between two "@" by the variable's text: with v holding 150, "Speed @v@ now"
// gives "Speed 150 now". The inserted text is not searched for further names.
std::string ActionItemThings::expandVariables(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '@') {
            out += text[at++];
            continue;
        }
        size_t end = text.find('@', at + 1);
        // Without a closing "@" the rest of the text is the name, and `at` then lies past the end,
        // which ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string held;
        getGlobalExpressionItemList().getString(text.substr(at + 1, end - at - 1), held);
        out += held;
        at = end + 1;
    }
    return out;
}

bool ActionItemThings::addPendingMachineEvent(ShellServices& shell, const std::string& prefix,
                                              const std::string& argument) {
    // An argument starting with "now" skips the queue and its limit: "goto " with "now5" executes
    // "goto 5" at once and returns the shell's own result.
    if (argument.starts_with("now")) return shell.executeMenuAction(prefix + argument.substr(3));
    const std::string text = prefix + argument;
    // The place is taken before posting, so nothing is posted beyond the limit.
    if (!machineCommandQueue().reserve(text)) return false;
    shell.postMachineCommand(text);
    return true;
}

void takeActionTexts(ActionItemThings& things, const MorvexSettingsGUIElement& element, const void* pageLink) {
    things.url = element.url;
    things.command = element.command;
    things.script = element.script;
    things.action = element.action;
    // Only logs what is wrong; the action is kept and can still be run.
    if (!things.action.empty()) ActionItemThings::verifyAction(things.action);
    things.pageLink = pageLink;
}

void initActionItem(ActionItemThings& things, const MorvexSettingsGUIElement& element, const void* pageLink,
                    bool withRegid) {
    takeActionTexts(things, element, pageLink);
    if (!element.expression.empty()) {
        things.expressionIndex = getGlobalExpressionItemList().addStatementWithSource(
            element.expression, element.sourceLocation() + ", action");
    }
    // Register id 0 stands for no register. Without a bit field in the element the default one
    // stays.
    if (withRegid && element.regids.size() > 0 && element.regids.at(0).id() != 0) {
        things.regid = element.regids.at(0);
        if (element.bitField) things.bitField = *element.bitField;
    }
}

// A negative expression index means no expression, and register id 0 no register.
bool ActionItemThings::isEmpty() const {
    return url.empty() && command.empty() && script.empty() && action.empty() && expressionIndex < 0 &&
           regid.id() == 0;
}

// The first part present speaks for the whole item; one with only a register gives an empty text.
std::string ActionItemThings::getDescription() const {
    if (!url.empty()) return url;
    if (!command.empty()) return command;
    if (!script.empty()) return script;
    if (!action.empty()) return action;
    if (expressionIndex >= 0) return getGlobalExpressionItemList().statementText(expressionIndex);
    return {};
}

// The parts do not exclude each other: whichever are set run in this order.
void ActionItemThings::run(ShellServices& shell, DesktopLauncher& launcher, ActionRegisterWriter* writer) const {
    if (!url.empty()) launcher.openInBrowser(url);
    if (!command.empty()) {
        std::string error;
        // Only a negative result counts as a failure to run; a program's own non-zero exit code is
        // not logged.
        if (launcher.runProgram(platform::splitCommandWords(command), error) < 0) {
            logPrintf("ERROR ActionItemThings::run(%s) %s\n", command.c_str(), error.c_str());
        }
    }
    if (!script.empty()) shell.executeScriptFile(script);
    if (expressionIndex >= 0) {
        // Evaluated even when there is no register or writer for the result.
        const int32_t value = getGlobalExpressionItemList().evaluateNumber(expressionIndex, 0, true);
        if (writer && regid.id() != 0) {
            if (writer->isOnline()) {
                // The page is told only after the write succeeded, which may be after this method
                // has returned, so the shell is checked again.
                writer->writeThen(regid, value, &bitField, [shell = &shell, pageLink = pageLink](const Regid& target) {
                    if (stillInstalled(shell)) shell->notifyRegisterWritten(target, pageLink);
                });
            } else {
                showDriveNotOnline();
            }
        }
    }
    // Comes after the write was asked for, so a "readFromDrive" in the action queues behind it. An
    // empty action does nothing.
    runAction(action, shell, writer, pageLink, 0);
}

bool ActionItem::click(ShellServices& shell, DesktopLauncher& launcher, ActionRegisterWriter* writer,
                       Clock::time_point now) {
    {
        std::lock_guard lock(urlGuardMutex);
        // A click at exactly two seconds is still refused. The lock is released before the
        // question below, so it is not held while the user decides.
        if (lastUrlClick && now - *lastUrlClick <= std::chrono::seconds(2)) return false;
    }
    if (!askQuestion(popup)) return false;
    ++clickCount;
    beforeRun();
    if (!url.empty()) {
        std::lock_guard lock(urlGuardMutex);
        // Takes the time of the click, not of the answer, so the time spent on the question counts
        // towards the two seconds.
        lastUrlClick = now;
    }
    run(shell, launcher, writer);
    return true;
}

// Lets the next click on any item through at once.
void ActionItem::resetUrlGuard() {
    std::lock_guard lock(urlGuardMutex);
    lastUrlClick.reset();
}
