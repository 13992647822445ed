/*
 * Prepares a mail with the drive's settings attached and hands it to the desktop's mail program. A
 * draft starts from default texts; prepare checks it, makes a fresh folder and saves the register
 * file there, and send then starts the program with that path. The order matters, because send
 * does not repeat the checks. SettingsMailer reaches the drive and the program only through its
 * callbacks, and an unset callback counts as a failure. Errors come back as translated messages,
 * with details going to the log.
 */
#include "dialogs/SettingsMail.h"

#include "core/FormatCheck.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "core/WidgetHelperText.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

const char* const kDefaultMailRecipient = "support@morvex.example";

namespace {

constexpr const char* kFolderPrefix = "mail-";

std::string formatted(const std::string& format, const std::string& first, const std::string& second) {
    const std::string translated = TranslateString(format);
    // The translated text serves as a printf format for exactly two strings, so it goes through
    // checkedFormat together with the untranslated one first.
    return stringPrintf(checkedFormat(translated, format).c_str(), first.c_str(), second.c_str());
}

}  // namespace

MailDraft defaultMailDraft(const std::string& preferredRecipient, const std::tm& now, const std::string& aboutText) {
    char date[32];
    char time[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", &now);
    std::strftime(time, sizeof time, "%H:%M:%S", &now);
    std::string fileTime = time;
    // Only the file name gets dashes, 14:05:09 becoming 14-05-09; subject and message keep the
    // colons.
    replaceAll(fileTime, ":", "-");

    MailDraft draft;
    draft.recipient = preferredRecipient.empty() ? TranslateString(kDefaultMailRecipient) : preferredRecipient;
    draft.subject = formatted("Morvex Settings %s %s", date, time);
    draft.fileName = formatted("MorvexSettings_%s_%s.qrf", date, fileTime);
    draft.message = formatted("Attached are the settings from Morvex dated %s %s.", date, time);
    if (!aboutText.empty()) draft.message += "\n\n" + aboutText;
    return draft;
}

bool isPlainMailAddress(const std::string& text) {
    const size_t at = text.find('@');
    // Requires exactly one "@" with at least one character on either side of it.
    if (at == std::string::npos || at == 0 || at + 1 >= text.size() || text.find('@', at + 1) != std::string::npos)
        return false;
    if (startsWithNoCase(text, "mailto:")) return false;
    // Unsigned, so bytes above 0x7f pass the control character test; as negative char values they
    // would compare below a blank and be refused.
    for (unsigned char c : text) {
        if (c <= ' ' || c == 0x7f) return false;
        if (std::string("\"'<>?,;:()[]\\&=").find(char(c)) != std::string::npos) return false;
    }
    return text[0] != '-';  // never taken for an option of the mail program
}

std::string attachmentFileName(const std::string& typed) {
    // Both separators count on any platform: "a/b\c.qrf" gives "c.qrf". A name ending in a
    // separator gives an empty result, which refusal reports.
    const size_t separator = typed.find_last_of("/\\");
    std::string name = separator == std::string::npos ? typed : typed.substr(separator + 1);
    if (name == "." || name == "..") return {};
    return name;
}

std::vector<std::string> xdgEmailArguments(const MailDraft& draft, const std::string& attachmentPath) {
    std::vector<std::string> words{"xdg-email", "--utf8"};
    if (!draft.subject.empty()) words.insert(words.end(), {"--subject", draft.subject});
    if (!draft.message.empty()) words.insert(words.end(), {"--body", draft.message});
    // The recipient comes last as a bare word, which is why isPlainMailAddress refuses a leading
    // "-".
    words.insert(words.end(), {"--attach", attachmentPath, draft.recipient});
    return words;
}

std::string mailFoldersParent() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    // An empty variable counts as unset. The error_code overload does not throw but returns an
    // empty path on failure, and the next line then falls back to "/tmp".
    const std::string base = runtime && *runtime ? runtime : std::filesystem::temp_directory_path(ignored).string();
    return (base.empty() ? std::string("/tmp") : base) + "/morvex-mail";
}

