#include "shell/wx/CommandFileWindow.h"

#include "core/TranslateString.h"
#include "widgets/wx/Panels.h"
#include "widgets/wx/WxText.h"

#include <wx/sizer.h>

CommandFileWindow::CommandFileWindow(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, toWxString(TranslateString("Command File")), wxDefaultPosition, wxSize(500, 500),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    output_ = new ScrollingTextWidget(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                      wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL | wxTE_DONTWRAP, "text");
    output_->maxLines = 0;  // a run's whole output stays readable
    output_->SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(output_, 1, wxEXPAND);
    SetSizer(sizer);
    handOff_ = std::make_unique<WindowHandOff>(this);
    Bind(wxEVT_CLOSE_WINDOW, &CommandFileWindow::onClose, this);
}

void CommandFileWindow::appendText(const std::string& text) { output_->appendText(text); }

void CommandFileWindow::showStart() { output_->ShowPosition(0); }

std::string CommandFileWindow::text() const { return toStdString(output_->GetValue()); }

void CommandFileWindow::appendFromAnyThread(const std::string& text) {
    handOff_->post([this, text] { appendText(text); });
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
