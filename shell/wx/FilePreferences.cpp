#include "shell/wx/FilePreferences.h"

#include "core/FileUtil.h"
#include "core/LogFile.h"
#include "platform/Path.h"
#include "widgets/wx/WxText.h"

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/sstream.h>

#include <cerrno>
#include <cstring>

FilePreferences::FilePreferences(const std::string& path) : path_(path) {
    wxLogNull quiet;  // an unreadable file is an empty configuration, not a box
    // A FIFO or a device at the name would stop the toolkit's reader for good, and its
    // writer would replace the node; a huge file would hold the window while it is read:
    // such a name is neither read nor written.
    std::string why;
    bool missing = false;
    FILE* probe = openRegularFile(platform::resolvePath(path), "r", &why, &missing, kMaxTextFileBytes);
    closeFile(probe);
    if (probe == nullptr && !missing) {
        unusable_ = true;
        logPrintf("ERROR preferences file (%s) not read: %s; the preferences are kept until exit only\n", path.c_str(),
                  why.c_str());
        wxStringInputStream nothing(wxEmptyString);
        config_ = std::make_unique<wxFileConfig>(nothing);
        return;
    }
    // Values are kept as written (Windows folders with backslashes stay readable by the
    // batch mode's reader); no file appears before the first write.
    config_ = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, toWxString(path), wxEmptyString,
                                             wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_NO_ESCAPE_CHARACTERS);
    config_->SetUmask(0077);
}

FilePreferences::~FilePreferences() {
    std::lock_guard<std::mutex> lock(mutex_);
    flush();
    wxLogNull quiet;  // the configuration flushes once more on its way out
    config_.reset();
}

bool FilePreferences::read(const std::string& key, std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    wxString text;
    if (!config_->Read("/" + toWxString(key), &text)) return false;
    value = toStdString(text);
    return true;
}

void FilePreferences::write(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    config_->Write("/" + toWxString(key), toWxString(value));
    flush();
}

bool FilePreferences::flush() {
    if (unusable_) {
        lastWriteOk_ = false;
        return false;
    }
    errno = 0;
    bool written;
    {
        wxLogNull quiet;  // the toolkit would show its own error box
        written = config_->Flush();
    }
    lastWriteOk_ = written;
    if (written) {
        failureLogged_ = false;
    } else if (!failureLogged_) {
        // Once per run of failures: every preference write would repeat it.
        failureLogged_ = true;
        logPrintf("ERROR preferences file (%s) could not be written (%s); the preferences are kept until exit only\n",
                  path_.c_str(), errno != 0 ? std::strerror(errno) : "write failed");
    }
    return written;
}

namespace {
FilePreferences* installed = nullptr;
}  // namespace

void installFilePreferences() {
    removeFilePreferences();
    installed = new FilePreferences(preferencesFilePath());
    setPreferencesStore(installed);
}

void removeFilePreferences() {
    if (installed == nullptr) return;
    setPreferencesStore(nullptr);
    delete installed;
    installed = nullptr;
}
