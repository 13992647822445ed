#pragma once
// The mail window of the settings ("Send Settings": To, Subject, Filename, Message) and the
// sequence behind its "Send email": the register file saved into a private folder, the desktop's
// mail program started without waiting, its result shown when it ends.

#include "dialogs/SettingsMail.h"
#include "widgets/UiHandOff.h"
#include "widgets/wx/DialogWidget.h"

#include <functional>

class DialogEmail : public DialogWidget {
public:
    DialogEmail(wxWindow* parent, const MailDraft& draft);

    // The texts as the user left them.
    MailDraft draft() const;
    wxTextCtrl* toField() const { return to_; }
    wxTextCtrl* subjectField() const { return subject_; }
    wxTextCtrl* fileNameField() const { return fileName_; }
    wxTextCtrl* messageField() const { return message_; }

private:
    void onButton(wxCommandEvent& event);

    wxTextCtrl* to_;
    wxTextCtrl* subject_;
    wxTextCtrl* fileName_;
    wxTextCtrl* message_;
    wxButton* send_;
};

// "Mail to" is offered only where the desktop has a mail program to hand the message to.
bool settingsMailAvailable();

// After "Send email": checks (a refusal's message is shown at once), then saves the register
// file on the drive worker's long lane (`mailer.prepare`) while the window goes on answering
// under a busy cursor, then, back through `receiver`, starts the mail program without waiting.
// When it ends, a sent mail stores the recipient (`storeRecipient`) and shows "Mail send
// succesful!"; anything else shows its message. Returns false when the mail was refused.
bool sendSettingsMail(const SettingsMailer& mailer, const MailDraft& draft,
                      std::function<void(const std::string& recipient)> storeRecipient, const UiHandOff& receiver);
