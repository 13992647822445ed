#include "fuzz/support/FuzzFiles.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

void removeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(fuzzFolder(), ignored);
}

}  // namespace

// In memory where the system offers it: on a disk every input's rewrite of a file waits for
// the device (truncating a file there may even discard its blocks on the device). Never
// destroyed, as the exit handler uses it.
const std::string& fuzzFolder() {
    static const std::string& path = *new std::string([] {
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::string pattern = std::string(base) + "/morvex-fuzz-XXXXXX";
            if (::mkdtemp(pattern.data())) {
                std::atexit(removeFolder);  // only a folder made here
                return pattern;
            }
        }
        return std::string("/tmp");
    }());
    return path;
}

// Unbuffered: a stream would allocate (and the sanitizer fill) a buffer per file and input.
void writeWholeFile(const std::string& path, const std::string& bytes) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0) return;
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(file, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(file);
}
