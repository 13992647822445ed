#pragma once
// The window forms of the message function (core/MessageFunction.h), which stays the one way
// to show a box:
// - standardMessageBox: the toolkit's modal box. Asked for off the user-interface thread it is
//   posted there and answers at once with the cautious choice (Cancel, else No, else OK), so
//   no worker ever waits on a window.
// - MessageBoxDialog: the program's own non-modal list of messages ("messageBoxDialog=" not
//   0). Its message function only posts and answers Yes at once; questions still go to the
//   standard box unless the mode is 2. The user removes messages one by one with OK, or all
//   by closing the window.
//
// setMessageBoxMode, called by the main frame while it is built, picks between them.

#include "widgets/MessageBoxList.h"
#include "widgets/wx/DialogWidget.h"

#include "widgets/wx/UiThread.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/statbmp.h>

#include <array>
#include <cstdint>
#include <string>

int32_t standardMessageBox(const std::string& message, const std::string& caption, int32_t style);
// Makes standardMessageBox the message function (window mode, before setMessageBoxMode).
void installStandardMessageBox();

class MessageBoxDialog : public DialogWidget {
public:
    MessageBoxDialog(wxWindow* parent, const std::string& title, const wxPoint& position, const wxSize& size,
                     long style);
    // A destroyed dialog takes itself out of the message function: later messages go to the
    // box that was in use before it.
    ~MessageBoxDialog() override;

    // The current dialog (or null); user-interface thread.
    static MessageBoxDialog* current();
    // The message function while a dialog is current; any thread.
    static int32_t ownMessageFunction(const std::string& message, const std::string& caption, int32_t style);

    const MessageBoxList& messages() const { return list_; }
    ScrollingTextWidget* textField() const { return text_; }
    wxButton* okButton() const { return ok_; }
    int shownKind() const { return shownKind_; }

private:
    void showMessage(const std::string& text, int32_t style);
    void onOk(wxCommandEvent& event);
    void onClear(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);
    void onSize(wxSizeEvent& event);
    void refreshDisplay();
    void emptyAndHide();

    MessageBoxList list_;
    ScrollingTextWidget* text_;
    wxButton* ok_;
    wxStaticBitmap* icon_;
    std::array<wxBitmap, 5> pictures_;
    int shownKind_ = -1;
    WindowHandOff handOff_{this};  // messages for a dialog that is gone are dropped
};

// Mode 0: the message function in use before the own list comes back. Any other mode: a new
// MessageBoxDialog (replacing the current one) becomes the message function; mode 2 lists
// questions too.
void setMessageBoxMode(wxWindow* parent, const std::string& title, const wxPoint& position, const wxSize& size,
                       long style, int32_t mode);
void scaleMessageBoxDialog(ScaleFactors factors);
