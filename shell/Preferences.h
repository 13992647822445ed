#pragma once
// The user's preferences file as the batch mode reads it: the name=value lines of the
// file that "iniFile=" (else "app=") names, in the user's home folder as "." + name, the
// place the window's configuration store keeps it. The batch mode only reads it: "Baudrate"
// for the serial line and the CAN channel's "CANbaud", "CANtxID" and "CANrxID".
#include <cstdint>
#include <string>

// Set once at start-up.
void setPreferencesName(const std::string& name);
// The value of `key` in the top group of the file; false when the file or key is missing.
bool readPreference(const std::string& key, std::string& value);
// "Baudrate": 9600 or 115200; the settings' "defaultBaudrate=" when unset or another value.
int32_t getPreferredBaudrate();
