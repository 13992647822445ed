#pragma once
// The all-registers window: a panel that lists registers of the connected drive, one
// read-only text line each (register, access type, hexadecimal and decimal value, description
// and comment), refreshed on a worker (RegisterRefresh), with Close, Update, Save and Print
// buttons. Either every register the definitions know, or the register list file's
// selection; the set is fixed when the window is made. The Diagnosis page owns it.

#include "dialogs/RegisterLines.h"
#include "dialogs/RegisterRefresh.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WindowResize.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <vector>

class ZolmarPort;

class WindowAlleRegister : public wxPanel {
public:
    // Starts a refresh at once when the port is open.
    WindowAlleRegister(wxWindow* parent, const wxPoint& position, const wxSize& size, ZolmarPort& port,
                       bool allRegisters);
    // Stops and joins a running refresh before any window goes.
    ~WindowAlleRegister() override;

    bool Show(bool show = true) override;
    // Starts a refresh when the port is open and none runs.
    void refreshIfOnline();
    // Update, Save and Print together.
    void enableControls(bool enable);
    void setScale(double x, double y);

    bool allRegisters() const { return allRegisters_; }
    bool refreshing() const { return refresh_.running(); }
    const std::vector<RegisterLine>& lines() const { return lines_; }
    const std::vector<wxTextCtrl*>& lineControls() const { return controls_; }
    wxButton* closeButton() const { return closeButton_; }
    wxButton* updateButton() const { return updateButton_; }
    wxButton* saveButton() const { return saveButton_; }
    wxButton* printButton() const { return printButton_; }

private:
    void startRefresh();
    void refreshFinished();
    void stopAndHide();
    void onButton(wxCommandEvent& event);
    void onCloseRequest(wxCloseEvent& event);
    void fitScrolledArea();

    ZolmarPort& port_;
    const bool allRegisters_;
    WindowResizeInfoList resize_;
    bool childrenCollected_ = false;
    wxTextCtrl* header_ = nullptr;
    wxScrolledWindow* scrolled_ = nullptr;
    wxButton* closeButton_ = nullptr;
    wxButton* updateButton_ = nullptr;
    wxButton* saveButton_ = nullptr;
    wxButton* printButton_ = nullptr;
    std::vector<RegisterLine> lines_;
    std::vector<wxTextCtrl*> controls_;
    std::vector<std::string> shownTexts_;  // what each line's control shows
    WindowHandOff handOff_;
    RegisterRefresh refresh_;
    bool busy_ = false;  // this window's busy cursor is shown
};

// What the Save button asks for: the shell saves a register data file of all registers or of
// the list file's selection. Installed by the main window; without one the request is logged.
using RegisterSaveRequest = std::function<void(bool allRegisters)>;
void setRegisterSaveRequest(RegisterSaveRequest request);

// The Diagnosis page's window at its place (3, 206), 800 by 399.
WindowAlleRegister* openAllRegistersWindow(wxWindow* parent, ZolmarPort& port, bool allRegisters);
