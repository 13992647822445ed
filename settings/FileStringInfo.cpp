/*
 * Reads a specification text into pairs of kind and file template, and turns a template into a
 * file name by replacing placeholders. set() comes first: it fixes the time stamp and fills the
 * pairs, and expand() then uses that stamp together with the file names last stored in a
 * process-wide map. The map is guarded by a mutex and the clock is an atomic pointer, so both can
 * be reached from several threads.
 */
#include "settings/FileStringInfo.h"

#include "core/KeyValueExtractor.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string_view>

namespace {

// A specification holds at most this many items; the last one is never completed.
constexpr int kMaxItems = 99;

std::atomic<FileStringInfo::Clock> fileStringClock{nullptr};

std::mutex variablesLock;
// Hands out the map without taking the lock, so a caller must hold variablesLock for as long as it
// uses the reference.
std::map<std::string, std::string>& fileStringVariables() {
    static std::map<std::string, std::string> variables;
    return variables;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

void FileStringInfo::setClock(Clock clock) { fileStringClock = clock; }

bool FileStringInfo::set(const std::string& specification) {
    // Copied once, so that the null test and the call see the same pointer even if setClock() runs
    // between them.
    Clock clock = fileStringClock;
    time_.set(clock ? clock() : std::time(nullptr));

    KeyValueExtractor extractor;
    extractor.setSequential(true);
    const KeyValueExtractor::Options token{.separator = ' '};
    for (int item = 0; item < kMaxItems; ++item) {
        size_t itemStart = extractor.position();
        std::string value;
        if (extractor.extractString(specification, "oscillo=", value, token)) {
            entries_.emplace_back("oscillo", value);
            continue;
        }
        if (extractor.extractString(specification, "registers=", value, token)) {
            entries_.emplace_back("registers", value);
            continue;
        }
        if (extractor.extractBool(specification, "overwrite=", overwrite_)) continue;

        // A key whose value did not read may have moved the position: report from the item.
        // The extractor reads the text up to its first zero byte; so does this report.
        std::string_view readable(specification.c_str());
        size_t rest = readable.find_first_not_of(" \t", itemStart);
        if (rest == std::string_view::npos) return true;
        logWrite("ERROR FileStringInfo::set(" + std::string(readable) + ") did not recognise (" +
                     std::string(readable.substr(rest)) + ")",
                 true);
        return false;
    }
    // Reached without a log line when every pass read an item: 98 items end with true on the 99th
    // pass, 99 items end here.
    return false;
}

std::string FileStringInfo::expand(const std::string& fileTemplate, const std::string& kind) const {
    std::string result = fileTemplate;
    // A time text such as 12:30:05 goes in as 12_30_05, since a colon cannot stand in a Windows
    // file name.
    replaceAll(result, "%date%", replacePercentAndColon(time_.dateText(), "_"));
    replaceAll(result, "%time%", replacePercentAndColon(time_.timeText(), "_"));
    // The kind picks the variable behind this placeholder: with kind "registers", "%filename.ext%"
    // and "%registers.ext%" give the same text.
    expandFileStringParts(result, "filename", getFileStringVariable(kind));
    expandFileStringParts(result, "oscillo", getFileStringVariable("oscillo"));
    expandFileStringParts(result, "registers", getFileStringVariable("registers"));
    return result;
}

bool isDialogTemplate(const std::string& fileTemplate) { return equalsNoCase(fileTemplate, "dialog"); }

std::string getFileStringVariable(const std::string& name) {
    std::lock_guard guard(variablesLock);
    return fileStringVariables()[name];
}

void setFileStringVariable(const std::string& name, const std::string& text) {
    std::lock_guard guard(variablesLock);
    fileStringVariables()[name] = text;
}

void expandFileStringParts(std::string& text, const std::string& variable, const std::string& fileName) {
    // Folder (with its drive letter) and the separator that ends it; "\" and "/" alike.
    size_t lastSeparator = std::string::npos;
    for (size_t i = fileName.size(); i-- > 0;) {
        if (isSeparator(fileName[i])) {
            lastSeparator = i;
            break;
        }
    }
    std::string folder, folderWithSeparator, nameExt = fileName;
    if (lastSeparator != std::string::npos) {
        // The root folder keeps its separator: "/a.qrf" lies in "/".
        folder = fileName.substr(0, lastSeparator == 0 ? 1 : lastSeparator);
        folderWithSeparator = fileName.substr(0, lastSeparator + 1);
        nameExt = fileName.substr(lastSeparator + 1);
    }
    // A leading dot starts a name, not an extension (".profile").
    size_t dot = nameExt.rfind('.');
    std::string name = nameExt, ext;
    // Only the last dot cuts: "C:\data\a.b.qrf" has the name "a.b" and the extension "qrf", and
    // its folder is "C:\data".
    if (dot != std::string::npos && dot > 0) {
        name = nameExt.substr(0, dot);
        ext = nameExt.substr(dot + 1);
    }

    const std::string prefix = "%" + variable;
    // Each pattern ends in its own percent sign, so ".name%" does not match inside ".nameext%".
    replaceAll(text, prefix + "%", fileName);
    replaceAll(text, prefix + ".path%", folder);
    replaceAll(text, prefix + ".path\\%", folderWithSeparator);
    replaceAll(text, prefix + ".name%", name);
    replaceAll(text, prefix + ".ext%", ext);
    replaceAll(text, prefix + ".nameext%", nameExt);
    replaceAll(text, prefix + ".path\\name%", folderWithSeparator + name);
}

std::string replacePercentAndColon(const std::string& text, const std::string& replacement) {
    std::string result;
    for (char c : text) {
        // One pass over the source, so a replacement that itself holds a percent sign is not
        // replaced again.
        if (c == '%' || c == ':') {
            result += replacement;
        } else {
            result += c;
        }
    }
    return result;
}