std::string makeMailFolder(const std::string& parent, int64_t keepSeconds, std::string& error) {
    namespace fs = std::filesystem;
    // A parent left by an earlier mail is fine; the test below decides whether it can be used.
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
        error = parent + ": " + systemErrorText(errno);
        return {};
    }
    struct stat parentInfo {};
    // lstat does not follow a symbolic link, so a link under this name is refused even if it
    // points to a folder. The owner must be the current user.
    if (::lstat(parent.c_str(), &parentInfo) != 0 || !S_ISDIR(parentInfo.st_mode) || parentInfo.st_uid != ::getuid()) {
        error = parent + ": not a folder of this user";
        return {};
    }
    // Earlier mails: their program has long read the attachment.
    const auto now = fs::file_time_type::clock::now();
    std::error_code code;
    // With the error code, a parent that cannot be opened yields no entries, and the clean-up is
    // skipped without failing the new mail.
    for (const auto& entry : fs::directory_iterator(parent, code)) {
        if (!startsWith(entry.path().filename().string(), kFolderPrefix)) continue;
        std::error_code timeCode;
        const auto written = fs::last_write_time(entry.path(), timeCode);
        // A folder whose time cannot be read is kept. The default limit is 604800 seconds, and a
        // folder exactly that old stays.
        if (!timeCode && now - written > std::chrono::seconds(keepSeconds)) fs::remove_all(entry.path(), timeCode);
    }
    std::string folder = parent + "/" + kFolderPrefix + "XXXXXX";
    // mkdtemp replaces the X characters in place, so `folder` then holds the real name. The folder
    // is new and has mode 0700.
    if (!::mkdtemp(folder.data())) {
        error = folder + ": " + systemErrorText(errno);
        return {};
    }
    return folder;
}

std::string SettingsMailer::refusal(const MailDraft& draft) const {
    if (!isPlainMailAddress(draft.recipient)) return TranslateString("Recipient is not a plain mail address!");
    if (attachmentFileName(draft.fileName).empty()) return TranslateString("Filename is not a file name!");
    // Checked last, so mistakes in the typed fields are reported first. Without a callback the
    // drive counts as offline.
    if (!isOnline || !isOnline()) return TranslateString("Drive is not online!");
    return {};
}

std::string SettingsMailer::prepare(const MailDraft& draft, std::string& attachmentPath) const {
    attachmentPath.clear();
    if (std::string refused = refusal(draft); !refused.empty()) return refused;
    const std::string name = attachmentFileName(draft.fileName);

    std::string error;
    const std::string folder = makeMailFolder(foldersParent, keepSeconds, error);
    if (folder.empty()) {
        logPrintf("ERROR mail: no folder for the attachment: %s\n", error.c_str());
        return TranslateString("Error sending mail!");
    }
    const std::string path = folder + "/" + name;
    const int32_t saved = saveRegisterFile ? saveRegisterFile(path) : -1;
    if (saved != 0) {
        logPrintf("ERROR mail: saving the registers to %s failed (%d)\n", path.c_str(), int(saved));
        std::error_code ignored;
        // The folder was made for this mail alone, so a failed save removes it with whatever was
        // written.
        std::filesystem::remove_all(folder, ignored);
        return TranslateString("Error sending mail!");
    }
    // Set only after the save succeeded; on the failure paths it stays empty from the clearing at
    // the top.
    attachmentPath = path;
    return {};
}

bool SettingsMailer::send(const MailDraft& draft, const std::string& attachmentPath,
                          std::function<void(const std::string& message)> told) const {
    std::string error = "no mail program";
    // Captures copies, because the program may end after send has returned and its reference
    // parameters are gone. finish is static, so the mailer itself need not outlive the call.
    auto ended = [draft, attachmentPath, told](int32_t status) {
        told(finish(status, std::string(), draft, attachmentPath));
    };
    if (startMailProgram && startMailProgram(xdgEmailArguments(draft, attachmentPath), error, ended)) return true;
    // Without a started program `told` runs before send returns. The log gets the starter's error,
    // or the initial text when no starter is set.
    told(finish(-1, error, draft, attachmentPath));
    return false;
}

std::string SettingsMailer::finish(int32_t status, const std::string& error, const MailDraft& draft,
                                   const std::string& attachmentPath) {
    // Zero means that the program accepted the mail, not that it was delivered; the empty result
    // tells the caller there is nothing to report.
    if (status == 0) {
        logPrintf("INFO  mail: handed to the mail program: %s to %s\n", attachmentPath.c_str(), draft.recipient.c_str());
        return {};
    }
    logPrintf("ERROR mail: the mail program ended with %d %s\n", int(status), error.c_str());
    return TranslateString("Error sending mail!");
}

bool programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    for (const std::string& folder : splitString(path, ":")) {
        // An empty PATH entry stands for the current folder, by POSIX convention.
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}
