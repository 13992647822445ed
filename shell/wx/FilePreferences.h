#pragma once
// The preferences in the toolkit's file configuration: made at start-up over the
// preferences file, every write flushed at once. The file is written beside itself and
// renamed over the old one, so a failed write leaves the old file whole; a file that cannot
// be written (a read-only home folder) gives one ERROR line in the log, and the program goes
// on with the values in memory. A name that is no regular file (a FIFO, a device, a folder)
// is neither read nor written.

#include "shell/Preferences.h"

#include <memory>
#include <mutex>

class wxFileConfig;

class FilePreferences : public PreferencesStore {
public:
    // Over `path`; reading creates no file.
    explicit FilePreferences(const std::string& path);
    // Writes what is not written yet.
    ~FilePreferences() override;

    bool read(const std::string& key, std::string& value) override;
    void write(const std::string& key, const std::string& value) override;
    // True when the last write reached the file.
    bool lastWriteSucceeded() const { return lastWriteOk_; }

private:
    bool flush();

    std::mutex mutex_;
    std::string path_;
    std::unique_ptr<wxFileConfig> config_;
    bool lastWriteOk_ = true;
    bool failureLogged_ = false;
    bool unusable_ = false;  // the name is no regular file: values stay in memory
};

// Start-up of the windows: the file configuration over preferencesFilePath() becomes the
// store of the preference functions.
void installFilePreferences();
// Exit: writes the file and goes back to the read-only store.
void removeFilePreferences();
