/*
 * Gives scripts line-based access to plain text files, CSV tables and the program's log through
 * one term. open() picks the kind from name and mode; reading then goes through nextLine(), which
 * loads a line that getText() and getNumber() take apart, while setNumber() collects text or
 * columns that nextLine() writes out. An existing file opened for writing is replaced only when
 * closeHandle() succeeds, so closing is part of writing. The bound script variable tells whether
 * the file is usable. The functions at the end parse and run the script's file statements.
 */
#include "scripting/StateMachineTermFile.h"

#include "core/FileUtil.h"
#include "core/LogFile.h"
#include "core/QuotedString.h"
#include "core/TextFunctions.h"
#include "core/TextScanner.h"
#include "platform/Path.h"
#include "scripting/ScriptTextFormat.h"
#include "scripting/ScriptVocabulary.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace ScriptVocabulary;

// ---- CSV records ----

size_t CsvRecord::split(const std::string& line) {
    fields = splitQuoted(line, separator_);
    return fields.size();
}

std::string CsvRecord::join() const {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        if (i) line += separator_;
        // The size check keeps a field that is a single quote character from counting as its own
        // opening and closing quote. A field already in quotes is written as it stands.
        bool quoted = field.size() > 1 && field.front() == '"' && field.back() == '"';
        // With no quoting characters set, whatever is not a number gets quotes: abc is written as
        // "abc" while 12 stays bare. With them set, a field needs one of those characters to be
        // quoted.
        bool needsQuotes = quotingCharacters_.empty() ? !isNumberTextSimple(field, true, true)
                                                      : findAnyChar(field, quotingCharacters_) != 0;
        // A field holding the separator would split the line into more columns when read back.
        if (!separator_.empty() && findAnyChar(field, separator_) != 0) needsQuotes = true;
        line += !quoted && needsQuotes ? "\"" + field + "\"" : field;
    }
    return line;
}

int32_t CsvRecord::indexOf(const std::string& text) const {
    // Column names match without regard to case, and of two equal names the first wins.
    for (size_t i = 0; i < fields.size(); ++i)
        if (equalsNoCase(fields[i], text))
            return static_cast<int32_t>(i);
    return -1;
}

// A row shorter than the header reads as empty text in its missing columns.
std::string CsvRecord::fieldAt(size_t n) const { return n < fields.size() ? fields[n] : std::string(); }

// ---- modes and names ----

bool isForRead(const std::string& mode) { return mode == kForRead; }
bool isForAppend(const std::string& mode) { return mode == kForAppend; }

bool isSafeRelativePath(const std::string& name) {
    const std::string path = stripOptionalMarker(name);
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return false;
    // The search covers the whole path, so "a..b.txt" is refused just like "../b.txt", while
    // "out/x.csv" passes. The colon rules out drive letters.
    for (const char* bad : {"//", "\\\\", "/\\", "\\/", ":", ".."})
        if (path.find(bad) != std::string::npos) return false;
    return true;
}

// ---- the file term ----

