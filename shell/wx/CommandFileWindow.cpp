#include "shell/wx/CommandFileWindow.h"

#include "widgets/wx/Panels.h"
#include "widgets/wx/WxText.h"

CommandFileWindow::CommandFileWindow(wxWindow* parent)
    : DialogScrollingTextWidget(parent, "Command File", wxSize(490, 460), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
                                false) {
    textField()->maxLines = 0;  // a run's whole output stays readable
    textField()->SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
    SetSize(wxSize(500, 500));  // the text follows with its margin
    Bind(wxEVT_CLOSE_WINDOW, &CommandFileWindow::onClose, this);
}

void CommandFileWindow::appendText(const std::string& text) { textField()->appendText(text); }

void CommandFileWindow::showStart() { textField()->ShowPosition(0); }

std::string CommandFileWindow::text() const { return toStdString(textField()->GetValue()); }

void CommandFileWindow::appendFromAnyThread(const std::string& text) {
    handOff_.post([this, text] { appendText(text); });
}

void CommandFileWindow::onClose(wxCloseEvent& event) {
    // Kept for the next run: the user only hides it.
    if (event.CanVeto()) {
        event.Veto();
        Hide();
        return;
    }
    event.Skip();
}
