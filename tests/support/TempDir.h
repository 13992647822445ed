#pragma once
// A temporary folder for one test, removed with everything in it when the test ends.
// The constructor makes it the current working folder when asked, as the program
// resolves relative names ("settings.txt", "temp\x.csv") against it.

#include <string>

class TempDir {
public:
    explicit TempDir(bool makeCurrent = false);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
    std::string previousFolder_;
};

// Reads a whole file as bytes; empty when it cannot be read.
std::string readFileBytes(const std::string& path);
