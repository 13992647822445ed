/*
 * Keeps the user's choices as key and text pairs and turns them into numbers, folders and CAN
 * identifiers on the way out. The getters and setters here end in readPreference and
 * writePreference, which ask store() for the place where values live: the installed
 * PreferencesStore or, without one, the read-only file. That file is found through the name given
 * to setPreferencesName, so until it is called lookups in the file fail and the getters fall back
 * to their defaults. A stored text that does not parse leaves the value the caller already had.
 */
#include "shell/Preferences.h"

#include "core/FileUtil.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "drive/PCANPort.h"
#include "settings/MorvexSettings.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

// Guards preferencesName alone; the store pointer is an atomic of its own, so the two may change
// independently.
std::mutex nameMutex;
std::string preferencesName;
std::atomic<PreferencesStore*> installedStore{nullptr};

// The file as the batch mode sees it: read on every lookup, never written.
class ReadOnlyPreferencesFile : public PreferencesStore {
public:
    // With the key "Baudrate" the line "Baudrate=115200" gives "115200". The first matching line
    // wins, and `value` is left alone when none matches, the name is unset or the file cannot be
    // read.
    bool read(const std::string& key, std::string& value) override {
        const std::string path = preferencesFilePath();
        std::string bytes;
        if (path.empty() || readWholeFile(path, bytes) != 0) return false;
        for (const std::string& line : splitLines(bytes)) {
            if (!line.empty() && line[0] == '[') break;  // only the top group
            if (auto rest = startsWith(line, key + "=")) {
                value = *rest;
                return true;
            }
        }
        return false;
    }
    void write(const std::string&, const std::string&) override {}
};

ReadOnlyPreferencesFile readOnlyFile;

// Gives back a reference that callers use at once and do not keep, so a store installed later
// takes effect at the next lookup. An installed store must outlive its use, since just its address
// is held.
PreferencesStore& store() {
    PreferencesStore* store = installedStore.load();
    return store != nullptr ? *store : readOnlyFile;
}

// The error_code form keeps a deleted or unreadable working folder from throwing; the result is
// then empty.
std::string currentFolder() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string() : folder.string();
}

std::string readFolder(const char* key) { return readPreference(key, currentFolder()); }

// The whole stored text must be the number: "115200x" is no rate.
bool parseDecimal(const std::string& text, long long& number) {
    int64_t value = 0;
    if (!parseWholeSigned(text, INT64_MIN, INT64_MAX, value)) return false;
    number = value;
    return true;
}

}  // namespace

void setPreferencesName(const std::string& name) {
    std::lock_guard<std::mutex> lock(nameMutex);
    preferencesName = name;
}

// With HOME "/home/u" and the name "app" this gives "/home/u/.app". When HOME is missing or empty
// the file is looked for in the working folder, as "./.app". The name is copied under the lock and
// used after it is released.
std::string preferencesFilePath() {
    std::string name;
    {
        std::lock_guard<std::mutex> lock(nameMutex);
        name = preferencesName;
    }
    if (name.empty()) return std::string();
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && *home != '\0' ? home : ".") + "/." + name;
}

void setPreferencesStore(PreferencesStore* store) { installedStore.store(store); }

bool readPreference(const std::string& key, std::string& value) { return store().read(key, value); }

// The default stands in just for a key the store does not find; an empty text reported as found is
// returned empty.
std::string readPreference(const std::string& key, const std::string& defaultValue) {
    std::string value;
    return readPreference(key, value) ? value : defaultValue;
}

void writePreference(const std::string& key, const std::string& value) { store().write(key, value); }

// Any other stored text, such as "it", is returned unchanged, and a missing key gives an empty
// text.
std::string languageFromConfig() {
    const std::string stored = readPreference("Language", std::string());
    if (stored == "1") return "de";
    if (stored == "2") return "fr";
    if (stored == "0") return "en";
    return stored;
}

// A stored "19200" parses but ends as 9600. "115200x" does not parse, so the default rate decides.
int32_t getPreferredBaudrate() {
    long long rate = getDefaultBaudrate();
    long long stored = 0;
    if (parseDecimal(readPreference("Baudrate", std::string()), stored)) rate = stored;
    return rate == 115200 ? 115200 : 9600;
}

