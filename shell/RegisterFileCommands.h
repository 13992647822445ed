#pragma once
// The main window's register-file commands without a window: load a register data file
// ("qrf") into the drive, save the drive's registers to one, import an old drive file
// ("qvd"), show a register file in file view, and the same by file-name templates of the
// action language. Dialogs go through the window side; failures show one message box and
// leave the drive as it was. Used by the main window's menu handlers and by the after-close
// save of ConnectionControl.
//
// Transfers between a file and the drive run on the drive worker while the window shows their
// progress and keeps answering: a silent drive costs a time-out per register, and the
// refresh cycle must be able to give the connection up meanwhile (which ends the transfer).
// Their results come back to the user-interface thread in the order the transfers were
// asked for. A close stops a save between two registers; the old file stays as it was.
// Without a drive worker (no windows) the caller waits for the transfer on its own thread.

#include "drive/ZolmarLoadSave.h"
#include "shell/ConnectionControl.h"
#include "widgets/UiHandOff.h"

#include <functional>

#include <string>
#include <vector>

// What the "oscillo=" items of a template do: the oscilloscope page loads and saves its own
// files. Unset functions leave the items alone (a window without the page).
struct OscilloscopeFileHooks {
    std::function<bool(const std::string& path)> load;
    std::function<bool(const std::string& path)> save;
    std::function<bool()> loadDialog;
    std::function<bool()> saveDialog;
};

class FileStringInfo;

class RegisterFileCommands {
public:
    // Installs itself as the connection control's after-close save.
    explicit RegisterFileCommands(ConnectionControl& control, ShellWindowSide& window);

    // Menu "Load registers...": the dialog, then the file into the drive, then the full refresh.
    void loadRegisterFile();
    // A template text of the action language: "registers=..." items load into the drive,
    // "oscillo=..." items into the oscilloscope page, in their order; empty: the dialog.
    void loadFileString(const std::string& text);
    void setOscilloscopeFiles(OscilloscopeFileHooks hooks) { oscilloscope_ = std::move(hooks); }
    // Menu "Import register file (*.qvd)...".
    void importDriveFile();
    // Menu "Save registers...": all registers, or those of the register list file.
    void saveRegisterFile(bool allRegisters);
    void saveFileString(const std::string& text, bool allRegisters);
    // Saves the port's registers (the shown ones in file view); `finished` then hears true when
    // every register was read. A save with failed reads names what is missing and never
    // replaces a file: where one stood, it stays and the registers read go to the incomplete
    // file beside it; a save that read nothing writes nothing. `withReadOnly` (the
    // "verboseRegisterFile=" flag) takes the read-only registers into the list of all registers.
    using SaveFinished = std::function<void(bool complete)>;
    void doSaveFile(const std::string& path, bool remember, bool setTitle, bool allRegisters, bool withReadOnly,
                    SaveFinished finished = {});
    void doSaveFile(const std::string& path, bool remember, bool setTitle, bool allRegisters,
                    SaveFinished finished = {});
    // Menus "Print registers..." and "Print selection of registers...": the registers are read
    // as a transfer from the drive (on the drive worker, with its progress; a close ends it
    // between two registers), then `print` gets the printout's lines on the user-interface
    // thread.
    void readPrintout(bool allRegisters, std::function<void(std::vector<std::string> lines)> print);
    // Menu "View File...".
    void viewRegisterFileDialog();
    bool viewRegisterFile(const std::string& path);

private:
    // Shows the dialog; the chosen path, or empty on cancel.
    std::string askFile(const std::string& caption, const std::string& wildcard, bool save, bool withDefaultFile);
    void rememberChoice(const std::string& path);
    // Loads a file into the drive, then (with `refresh`) reads every page again; `done` hears
    // true on success, after the error box with `failureText` otherwise.
    void loadToDrive(const std::string& path, bool oldFormat, const std::string& failureText, bool quotePath,
                     bool refresh, std::function<void(bool loaded)> done);
    // On the worker: the full refresh after a load.
    void fullRefresh();
    using TransferWork = std::function<int32_t(const ZolmarLoadSave::SaveProgress& progress)>;
    // Runs `work` on the drive worker with the window's progress dialog; `done` gets its
    // result on the user-interface thread.
    void runTransfer(const std::string& title, TransferWork work, std::function<void(int32_t result)> done);
    // The save itself; `done` gets the result, the registers that could not be read and,
    // for a failed save, why (ZolmarLoadSave::saveFailureText); for a partial one, the flood
    // or the silence that ended the reads, if one did.
    using SaveDone =
        std::function<void(int32_t result, const std::vector<Regid>& missing, const std::string& failure)>;
    void saveResult(const std::string& path, bool allRegisters, bool withReadOnly, SaveDone done);
    // The registers a save could not read, and the incomplete file beside `path` that holds
    // the others; `oldFileKept`: a file stood at `path` and was kept; `why` what ended the reads.
    void reportMissing(const std::string& where, const std::string& path, const std::vector<Regid>& missing,
                       bool oldFileKept, const std::string& why);

    // An "oscillo=" item: "dialog" opens the page's dialog, any other value is expanded
    // against the variable "oscillo".
    void oscilloscopeFile(const FileStringInfo& info, const std::string& fileTemplate, bool save);

    ConnectionControl& control_;
    ShellWindowSide& window_;
    OscilloscopeFileHooks oscilloscope_;
    UiHandOff handOff_;  // the transfers' results
};

// A file dialog filter as the toolkit needs it where patterns are case-sensitive: every
// "*.ext" pattern also in the other letter case ("*.qrf;*.QRF"), and "*.*" as "*".
std::string fileDialogWildcard(const std::string& wildcard);

// Path parts with "/" or "\" as separators.
std::string folderPart(const std::string& path);
std::string fileNamePart(const std::string& path);
std::string joinPath(const std::string& folder, const std::string& name);
