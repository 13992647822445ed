/*
 * Runs the built-in system functions a script can name. The parser looks a word up in a fixed
 * table and stores the function pointer in a new term, so later reads need no lookup. Each refresh
 * packs the argument or the parameter words into a SystemCall, runs the function and turns its
 * bool into the term's value 1 or 0. The functions expand placeholders and translate the text
 * themselves, then hand the work to the shared StateMachineShell; actions, URLs, scripts and
 * commands must pass its verifyAction first.
 */
#include "scripting/StateMachineTermFunction.h"

#include "core/LogFile.h"
#include "core/TextScanner.h"
#include "platform/Path.h"
#include "platform/ProcessLauncher.h"
#include "scripting/StateMachineShell.h"
#include "scripting/StateMachineTermList.h"

#include <filesystem>

namespace {

// The folder of the program's own test scripts.
constexpr const char* kDebugScriptsFolder = "debug/Scripts";

// Selects the one field of ScriptActionTexts that runAction fills; the others stay as constructed.
enum class ActionPart { kAction, kUrl, kScript, kCommand };

// Checks and runs the same ScriptActionTexts object, so what verifyAction accepted is exactly what
// runs. A refusal fills call.error; an accepted action that then fails returns false with no error
// text.
bool runAction(ActionPart part, const char* refusal, SystemCall& call) {
    const std::string& argument = call.argument;
    ExpressionItemList* variables = call.variables;
    ScriptActionTexts texts;
    std::string shown;
    switch (part) {
    case ActionPart::kAction: shown = texts.action = expandSystemArgument(argument, variables); break;
    case ActionPart::kUrl: shown = texts.url = expandSystemArgument(argument, variables); break;
    case ActionPart::kScript: shown = texts.script = expandSystemArgument(argument, variables); break;
    case ActionPart::kCommand:
        // Each word is expanded on its own, so a value never adds words or reaches a shell. A
        // command given as one word ("prog file.txt") is split into its words first, double
        // quotes grouping, as a command line would be; still no shell runs it.
        for (const std::string& word : call.words.size() == 1 ? platform::splitCommandWords(call.words[0]) : call.words)
            texts.command.push_back(expandSystemArgument(word, variables));
        // The blank-joined text serves only the refusal message; the shell gets the separate
        // words, so a word with blanks inside stays one word.
        for (const std::string& word : texts.command) shown += (shown.empty() ? "" : " ") + word;
        break;
    }
    StateMachineShell& shell = stateMachineShell();
    if (!shell.verifyAction(texts)) {
        call.error = refusal + shown;
        return false;
    }
    return shell.runActionItem(texts);
}

// The refusal prefix ends in a blank because runAction appends the expanded text directly to it.
bool systemAction(SystemCall& call) { return runAction(ActionPart::kAction, "bad action: ", call);
}
bool systemUrl(SystemCall& call) { return runAction(ActionPart::kUrl, "bad URL: ", call);
}
bool systemScript(SystemCall& call) { return runAction(ActionPart::kScript, "bad script: ", call);
}
bool systemCommand(SystemCall& call) { return runAction(ActionPart::kCommand, "bad command: ", call);
}

// A missing file is logged and gives false but leaves call.error empty, so the term's value
// becomes 0 without a term error.
bool systemStartFile(SystemCall& call) {
    std::string path = platform::resolvePath(expandSystemArgument(call.argument, call.variables));
    std::error_code ec;
    // With the error code passed in, exists reports a failed lookup as false instead of throwing,
    // so an unreadable path is treated like a missing one.
    if (path.empty() || !std::filesystem::exists(path, ec)) {
        logPrintf("WARN  StateMachine system.startFile: no file %s\n", path.c_str());
        return false;
    }
    return stateMachineShell().startFile(path);
}

bool systemTestAllScripts(SystemCall&) {
    StateMachineShell& shell = stateMachineShell();
    // Both folders are always tested, so one run reports every failing script.
    bool debugPassed = shell.testAllScriptFiles(kDebugScriptsFolder);
    bool dataPassed = shell.testAllScriptFiles(shell.scriptDataFolder());
    return debugPassed && dataPassed;
}

bool systemShowInfo(SystemCall&) {
    return stateMachineShell().wakeMainWindow(true);
}

// Passes true only when the argument still has text after expansion and translation, whereas
// systemShowInfo passes true unconditionally.
bool systemTestInfo(SystemCall& call) {
    return stateMachineShell().wakeMainWindow(!expandSystemArgument(call.argument, call.variables).empty());
}

}  // namespace