void setPreferredBaudrate(uint32_t baudRate) { writePreference("Baudrate", stringPrintf("%u", unsigned(baudRate))); }

void CANId::fromText(const std::string& text, uint32_t& id, int32_t& extended) {
    // Only "0x" and hexadecimal digits: an identifier read from its start would put another
    // one on the bus.
    uint64_t value = 0;
    if (text.rfind("0x", 0) != 0 || !parseWholeUnsigned(text, NumberForm::Hexadecimal, UINT32_MAX, value)) return;
    id = uint32_t(value);
    // The length carries the kind of identifier: "0x0000007f" has ten characters and reads as
    // extended, "0x07f" has five and does not. toText pads with zeros to keep this readable back.
    extended = text.size() == 10 ? 1 : 0;
}

std::string CANId::toText(uint32_t id, int32_t extended) {
    return stringPrintf(extended == 1 ? "0x%08lx" : "0x%03lx", static_cast<unsigned long>(id));
}

void loadCANPreferences(CANParameters& can, std::string& channel) {
    std::string text;
    if (readPreference("CANport", text) && !text.empty()) channel = text;
    long long rate = 0;
    // Only a bit rate the adapter offers: another one (stored by hand or by an older version)
    // would fail every connect as an unavailable port.
    platform::pcan::BitRateCode code = 0;
    // The range test comes before the cast, so a huge stored number cannot wrap into a valid
    // 32-bit rate. On failure can.bitRate stays as it was.
    if (readPreference("CANbaud", text) && parseDecimal(text, rate) && rate > 0 && rate <= 1000000 &&
        pcanBitRateCode(int32_t(rate), code))
        can.bitRate = int32_t(rate);
    if (readPreference("CANtxID", text) && !text.empty()) CANId::fromText(text, can.txId, can.txExtended);
    if (readPreference("CANrxID", text) && !text.empty()) CANId::fromText(text, can.rxId, can.rxExtended);
}

void saveCANPreferences(const CANParameters& can, const std::string& channel) {
    writePreference("CANport", channel);
    writePreference("CANbaud", stringPrintf("%d", int(can.bitRate)));
    writePreference("CANtxID", CANId::toText(can.txId, can.txExtended));
    writePreference("CANrxID", CANId::toText(can.rxId, can.rxExtended));
}

std::string getCommandDataDirectory() { return readFolder("CommandDataDirectory"); }
std::string getCommandDataFilename() { return readPreference("CommandDataFilename", std::string()); }
std::string getOscilloscopeDataDirectory() { return readFolder("OscilloscopeDataDirectory"); }
std::string getOscilloscopeDataFilename() { return readPreference("OscilloscopeDataFilename", std::string()); }
std::string getRegisterDataDirectory() { return readFolder("RegisterDataDirectory"); }
std::string getRegisterDataFilename() { return readPreference("RegisterDataFilename", std::string()); }
std::string getScriptDataDirectory() { return readFolder("ScriptDataDirectory"); }
std::string getScriptDataFilename() { return readPreference("ScriptDataFilename", std::string()); }

// An empty stored recipient counts as none, unlike in readPreference, so clearing it brings the
// settings' recipient back.
std::string getEmailRecipient() {
    std::string recipient = readPreference("EmailRecipient", std::string());
    return recipient.empty() ? getMorvexSettings().emailRecipient : recipient;
}

void setCommandDataDirectory(const std::string& value) { writePreference("CommandDataDirectory", value); }
void setCommandDataFilename(const std::string& value) { writePreference("CommandDataFilename", value); }
void setOscilloscopeDataDirectory(const std::string& value) { writePreference("OscilloscopeDataDirectory", value); }
void setOscilloscopeDataFilename(const std::string& value) { writePreference("OscilloscopeDataFilename", value); }
void setRegisterDataDirectory(const std::string& value) { writePreference("RegisterDataDirectory", value); }
void setRegisterDataFilename(const std::string& value) { writePreference("RegisterDataFilename", value); }
void setScriptDataDirectory(const std::string& value) { writePreference("ScriptDataDirectory", value); }
void setScriptDataFilename(const std::string& value) { writePreference("ScriptDataFilename", value); }
void setEmailRecipient(const std::string& value) { writePreference("EmailRecipient", value); }