namespace {
// A file about to be created: its folder is looked up ignoring letter case like any
// existing path ("OUT\\x.csv" lands in "out/"), the name is kept as the script wrote it.
std::string resolveForCreate(const std::string& path) {
    const std::string resolved = platform::resolvePath(path);
    const size_t slash = resolved.rfind('/');
    // With no folder part, or just the root before the name, there is no folder to look up
    // separately.
    if (slash == std::string::npos || slash == 0) return resolved;
    return platform::resolvePath(resolved.substr(0, slash)) + resolved.substr(slash);
}

// An empty name, a name ending in a folder separator, or an existing folder.
bool namesAFolder(const std::string& path, const std::string& resolved) {
    if (path.empty() || path.back() == '/' || path.back() == '\\') return true;
    struct stat info {};
    // A path that does not exist fails stat() and so does not count as a folder, which lets new
    // files through.
    return ::stat(resolved.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
}  // namespace

StateMachineTermFile::~StateMachineTermFile() {
    // A term deleted without its script closing it still leaves a whole file behind.
    closeHandle();
}

// Does not touch the file handle, so closeHandle() must have run before. The failure_ text also
// survives: a failed close during a reopen loses its error here but stays recorded there.
void StateMachineTermFile::reset() {
    clearError();
    path_.clear();
    isLog_ = isCsv_ = headerDone_ = separatorLineSeen_ = false;
    header_ = CsvRecord();
    values_ = CsvRecord();
    line_.clear();
    cursor_ = 0;
}

bool StateMachineTermFile::isReading() const { return isForRead(mode_); }

std::string StateMachineTermFile::notOpenText(const char* what) const {
    return std::string(what) + fileName_ + " (" + path_ + ")";
}

void StateMachineTermFile::updateBoundVariable() {
    // The end-of-file mark is set by a read that runs into the end, not by reaching the last byte.
    // A file ending in a newline therefore still shows 1 after its last line, and the next attempt
    // turns it to 0.
    setBoundNumber(isLog_ || (file_ && !std::feof(file_)) ? 1.0 : 0.0);
}

void StateMachineTermFile::fail(const std::string& text, const std::string& logText) {
    setError(text);
    // Keeps the first failure separately from the term's error, which can be cleared; the log gets
    // a line for each one.
    if (failure_.empty()) failure_ = text;
    logPrintf("ERROR StateMachine %s\n", logText.c_str());
}

void StateMachineTermFile::failWriting(int error) {
    // The code can be 0 when an earlier write failed and errno has been reset since; a general
    // input/output error then stands in as the reason.
    const std::string reason = systemErrorText(error ? error : EIO);
    fail("file not written:" + fileName_ + " (" + path_ + ") " + reason, "file not written " + path_ + ": " + reason);
}

bool StateMachineTermFile::closeHandle() {
    if (!file_) return false;
    // Cleared so that a leftover code from some earlier call is not reported as the reason for
    // this one.
    errno = 0;
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_) && !writeFailed_;
    int error = ok ? 0 : errno;
    // The handle is closed even after a failed flush, but its error counts just when nothing
    // failed before, so the first reason is the one reported.
    if (std::fclose(file_) != 0 && ok) ok = false, error = errno;
    file_ = nullptr;
    if (!besidePath_.empty()) {
        // The rename comes after fclose() has succeeded, so the target name never switches to a
        // file with data still in the buffer.
        if (ok && std::rename(besidePath_.c_str(), targetPath_.c_str()) != 0) ok = false, error = errno;
        // The file it replaces stays as it was.
        if (!ok) std::remove(besidePath_.c_str());
    } else if (!ok && !createdPath_.empty()) {
        // A new file cut short would pass for a whole one.
        std::remove(createdPath_.c_str());
    }
    if (!ok) failWriting(error);
    // These must not survive into the next open. A leftover createdPath_ would make a failed
    // append delete a file written earlier, and a leftover besidePath_ would trigger a rename that
    // belongs to another file.
    besidePath_.clear();
    targetPath_.clear();
    createdPath_.clear();
    writeFailed_ = false;
    return ok;
}

bool StateMachineTermFile::open(const std::string& name, const std::string& mode) {
    // Reopening finishes the file held so far first, so nothing written is lost.
    closeHandle();
    // Set after the close above, because a failed close names the old file in its message.
    fileName_ = name;
    mode_ = mode;
    reset();
    // A mode other than the three known ones gives null, and the term stays closed.
    const char* libraryMode = mode == kForRead ? "r" : mode == kForWrite ? "w" : mode == kForAppend ? "a" : nullptr;
    if (!libraryMode) return false;
    isLog_ = equalsNoCase(name, kLogName);
    isCsv_ = hasExtension(name, "csv");

    StateMachineExtern& services = stateMachineExtern();
    if (isReading()) {
        // Read a line at a time as the machine steps (each line bounded), never whole: a data
        // file of any length is fine.
        file_ = openFile(name, libraryMode, true, true, nullptr, nullptr, UINT64_MAX);
    } else if (isLog_) {
        // The log gets no handle of its own: lines go out through the log functions and file_
        // stays null.
        path_ = services.logFileName();
    } else if (isSafeRelativePath(name)) {
        bool optional = false;
        std::string path = stripOptionalMarker(name, &optional);
        const std::string folder = services.outputFilesFolder();
        // The folder is put in front as it stands, with no separator added. With "out/" the name
        // "x.csv" becomes "out/x.csv", while "OUT/x.csv" already starts with the folder and is
        // left alone.
        if (!folder.empty() && !startsWithNoCase(path, folder)) path = folder + path;
        // The script sees the path with its optional marker; the file calls below use the path
        // without it.
        path_ = optional ? kOptionalPrefix + path : path;
        const std::string resolved = resolveForCreate(path);
        // Only a regular file or a new one is written, opened without waiting: a FIFO would
        // hold the machine for good, a device or a folder is nothing to write into.
        std::string why = namesAFolder(path, resolved) ? "is a folder" : std::string();
        if (why.empty() && mode == kForWrite && ::access(resolved.c_str(), F_OK) == 0) {
            // A file that is replaced is written beside its name and renamed over it on close.
            why = whyNotReadable(resolved);
            if (why.empty()) {
                targetPath_ = resolved;
                // For process 412, "out/x.csv" is written as "out/x.csv.tmp412". Staying in the
                // same folder keeps the later rename within one file system, and the process
                // number keeps two running programs apart.
                besidePath_ = resolved + ".tmp" + std::to_string(::getpid());
                file_ = openRegularFile(besidePath_, libraryMode, &why);
                // With no handle, closeHandle() returns early and would not clear these names, so
                // they would still be set when the next file is closed.
                if (!file_) besidePath_.clear(), targetPath_.clear();
            }
        } else if (why.empty()) {
            file_ = openRegularFile(resolved, libraryMode, &why);
            // Recorded for a new file in write mode but not for an append: a failed close removes
            // the recorded file, and an append may hold older content.
            if (file_ && mode == kForWrite) createdPath_ = resolved;
        }
        // Logged with the name as the script and the settings wrote it.
        if (file_) {
            logPrintf("INFO  file open(%s,%s) succeeded\n", path.c_str(), libraryMode);
        } else if (!optional) {
            // A missing optional file is expected, so it leaves no error in the log.
            logPrintf("ERROR file open(%s,%s) failed: %s\n", path.c_str(), libraryMode, why.c_str());
        }
    }
    // Appending to an empty or new file counts as writing from here on, so the first nextLine() of
    // a CSV file writes its header. With content present the mode stays append and no second
    // header is added.
    if (file_ && isForAppend(mode_) && fileLength(file_) == 0) mode_ = kForWrite;
    updateBoundVariable();
    return isOpen();
}

bool StateMachineTermFile::isOpen() { return isLog_ || file_; }

bool StateMachineTermFile::flush() {
    if (isLog_) {
        logFlush();
        return true;
    }
    // For a file being replaced, flushed data reaches the neighbouring temporary file; the target
    // name shows it after the close.
    if (!file_ || isReading()) return false;
    errno = 0;
    if (std::fflush(file_) == 0 && !std::ferror(file_) && !writeFailed_) return true;
    writeFailed_ = true;  // the close removes a new file that misses this part
    failWriting(errno);
    return false;
}

bool StateMachineTermFile::close() {
    if (isLog_) {
        // A script cannot close the log: its variable stays at 1 and the answer is false, as when
        // there is nothing to close.
        setBoundNumber(1.0);
        return false;
    }
    if (file_) return closeHandle();
    setBoundNumber(0.0);
    return false;
}

bool StateMachineTermFile::writeText(const std::string& text) {
    // The mark stays set until the handle is closed, so one short write makes the whole file count
    // as failed even if later writes succeed. The handle must be open.
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) writeFailed_ = true;
    return !writeFailed_;
}

