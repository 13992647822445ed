/*
 * Opens, reads and replaces files by name, and adds small helpers for lines, byte order, waiting
 * and splitting text. Opening goes through openRegularFile, which refuses folders, devices and
 * FIFOs and reports why; openFileLogged and readWholeFile put the optional marker, path resolution
 * and logging on top of it. Writing a whole file instead goes through a temporary file that is
 * renamed over the target, so a failed write leaves the old content in place. Streams returned by
 * the open functions belong to the caller, who closes them.
 */
#include "core/FileUtil.h"

#include "core/LogFile.h"
#include "platform/Path.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

// The search stops at the last dot or folder separator, whichever comes later, so a dot in a
// folder name does not count: "a.b/c" gives an empty text, "a.b/C.TXT" gives "txt". Only ASCII
// letters are lowered, whatever the locale.
std::string lowerCaseExtension(const std::string& path) {
    size_t dot = path.find_last_of("./\\");
    if (dot == std::string::npos || path[dot] != '.') return std::string();
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return extension;
}

// Removes one leading marker at most; `optional` may be null when the caller only wants the bare
// name.
std::string stripOptionalMarker(const std::string& name, bool* optional) {
    const size_t markerLength = std::strlen(kOptionalMarker);
    bool marked = name.compare(0, markerLength, kOptionalMarker) == 0;
    if (optional) *optional = marked;
    return marked ? name.substr(markerLength) : name;
}

namespace {

// What a file that is not a regular one is, for messages.
std::string notRegularReason(mode_t mode) { return S_ISDIR(mode) ? "is a folder" : "is not a regular file"; }

}  // namespace

std::string tooLargeReason(uint64_t maximumSize) { return "larger than " + std::to_string(maximumSize) + " bytes"; }

// Returns an open stream or null. `problem` is written only on failure, while `missing` is always
// reset and becomes true only for ENOENT, which for a writing mode means that a folder of the path
// does not exist. `maximumSize` is checked only for modes starting with "r"; a file of exactly
// that size is still accepted.
FILE* openRegularFile(const std::string& path, const char* mode, std::string* problem, bool* missing,
                      uint64_t maximumSize) {
    if (missing) *missing = false;
    auto refuse = [&](const std::string& why) -> FILE* {
        if (problem) *problem = why;
        return nullptr;
    };
    auto refuseErrno = [&](int error) {
        if (missing) *missing = error == ENOENT;
        return refuse(std::strerror(error));
    };
    if (mode == nullptr || std::strchr("rwa", mode[0]) == nullptr) return refuseErrno(EINVAL);
    // The fopen mode as open flags: "r" reads, "w" and "a" write and create a missing file,
    // "+" does both. "w" empties the file only once it is known to be a regular one.
    const bool reading = mode[0] == 'r';
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags = update ? O_RDWR : reading ? O_RDONLY : O_WRONLY;
    if (!reading) flags |= O_CREAT;
    if (mode[0] == 'a') flags |= O_APPEND;
    // A device is not even opened: opening some has effects of its own (a line's modem
    // signals, a tape's rewind).
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // A writing mode goes on when the name does not exist yet, because O_CREAT makes the file
        // below; for reading, or for another error, this is the end.
        if (reading || errno != ENOENT) return refuseErrno(errno);
    } else if (!S_ISREG(status.st_mode)) {
        return refuse(notRegularReason(status.st_mode));
    }
    // Without waiting: a FIFO put at the name in between must not hold the caller.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return refuseErrno(errno);
    auto refuseOpened = [&](const std::string& why) {
        ::close(fd);
        return refuse(why);
    };
    // Checked again on what was opened: the name may have been replaced in between.
    if (::fstat(fd, &status) != 0) return refuseOpened(std::strerror(errno));
    if (!S_ISREG(status.st_mode)) return refuseOpened(notRegularReason(status.st_mode));
    // Larger than any file of its kind: refused before a byte is read.
    if (reading && uint64_t(status.st_size) > maximumSize) return refuseOpened(tooLargeReason(maximumSize));
    if (mode[0] == 'w' && ::ftruncate(fd, 0) != 0) return refuseOpened(std::strerror(errno));
    // O_NONBLOCK was needed only for the open itself. It is taken off again so that the stream
    // works in the ordinary blocking way.
    const int openFlags = ::fcntl(fd, F_GETFL);
    if (openFlags >= 0) ::fcntl(fd, F_SETFL, openFlags & ~O_NONBLOCK);
    FILE* stream = ::fdopen(fd, mode);
    if (!stream) {
        // Kept before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        return refuseErrno(error);
    }
    return stream;
}

