#pragma once
// A preferences store held in memory, installed as the program's store for its lifetime, so
// tests read and write preferences without a file.

#include "shell/Preferences.h"

#include <map>
#include <string>

class MemoryPreferences : public PreferencesStore {
public:
    MemoryPreferences() { setPreferencesStore(this); }
    ~MemoryPreferences() override { setPreferencesStore(nullptr); }
    MemoryPreferences(const MemoryPreferences&) = delete;
    MemoryPreferences& operator=(const MemoryPreferences&) = delete;

    bool read(const std::string& key, std::string& value) override {
        auto found = values.find(key);
        if (found == values.end()) return false;
        value = found->second;
        return true;
    }
    void write(const std::string& key, const std::string& value) override { values[key] = value; }

    std::map<std::string, std::string> values;
};
