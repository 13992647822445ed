#pragma once
// The manual read/write window: read any register by its identifier text, or write a value
// to one (with read-back and the register-written notice to the owner page). Enter in a field
// reads or writes by the row that has the focus; Enter in a field just clicked into (within
// 0.25 s) is ignored once, so that the click that brings a field the focus never commits it.

#include "widgets/FieldEditor.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WindowResize.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>

class ZolmarPort;

class WindowManual : public wxPanel {
public:
    WindowManual(wxWindow* parent, const wxPoint& position, const wxSize& size, ZolmarPort& port);

    bool Show(bool show = true) override;
    // The owner page applies its scale directly.
    WindowResizeInfoList& resizeList() { return resize_; }

    void readRegister();
    void writeRegister();

    wxButton* writeButton() const { return writeButton_; }
    wxButton* readButton() const { return readButton_; }
    wxButton* closeButton() const { return closeButton_; }
    wxTextCtrl* writeIdField() const { return writeIdField_; }
    wxTextCtrl* writeValueField() const { return writeValueField_; }
    wxTextCtrl* readIdField() const { return readIdField_; }
    wxStaticText* readResult() const { return readResult_; }

    // Seconds of the clock the 0.25 s rule reads (tests replace it; none: the program clock).
    static void setClock(std::function<double()> clock);

private:
    void onChildFocus(wxChildFocusEvent& event);
    void onFieldEvent(wxCommandEvent& event);
    void onButton(wxCommandEvent& event);
    void onCloseRequest(wxCloseEvent& event);

    ZolmarPort& port_;
    WindowResizeInfoList resize_;
    bool childrenCollected_ = false;
    wxButton* writeButton_ = nullptr;
    wxButton* readButton_ = nullptr;
    wxButton* closeButton_ = nullptr;
    wxTextCtrl* writeIdField_ = nullptr;
    wxTextCtrl* writeValueField_ = nullptr;
    wxTextCtrl* readIdField_ = nullptr;
    wxStaticText* readResult_ = nullptr;
    wxWindow* focused_ = nullptr;
    wxWindow* previousFocused_ = nullptr;
    FocusCommitGate gate_;
    WindowHandOff handOff_{this};  // the drive worker's answers
};

// The Diagnosis page's window at its place (158, 3), 236 by 200.
WindowManual* openManualWindow(wxWindow* parent, ZolmarPort& port);