// A name with the optional marker never logs a failure, whatever `logFailure` says, but the caller
// still gets null, `problem` and `missing`. Log lines show the name without the marker and before
// path resolution. A null name or mode returns at once and leaves `problem` untouched.
FILE* openFileLogged(const char* name, const char* mode, bool logSuccess, bool logFailure, std::string* problem,
                     bool* missing, uint64_t maximumSize) {
    if (missing) *missing = false;
    if (!name) return nullptr;
    bool optional = false;
    std::string shown = stripOptionalMarker(name, &optional);
    if (optional) logFailure = false;
    if (!mode) return nullptr;
    const std::string resolved = platform::resolvePath(shown);
    std::string why;
    FILE* stream = openRegularFile(resolved, mode, &why, missing, maximumSize);
    if (stream ? logSuccess : logFailure) {
        if (stream)
            logPrintf("INFO  file open(%s,%s) succeeded\n", shown.c_str(), mode);
        else
            logPrintf("ERROR file open(%s,%s) failed: %s\n", shown.c_str(), mode, why.c_str());
    }
    // Written on success too, where it becomes empty, unlike in openRegularFile.
    if (problem) *problem = why;
    return stream;
}

FILE* openFile(const std::string& path, const char* mode, bool logSuccess, bool logFailure, std::string* problem,
               bool* missing, uint64_t maximumSize) {
    return openFileLogged(path.c_str(), mode, logSuccess, logFailure, problem, missing, maximumSize);
}

void closeFile(FILE* stream) {
    if (stream) std::fclose(stream);
}

// Measures by seeking to the end, then puts the stream back where it stood, so it can be called in
// the middle of reading.
long fileLength(FILE* stream) {
    if (!stream) return 0;
    long here = std::ftell(stream);
    std::fseek(stream, 0, SEEK_END);
    long length = std::ftell(stream);
    std::fseek(stream, here, SEEK_SET);
    return length;
}

// Null texts are skipped. The result adds up what fputs returns, which is not a character count.
int filePuts2(const char* text1, const char* text2, FILE* stream) {
    if (!stream) return -1;
    int sum = 0;
    if (text1) sum += std::fputs(text1, stream);
    if (text2) sum += std::fputs(text2, stream);
    return sum;
}

// Holds at most size - 2 characters of a line, since fgets gets size - 1 and needs one for the
// terminator; the rest of a longer line comes with the next call. The text ends at the first CR or
// LF. On failure a usable buffer holds an empty text.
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

// With this buffer a line longer than 4094 characters arrives in pieces over several calls;
// readWholeLine has no such limit. At the end of the file `text` becomes empty.
bool readLine(std::string& text, FILE* stream, bool logIt) {
    char buffer[4096];
    bool ok = getLine(buffer, sizeof buffer, stream, logIt);
    text = buffer;
    return ok;
}

bool hasByteOrderMark(std::string_view text) { return text.starts_with(kByteOrderMark); }

void dropByteOrderMark(std::string& text) {
    if (hasByteOrderMark(text)) text.erase(0, kByteOrderMark.size());
}

// Meant for the start of a text: three bytes are read and kept consumed only when they are the
// mark. For a shorter file the seek back also clears the end-of-file state that the read left
// behind.
void skipByteOrderMark(FILE* stream) {
    if (!stream) return;
    const long start = std::ftell(stream);
    if (start < 0) return;  // no way back: the bytes are left as they are
    char head[3] = {};
    const size_t got = std::fread(head, 1, sizeof head, stream);
    // Text files open as regular files, so the stream can go back to where it stood.
    if (got != sizeof head || std::string_view(head, sizeof head) != kByteOrderMark) std::fseek(stream, start, SEEK_SET);
}

// The result tells an empty line from the end of the file: "\n" gives true with an empty text, the
// end gives false. A last line without newline still counts. Just one CR before the line end is
// dropped; others stay in the text.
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

// Sleeps in slices so that a stop request is noticed within about 25 ms: 60 ms become 25, 25 and
// 10, with a question before each slice and one after the last. Returns true when the time passed
// without a stop; a zero or negative time still asks once. An empty function means no stop.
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

// Returns the last name reached, even if nothing exists there, so a dangling link leads to the
// file that is to be created.
std::string followLinks(const std::string& path) {
    std::string target = path;
    // As the system follows links: a bounded number of steps, so a loop ends.
    for (int step = 0; step < 40; ++step) {
        struct stat status {};
        if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return target;
        // Some file systems report size 0 for a link, hence the extra room. readlink adds no
        // terminator, so the text is cut to the returned length below.
        std::string next(size_t(status.st_size > 0 ? status.st_size : 0) + 256, '\0');
        const ssize_t length = ::readlink(target.c_str(), next.data(), next.size());
        if (length < 0) return target;
        next.resize(size_t(length));
        // A relative link is taken from the folder of the link.
        const size_t slash = target.find_last_of('/');
        // For example "/a/b/link" pointing to "../c" becomes "/a/b/../c"; the system resolves the
        // dots.
        if (next.empty() || next[0] != '/') next = (slash == std::string::npos ? "" : target.substr(0, slash + 1)) + next;
        target = next;
    }
    return target;
}

