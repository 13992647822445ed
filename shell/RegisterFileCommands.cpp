/*
 * Carries register files between disk, drive and window, from the file dialog to the box that
 * tells the outcome. Loads meet in loadToDrive, saves in saveResult, and both hand their drive
 * work to runTransfer, which runs it on another thread and calls a `done` callback afterwards.
 * Work and callback share their results through shared_ptr objects, because the method that
 * started them may have returned by then. Viewing a file goes past all this and reads it directly.
 * What must follow a transfer, such as ending the busy state or setting the title, therefore
 * belongs in the callback and not after the call.
 */
#include "shell/RegisterFileCommands.h"
#include "dialogs/RegisterLines.h"

#include "core/FormatCheck.h"
#include "core/WidgetHelperText.h"
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/DriveValueFile.h"
#include "drive/RegisterWriteWatch.h"
#include "drive/ZolmarLoadSave.h"
#include "settings/FileStringInfo.h"
#include "settings/MorvexSettings.h"
#include "shell/Preferences.h"
#include "widgets/DriveWorker.h"

#include <atomic>
#include <cctype>
#include <memory>
#include <thread>

namespace {

// Names the pattern in lower case; askFile sends it through fileDialogWildcard, which adds the
// upper-case one.
constexpr const char* kRegisterFilter = "Register File (*.qrf)|*.qrf";
constexpr const char* kReadErrorText = "Error reading register %d from the Drive!";
// The register list file could not be read (its box is already shown).
constexpr int32_t kListNotRead = -100;

void errorBox(const std::string& text) { messageFunction(text, TranslateString("Error"), kMessageErrorStyle); }

// The register is named in hex, as every message names registers, whichever integer
// conversion the (checked) translation prints it with: that conversion becomes "%s".
std::string readErrorText(const Regid& reg) {
    std::string format = checkedFormat(TranslateString(kReadErrorText), kReadErrorText);
    // Steps two characters on so that both signs of a literal "%%" are passed over and the second
    // is not taken for a conversion.
    for (size_t at = format.find('%'); at != std::string::npos; at = format.find('%', at + 2)) {
        if (format.compare(at, 2, "%%") == 0) continue;
        // The search runs over flags and width, so a translation's "%04x" is replaced as a whole
        // by "%s".
        const size_t letter = format.find_first_of("diouxXc", at + 1);
        format.replace(at, letter - at + 1, "%s");
        break;
    }
    return stringPrintf(format.c_str(), reg.toString().c_str());
}

// Builds the path from the stored preferences, so rememberChoice has to write the folder and the
// name before it calls this.
void setRegistersFileVariable() {
    setFileStringVariable("registers", joinPath(getRegisterDataDirectory(), getRegisterDataFilename()));
}

}  // namespace

