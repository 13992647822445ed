#pragma once
// The stack of source files open while one file with include lines is read: the settings
// reader follows "include=" lines through it, the state-machine compiler its "#include"
// lines. A name is taken relative to the folder of the including file when asked, and the
// depth can be limited; every file opened during one read is listed, so that a file index
// can name it in messages.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class IncludeFileStack {
public:
    struct Frame {
        FILE* file = nullptr;
        std::string name;         // as opened (after resolvePath)
        int32_t lineCounter = 0;  // lines read so far from this file
        int32_t fileIndex = 0;    // position of the name in fileNames()
    };

    // `depthLimit` 0: no limit.
    explicit IncludeFileStack(int32_t depthLimit = 10, bool relativePaths = true);
    ~IncludeFileStack();
    IncludeFileStack(const IncludeFileStack&) = delete;
    IncludeFileStack& operator=(const IncludeFileStack&) = delete;

    // Opens the file for reading and makes it current. The opening is logged, a failure only
    // with `logFailure` ("<optional>" honoured). When the depth limit is reached or the file
    // cannot be opened, nothing is pushed and the current file (null when none is open) is
    // returned unchanged.
    FILE* push(const std::string& name, bool logFailure = true);
    // Why the last push opened nothing (a missing file, a folder, a FIFO); empty after one
    // that opened its file.
    const std::string& lastProblem() const { return lastProblem_; }
    // Whether that was because the file does not exist.
    bool lastMissing() const { return lastMissing_; }
    // Whether the file `name` (taken as push takes it) is one of the open files: including it
    // again would be a loop.
    bool isOpen(const std::string& name) const;
    // Closes the current file and returns the new current one (null when none is left).
    FILE* pop();
    // Closes every file; returns how many were closed beyond the first.
    int32_t closeFiles();

    // With relative paths and an open file, a name that does not begin with "/" or "\" and
    // has no ":" as its second character gets the folder of the current file in front.
    std::string resolvePath(const std::string& name) const;

    FILE* currentFile() const { return frames_.empty() ? nullptr : frames_.back().file; }
    Frame* top() { return frames_.empty() ? nullptr : &frames_.back(); }
    const Frame* top() const { return frames_.empty() ? nullptr : &frames_.back(); }
    const std::vector<Frame>& frames() const { return frames_; }
    int32_t depth() const { return int32_t(frames_.size()); }
    int32_t depthLimit() const { return depthLimit_; }
    bool isFull() const { return depthLimit_ > 0 && depth() >= depthLimit_; }
    const std::vector<std::string>& fileNames() const { return fileNames_; }
    void clearFileNames() { fileNames_.clear(); }

private:
    int32_t depthLimit_;
    bool relativePaths_;
    std::vector<Frame> frames_;
    std::vector<std::string> fileNames_;
    std::string lastProblem_;
    bool lastMissing_ = false;
};
