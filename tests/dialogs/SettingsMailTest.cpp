/*
 * Checks the way of a settings mail from its dated draft to the mail program, without a window, a
 * drive or a real mail program. The functions for texts, addresses and arguments are called
 * directly. For the rest, a fixture replaces the callbacks of SettingsMailer with lambdas that
 * share its members: a test sets the online state, the save result and the exit status, then looks
 * at the recorded path, the recorded words and the log. prepare() comes first, since it saves the
 * register file and yields the attachment path that send() needs.
 */
#include "dialogs/SettingsMail.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

// std::tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11. The
// weekday and the day of the year stay 0, so the result suits only formats that print the date and
// the clock.
std::tm at(int year, int month, int day, int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

}  // namespace

// An empty recipient falls back to the default one. The file name carries the same time as the
// subject, with an underscore for the blank and dashes for the colons.
TEST(SettingsMail, TheWindowStartsWithTheDatedTexts) {
    MailDraft draft = defaultMailDraft("", at(2026, 12, 13, 17, 5, 9), "");
    EXPECT_EQ(draft.recipient, kDefaultMailRecipient);
    EXPECT_EQ(draft.subject, "Morvex Settings 2026-12-13 17:05:09");
    EXPECT_EQ(draft.fileName, "MorvexSettings_2026-12-13_17-05-09.qrf");
    EXPECT_EQ(draft.message, "Attached are the settings from Morvex dated 2026-12-13 17:05:09.");

    // One-digit fields are padded with zeros, and the extra text follows the standard sentence
    // after a blank line. Without such a text, as above, the message ends with the sentence.
    draft = defaultMailDraft("me@drives.example", at(2026, 1, 2, 3, 4, 5), "About text");
    EXPECT_EQ(draft.recipient, "me@drives.example");
    EXPECT_EQ(draft.message, "Attached are the settings from Morvex dated 2026-01-02 03:04:05.\n\nAbout text");
}

TEST(SettingsMail, OnlyPlainAddressesAndPlainNamesAreTaken) {
    for (const char* good : {"a@b.c", "service.team+drive@morvex-drives.example"}) EXPECT_TRUE(isPlainMailAddress(good)) << good;
    // The address ends up as a bare word on the mail program's command line, where a leading "-"
    // would read as an option and a "mailto:" form could bring fields of its own. One "@" with
    // text on both sides is required, and separators for a second recipient are refused.
    for (const char* bad : {"", "a", "@b.c", "a@", "a@b@c", "a b@c.d", "mailto:a@b.c", "a@b.c?attach=/etc/passwd",
                            "\"x\"@b.c", "a@b.c,c@d.e", "a@b.c;c@d.e", "<a@b.c>", "-a@b.c", "a@b.c\n"})
        EXPECT_FALSE(isPlainMailAddress(bad)) << bad;

    // What follows the last slash or backslash is kept, so paths in both styles shrink to their
    // file name. An empty result means that no usable name is left, which prepare() turns into a
    // refusal.
    EXPECT_EQ(attachmentFileName("Settings.qrf"), "Settings.qrf");
    EXPECT_EQ(attachmentFileName("../../etc/Settings.qrf"), "Settings.qrf");
    EXPECT_EQ(attachmentFileName("C:\\temp\\x.qrf"), "x.qrf");
    EXPECT_EQ(attachmentFileName(".."), "");
    EXPECT_EQ(attachmentFileName("."), "");
    EXPECT_EQ(attachmentFileName("dir/"), "");
}

TEST(SettingsMail, TheMailProgramGetsOneWordPerOptionAndLeavesEmptyOnesOut) {
    MailDraft draft{"a@b.c", "Subject with blanks", "x.qrf", "Line 1\nLine \"2\""};
    // Blanks, quotes and the line break need no escaping, because each element of the vector is
    // one argument. The attached file is the path passed in, not the draft's own file name.
    EXPECT_EQ(xdgEmailArguments(draft, "/run/m/x.qrf"),
              (std::vector<std::string>{"xdg-email", "--utf8", "--subject", "Subject with blanks", "--body",
                                        "Line 1\nLine \"2\"", "--attach", "/run/m/x.qrf", "a@b.c"}));
    // An empty text takes its option word away with it; a lone "--subject" would otherwise swallow
    // the next word as its value.
    draft.subject.clear();
    draft.message.clear();
    EXPECT_EQ(xdgEmailArguments(draft, "/p"),
              (std::vector<std::string>{"xdg-email", "--utf8", "--attach", "/p", "a@b.c"}));
}