// On failure `notCreated` tells the two stages apart: true when no temporary file could be set up,
// false when writing, syncing or renaming it failed.
bool writeFileReplacing(const std::string& path, const std::string& data, std::string* error, bool* notCreated) {
    if (notCreated) *notCreated = false;
    auto failed = [&](const std::string& why, bool created) {
        if (error) *error = why;
        if (notCreated) *notCreated = !created;
        return false;
    };
    // A link stays a link: the file it names is the one replaced, in its own folder.
    const std::string target = followLinks(platform::resolvePath(path));
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (!replacing && errno != ENOENT) return failed(std::strerror(errno), false);
    // Only a regular file is replaced: a device, FIFO, socket or folder is left untouched
    // and nothing is created beside it.
    if (replacing && !S_ISREG(old.st_mode)) return failed(notRegularReason(old.st_mode), false);

    // In the target's own folder, so the rename stays within one file system. O_EXCL makes the
    // open fail if that name already exists instead of writing into a foreign file.
    const std::string temporary = target + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return failed(std::strerror(errno), false);
    // The replaced file's permissions and owners stay (an owner only where allowed).
    if (replacing) {
        // Owner first, then mode: changing the owner can clear the set-user and set-group bits,
        // which fchmod then restores.
        [[maybe_unused]] int ignored = ::fchown(fd, old.st_uid, old.st_gid);
        ::fchmod(fd, old.st_mode & 07777);
    }
    FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        const int savedErrno = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return failed(std::strerror(savedErrno), false);
    }
    int savedErrno = 0;
    // Keeps the first error only, so a later step that fails as a consequence does not hide the
    // cause. EIO stands in when a step fails without setting errno.
    auto check = [&](bool ok) {
        if (!ok && savedErrno == 0) savedErrno = errno ? errno : EIO;
        return ok;
    };
    errno = 0;
    bool ok = check(std::fwrite(data.data(), 1, data.size(), out) == data.size());
    // The order matters: fflush hands the data to the system, fsync brings it to the disk, and
    // only then may the rename make it visible under the real name. Each call stands before "&&
    // ok", so the stream is closed even after an earlier failure.
    ok = check(std::fflush(out) == 0) && ok;
    ok = check(::fsync(::fileno(out)) == 0) && ok;
    ok = check(std::fclose(out) == 0) && ok;
    if (ok) ok = check(std::rename(temporary.c_str(), target.c_str()) == 0);
    if (!ok) {
        ::unlink(temporary.c_str());
        return failed(std::strerror(savedErrno ? savedErrno : EIO), true);
    }
    return true;
}

// Empty when the path leads to a regular file. It looks at the kind only and opens nothing, so
// permissions are not tested.
std::string whyNotReadable(const std::string& path) {
    struct stat status {};
    if (::stat(platform::resolvePath(stripOptionalMarker(path)).c_str(), &status) != 0) return std::strerror(errno);
    return S_ISREG(status.st_mode) ? std::string() : notRegularReason(status.st_mode);
}

// Returns 0 when read, 1 when the file does not exist, 2 for other failures. Only 2 is logged, so
// a caller may probe for a file quietly. `bytes` is empty after a failure, never partly filled.
int readWholeFile(const std::string& path, std::string& bytes, std::string* problem, uint64_t maximumSize) {
    bytes.clear();
    std::string name = stripOptionalMarker(path);
    auto failed = [&](int code, const std::string& why) {
        if (problem) *problem = why;
        if (code == 2) logPrintf("ERROR file open(%s,%s) failed: %s\n", name.c_str(), "rb", why.c_str());
        return code;
    };
    std::string why;
    bool missing = false;
    FILE* in = openRegularFile(platform::resolvePath(name), "rb", &why, &missing, maximumSize);
    if (!in) return failed(missing ? 1 : 2, why);
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        bytes.append(buffer, got);
        // Checked again while reading, because a file can grow after the open or report a smaller
        // size than it delivers.
        if (bytes.size() > maximumSize) {
            std::fclose(in);
            bytes.clear();
            return failed(2, tooLargeReason(maximumSize));
        }
    }
    // errno is taken before fclose can change it.
    int readError = std::ferror(in) ? errno : 0;
    std::fclose(in);
    if (readError == 0) return 0;
    bytes.clear();
    return failed(2, std::string("read error: ") + std::strerror(readError));
}

// A newline ends a line rather than starting a new one: "a\r\nb\n" gives "a" and "b", "a\n\nb"
// gives three lines with an empty one between, and an empty text gives none.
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