const std::map<std::string, SystemFunction>& systemFunctionTable() {
    // Built once at the first call and shared afterwards. Lookup is case-sensitive, so "URL" and
    // "url" need an entry each.
    static const std::map<std::string, SystemFunction> table = {
        {"action", systemAction},       {"URL", systemUrl},
        {"url", systemUrl},             {"script", systemScript},
        {"command", systemCommand},     {"startFile", systemStartFile},
        {"testAllScripts", systemTestAllScripts}, {"showInfo", systemShowInfo},
        {"testInfo", systemTestInfo},
    };
    return table;
}

// Works on a copy because the placeholders are replaced in place. Expansion comes first, so the
// translation sees the text with the values already filled in.
std::string expandSystemArgument(const std::string& text, ExpressionItemList* variables) {
    std::string expanded = text;
    StateMachineExtern& services = stateMachineExtern();
    services.expandPlaceholders(expanded, variables);
    return services.translate(expanded);
}

std::vector<std::string> splitSystemWords(const std::string& text) {
    std::vector<std::string> words;
    TextScanner scanner(text);
    QuotedString word;
    while (scanner.scanWord(word, false, true)) {
        words.push_back(word.text);
        // Starts the next scan from a fresh word, so no text or quote mark of the previous one can
        // carry over.
        word = QuotedString();
    }
    return words;
}

StateMachineTermFunction* StateMachineTermFunction::parseSystemName(TextScanner& cursor, StateMachineTermList& terms,
                                                                    std::string& error) {
    // Remembered so that an unknown name leaves the cursor where the caller had it.
    size_t start = cursor.position();
    QuotedString name;
    cursor.scanWord(name, false, false);
    const auto& table = systemFunctionTable();
    auto found = table.find(name.text);
    if (found == table.end()) {
        error = "unknown system name " + name.text;
        cursor.setPosition(start);
        return nullptr;
    }
    // The list takes ownership of the term; the caller gets a plain pointer that it must not
    // delete.
    return terms.append(std::make_unique<StateMachineTermFunction>(
        StateMachineStatics::makeTermName("", "_" + name.text), found->second));
}

void StateMachineTermFunction::refresh(const StateMachineParameters* params, ExpressionItemList* variables, double,
                                       const std::string& argument) {
    // A term without a function reads as 0 instead of calling through a null pointer.
    if (!function_) {
        value().setNumber(0, false);
        return;
    }
    SystemCall call;
    call.variables = variables;
    call.result = &result_;
    // A given argument wins over the parameters and is split at its blanks. Parameters stay whole:
    // "prog" and "a b" give two words and the argument "prog a b", while that same text passed as
    // the argument gives three words.
    if (!argument.empty()) {
        call.argument = argument;
        call.words = splitSystemWords(argument);
    } else if (params) {
        for (size_t i = 0; i < params->count(); ++i) {
            call.words.push_back(params->textAt(i, variables));
            call.argument += (i ? " " : "") + call.words.back();
        }
    }
    bool ok = function_(call);
    value().setDouble(ok ? 1.0 : 0.0, false);
    // Set only when the function left an error text, so a plain failure changes the value but not
    // the term's error.
    if (!call.error.empty()) setError(call.error);
}

// Every numeric read runs the function again, with its side effects; `text` serves as the
// argument.
double StateMachineTermFunction::getNumber(const StateMachineParameters* params, ExpressionItemList* variables,
                                           double x, const std::string& text) {
    refresh(params, variables, x, text);
    return value().number();
}

// Returns the stored output text without calling the function, unlike getNumber.
std::string StateMachineTermFunction::getText(const StateMachineParameters*, ExpressionItemList*, int32_t) {
    return result_;
}