bool StateMachineTermFile::readLine() {
    line_.clear();
    // Tells an empty line from the end of the file: a lone newline sets it and gives an empty
    // line, while no character at all means there is nothing left.
    bool any = false, tooLong = false;
    for (int c; (c = std::fgetc(file_)) != EOF;) {
        any = true;
        if (c == '\n') break;
        // Checked after the newline test, so a line of exactly kMaxLineBytes characters still
        // passes; one more character is too long.
        if (line_.size() >= kMaxLineBytes) {
            tooLong = true;
            break;
        }
        line_.push_back(char(c));
    }
    // Lines ending in carriage return and newline read the same as those ending in a newline
    // alone.
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (tooLong) fail("line too long:" + fileName_, "line too long " + fileName_);
    if (!any || tooLong) {
        // Both records are emptied so that a read past the end gives empty text instead of the
        // previous row.
        header_.fields.clear();
        values_.fields.clear();
        line_.clear();
        cursor_ = 0;
        updateBoundVariable();
        return false;
    }
    return true;
}

bool StateMachineTermFile::nextLine() {
    if (!isReading()) {
        if (isLog_) {
            // Text gathered by setNumber() goes out as one log line, and the buffer starts again
            // empty.
            logWrite(line_, true);
            line_.clear();
            return true;
        }
        if (!file_) {
            setError(notOpenText("file not open:"));
            return false;
        }
        if (isCsv_) {
            // The first call ends the header and later calls end rows. In append mode the header
            // is not written, yet its names are still needed to find the columns.
            if (!headerDone_) {
                headerDone_ = true;
                if (!isForAppend(mode_)) writeText(header_.join() + "\n");
            } else {
                writeText(values_.join() + "\n");
            }
            // Sizes the next row to the header: three column names give three empty values, and a
            // column the script does not set stays empty instead of repeating the last row.
            values_.fields.assign(header_.fields.size(), std::string());
        } else {
            writeText(line_ + "\n");
            line_.clear();
            cursor_ = 0;
        }
        updateBoundVariable();
        return true;
    }

    if (!file_) return false;
    if (!readLine()) return false;
    if (isCsv_) {
        if (headerDone_) {
            values_.split(line_);
        } else {
            // A first line "sep=X" names the separator; the header is the line after it.
            if (!separatorLineSeen_ && line_.size() > 4 && line_.compare(0, 4, kCsvSeparatorLine) == 0) {
                header_.setSeparator(line_.substr(4));
                separatorLineSeen_ = true;
                // Calls itself once at most, since the flag is now set; a second such line would
                // be taken as the header.
                return nextLine();
            }
            // A separator named in the file beats the guess, and a guess of 0 leaves the current
            // separator in place.
            if (!separatorLineSeen_) {
                if (char guessed = guessCsvSeparator(line_)) header_.setSeparator(std::string(1, guessed));
            }
            header_.split(line_);
            // Rows must be split by the same separator as the header, or values would end up under
            // the wrong names. The first row is loaded by the next call.
            values_.setSeparator(header_.separator());
            headerDone_ = true;
        }
    } else {
        // Word reading starts over at the beginning of each new line.
        cursor_ = 0;
    }
    updateBoundVariable();
    return true;
}

