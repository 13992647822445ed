#include "shell/wx/StartupProgress.h"

#include "widgets/wx/WxText.h"

#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

StartupProgressWindow::StartupProgressWindow(const std::string& title, bool withText) {
    dialog_ = new wxDialog(nullptr, wxID_ANY, toWxString(title), wxDefaultPosition, wxSize(200, 50),
                           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    gauge_ = new wxGauge(dialog_, wxID_ANY, 100);
    sizer->Add(gauge_, 0, wxEXPAND | wxALL, 4);
    if (withText) {
        text_ = new wxStaticText(dialog_, wxID_ANY, "_");
        sizer->Add(text_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    }
    dialog_->SetSizerAndFit(sizer);
    dialog_->SetSize(wxSize(200, dialog_->GetSize().GetHeight()));
}

StartupProgressWindow::~StartupProgressWindow() { dialog_->Destroy(); }

void StartupProgressWindow::setTitle(const std::string& title) { dialog_->SetTitle(toWxString(title)); }

void StartupProgressWindow::showDisplay(bool visible) { dialog_->Show(visible); }

void StartupProgressWindow::setValue(int32_t value) {
    if (value >= 0 && value <= gauge_->GetRange()) gauge_->SetValue(value);
}

void StartupProgressWindow::setText(const std::string& text) {
    if (text_ != nullptr) text_->SetLabel(toWxString(text));
}

std::unique_ptr<ProgressDisplay> makeStartupProgress(const std::string& title, bool withText) {
    return std::make_unique<StartupProgressWindow>(title, withText);
}
