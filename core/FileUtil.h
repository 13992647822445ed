#pragma once
// File and line utilities shared by every reader and writer. A name that begins with
// "<optional>" names a file whose absence is expected: the marker is removed before the
// file is opened and a failure is not logged.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kOptionalMarker = "<optional>";

// The largest text file a reader takes (settings and their includes, command files, register
// scripts, register definitions, register lists, limits, preferences, state machines): many
// times the largest real one, so that a wrong file named by mistake (a disk image, a
// recording) is refused at once instead of filling the memory and holding the run.
inline constexpr uint64_t kMaxTextFileBytes = uint64_t(8) << 20;
// The reason a file over `maximumSize` bytes is refused: "larger than N bytes".
std::string tooLargeReason(uint64_t maximumSize);

// The extension after the last "." of the file name (not of a folder), in lower case; empty
// when there is none. Windows-made names say "Script.QVX".
std::string lowerCaseExtension(const std::string& path);

// The name without a leading "<optional>" marker; `optional` tells whether it had one.
std::string stripOptionalMarker(const std::string& name, bool* optional = nullptr);

// fopen through the path helper. Logs "INFO  file open(%s,%s) succeeded" or
// "ERROR file open(%s,%s) failed: " with the reason as asked; a marked name never logs its
// failure. Only a regular file (or a new one) is opened (openRegularFile); a mode that reads
// refuses a file over `maximumSize` bytes. `problem` (may be null) receives the reason of a
// failure, `missing` whether the file does not exist.
FILE* openFileLogged(const char* name, const char* mode, bool logSuccess, bool logFailure,
                     std::string* problem = nullptr, bool* missing = nullptr,
                     uint64_t maximumSize = kMaxTextFileBytes);
FILE* openFile(const std::string& path, const char* mode, bool logSuccess, bool logFailure,
               std::string* problem = nullptr, bool* missing = nullptr, uint64_t maximumSize = kMaxTextFileBytes);
// Opens the file at `path` (already resolved) with an fopen mode ("r", "w" or "a", then "b"
// and "+" in any order). The name is opened without waiting and must be a regular file, or
// not exist yet for "w" and "a" (it is then created), before a byte is read or written: a
// FIFO or a device would block the caller for good, a folder would read as an empty file.
// "w" empties the file only after that check; a mode that reads refuses a file over
// `maximumSize` bytes before a byte is read. Null with `problem` set to the reason ("is a
// folder", "is not a regular file", "larger than N bytes" or the system's text); `missing`
// tells that the file (or its folder) does not exist.
FILE* openRegularFile(const std::string& path, const char* mode, std::string* problem = nullptr,
                      bool* missing = nullptr, uint64_t maximumSize = UINT64_MAX);
void closeFile(FILE* stream);
// Length of an open file in bytes; 0 for none.
long fileLength(FILE* stream);
// Writes each non-null text; -1 for a null stream, else the sum of the fputs results.
int filePuts2(const char* text1, const char* text2, FILE* stream);

// Reads one line of at most size - 2 characters; the text is cut at the first "\n" and
// then at the first "\r", so "\r\n" and "\n" endings read alike.
bool getLine(char* buffer, size_t size, FILE* stream, bool logIt);
// getLine through a 4096-byte buffer.
bool readLine(std::string& text, FILE* stream, bool logIt);
// Reads one whole line of any length without its "\r\n" or "\n" ending; false at end of file.
bool readWholeLine(std::string& text, FILE* stream);

void sleepMs(int milliseconds);
// Sleeps up to `milliseconds` in short slices, ending early once `stopRequested` answers true
// (a run asked to stop, say the window closing); false when it ended early.
bool sleepUnlessStopped(int milliseconds, const std::function<bool()>& stopRequested);

// Byte order between the host and big-endian (network) order.
uint32_t hostToNetLong(uint32_t value);
uint16_t hostToNetShort(uint16_t value);
uint32_t netToHostLong(uint32_t value);
uint16_t netToHostShort(uint16_t value);

// The path a name comes to once its symbolic links are followed (the name itself when it
// is no link); a link whose target is missing gives that target.
std::string followLinks(const std::string& path);
// Writes `data` to `path` through a temporary file beside it that is renamed over the old
// file, so a failed save leaves the earlier file whole. A symbolic link is written through
// (the file it names is replaced, the link stays); a name that is not a regular file (a
// folder, FIFO, device or socket) is refused untouched. The replaced file's permissions
// stay. Returns false with `error` set to the reason; `notCreated` (when given) tells
// whether the failure was that no file could be created.
bool writeFileReplacing(const std::string& path, const std::string& data, std::string* error = nullptr,
                        bool* notCreated = nullptr);

// Why the file is no readable regular file ("is a folder", "is not a regular file", the
// system's text for a missing file); empty when it is one.
std::string whyNotReadable(const std::string& path);
// Reads a whole regular file as bytes: 0 read, 1 the file does not exist, 2 it cannot be
// read (a folder, a device, no permission, a read error, more than `maximumSize` bytes). A
// failure other than a missing file is logged as "ERROR file open(...) failed: " with the
// reason; `problem` (may be null) receives the reason of any failure.
int readWholeFile(const std::string& path, std::string& bytes, std::string* problem = nullptr,
                  uint64_t maximumSize = kMaxTextFileBytes);
// The UTF-8 byte-order mark some editors write at the start of a text file. Text readers
// read past it: it is no part of the first line ("\xEF\xBB\xBFidentifier=" is an identifier
// line all the same). Binary files keep their bytes.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Whether `text` starts with the mark.
bool hasByteOrderMark(std::string_view text);
// Removes the mark from the start of `text`, when it stands there.
void dropByteOrderMark(std::string& text);
// Reads past the mark at the start of a stream just opened for text; other bytes stay unread.
void skipByteOrderMark(FILE* stream);
// The lines of a text without their "\r\n" or "\n" endings; a last line without ending
// counts, an ending at the very end adds no empty line.
std::vector<std::string> splitLines(const std::string& text);
