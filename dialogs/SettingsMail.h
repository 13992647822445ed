#pragma once
// Mailing the drive's settings: the texts the mail window starts with, the checks of what the
// user typed, and the message handed to the desktop's mail program (`xdg-email`) as an argument
// vector with the register file attached. The file stays in a private folder until the mail
// program has read it; folders of earlier mails are cleaned up later.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

struct MailDraft {
    std::string recipient;
    std::string subject;
    std::string fileName;  // the attachment's name as the receiver sees it
    std::string message;
};

// The texts the window shows at `now` (local time): the preferred recipient (else the built-in
// support address), "Morvex Settings <date> <time>", "MorvexSettings_<date>_<time with ->.qrf",
// and the message, followed by an empty line and `aboutText` when that is not empty. The texts
// pass through the translation.
MailDraft defaultMailDraft(const std::string& preferredRecipient, const std::tm& now, const std::string& aboutText);

// The support address offered when no recipient is stored or set.
extern const char* const kDefaultMailRecipient;

// A plain address (local@domain, no blanks, quotes, angle brackets, "?", ",", ";" or a
// "mailto:" scheme): nothing in it may add a recipient or an attachment.
bool isPlainMailAddress(const std::string& text);
// The last component of the name the user typed ("/" and "\" separate); empty when that is
// empty, "." or "..".
std::string attachmentFileName(const std::string& typed);

// The mail program's words: xdg-email --utf8 [--subject S] [--body B] --attach FILE RECIPIENT.
std::vector<std::string> xdgEmailArguments(const MailDraft& draft, const std::string& attachmentPath);

// A new private folder (mode 0700) for one mail's attachment under `parent`; folders there
// from earlier mails older than `keepSeconds` are removed first. Empty with `error` set when it
// cannot be made.
std::string makeMailFolder(const std::string& parent, int64_t keepSeconds, std::string& error);
// Where mail folders are made: $XDG_RUNTIME_DIR/morvex-mail, else the temporary folder's.
std::string mailFoldersParent();

// One mail of the settings, step by step. The callers give the effects: saving the register
// file (0 on success), whether the drive is online, and starting the mail program without
// waiting for it (false with `error` when it could not start; its exit status to `ended`
// when it ended, on the user-interface thread).
struct SettingsMailer {
    using MailProgramEnded = std::function<void(int32_t status)>;
    std::function<bool()> isOnline;
    std::function<int32_t(const std::string& path)> saveRegisterFile;
    std::function<bool(const std::vector<std::string>& arguments, std::string& error, MailProgramEnded ended)>
        startMailProgram;
    std::string foldersParent = mailFoldersParent();
    int64_t keepSeconds = 7 * 24 * 3600;

    // The checks of a mail, with no effect: empty when it may be prepared, or the message to
    // show.
    std::string refusal(const MailDraft& draft) const;
    // Checks and prepares a mail: empty with `attachmentPath` set, or the message to show. It
    // saves the register file: on the drive worker when a window asks.
    std::string prepare(const MailDraft& draft, std::string& attachmentPath) const;
    // Starts the mail program on a prepared mail. `told` gets the message to show (empty when
    // the program exited with 0) when it ended, or at once when it could not start: then the
    // result is false.
    bool send(const MailDraft& draft, const std::string& attachmentPath,
              std::function<void(const std::string& message)> told) const;
    // The end of the mail program: its exit status (-1: not started, with `error`) logged and
    // turned into the message to show.
    static std::string finish(int32_t status, const std::string& error, const MailDraft& draft,
                              const std::string& attachmentPath);
};

// True when a program of that name is on PATH.
bool programOnPath(const std::string& name);
