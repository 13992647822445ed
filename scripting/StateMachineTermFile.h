#pragma once
// A text file of a state-machine script, read or written line by line, as plain text or as
// CSV with named columns (a name ending ".csv"), or the application log under the reserved
// name "log". Files for writing and appending are confined to the output-files folder:
// names that could leave it ("..", ":", leading or doubled slashes) are refused. Opening an
// existing file for writing writes beside it and renames over it when closed, so the
// earlier file stays whole when a write fails. The term's script variable (a number)
// shows whether the file is usable: 1 while open and not at its end, else 0.

#include "scripting/StateMachineTerm.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// One CSV line as fields.
class CsvRecord {
public:
    // Splits the line at the separator (double quotes group); returns the field count.
    size_t split(const std::string& line);
    // The fields joined by the separator; a field not already in double quotes is quoted when
    // it holds a quoting character or the separator (or, with no quoting characters, when it
    // is not a number text).
    std::string join() const;
    // Position of the first field equal to `text` ignoring case; -1 when none.
    int32_t indexOf(const std::string& text) const;
    // Field n, the empty text out of range.
    std::string fieldAt(size_t n) const;
    void setSeparator(const std::string& separator) { separator_ = separator; }
    const std::string& separator() const { return separator_; }

    std::vector<std::string> fields;

private:
    std::string separator_ = ";";
    std::string quotingCharacters_ = " \t";
};

class StateMachineTermFile : public StateMachineTerm {
public:
    explicit StateMachineTermFile(const std::string& name) : StateMachineTerm(name) {}
    ~StateMachineTermFile() override;

    // Opens `name` in mode "FORREAD", "FORWRITE" or "FORAPPEND" (closing what the term held).
    bool open(const std::string& name, const std::string& mode) override;
    bool isOpen() override;
    bool flush() override;
    // Closes and, for a file written beside the one it replaces, renames it into place.
    bool close() override;
    // Writing: ends the current line (CSV: the header line first). Reading: the next line.
    bool nextLine() override;
    double size() override;
    // The value text becomes the path.
    void refresh(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                 const std::string& argument) override;
    // 0 the path; 1 the value text; reading, 2 the next word (plain) or the field of the
    // column the first parameter names (CSV), 3 the rest of the line (plain).
    std::string getText(const StateMachineParameters* params, ExpressionItemList* variables, int32_t what) override;
    // getText(2) as a number; 0.0 when it is none.
    double getNumber(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                     const std::string& text) override;
    // Writes x formatted by the first parameter (plain), or into the column the first
    // parameter names with the format of the second (CSV); before the header line is
    // written, the writes name the columns. Returns x.
    double setNumber(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                     const std::string& text) override;

    const std::string& fileName() const { return fileName_; }
    const std::string& mode() const { return mode_; }
    const std::string& path() const { return path_; }
    bool isLog() const { return isLog_; }
    bool isCsv() const { return isCsv_; }
    const CsvRecord& header() const { return header_; }
    // The failure of the last flush, close or line read (a write that did not reach the
    // disk, a line over the bound), emptied by taking it; the statement reports it as its
    // error. Kept apart from the term's first error, which an earlier statement may own.
    std::string takeFailure() { return std::exchange(failure_, std::string()); }
    // Longer input lines are refused instead of growing without end (a file without line
    // ends, a device).
    static constexpr size_t kMaxLineBytes = 1024 * 1024;

private:
    void reset();
    bool isReading() const;
    std::string notOpenText(const char* what) const;
    void updateBoundVariable();
    bool readLine();
    bool writeText(const std::string& text);
    // Closes the handle; a file written beside is renamed into place when every write worked.
    bool closeHandle();
    // Records a failure as the term's error, the statement's failure and a log line.
    void fail(const std::string& text, const std::string& logText);
    // fail with "file not written" and the system's reason.
    void failWriting(int error);

    FILE* file_ = nullptr;
    std::string fileName_;
    std::string mode_ = "FORREAD";
    std::string path_;
    // While a replaced file is written: the file written beside, and the real one.
    std::string besidePath_;
    std::string targetPath_;
    bool writeFailed_ = false;
    // A file this term created for writing; removed when it could not be written whole.
    std::string createdPath_;
    std::string failure_;
    bool isLog_ = false;
    bool isCsv_ = false;
    bool headerDone_ = false;
    bool separatorLineSeen_ = false;
    CsvRecord header_;
    CsvRecord values_;
    std::string line_;
    size_t cursor_ = 0;
};

class TextScanner;

// The open statements (file.openForRead, file.openForWrite, file.openForAppend, named by
// `keyword`): the file name is the first parameter formatted with the number of the
// right-hand terms (string.format rules), made relative to the working folder, and opened
// by `leftHand` in `mode`. 1.0 on success; 0.0 with the statement's first error
// (": lhs variable missing", ": filename missing") or the log line "WARN  StateMachine
// <keyword>: could not open file <name>" (not for "<optional>" names).
double openFileStatement(StateMachineTerm* leftHand, const StateMachineParameters* params,
                         ExpressionItemList* variables, StateMachineTerm* first, StateMachineTerm* second,
                         std::string& statementText, const std::string& mode, const std::string& keyword,
                         std::string& firstError);
// A file method word "f.read", "f.readln", "f.readrest", "f.write" or "f.writeln" (method
// letter case ignored) at the cursor: the statement kind (10, 29, 30, 11, 31) and the object
// name "f". Otherwise false with the cursor where it was.
bool parseFileMethod(TextScanner& cursor, int32_t& kind, std::string& objectName);

// After a leading "<optional>": no "//", "\\", "/\", "\/", ":" or "..", and no leading "/"
// or "\". Only such names are opened for writing and appending.
bool isSafeRelativePath(const std::string& name);
bool isForRead(const std::string& mode);
bool isForAppend(const std::string& mode);
