/*
 * Turns a name that may hold "\" and the wrong letter case into a path the system can open. A name
 * that exists once its separators are changed returns at once; otherwise a walk from the left
 * builds the result, and the folder found so far is the one searched for the next component.
 */
#include "platform/Path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace platform {
namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `component` ignoring case, or empty.
std::string findIgnoringCase(const std::string& folder, const std::string& component) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, component.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

std::string resolvePath(const std::string& name) {
    std::string path = name;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.empty() || exists(path)) return path;

    const bool absolute = path[0] == '/';
    std::string resolved = absolute ? "/" : "";
    size_t start = absolute ? 1 : 0;
    // With "Images/Led_Red.BMP" (18 characters) the last component sets start to 19, which ends
    // the loop.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string component = path.substr(start, slash - start);
        start = slash + 1;
        if (component.empty()) continue;

        std::string folder = resolved.empty() ? "." : resolved;
        std::string joined = resolved.empty() || resolved.back() == '/' ? resolved + component
                                                                         : resolved + "/" + component;
        // An exact match wins over another entry that differs only in case, and saves reading the
        // folder.
        if (component == "." || component == ".." || exists(joined)) {
            resolved = joined;
            continue;
        }
        std::string match = findIgnoringCase(folder, component);
        // One component without a match drops the corrections already made to those before it.
        if (match.empty()) return path;
        resolved = resolved.empty() || resolved.back() == '/' ? resolved + match : resolved + "/" + match;
    }
    if (!path.empty() && path.back() == '/' && resolved.back() != '/') resolved += '/';
    return resolved;
}

}  // namespace platform
