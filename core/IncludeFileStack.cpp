#include "core/IncludeFileStack.h"

#include "core/FileUtil.h"

IncludeFileStack::IncludeFileStack(int32_t depthLimit, bool relativePaths)
    : depthLimit_(depthLimit), relativePaths_(relativePaths) {}

IncludeFileStack::~IncludeFileStack() { closeFiles(); }

FILE* IncludeFileStack::push(const std::string& name) {
    if (isFull()) return currentFile();
    const std::string resolved = resolvePath(name);
    FILE* file = openFileLogged(resolved.c_str(), "r", true, true);
    if (!file) return currentFile();
    fileNames_.push_back(resolved);
    frames_.push_back(Frame{file, resolved, 0, int32_t(fileNames_.size() - 1)});
    return file;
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
    return closed > 0 ? closed - 1 : 0;
}

std::string IncludeFileStack::resolvePath(const std::string& name) const {
    if (!relativePaths_ || frames_.empty()) return name;
    // The "<optional>" marker stays in front of the whole name.
    bool optional = false;
    const std::string bare = stripOptionalMarker(name, &optional);
    if (!bare.empty() && (bare[0] == '/' || bare[0] == '\\')) return name;
    if (bare.size() > 1 && bare[1] == ':') return name;
    const std::string folderOf = stripOptionalMarker(frames_.back().name);
    const size_t slash = folderOf.find_last_of("/\\");
    if (slash == std::string::npos) return name;
    return (optional ? std::string(kOptionalMarker) : std::string()) + folderOf.substr(0, slash + 1) + bare;
}
