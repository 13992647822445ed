/*
 * Creates a uniquely named folder under the system's temporary path, can make it the process's
 * working folder, and on destruction restores the previous one before deleting the tree.
 */
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

TempDir::TempDir(bool makeCurrent) {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvex-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (makeCurrent) {
        previousFolder_ = std::filesystem::current_path().string();
        std::filesystem::current_path(path_);
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Stepping out first keeps the process from being left in a deleted folder; the error_code
    // overloads keep the destructor from throwing.
    if (!previousFolder_.empty()) std::filesystem::current_path(previousFolder_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path target = std::filesystem::path(path_) / name;
    // The name may contain subfolders: for "a/b.txt" the folder "a" is created first, as ofstream
    // creates no folders.
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out << bytes;
}

std::string TempDir::read(const std::string& name) const { return readFileBytes(file(name)); }

std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
