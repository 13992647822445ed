// The preferences file through the toolkit's file configuration: a value written by one run
// of the program is read by the next, the file is replaced by a renamed new one, and a home
// folder that cannot be written costs one log line, not the program.

#include "shell/Preferences.h"
#include "shell/wx/FilePreferences.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const kWriterStep = "MORVEX_PREFERENCES_WRITER_HOME";

// Not a test of its own: the first program run of ValuesSurviveIntoTheNextProgramRun.
TEST(FilePreferencesRun, WriterHalf) {
    const char* home = std::getenv(kWriterStep);
    if (home == nullptr) GTEST_SKIP() << "runs only as the first program run of the test below";
    setenv("HOME", home, 1);
    setPreferencesName("morvex.ini");
    installFilePreferences();
    setPreferredBaudrate(115200);
    CANParameters can;
    can.txId = 0x1234567;
    can.txExtended = 1;
    saveCANPreferences(can, "PCAN_USBBUS1");
    setRegisterDataDirectory("C:\\Drives\\Axis 1");
    removeFilePreferences();
}

TEST(FilePreferencesTest, ValuesSurviveIntoTheNextProgramRun) {
    TempDir home;
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string command = std::string(kWriterStep) + "='" + home.path() + "' '" + self +
                          "' --gtest_filter=FilePreferencesRun.WriterHalf >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(std::filesystem::exists(home.file(".morvex.ini")));

    setenv("HOME", home.path().c_str(), 1);
    setPreferencesName("morvex.ini");
    installFilePreferences();
    EXPECT_EQ(getPreferredBaudrate(), 115200);
    CANParameters can;
    std::string channel;
    loadCANPreferences(can, channel);
    EXPECT_EQ(channel, "PCAN_USBBUS1");
    EXPECT_EQ(can.txId, 0x1234567u);
    EXPECT_EQ(can.txExtended, 1);
    EXPECT_EQ(getRegisterDataDirectory(), "C:\\Drives\\Axis 1");
    removeFilePreferences();
    // The batch mode's reader sees the same values in the same file.
    EXPECT_EQ(readPreference("CANtxID", std::string()), "0x01234567");
    setPreferencesName("");
}

TEST(FilePreferencesTest, WritingReplacesTheFileByRenameAndReadingCreatesNone) {
    TempDir folder;
    const std::string path = folder.file("prefs.ini");
    {
        FilePreferences preferences(path);
        std::string value;
        EXPECT_FALSE(preferences.read("Baudrate", value));
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    FilePreferences preferences(path);
    preferences.write("ScriptDataFilename", "first.qsf");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    preferences.write("ScriptDataFilename", "second.qsf");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino) << "a new file renamed over the old one, not rewritten in place";
    EXPECT_NE(folder.read("prefs.ini").find("ScriptDataFilename=second.qsf"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
              1) << "no temporary file left beside it";
}

// A FIFO would stop the toolkit's reader for good, and its writer would replace the node:
// the preferences stay in memory, the node stays as it is.
TEST(FilePreferencesTest, ANameThatIsNoRegularFileIsNeitherReadNorWritten) {
    TempDir dir;
    const std::string path = dir.file("prefs.ini");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    LogCapture log;
    auto made = std::async(std::launch::async, [&] {
        FilePreferences preferences(path);
        preferences.write("Baudrate", "115200");
        std::string value;
        return preferences.read("Baudrate", value) && value == "115200" && !preferences.lastWriteSucceeded();
    });
    if (made.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the preferences waited on a FIFO";
        ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));  // releases the reader
    }
    EXPECT_TRUE(made.get());
    struct stat status {};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_NE(log.text().find("ERROR preferences file (" + path + ") not read: is not a regular file"),
              std::string::npos) << log.text();
}

TEST(FilePreferencesTest, UnwritableHomeFolderGivesOneLogLineAndKeepsTheValues) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("readonly"));
    ASSERT_EQ(::chmod(dir.file("readonly").c_str(), 0500), 0);
    std::vector<std::string> homes{dir.file("missing")};
    // The superuser writes into read-only folders anyway.
    if (::geteuid() != 0) homes.push_back(dir.file("readonly"));
    for (const std::string& home : homes) {
        LogCapture log;
        const std::string path = home + "/.morvex.ini";
        {
            FilePreferences preferences(path);
            preferences.write("Baudrate", "115200");
            preferences.write("CANport", "PCAN_USBBUS3");
            EXPECT_FALSE(preferences.lastWriteSucceeded()) << home;
            std::string value;
            ASSERT_TRUE(preferences.read("CANport", value)) << home;
            EXPECT_EQ(value, "PCAN_USBBUS3");
        }
        const std::string text = log.text();
        const std::string expected = "ERROR preferences file (" + path + ") could not be written";
        ASSERT_NE(text.find(expected), std::string::npos) << text;
        EXPECT_EQ(text.find(expected), text.rfind(expected)) << "logged once, not per write";
    }
    ::chmod(dir.file("readonly").c_str(), 0700);
}

}  // namespace
