/*
 * Shows a modal form for a mail draft and carries out the sending afterwards. The dialog only
 * edits text, and draft() gives it back in the form that sendSettingsMail() takes. That function
 * checks the draft first, prepares the attachment on the drive worker, and starts the mail from
 * the completion callback. Two shared strings carry the failure text and the attachment from one
 * step to the next.
 */
#include "dialogs/wx/SettingsMailDialog.h"

#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/TranslateString.h"
#include "widgets/DriveWorker.h"
#include "widgets/wx/WxText.h"

#include <wx/button.h>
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
        // A caption is at least 60 pixels wide, so that fields beside short captions line up: a
        // best width of 42 becomes 60, while a long translation of 85 keeps its 85 and is not cut.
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

// The modal result is 1 for sending and 0 for cancelling, not the button identifiers. The two
// handled clicks are not skipped, so wxDialog's own OK and Cancel handling does not end the dialog
// with other values.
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
    // The values are matched by position, so their order has to follow MailDraft's.
    return {toStdString(to_->GetValue()), toStdString(subject_->GetValue()), toStdString(fileName_->GetValue()),
            toStdString(message_->GetValue())};
}

bool settingsMailAvailable() { return programOnPath("xdg-email"); }

bool sendSettingsMail(const SettingsMailer& mailer, const MailDraft& draft,
                      std::function<void(const std::string& recipient)> storeRecipient, const UiHandOff& receiver) {
    const std::string refused = mailer.refusal(draft);
    if (!refused.empty()) {
        messageFunction(refused, TranslateString("Error"), kMessageErrorStyle);
        return false;
    }
    // The save reads the drive register by register; a close ends it between two of them.
    auto prepared = std::make_shared<SettingsMailer>(mailer);
    // Shared because the worker's step fills both strings after this function may have returned;
    // an empty failure means that the attachment is ready.
    auto failure = std::make_shared<std::string>();
    auto attachment = std::make_shared<std::string>();
    wxBeginBusyCursor();
    runLongOnDriveWorker(
        receiver, [prepared, draft, failure, attachment] { *failure = prepared->prepare(draft, *attachment); },
        [prepared, draft, failure, attachment, storeRecipient = std::move(storeRecipient)] {
            // Ends the cursor begun before the work was queued. It stands ahead of the branch so
            // that failure and success both restore it, before a message box opens.
            wxEndBusyCursor();
            if (!failure->empty()) {
                messageFunction(*failure, TranslateString("Error"), kMessageErrorStyle);
                return;
            }
            prepared->send(draft, *attachment, [recipient = draft.recipient, storeRecipient](const std::string& told) {
                if (!told.empty()) {
                    messageFunction(told, TranslateString("Error"), kMessageErrorStyle);
                    return;
                }
                if (storeRecipient) storeRecipient(recipient);
                messageFunction(TranslateString("Mail send succesful!"), TranslateString("Mail send"),
                                kMessageIconInformation | kMessageOk);
            });
        });
    // True means that the draft was accepted, not that the mail went out: later failures appear
    // only as messages.
    return true;
}
