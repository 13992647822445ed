#pragma once
// The all-registers window: a panel that lists registers of the connected drive, one
// read-only text line each (register, access type, hexadecimal and decimal value, description
// and comment), refreshed on a worker (RegisterRefresh), with Close, Update, Save and Print
// buttons. Either every register the definitions know, or the register list file's
// selection; the set is fixed when the window is made. The Diagnosis page owns it.
//
// The lines are a list the window draws itself, only those in view: a control per line made
// a list of a thousand registers take most of a second to build and its refresh pay for
// every control's text.

#include "dialogs/RegisterLines.h"
#include "dialogs/RegisterRefresh.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WindowResize.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <vector>

class ZolmarPort;

// The lines as a virtual list of one column: it asks for the texts of the lines it draws.
class RegisterLinesView : public wxListCtrl {
public:
    RegisterLinesView(wxWindow* parent, const wxSize& size, const std::vector<std::string>& texts);
    // The column as wide as the longest text in the list's font (the list scrolls sideways).
    void fitColumn();
    // A line's text grew: the column widens when it no longer fits.
    void lineChanged(size_t n);
    // The texts of the selected lines, one a line, to the clipboard.
    void copySelection();

private:
    wxString OnGetItemText(long item, long column) const override;
    void onKeyDown(wxKeyEvent& event);
    int textWidth(size_t n);

    const std::vector<std::string>& texts_;
    size_t widestChars_ = 0;  // of the longest text the column was fitted to
};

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
    // The list scrolled to its first line and its left edge.
    void scrollToTop();

    bool allRegisters() const { return allRegisters_; }
    bool refreshing() const { return refresh_.running(); }
    // Ends a running refresh before its next register (the main window's close).
    void stopRefresh() { refresh_.stop(); }
    const std::vector<RegisterLine>& lines() const { return lines_; }
    // The lines as shown, in display order.
    const std::vector<std::string>& shownTexts() const { return shownTexts_; }
    RegisterLinesView* linesView() const { return view_; }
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

    ZolmarPort& port_;
    const bool allRegisters_;
    WindowResizeInfoList resize_;
    bool childrenCollected_ = false;
    wxTextCtrl* header_ = nullptr;
    RegisterLinesView* view_ = nullptr;
    wxButton* closeButton_ = nullptr;
    wxButton* updateButton_ = nullptr;
    wxButton* saveButton_ = nullptr;
    wxButton* printButton_ = nullptr;
    std::vector<RegisterLine> lines_;
    std::vector<std::string> shownTexts_;  // what each line shows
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
