#pragma once
// The user's preferences: last choices that survive a program run (baud rate, CAN channel,
// the folders and names of command, oscilloscope, register and script files, the e-mail
// recipient), kept in the preferences file: "." + the name "iniFile=" (else "app=") gives, in
// the user's home folder.
//
// The functions here are the same in both modes; where the values live is the installed
// PreferencesStore. The windows install the toolkit's file configuration (shell/wx/
// FilePreferences.h), which writes every change at once, beside the file and renamed over
// it. Without one (batch mode, tests) the file is only read, and writes do nothing.

#include "drive/CANParameters.h"

#include <cstdint>
#include <string>

class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    // The value of a key in the top group; false when it is not stored.
    virtual bool read(const std::string& key, std::string& value) = 0;
    // Stores the value and writes the file at once; problems are logged, never shown.
    virtual void write(const std::string& key, const std::string& value) = 0;
};

// Set once at start-up: the name of the preferences file in the home folder.
void setPreferencesName(const std::string& name);
// $HOME + "/." + name; empty before a name is set.
std::string preferencesFilePath();
// nullptr goes back to the read-only file.
void setPreferencesStore(PreferencesStore* store);

// The general pair: a key's text, or `defaultValue` when it is missing.
std::string readPreference(const std::string& key, const std::string& defaultValue);
bool readPreference(const std::string& key, std::string& value);
void writePreference(const std::string& key, const std::string& value);

// The "Language" preference, with the stored "1", "2" and "0" read as "de", "fr" and "en".
std::string languageFromConfig();

// 115200 when the stored (else the default) rate is exactly 115200, otherwise 9600.
int32_t getPreferredBaudrate();
void setPreferredBaudrate(uint32_t baudRate);

// A CAN identifier as the file keeps it: "0x" and hexadecimal digits; ten characters long
// means an extended (29-bit) identifier. A text that does not read leaves both unchanged.
struct CANId {
    static void fromText(const std::string& text, uint32_t& id, int32_t& extended);
    static std::string toText(uint32_t id, int32_t extended);
};

// Fills from "CANport", "CANbaud", "CANtxID", "CANrxID"; missing or empty keys keep the value.
void loadCANPreferences(CANParameters& can, std::string& channel);
void saveCANPreferences(const CANParameters& can, const std::string& channel);

// Folders default to the current working folder (at the time of the call), names to empty.
std::string getCommandDataDirectory();
std::string getCommandDataFilename();
std::string getOscilloscopeDataDirectory();
std::string getOscilloscopeDataFilename();
std::string getRegisterDataDirectory();
std::string getRegisterDataFilename();
std::string getScriptDataDirectory();
std::string getScriptDataFilename();
// The stored recipient, else the settings' "emailRecipient=".
std::string getEmailRecipient();
void setCommandDataDirectory(const std::string& value);
void setCommandDataFilename(const std::string& value);
void setOscilloscopeDataDirectory(const std::string& value);
void setOscilloscopeDataFilename(const std::string& value);
void setRegisterDataDirectory(const std::string& value);
void setRegisterDataFilename(const std::string& value);
void setScriptDataDirectory(const std::string& value);
void setScriptDataFilename(const std::string& value);
void setEmailRecipient(const std::string& value);