double StateMachineTermFile::size() { return file_ ? static_cast<double>(fileLength(file_)) : 0.0; }

void StateMachineTermFile::refresh(const StateMachineParameters*, ExpressionItemList*, double, const std::string&) {
    // A plain read of the term gives its path; content comes through getText() with 2 or 3.
    value().setText(path_);
}

std::string StateMachineTermFile::getText(const StateMachineParameters* params, ExpressionItemList* variables,
                                          int32_t what) {
    // 0 asks for the path, 2 for the named CSV column or the next word, and 3 for the rest of a
    // text line; other numbers give the current value.
    if (what == 0) return path_;
    if (what != 2 && what != 3) return value().text();
    std::string result;
    if (!file_ || !isReading()) {
        result = path_;
    } else if (isCsv_) {
        // An unknown column, a missing column word or a request for the rest of a CSV line gives
        // empty text.
        if (what == 2 && params && params->count() > 0) {
            int32_t column = header_.indexOf(params->textAt(0, variables));
            if (column >= 0) result = values_.fieldAt(static_cast<size_t>(column));
        }
    } else if (what == 2) {
        TextScanner scanner(line_, cursor_);
        QuotedString word;
        if (scanner.scanWord(word, false, false)) result = word.text;
        // Remembered even when no word was found, so repeated reads walk along the line. Reading
        // the rest, below, leaves the position alone and can be repeated.
        cursor_ = scanner.position();
    } else {
        result = skipSpacesOrEmpty(line_.c_str() + std::min(cursor_, line_.size()));
    }
    value().setText(result);
    return result;
}

double StateMachineTermFile::getNumber(const StateMachineParameters* params, ExpressionItemList* variables, double,
                                       const std::string&) {
    // Takes the next word or the named column, so on a text line each number read moves on by one
    // word. Text that is not a number counts as 0.0.
    const std::string text = getText(params, variables, 2);
    TextScanner scanner(text);
    double number = 0;
    return scanner.scanNumber(number) ? number : 0.0;
}

