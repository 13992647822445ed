#include "core/FileUtil.h"

#include "core/LogFile.h"
#include "platform/Path.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

std::string lowerCaseExtension(const std::string& path) {
    size_t dot = path.find_last_of("./\\");
    if (dot == std::string::npos || path[dot] != '.') return std::string();
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return extension;
}

std::string stripOptionalMarker(const std::string& name, bool* optional) {
    const size_t markerLength = std::strlen(kOptionalMarker);
    bool marked = name.compare(0, markerLength, kOptionalMarker) == 0;
    if (optional) *optional = marked;
    return marked ? name.substr(markerLength) : name;
}

FILE* openFileLogged(const char* name, const char* mode, bool logSuccess, bool logFailure) {
    if (!name) return nullptr;
    bool optional = false;
    std::string shown = stripOptionalMarker(name, &optional);
    if (optional) logFailure = false;
    if (!mode) return nullptr;
    FILE* stream = std::fopen(platform::resolvePath(shown).c_str(), mode);
    if (stream ? logSuccess : logFailure)
        logPrintf("%sfile open(%s,%s) %s\n", stream ? "INFO  " : "ERROR ", shown.c_str(), mode,
                  stream ? "succeeded" : "failed");
    return stream;
}

FILE* openFile(const std::string& path, const char* mode, bool logSuccess, bool logFailure) {
    return openFileLogged(path.c_str(), mode, logSuccess, logFailure);
}

void closeFile(FILE* stream) {
    if (stream) std::fclose(stream);
}

long fileLength(FILE* stream) {
    if (!stream) return 0;
    long here = std::ftell(stream);
    std::fseek(stream, 0, SEEK_END);
    long length = std::ftell(stream);
    std::fseek(stream, here, SEEK_SET);
    return length;
}

int filePuts2(const char* text1, const char* text2, FILE* stream) {
    if (!stream) return -1;
    int sum = 0;
    if (text1) sum += std::fputs(text1, stream);
    if (text2) sum += std::fputs(text2, stream);
    return sum;
}

bool getLine(char* buffer, size_t size, FILE* stream, bool logIt) {
    if (!buffer || size == 0) return false;
    buffer[0] = 0;
    if (size == 1 || !stream) return false;
    if (!std::fgets(buffer, int(size - 1), stream)) {
        buffer[0] = 0;
        return false;
    }
    if (char* nl = std::strchr(buffer, '\n')) *nl = 0;
    if (char* cr = std::strchr(buffer, '\r')) *cr = 0;
    if (logIt) logPrintf("INFO  getLine: %s\n", buffer);
    return true;
}

bool readLine(std::string& text, FILE* stream, bool logIt) {
    char buffer[4096];
    bool ok = getLine(buffer, sizeof buffer, stream, logIt);
    text = buffer;
    return ok;
}

bool readWholeLine(std::string& text, FILE* stream) {
    text.clear();
    if (!stream) return false;
    int c;
    bool any = false;
    while ((c = std::fgetc(stream)) != EOF) {
        any = true;
        if (c == '\n') break;
        text.push_back(char(c));
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return any;
}

void sleepMs(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool sleepUnlessStopped(int milliseconds, const std::function<bool()>& stopRequested) {
    constexpr int kSliceMs = 25;
    for (int left = milliseconds; left > 0; left -= kSliceMs) {
        if (stopRequested && stopRequested()) return false;
        sleepMs(std::min(left, kSliceMs));
    }
    return !(stopRequested && stopRequested());
}

uint32_t hostToNetLong(uint32_t value) { return htonl(value); }
uint16_t hostToNetShort(uint16_t value) { return htons(value); }
uint32_t netToHostLong(uint32_t value) { return ntohl(value); }
uint16_t netToHostShort(uint16_t value) { return ntohs(value); }

bool writeFileReplacing(const std::string& path, const std::string& data, std::string* error, bool* notCreated) {
    std::string target = platform::resolvePath(path);
    std::string temporary = target + ".tmp" + std::to_string(::getpid());
    if (notCreated) *notCreated = false;
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        if (error) *error = std::strerror(errno);
        if (notCreated) *notCreated = true;
        return false;
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), out) == data.size();
    ok = (std::fflush(out) == 0) && ok;
    ok = (::fsync(::fileno(out)) == 0) && ok;
    int savedErrno = errno;
    ok = (std::fclose(out) == 0) && ok;
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
        savedErrno = errno;
        ok = false;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        if (error) *error = std::strerror(savedErrno ? savedErrno : EIO);
    }
    return ok;
}

std::string whyNotReadable(const std::string& path) {
    struct stat status {};
    if (::stat(platform::resolvePath(stripOptionalMarker(path)).c_str(), &status) != 0) return std::strerror(errno);
    if (S_ISDIR(status.st_mode)) return "is a folder";
    if (!S_ISREG(status.st_mode)) return "is not a regular file";
    return {};
}

int readWholeFile(const std::string& path, std::string& bytes, std::string* problem, uint64_t maximumSize) {
    bytes.clear();
    std::string name = stripOptionalMarker(path);
    auto failed = [&](int code, const std::string& why) {
        if (problem) *problem = why;
        if (code == 2) logPrintf("ERROR file open(%s,%s) failed: %s\n", name.c_str(), "rb", why.c_str());
        return code;
    };
    std::string resolved = platform::resolvePath(name);
    struct stat status {};
    if (::stat(resolved.c_str(), &status) != 0) return failed(errno == ENOENT ? 1 : 2, std::strerror(errno));
    // A folder opens and reads as nothing, a device may never end: only a file's bytes count.
    std::string why = whyNotReadable(path);
    if (!why.empty()) return failed(2, why);
    // Larger than any file of its kind: refused before a byte is read, and again should it
    // grow while it is read.
    const std::string tooLarge = "larger than " + std::to_string(maximumSize) + " bytes";
    if (uint64_t(status.st_size) > maximumSize) return failed(2, tooLarge);
    FILE* in = std::fopen(resolved.c_str(), "rb");
    if (!in) return failed(errno == ENOENT ? 1 : 2, std::strerror(errno));
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        bytes.append(buffer, got);
        if (bytes.size() > maximumSize) {
            std::fclose(in);
            bytes.clear();
            return failed(2, tooLarge);
        }
    }
    int readError = std::ferror(in) ? errno : 0;
    std::fclose(in);
    if (readError == 0) return 0;
    bytes.clear();
    return failed(2, std::string("read error: ") + std::strerror(readError));
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}