// Takes either kind of slash and drops it: "a/b.qrf" gives "a" here and "b.qrf" in fileNamePart,
// and joinPath puts the slash back. A bare name has an empty folder part.
std::string folderPart(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string fileNamePart(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joinPath(const std::string& folder, const std::string& name) {
    // Without this an empty folder would turn "b.qrf" into "/b.qrf", a file in the root folder.
    if (folder.empty()) return name;
    char last = folder.back();
    return (last == '/' || last == '\\') ? folder + name : folder + "/" + name;
}

// Gives the patterns in both letter cases, for dialogs that compare case: "Register File
// (*.qrf)|*.qrf" becomes "Register File (*.qrf)|*.qrf;*.QRF". A filter that already lists both
// comes out the same.
std::string fileDialogWildcard(const std::string& wildcard) {
    // "description|patterns|description|patterns": only the pattern parts change.
    std::vector<std::string> parts = splitString(wildcard, "|");
    for (size_t i = 1; i < parts.size(); i += 2) {
        std::vector<std::string> patterns = splitString(parts[i], ";");
        std::vector<std::string> out;
        // Leaves out a pattern that is already present, as happens when lower and upper case are
        // equal or the filter names both.
        auto add = [&out](const std::string& pattern) {
            for (const std::string& present : out)
                if (present == pattern) return;
            out.push_back(pattern);
        };
        for (const std::string& pattern : patterns) {
            if (pattern == "*.*" || pattern == "*") {
                add("*");
                continue;
            }
            std::string lower = pattern, upper = pattern;
            // The cast matters: tolower and toupper are undefined for negative values, which a
            // plain char can hold for letters beyond ASCII.
            for (char& c : lower) c = char(std::tolower((unsigned char)c));
            for (char& c : upper) c = char(std::toupper((unsigned char)c));
            add(lower);
            add(upper);
        }
        parts[i] = joinStrings(out, ";");
    }
    // The even parts are the descriptions. "All (*.*)" becomes "All (*)" so that the text agrees
    // with the changed pattern.
    for (size_t i = 0; i < parts.size(); i += 2) {
        size_t at;
        while ((at = parts[i].find("*.*")) != std::string::npos) parts[i].replace(at, 3, 1, '*');
    }
    return joinStrings(parts, "|");
}

RegisterFileCommands::RegisterFileCommands(ConnectionControl& control, ShellWindowSide& window)
    : control_(control), window_(window) {
    // The callback holds `this`, so control_ must not call it once this object is gone. `remember`
    // serves twice, for the stored choice and for the title.
    control_.setAfterCloseSave(
        // The recorded image holds what the pages read, never the read-only registers as a
        // whole: they stay out of the automatic save rather than standing in it as zeros.
        [this](const std::string& path, bool remember, SaveFinished finished) {
            doSaveFile(path, remember, remember, true, false, std::move(finished));
        });
}

// Caption and wildcard come in untranslated and are translated here. An empty result means that
// the user cancelled, and callers then stop without a message.
std::string RegisterFileCommands::askFile(const std::string& caption, const std::string& wildcard, bool save,
                                          bool withDefaultFile) {
    FileDialogRequest request;
    request.kind = save ? FileDialogRequest::Kind::Save : FileDialogRequest::Kind::Open;
    request.message = TranslateString(caption);
    request.defaultDirectory = getRegisterDataDirectory();
    if (withDefaultFile) request.defaultFile = getRegisterDataFilename();
    request.wildcard = fileDialogWildcard(TranslateString(wildcard));
    if (!window_.showFileDialog(request)) return "";
    return request.chosenPath;
}

void RegisterFileCommands::rememberChoice(const std::string& path) {
    setRegisterDataDirectory(folderPart(path));
    setRegisterDataFilename(fileNamePart(path));
    setRegistersFileVariable();
}

// A refresh that fails closes the connection. loadToDrive calls this from inside its work, so it
// also runs on the transfer's thread.
void RegisterFileCommands::fullRefresh() {
    if (!control_.portOpen()) return;
    if (!control_.updateAll(false)) control_.closeCom("MyFrame::OnUpdateAll", "", true);
}

// Runs `work` away from the calling thread, then `done` with its result. Without a drive worker
// the call returns after `done` has run; with one it may return earlier, so callers must not rely
// on either.
void RegisterFileCommands::runTransfer(const std::string& title, TransferWork work,
                                       std::function<void(int32_t result)> done) {
    const std::string shownTitle = TranslateString(title);
    if (getDriveWorker() == nullptr) {
        // No windows: the transfer still runs on a thread of its own, so that the caller's
        // wait can run what the refresh cycles hand over meanwhile.
        std::atomic<bool> finished{false};
        // Written by the transfer's thread while waitForTransfer reads it, hence atomic. `result`
        // can be a plain integer because it is read after the join.
        std::atomic<int32_t> percent{0};
        int32_t result = 0;
        // Capturing by reference is fine here because the join below keeps these locals alive
        // until the thread has ended.
        std::thread worker([&] {
            result = work([&percent](size_t doneCount, size_t total) {
                percent = total == 0 ? 100 : int32_t(doneCount * 100 / total);
                return true;
            });
            // Called on the transfer's own thread and before `finished` is set, so the wait cannot
            // end while this thread still has to deal with the lock.
            control_.port().driveLock().removeThread();
            finished = true;
        });
        window_.waitForTransfer(shownTitle, percent, [&finished] { return finished.load(); });
        worker.join();
        done(result);
        return;
    }
    window_.transferStarted(shownTitle);
    // On the heap because this method may have returned before the work writes the result and the
    // last callback reads it.
    auto result = std::make_shared<int32_t>(0);
    // A transfer lasts: the drive worker's long lane, one register per hold of the lock.
    runLongOnDriveWorker(
        handOff_,
        [this, work = std::move(work), result] {
            // Starts at -1 so that 0 percent is reported too. With 200 registers, 2 and 3 done
            // both give 1 percent, and the window hears of it once.
            int32_t shown = -1;
            *result = work([this, &shown](size_t doneCount, size_t total) {
                const int32_t percent = total == 0 ? 100 : int32_t(doneCount * 100 / total);
                if (percent != shown) window_.transferProgress(shown = percent);
                // A close stops the transfer here rather than after the last register.
                return !driveWorkStopRequested();
            });
        },
        [this, result, done = std::move(done)] {
            // Comes before `done`, so that the transfer's display has ended when the callback
            // opens a box or changes the title.
            window_.transferEnded();
            done(*result);
        });
}

// Reads on the transfer's thread and prints in the callback. The work's result is 0 in any case;
// trouble is told through endedWhy, and the lines are printed even then.
void RegisterFileCommands::readPrintout(bool allRegisters, std::function<void(std::vector<std::string>)> print) {
    ZolmarPort& port = control_.port();
    auto lines = std::make_shared<std::vector<std::string>>();
    auto endedWhy = std::make_shared<std::string>();
    const char* title = allRegisters ? "All registers" : "Selection of registers";
    runTransfer(
        title,
        [&port, allRegisters, lines, endedWhy](const ZolmarLoadSave::SaveProgress& progress) {
            *lines = registerPrintoutLines(port, registerListRegids(port, allRegisters), progress, endedWhy.get());
            return 0;
        },
        [lines, endedWhy, title, print = std::move(print)](int32_t) {
            // The registers after a silence or a flood print as "unable to read": the box says why.
            if (!endedWhy->empty()) {
                logPrintf("WARN %s: %s\n", title, endedWhy->c_str());
                errorBox(TranslateString(title) + "\n" + *endedWhy);
            }
            print(std::move(*lines));
        });
}

void RegisterFileCommands::loadToDrive(const std::string& path, bool oldFormat, const std::string& failureText,
                                       bool quotePath, bool refresh, std::function<void(bool loaded)> done) {
    ZolmarPort& port = control_.port();
    // Has two meanings, told apart by the result: with a failure it says what went wrong, with
    // success it names the records that were left out. Empty with success means that there is
    // nothing to tell.
    auto problem = std::make_shared<std::string>();
    const char* title = oldFormat ? "Import old Drive File" : "Load Register File";
    runTransfer(
        title,
        [this, &port, path, oldFormat, refresh, problem, title](const ZolmarLoadSave::SaveProgress&) {
            // Without a full refresh after it, the pages hear of each register the drive took.
            const RegisterWriteWatch watch(refresh ? RegisterWriteWatch::Listener() : control_.noticeOfEachWrite());
            // A close stops the load between two registers rather than after the last.
            int32_t result = int32_t(
                loadRegisterFileToDrive(port, path, oldFormat, problem.get(), [] { return !driveWorkStopRequested(); }));
            // A close's stop leaves no window for the failure's box: how much of the file
            // the drive now holds goes to the log here, whatever the window still shows.
            if (result != 0 && driveWorkStopRequested() && !problem->empty())
                logPrintf("ERROR %s: %s\n", TranslateString(title).c_str(), problem->c_str());
            // The drive may have taken part of the file: show what it holds now.
            if (refresh && !driveWorkStopRequested()) fullRefresh();
            return result;
        },
        [this, path, failureText, quotePath, problem, done = std::move(done)](int32_t result) {
            if (result != 0) {
                // A file refused whole names where it is damaged; a load that ended after its
                // first write says how much of the file the drive now holds.
                errorBox(TranslateString(failureText) + (quotePath ? " (" + path + ")" : "") +
                         (problem->empty() ? "" : "\n" + *problem));
                window_.setTitleText("");
            } else if (!problem->empty()) {
                // Loaded, with records left out: they are named.
                messageFunction(path + ": " + *problem, TranslateString("Warning"), kMessageIconExclamation | kMessageOk);
            }
            // Runs after the box for either outcome, so the callers' ending of the busy state
            // comes last.
            done(result == 0);
        });
}

void RegisterFileCommands::loadRegisterFile() {
    std::string path = askFile("Load Register File", kRegisterFilter, false, true);
    if (path.empty()) return;
    // The matching setBusy(false) stands in the callback, since loadToDrive may return while the
    // transfer still runs. A new early exit in between would have to end the busy state itself.
    window_.setBusy(true);
    // Remembered before the load, so the next dialog starts at this file even if the load fails.
    rememberChoice(path);
    loadToDrive(path, false, "Error loading file!", false, true, [this, path](bool loaded) {
        if (loaded) {
            window_.setWindowTitle(fileNamePart(path));
            control_.rememberRegisterFile(path, true);
        }
        window_.setBusy(false);
    });
}

// An empty text means the dialog. Otherwise the entries are taken in turn, and kinds other than
// "oscillo" and "registers" are passed over.
void RegisterFileCommands::loadFileString(const std::string& text) {
    if (text.empty()) return loadRegisterFile();
    FileStringInfo info;
    if (!info.set(text) || info.entries().empty()) return;
    for (const auto& [kind, fileTemplate] : info.entries()) {
        if (kind == "oscillo") oscilloscopeFile(info, fileTemplate, false);
        if (kind != "registers") continue;
        if (isDialogTemplate(fileTemplate)) {
            loadRegisterFile();
            continue;
        }
        std::string path = info.expand(fileTemplate, "registers");
        // No dialog showed this path, so the failure box quotes it. Without the full refresh the
        // pages are told of single writes instead, and the preferences for folder and name stay as
        // they are.
        loadToDrive(path, false, "Error loading file!", true, false, [this, path](bool loaded) {
            if (!loaded) return;
            window_.setWindowTitle(path);
            control_.rememberRegisterFile(path, true);
            setFileStringVariable("registers", path);
        });
    }
}

// Neither the preferences nor control_ learn of this file: the next register dialog still starts
// at the last register file.
void RegisterFileCommands::importDriveFile() {
    std::string path = askFile("Import old Drive File", "Drive Files (*.qvd)|*.qvd", false, false);
    if (path.empty()) return;
    window_.setBusy(true);
    loadToDrive(path, true, "Error importing file!", false, true, [this, path](bool loaded) {
        if (loaded) window_.setTitleText(fileNamePart(path));
        window_.setBusy(false);
    });
}

void RegisterFileCommands::saveRegisterFile(bool allRegisters) {
    std::string path = askFile("Save Register File", kRegisterFilter, true, true);
    if (path.empty()) return;
    doSaveFile(path, true, true, allRegisters);
}

// Settles the list of registers first and then saves it in a transfer. withReadOnly counts just
// for allRegisters; otherwise the list file alone decides what is saved.
void RegisterFileCommands::saveResult(const std::string& path, bool allRegisters, bool withReadOnly, SaveDone done) {
    const MorvexSettings& settings = getMorvexSettings();
    ZolmarPort& port = control_.port();
    auto regids = std::make_shared<std::vector<Regid>>();
    if (allRegisters) {
        ZolmarLoadSave::collectRegisterList(port, *regids, withReadOnly, false, false);
    } else if (std::string problem; readRegisterListFile(settings.regListFile, *regids, &problem) != 0) {
        errorBox(TranslateString("Can't load the list of registers to save!") + "\n" + problem);
        // No transfer was started, so `done` is called directly; callers waiting to end their busy
        // state depend on it.
        done(kListNotRead, {}, {});
        return;
    }
    // Copied here so that the work on the other thread does not have to read the settings.
    const double version = settings.versionRegisterFile;
    auto missing = std::make_shared<std::vector<Regid>>();
    auto failure = std::make_shared<std::string>();
    runTransfer(
        "Save Register File",
        [&port, path, regids, version, missing, failure](const ZolmarLoadSave::SaveProgress& progress) {
            std::string endedWhy;
            const int32_t result =
                ZolmarLoadSave::saveRegistersToFile(port, path, *regids, version, missing.get(), progress, &endedWhy);
            // Taken here: the reason of a failed write is kept for this thread. A partial set
            // names the flood or the silence that ended the reads, if one did.
            *failure = result < 0 ? ZolmarLoadSave::saveFailureText(result) : endedWhy;
            return result;
        },
        [missing, failure, done = std::move(done)](int32_t result) { done(result, *missing, *failure); });
}

void RegisterFileCommands::reportMissing(const std::string& where, const std::string& path,
                                         const std::vector<Regid>& missing, bool oldFileKept, const std::string& why) {
    // Lets saveFileString call this without first asking whether the save was complete.
    if (missing.empty()) return;
    // The log names the first missing register, while the box goes on to list them all.
    const std::string firstText = readErrorText(missing.front());
    logPrintf("WARN %s: %s\n", where.c_str(), firstText.c_str());
    // An incomplete set never takes the chosen name, whether or not a file stood there.
    std::string text = firstText + "\n" + (why.empty() ? "" : why + "\n") + TranslateString("Registers not read:") +
                       " " + ZolmarLoadSave::registerNames(missing) + "\n";
    if (oldFileKept) text += TranslateString("The old file was kept:") + " " + path + "\n";
    errorBox(text + TranslateString("The registers read were saved in:") + " " + ZolmarLoadSave::incompleteFileName(path));
}

void RegisterFileCommands::doSaveFile(const std::string& path, bool remember, bool setTitle, bool allRegisters,
                                      SaveFinished finished) {
    doSaveFile(path, remember, setTitle, allRegisters, getMorvexSettings().verboseRegisterFile, std::move(finished));
}

void RegisterFileCommands::doSaveFile(const std::string& path, bool remember, bool setTitle, bool allRegisters,
                                      bool withReadOnly, SaveFinished finished) {
    window_.setBusy(true);
    // Done before the save, so the choice stays remembered even when the file cannot be written.
    if (remember) rememberChoice(path);
    saveResult(path, allRegisters, withReadOnly,
               [this, path, setTitle, finished = std::move(finished)](int32_t result, const std::vector<Regid>& missing,
                                                                     const std::string& failure) {
                   // Must be tested before `result < 0`: kListNotRead is -100 and would otherwise
                   // bring up a second box.
                   if (result == kListNotRead) {
                       // Its box is shown.
                   } else if (result < 0) {
                       // The file could not be written, nothing could be read, or a close
                       // stopped the save: the old file stays as it was.
                       errorBox(TranslateString("Error saving file!") + "\n" + path + ": " + failure);
                   } else if (result != ZolmarLoadSave::kSaveComplete) {
                       reportMissing("doSaveFile", path, missing, result == ZolmarLoadSave::kSaveBeside, failure);
                   } else {
                       // Title and remembered file change after a complete save alone, because an
                       // incomplete set is stored under another name and this path does not hold
                       // it.
                       if (setTitle) window_.setTitleText(fileNamePart(path));
                       control_.rememberRegisterFile(path, false);
                   }
                   window_.setBusy(false);
                   // Called after the busy state has ended, with true for a complete save and
                   // false for the other outcomes, the unread list included. An empty callback is
                   // skipped.
                   if (finished) finished(result == ZolmarLoadSave::kSaveComplete);
               });
}

// allRegisters matters for an empty text alone; the "registers" entries of a file string are saved
// with true.
void RegisterFileCommands::saveFileString(const std::string& text, bool allRegisters) {
    if (text.empty()) return saveRegisterFile(allRegisters);
    FileStringInfo info;
    if (!info.set(text)) return;
    for (const auto& [kind, fileTemplate] : info.entries()) {
        if (kind == "oscillo") oscilloscopeFile(info, fileTemplate, true);
        if (kind != "registers") continue;
        if (isDialogTemplate(fileTemplate)) {
            saveRegisterFile(true);
            continue;
        }
        std::string path = info.expand(fileTemplate, "registers");
        saveResult(path, true, getMorvexSettings().verboseRegisterFile,
                   [this, path](int32_t result, const std::vector<Regid>& missing, const std::string& failure) {
                       if (result < 0) {
                           errorBox(TranslateString("Error saving file!") + " (" + path + ")\n" + failure);
                           return;
                       }
                       reportMissing("OnSaveFileString", path, missing, result == ZolmarLoadSave::kSaveBeside,
                                     failure);
                       // Reached with an incomplete set too, after reportMissing has told of it;
                       // the title and the "registers" variable then keep their old values.
                       if (result != ZolmarLoadSave::kSaveComplete) return;
                       window_.setTitleText(path);
                       setFileStringVariable("registers", path);
                   });
    }
}

// Picks one of four callbacks by direction and by whether the template asks for a dialog. One that
// is not set is skipped silently, and the returned success is not used.
void RegisterFileCommands::oscilloscopeFile(const FileStringInfo& info, const std::string& fileTemplate, bool save) {
    const std::function<bool()>& dialog = save ? oscilloscope_.saveDialog : oscilloscope_.loadDialog;
    const std::function<bool(const std::string&)>& byName = save ? oscilloscope_.save : oscilloscope_.load;
    if (isDialogTemplate(fileTemplate)) {
        if (dialog) dialog();
    } else if (byName) {
        byName(info.expand(fileTemplate, "oscillo"));
    }
}

void RegisterFileCommands::viewRegisterFileDialog() {
    std::string path = askFile("View Register File", kRegisterFilter, false, true);
    if (path.empty()) {
        // The menu is checked again after a cancel as well as after a failed view; a view that
        // succeeds leaves this out.
        control_.recheckConnectionMenu();
        return;
    }
    // Viewing runs to its end within this call, so the busy state can be ended right below instead
    // of in a callback.
    window_.setBusy(true);
    rememberChoice(path);
    if (!viewRegisterFile(path)) control_.recheckConnectionMenu();
    window_.setBusy(false);
}

bool RegisterFileCommands::viewRegisterFile(const std::string& path) {
    RegisterMaps maps;
    std::string problem;
    if (loadDriveDataFile(path, maps, &problem) != 0) {
        errorBox(TranslateString("Error loading registers!") + "\n" + problem);
        return false;
    }
    // `maps` is local to this call, so showRegisterFileFromMaps has to take over what it needs
    // before it returns. Its result tells the dialog method whether the view succeeded.
    return control_.showRegisterFileFromMaps(path, maps);
}
