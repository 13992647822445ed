/*
 * Keeps the chain of open files while includes are followed: push resolves a name against the file
 * on top, opens it and adds a frame, and pop closes the top and returns to the including file.
 * push does not look for loops itself, so a caller has to ask isOpen first.
 */
#include "core/IncludeFileStack.h"

#include "core/FileUtil.h"
#include "core/LogFile.h"
#include "platform/Path.h"

#include <sys/stat.h>

IncludeFileStack::IncludeFileStack(int32_t depthLimit, bool relativePaths)
    : depthLimit_(depthLimit), relativePaths_(relativePaths) {}

IncludeFileStack::~IncludeFileStack() { closeFiles(); }

// On failure the return value is the file that was already current, so a non-null result does not
// prove success; lastProblem() does.
FILE* IncludeFileStack::push(const std::string& name, bool logFailure) {
    lastProblem_.clear();
    lastMissing_ = false;
    if (isFull()) {
        lastProblem_ = "too many files open at once";
        return currentFile();
    }
    const std::string resolved = resolvePath(name);
    FILE* file = openFileLogged(resolved.c_str(), "r", true, logFailure, &lastProblem_, &lastMissing_);
    if (!file) return currentFile();
    skipByteOrderMark(file);
    // The name goes in first so that size - 1 is its index. pop leaves the names alone, which
    // keeps earlier indexes valid, and a file opened twice is listed twice.
    fileNames_.push_back(resolved);
    frames_.push_back(Frame{file, resolved, 0, int32_t(fileNames_.size() - 1)});
    return file;
}

bool IncludeFileStack::isOpen(const std::string& name) const {
    // Compared as files, not as names: "a.txt", "./a.txt" and "A.TXT" may all be one file.
    struct stat wanted {};
    const std::string path = platform::resolvePath(stripOptionalMarker(resolvePath(name)));
    if (::stat(path.c_str(), &wanted) != 0) return false;
    for (const Frame& frame : frames_) {
        struct stat open {};
        // Device and inode together identify a file, whatever name it was opened by.
        if (::fstat(::fileno(frame.file), &open) == 0 && open.st_dev == wanted.st_dev && open.st_ino == wanted.st_ino)
            return true;
    }
    return false;
}

FILE* IncludeFileStack::pop() {
    if (frames_.empty()) return nullptr;
    closeFile(frames_.back().file);
    frames_.pop_back();
    return currentFile();
}

int32_t IncludeFileStack::closeFiles() {
    int32_t closed = 0;
    while (!frames_.empty()) {
        pop();
        ++closed;
    }
    // Three open files give 2; one or none gives 0.
    return closed > 0 ? closed - 1 : 0;
}

std::string IncludeFileStack::resolvePath(const std::string& name) const {
    if (!relativePaths_ || frames_.empty()) return name;
    // The "<optional>" marker stays in front of the whole name.
    bool optional = false;
    const std::string bare = stripOptionalMarker(name, &optional);
    if (!bare.empty() && (bare[0] == '/' || bare[0] == '\\')) return name;
    if (bare.size() > 1 && bare[1] == ':') return name;
    // The including file's own marker must go, or its plain includes would become optional too.
    const std::string folderOf = stripOptionalMarker(frames_.back().name);
    const size_t slash = folderOf.find_last_of("/\\");
    if (slash == std::string::npos) return name;
    // From "cfg/a.txt", "<optional>sub/b.txt" becomes "<optional>cfg/sub/b.txt".
    return (optional ? std::string(kOptionalMarker) : std::string()) + folderOf.substr(0, slash + 1) + bare;
}
