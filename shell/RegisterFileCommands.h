#pragma once
// The main window's register-file commands without a window: load a register data file
// ("qrf") into the drive, save the drive's registers to one, import an old drive file
// ("qvd"), show a register file in file view, and the same by file-name templates of the
// action language. Dialogs go through the window side; failures show one message box and
// leave the drive as it was. Used by the main window's menu handlers and by the after-close
// save of ConnectionControl.

#include "shell/ConnectionControl.h"

#include <string>
#include <vector>

class RegisterFileCommands {
public:
    // Installs itself as the connection control's after-close save.
    explicit RegisterFileCommands(ConnectionControl& control, ShellWindowSide& window);

    // Menu "Load registers...": the dialog, then the file into the drive, then the full refresh.
    void loadRegisterFile();
    // A template text of the action language ("registers=..." items); empty: the dialog.
    void loadFileString(const std::string& text);
    // Menu "Import register file (*.qvd)...".
    void importDriveFile();
    // Menu "Save registers...": all registers, or those of the register list file.
    void saveRegisterFile(bool allRegisters);
    void saveFileString(const std::string& text, bool allRegisters);
    // Saves the port's registers (the shown ones in file view). True when every register was
    // read; a save with failed reads still writes the file and names what is missing.
    bool doSaveFile(const std::string& path, bool remember, bool setTitle, bool allRegisters);
    // Menu "View File...".
    void viewRegisterFileDialog();
    bool viewRegisterFile(const std::string& path);

private:
    // Shows the dialog; the chosen path, or empty on cancel.
    std::string askFile(const std::string& caption, const std::string& wildcard, bool save, bool withDefaultFile);
    void rememberChoice(const std::string& path);
    // Loads a file into the drive; true on success, else the error box with `what`.
    bool loadToDrive(const std::string& path, bool oldFormat, const std::string& failureText, bool quotePath);
    void fullRefresh();
    int32_t saveResult(const std::string& path, bool allRegisters, std::vector<Regid>& regids);
    void reportMissing(const std::string& where, const std::string& path, int32_t firstFailed,
                       const std::vector<Regid>& regids);

    ConnectionControl& control_;
    ShellWindowSide& window_;
};

// A file dialog filter as the toolkit needs it where patterns are case-sensitive: every
// "*.ext" pattern also in the other letter case ("*.qrf;*.QRF"), and "*.*" as "*".
std::string fileDialogWildcard(const std::string& wildcard);

// Path parts with "/" or "\" as separators.
std::string folderPart(const std::string& path);
std::string fileNamePart(const std::string& path);
std::string joinPath(const std::string& folder, const std::string& name);