double StateMachineTermFile::setNumber(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                                       const std::string& text) {
    const size_t words = params ? params->count() : 0;
    auto plainText = [&]() {
        return formatScriptText(words > 0 ? params->textAt(0, variables) : std::string(), x, words > 1, text, nullptr,
                                false);
    };
    if (isLog_) {
        // Several writes build up one line; nothing reaches the log before nextLine().
        line_ += plainText();
        return x;
    }
    if (!file_) return setError(notOpenText("file not open:"), x);
    if (isReading()) return setError(notOpenText("file not open for read:"), x);
    if (isCsv_) {
        // A CSV write needs a column name as its first word; without one the number passes through
        // and nothing is stored.
        if (words == 0) return x;
        const std::string column = params->textAt(0, variables);
        // The same call has two meanings: before the first nextLine() it adds column names,
        // afterwards it fills the named column of the current row. A name not in the header is
        // ignored.
        if (headerDone_) {
            const std::string format = words > 1 ? params->textAt(1, variables) : std::string();
            int32_t at = header_.indexOf(column);
            if (at >= 0 && static_cast<size_t>(at) < values_.fields.size())
                values_.fields[static_cast<size_t>(at)] =
                    formatScriptText(format, x, words > 2, text, variables, false);
        } else if (!header_.separator().empty() && findAnyChar(column, header_.separator()) != 0) {
            // With ";" as separator, the single text "a;b;c" adds three columns.
            for (const std::string& part : splitQuoted(column, header_.separator())) header_.fields.push_back(part);
        } else {
            header_.fields.push_back(column);
        }
        return x;
    }
    line_ += plainText();
    cursor_ = 0;
    return x;
}

// ---- statement operations ----

double openFileStatement(StateMachineTerm* leftHand, const StateMachineParameters* params,
                         ExpressionItemList* variables, StateMachineTerm* first, StateMachineTerm* second,
                         std::string& statementText, const std::string& mode, const std::string& keyword,
                         std::string& firstError) {
    // Keeps an error already present and returns 0.0, the same result as a file that did not open.
    auto fail = [&](const char* why) {
        if (firstError.empty()) firstError = keyword + why;
        return 0.0;
    };
    if (!leftHand) return fail(": lhs variable missing");
    if (!params || params->count() == 0) return fail(": filename missing");
    double n = 0;
    for (StateMachineTerm* term : {first, second}) {
        if (!term) continue;
        // The order matters: getNumber() brings the term's value up to date, and getText() with 1
        // then returns that value without reading on. The first term's number is the input of the
        // second, and the last term present supplies number and text for the file name.
        n = term->getNumber(params, variables, n, statementText);
        statementText = term->getText(params, variables, 1);
    }
    // A name for writing that the statement would read as an expression is refused as it
    // stands: its value ("0") would silently name another file.
    if (!isForRead(mode) && params->isExpressionWord(0)) {
        logWrite("WARN  StateMachine " + keyword + ": could not open file " + params->wordText(0), true);
        return 0.0;
    }
    // The first word acts as a format, so the name can contain the number or text worked out
    // above.
    std::string fileName =
        formatScriptText(params->textAt(0, variables), n, params->count() > 1, statementText, variables, false);
    stateMachineExtern().makeRelativePath(fileName);
    if (leftHand->open(fileName, mode)) return 1.0;
    // A name starting with the optional marker fails without a warning.
    if (fileName.compare(0, std::strlen(kOptionalPrefix), kOptionalPrefix) != 0)
        logWrite("WARN  StateMachine " + keyword + ": could not open file " + fileName, true);
    return 0.0;
}

bool parseFileMethod(TextScanner& cursor, int32_t& kind, std::string& objectName) {
    const size_t start = cursor.position();
    std::vector<std::string> parts;
    // At least an object and a method are needed; the method is compared without regard to case,
    // and parts after the second are ignored.
    if (cursor.splitDotted(parts) && parts.size() >= 2) {
        const std::pair<const char*, int32_t> methods[] = {
            {kMethodRead, 10}, {kMethodReadln, 29}, {kMethodReadrest, 30}, {kMethodWrite, 11}, {kMethodWriteln, 31}};
        for (const auto& [method, methodKind] : methods) {
            if (!equalsNoCase(parts[1], method)) continue;
            kind = methodKind;
            objectName = parts[0];
            return true;
        }
    }
    // Puts the cursor back where it was, so the caller can try another reading of the same text;
    // kind and objectName are left unchanged.
    cursor.setPosition(start);
    return false;
}