class SettingsMailSend : public ::testing::Test {
protected:
    SettingsMailSend() {
        mailer.foldersParent = dir.file("mail");
        // Reads the member when it is called, so a test can switch the drive offline between two
        // calls of prepare().
        mailer.isOnline = [this] { return online; };
        mailer.saveRegisterFile = [this](const std::string& path) {
            savedTo = path;
            // TempDir::write is given a path inside its folder, hence the conversion from the full
            // path. Nothing is written for a nonzero result, while savedTo is recorded in both
            // cases and tells the tests that a save was tried.
            if (saveResult == 0) dir.write(std::filesystem::relative(path, dir.path()).string(), "register bytes");
            return saveResult;
        };
        // The mail program ends at once with the status the test gives, or does not start (-1).
        mailer.startMailProgram = [this](const std::vector<std::string>& words, std::string& error,
                                         SettingsMailer::MailProgramEnded ended) {
            ran = words;
            if (exitStatus < 0) {
                error = "not found";
                return false;
            }
            ended(exitStatus);
            return true;
        };
    }

    // The message `send` tells, "-" when it told none.
    std::string send(const std::string& attachment) {
        std::string told = "-";
        const bool started = mailer.send(draft, attachment, [&](const std::string& message) { told = message; });
        // The return value tells whether the program started, not whether it succeeded: status 1
        // still counts as started, -1 does not.
        EXPECT_EQ(started, exitStatus >= 0);
        return told;
    }

    TempDir dir;
    LogCapture log;
    SettingsMailer mailer;
    bool online = true;
    int32_t saveResult = 0;
    int32_t exitStatus = 0;
    std::string savedTo;
    std::vector<std::string> ran;
    // The folder part in the file name is deliberate: prepare() has to reduce it to
    // "Settings.qrf".
    MailDraft draft{"a@b.c", "S", "../Settings.qrf", "M"};
};

TEST_F(SettingsMailSend, TheRegisterFileIsKeptInAPrivateFolderForTheMailProgram) {
    std::string attachment;
    ASSERT_EQ(mailer.prepare(draft, attachment), "");
    EXPECT_EQ(attachment, savedTo);
    EXPECT_EQ(std::filesystem::path(attachment).filename(), "Settings.qrf");
    struct stat info {};
    ASSERT_EQ(::stat(std::filesystem::path(attachment).parent_path().c_str(), &info), 0);
    // The mask drops the file type bits from st_mode; 0700 leaves access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(send(attachment), "");
    EXPECT_EQ(ran.back(), "a@b.c");
    EXPECT_EQ(ran[ran.size() - 2], attachment);
    // The mail program reads the file after it returned: it stays.
    EXPECT_EQ(readFileBytes(attachment), "register bytes");
}

// One condition is broken at a time and mended before the next, so each message belongs to one
// check. savedTo staying empty shows that the checks run before the register file is saved.
TEST_F(SettingsMailSend, RefusalsSaveAndSendNothing) {
    std::string attachment;
    online = false;
    EXPECT_EQ(mailer.prepare(draft, attachment), "Drive is not online!");
    online = true;
    draft.recipient = "mailto:a@b.c?attach=/home/u/.ssh/id_rsa";
    EXPECT_EQ(mailer.prepare(draft, attachment), "Recipient is not a plain mail address!");
    draft.recipient = "a@b.c";
    draft.fileName = "..";
    EXPECT_EQ(mailer.prepare(draft, attachment), "Filename is not a file name!");
    EXPECT_TRUE(savedTo.empty());
    EXPECT_TRUE(attachment.empty());
}

TEST_F(SettingsMailSend, AFailedSaveOrMailProgramIsAnError) {
    std::string attachment;
    saveResult = 3;
    EXPECT_EQ(mailer.prepare(draft, attachment), "Error sending mail!");
    EXPECT_TRUE(attachment.empty());
    // savedTo still names the path that was tried, and its parent is the folder made for this
    // mail, which a failed save must not leave behind.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(savedTo).parent_path()));

    saveResult = 0;
    ASSERT_EQ(mailer.prepare(draft, attachment), "");
    exitStatus = 1;
    EXPECT_EQ(send(attachment), "Error sending mail!");
    EXPECT_NE(log.text().find("ERROR mail: the mail program ended with 1"), std::string::npos);
    // The user sees the same message as for status 1; the log tells the two apart, adding the
    // reason for the failed start after the -1.
    exitStatus = -1;
    EXPECT_EQ(send(attachment), "Error sending mail!");
    EXPECT_NE(log.text().find("ERROR mail: the mail program ended with -1 not found"), std::string::npos);
}

TEST_F(SettingsMailSend, FoldersOfEarlierMailsAreCleanedUp) {
    std::string attachment;
    ASSERT_EQ(mailer.prepare(draft, attachment), "");
    const auto old = std::filesystem::path(attachment).parent_path();
    // The time is set back after prepare(), since saving a file into the folder renews its
    // modification time. At 8 days the folder is old enough for the next prepare() to remove it,
    // while the new one stays.
    std::filesystem::last_write_time(old, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 8));
    std::string second;
    ASSERT_EQ(mailer.prepare(draft, second), "");
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(second));
}
