#include "dialogs/wx/SettingsMailDialog.h"

#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/TranslateString.h"
#include "widgets/wx/WxText.h"

#include <wx/button.h>
#include <wx/process.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <memory>

DialogEmail::DialogEmail(wxWindow* parent, const MailDraft& draft)
    : DialogWidget(parent, wxID_ANY, "Send Settings", wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto row = [this, column](const char* label, const std::string& text) {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        auto* caption = new wxStaticText(this, wxID_ANY, toWxString(TranslateString(label)));
        caption->SetMinSize(wxSize(std::max(caption->GetBestSize().x, 60), 20));
        line->Add(caption, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        auto* field = new wxTextCtrl(this, wxID_ANY, toWxString(text), wxDefaultPosition, wxSize(260, -1));
        line->Add(field, 1, wxALL, 5);
        column->Add(line, 0, wxEXPAND);
        return field;
    };
    to_ = row("To:", draft.recipient);
    subject_ = row("Subject:", draft.subject);
    fileName_ = row("Filename:", draft.fileName);
    column->Add(new wxStaticText(this, wxID_ANY, toWxString(TranslateString("Message:"))), 0, wxALL, 5);
    message_ = new wxTextCtrl(this, wxID_ANY, toWxString(draft.message), wxDefaultPosition, wxSize(320, 100),
                              wxTE_MULTILINE);
    column->Add(message_, 1, wxALL | wxEXPAND, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    send_ = new wxButton(this, wxID_OK, toWxString(TranslateString("Send email")));
    buttons->Add(send_, 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, toWxString(TranslateString("Cancel"))), 0, wxALL, 5);
    column->Add(buttons, 0, wxALIGN_CENTER);

    SetSizerAndFit(column);
    send_->SetDefault();
    to_->SetFocus();
    Bind(wxEVT_BUTTON, &DialogEmail::onButton, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(0); });
}

void DialogEmail::onButton(wxCommandEvent& event) {
    if (event.GetId() == wxID_OK) {
        EndModal(1);
    } else if (event.GetId() == wxID_CANCEL) {
        EndModal(0);
    } else {
        event.Skip();
    }
}

MailDraft DialogEmail::draft() const {
    return {toStdString(to_->GetValue()), toStdString(subject_->GetValue()), toStdString(fileName_->GetValue()),
            toStdString(message_->GetValue())};
}

bool settingsMailAvailable() { return programOnPath("xdg-email"); }

namespace {

// Deletes itself when the mail program ended, after showing how it went.
class MailProgram : public wxProcess {
public:
    MailProgram(MailDraft draft, std::string attachment, std::function<void(const std::string&)> storeRecipient)
        : draft_(std::move(draft)), attachment_(std::move(attachment)), storeRecipient_(std::move(storeRecipient)) {}

    void OnTerminate(int /*pid*/, int status) override {
        const std::string failure = SettingsMailer::finish(status, std::string(), draft_, attachment_);
        if (failure.empty()) {
            if (storeRecipient_) storeRecipient_(draft_.recipient);
            messageFunction(TranslateString("Mail send succesful!"), TranslateString("Mail send"),
                            kMessageIconInformation | kMessageOk);
        } else {
            messageFunction(failure, TranslateString("Error"), kMessageIconHand | kMessageOk);
        }
        delete this;
    }

private:
    MailDraft draft_;
    std::string attachment_;
    std::function<void(const std::string&)> storeRecipient_;
};

}  // namespace

bool sendSettingsMail(const SettingsMailer& mailer, const MailDraft& draft,
                      std::function<void(const std::string& recipient)> storeRecipient) {
    std::string attachment;
    wxBusyCursor busy;
    const std::string refused = mailer.prepare(draft, attachment);
    if (!refused.empty()) {
        messageFunction(refused, TranslateString("Error"), kMessageIconHand | kMessageOk);
        return false;
    }
    const std::vector<std::string> words = xdgEmailArguments(draft, attachment);
    std::vector<wxString> wide;
    for (const std::string& word : words) wide.push_back(toWxString(word));
    std::vector<const wxChar*> argv;
    for (const wxString& word : wide) argv.push_back(word.wc_str());
    argv.push_back(nullptr);
    auto* program = new MailProgram(draft, attachment, std::move(storeRecipient));
    if (wxExecute(const_cast<wchar_t**>(argv.data()), wxEXEC_ASYNC, program) <= 0) {
        // Nothing was started, so no end will be reported for it.
        delete program;
        messageFunction(SettingsMailer::finish(-1, "xdg-email could not be started", draft, attachment),
                        TranslateString("Error"), kMessageIconHand | kMessageOk);
        return false;
    }
    return true;
}
