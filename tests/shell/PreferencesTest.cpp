// The preference functions over a store held in memory: what they read back from stored
// texts, what they write, and their defaults.

#include "core/FileUtil.h"
#include "settings/MorvexSettings.h"
#include "shell/Preferences.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/MemoryPreferences.h"
#include "tests/support/BusyMachine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

namespace {

// The functions under test are never handed `store`; they reach it by themselves, so a test sets
// or checks `store.values` directly. GoogleTest builds a new fixture object for each test, so
// stored values do not carry over from one test to the next.
class PreferencesTest : public testing::Test {
protected:
    // The default baud rate lives outside the fixture and would outlast the test, so it is put
    // back here.
    void TearDown() override { setDefaultBaudrate(savedDefault); }
    MemoryPreferences store;
    // Initialised while the fixture is constructed, before the test body can change the default;
    // TearDown relies on that order.
    int32_t savedDefault = getDefaultBaudrate();
};

// A stored text that is not wholly a number counts as not stored, so "abc" gives the default
// 115200. The result is still held to the two rates: with nothing stored and a default of 19200,
// the answer is 9600.
TEST_F(PreferencesTest, BaudrateIsEither9600Or115200) {
    struct Case {
        const char* stored;  // nullptr: not stored
        int32_t defaultRate;
        int32_t expected;
    } cases[] = {
        {"57600", 9600, 9600}, {"115200", 9600, 115200}, {nullptr, 115200, 115200}, {nullptr, 19200, 9600},
        {"abc", 115200, 115200}, {"9600", 115200, 9600}, {"115200x", 9600, 9600},
    };
    for (const Case& c : cases) {
        // Without this, a row with nothing stored would read the previous row's text: the 19200
        // row would find "115200" from two rows earlier and not fall back to 9600.
        store.values.clear();
        if (c.stored != nullptr) store.values["Baudrate"] = c.stored;
        setDefaultBaudrate(c.defaultRate);
        EXPECT_EQ(getPreferredBaudrate(), c.expected) << (c.stored ? c.stored : "(none)") << " " << c.defaultRate;
    }
    // The last row left "115200x" under the key, so the write has to replace a text that is
    // already there.
    setPreferredBaudrate(115200);
    EXPECT_EQ(store.values["Baudrate"], "115200");
}

// The text's length carries the identifier's width: "0x" and three digits is standard, "0x" and
// eight digits is extended, even when the number is the same. The first part checks the parser
// alone, the second a save followed by a load.
TEST_F(PreferencesTest, CanIdentifiersKeepTheirWidthThroughTheFile) {
    struct Case {
        const char* text;
        uint32_t id;
        int32_t extended;
    } cases[] = {
        {"0x124", 0x124, 0},       // standard
        {"0x00000124", 0x124, 1},  // ten characters: extended
        {"124", 0x777, 7},         // no "0x": unchanged
        {"", 0x777, 7},
        // Not wholly an identifier: unchanged, rather than the number its start makes.
        {"0x124zz", 0x777, 7},
        {"0x", 0x777, 7},
        {" 0x124", 0x777, 7},
        {"0x1000000000", 0x777, 7},  // beyond 32 bits
    };
    for (const Case& c : cases) {
        // Starting values that no successful row expects, so a refused text shows as both outputs
        // left untouched, not just one of them.
        uint32_t id = 0x777;
        int32_t extended = 7;
        CANId::fromText(c.text, id, extended);
        EXPECT_EQ(id, c.id) << c.text;
        EXPECT_EQ(extended, c.extended) << c.text;
    }

    CANParameters can;
    can.bitRate = 250000;
    can.txId = 0x124;
    can.txExtended = 0;
    // An extended identifier with only seven significant digits: it must be padded to
    // "0x01abcdef", since the ten characters are what mark it as extended when it is read again.
    can.rxId = 0x1abcdef;
    can.rxExtended = 1;
    saveCANPreferences(can, "PCAN_USBBUS2");
    EXPECT_EQ(store.values["CANport"], "PCAN_USBBUS2");
    EXPECT_EQ(store.values["CANbaud"], "250000");
    EXPECT_EQ(store.values["CANtxID"], "0x124");
    EXPECT_EQ(store.values["CANrxID"], "0x01abcdef");

    // A fresh object and a different channel, so the channel, bit rate and receive identifier
    // expected below can only have come from the store.
    CANParameters loaded;
    std::string channel = "PCAN_USBBUS6";
    loadCANPreferences(loaded, channel);
    EXPECT_EQ(channel, "PCAN_USBBUS2");
    EXPECT_EQ(loaded.bitRate, 250000);
    EXPECT_EQ(loaded.txId, 0x124u);
    EXPECT_EQ(loaded.txExtended, 0);
    EXPECT_EQ(loaded.rxId, 0x1abcdefu);
    EXPECT_EQ(loaded.rxExtended, 1);
}

// A key can fail to supply a value in three ways here: absent (CANport, CANrxID), empty (CANbaud),
// or without the "0x" (CANtxID). The expected numbers are those a new CANParameters starts with.
TEST_F(PreferencesTest, MissingCanKeysKeepTheCallersValues) {
    store.values["CANbaud"] = "";
    store.values["CANtxID"] = "124";
    CANParameters can;
    std::string channel = "PCAN_USBBUS6";
    loadCANPreferences(can, channel);
    EXPECT_EQ(channel, "PCAN_USBBUS6");
    EXPECT_EQ(can.bitRate, 500000);
    EXPECT_EQ(can.txId, 0x124u);
    EXPECT_EQ(can.rxId, 0x126u);
}

// Only the adapter's bit rates are taken from the preferences; any other keeps the caller's.
TEST_F(PreferencesTest, AStoredBitRateTheAdapterDoesNotOfferKeepsTheCallersRate) {
    // The text must be a rate as a whole: "250000x" and "250000 " are refused although they start
    // with an offered one. 4295467296 is 2^32 + 500000, too large for 32 bits.
    for (const auto& [stored, expected] : std::vector<std::pair<std::string, int32_t>>{
             {"250000", 250000}, {"33000", 33000}, {"300000", 500000}, {"1", 500000}, {"4295467296", 500000},
             {"250000x", 500000}, {"250000 ", 500000}}) {
        store.values["CANbaud"] = stored;
        // New for each row; otherwise the 33000 accepted in the second row would still be there
        // when "300000" is refused.
        CANParameters can;
        std::string channel;
        loadCANPreferences(can, channel);
        EXPECT_EQ(can.bitRate, expected) << stored;
    }
}

TEST_F(PreferencesTest, FoldersDefaultToTheWorkingFolderAtTheTimeOfTheCall) {
    TempDir here(true);
    // Read after `here` is set up, because the getters look up the working folder when they are
    // called.
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(getRegisterDataDirectory(), cwd);
    EXPECT_EQ(getScriptDataDirectory(), cwd);
    EXPECT_EQ(getRegisterDataFilename(), "");
    setRegisterDataDirectory("C:\\Drives\\Axis 1");
    setRegisterDataFilename("axis1.qrf");
    EXPECT_EQ(getRegisterDataDirectory(), "C:\\Drives\\Axis 1");
    EXPECT_EQ(getRegisterDataFilename(), "axis1.qrf");
    // Each kind of file has its own folder: setting the register folder leaves the command folder
    // at its default.
    EXPECT_EQ(getCommandDataDirectory(), cwd);
}

TEST_F(PreferencesTest, EmailRecipientFallsBackToTheSetting) {
    EXPECT_EQ(getEmailRecipient(), getMorvexSettings().emailRecipient);
    setEmailRecipient("service@example.org");
    EXPECT_EQ(getEmailRecipient(), "service@example.org");
    // A key that is not stored returns the fallback passed in the call.
    EXPECT_EQ(readPreference("TrackList", "0x10,0x11"), "0x10,0x11");
}

// The digits 0, 1 and 2 are translated to en, de and fr; a text such as "it" is returned as it
// stands, and a missing key gives an empty text.
TEST_F(PreferencesTest, LanguageCodesOfOldFilesAreNamed) {
    const std::pair<const char*, const char*> cases[] = {{"1", "de"}, {"2", "fr"}, {"0", "en"}, {"it", "it"}};
    for (const auto& [stored, expected] : cases) {
        store.values["Language"] = stored;
        EXPECT_EQ(languageFromConfig(), expected) << stored;
    }
    store.values.erase("Language");
    EXPECT_EQ(languageFromConfig(), "");
}

// No MemoryPreferences here, so lookups go to a real file in HOME, whose name is the preferences
// name with a dot in front. Only keys above the first [group] line are found.
TEST(PreferencesReadOnlyFile, BatchModeReadsTheTopGroupAndNeverWrites) {
    TempDir home;
    const char* previousHome = std::getenv("HOME");
    // Copied because the pointer from getenv may no longer be valid after the setenv below.
    const std::string savedHome = previousHome != nullptr ? previousHome : "";
    setenv("HOME", home.path().c_str(), 1);
    setPreferencesName("morvex-test.ini");
    home.write(".morvex-test.ini", "Baudrate=115200\nCANtxID=0x125\n[Other]\nCANrxID=0x127\n");
    std::string value;
    EXPECT_TRUE(readPreference("CANtxID", value));
    EXPECT_EQ(value, "0x125");
    EXPECT_FALSE(readPreference("CANrxID", value));
    // 9600 differs from the stored 115200, so any write would show in the comparison of the whole
    // file.
    setPreferredBaudrate(9600);
    EXPECT_EQ(home.read(".morvex-test.ini"), "Baudrate=115200\nCANtxID=0x125\n[Other]\nCANrxID=0x127\n");
    setPreferencesName("");
    setenv("HOME", savedHome.c_str(), 1);
}

// A preferences file of a gigabyte (sparse here) is not read on every lookup: it is refused
// at once, as though it held nothing.
TEST(PreferencesReadOnlyFile, AFileOverTheBoundIsNotRead) {
    LogCapture log;
    TempDir home;
    const char* previousHome = std::getenv("HOME");
    const std::string savedHome = previousHome != nullptr ? previousHome : "";
    setenv("HOME", home.path().c_str(), 1);
    setPreferencesName("morvex-test.ini");
    home.write(".morvex-test.ini", "CANtxID=0x125\n");
    // Growing the file keeps its first line, so the key is still there to be found; the failed
    // lookup below therefore means the file was refused, not that the key is missing.
    std::filesystem::resize_file(home.file(".morvex-test.ini"), uint64_t(1) << 30);
    const auto start = std::chrono::steady_clock::now();
    std::string value;
    EXPECT_FALSE(readPreference("CANtxID", value));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), busymachine::kSlackSeconds);
    EXPECT_NE(log.text().find("failed: larger than " + std::to_string(kMaxTextFileBytes) + " bytes"),
              std::string::npos)
        << log.text();
    // The preferences name and HOME belong to the whole process, and no fixture restores them for
    // the tests that follow.
    setPreferencesName("");
    setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
