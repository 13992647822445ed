#include "shell/Preferences.h"

#include "core/FileUtil.h"
#include "core/TextFunctions.h"
#include "settings/MorvexSettings.h"

#include <cstdlib>
#include <mutex>

namespace {
std::mutex nameMutex;
std::string preferencesName;
}  // namespace

void setPreferencesName(const std::string& name) {
    std::lock_guard<std::mutex> lock(nameMutex);
    preferencesName = name;
}

bool readPreference(const std::string& key, std::string& value) {
    std::string name;
    {
        std::lock_guard<std::mutex> lock(nameMutex);
        name = preferencesName;
    }
    const char* home = std::getenv("HOME");
    if (name.empty() || home == nullptr) return false;
    std::string bytes;
    if (readWholeFile(std::string(home) + "/." + name, bytes) != 0) return false;
    for (const std::string& line : splitLines(bytes)) {
        if (!line.empty() && line[0] == '[') break;  // only the top group
        if (auto rest = startsWith(line, key + "=")) {
            value = *rest;
            return true;
        }
    }
    return false;
}

int32_t getPreferredBaudrate() {
    std::string text;
    if (readPreference("Baudrate", text)) {
        int32_t baudrate = std::atoi(text.c_str());
        if (baudrate == 9600 || baudrate == 115200) return baudrate;
    }
    return getDefaultBaudrate();
}
