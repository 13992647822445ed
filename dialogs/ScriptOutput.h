#pragma once
// The output of a line script as the script window shows it, without a window: the worker
// side queue (ScriptOutputQueue) and the rows of the output grid (ScriptOutputCells).
//
// A script that prints without end must neither grow the program's memory nor flood the
// user-interface thread: the queue drops script output once a grid's worth of rows waits or
// was shown since the last Clear, and bounds the length of each row. The lines that end a
// run (its end status) are always kept and always shown, below the last row when the grid
// is full.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

inline constexpr int32_t kScriptOutputRows = 1000;
// The longest row kept; the rest of a longer row is dropped.
inline constexpr size_t kScriptOutputCellLimit = 4096;

struct ScriptOutputPiece {
    std::string text;
    bool lineEnd = false;
    bool always = false;  // part of the end status: never dropped
};

// Tabs expanded to the next multiple of 8 columns.
std::string expandScriptTabs(const std::string& text);

// Any thread pushes, the user-interface thread takes.
class ScriptOutputQueue {
public:
    // Queues a piece unless the rows are used up (then only `always` pieces pass). True when
    // the queue was empty before: the caller posts one flush for the whole batch.
    bool push(const std::string& text, bool lineEnd, bool always = false);
    std::vector<ScriptOutputPiece> take();
    // "Clear": rows count from 0 again; queued script output is dropped, end lines stay.
    void restart();

private:
    std::mutex lock_;
    std::vector<ScriptOutputPiece> pieces_;
    int32_t rows_ = 0;      // line ends queued since the last restart
    size_t lineChars_ = 0;  // characters queued for the row being written
};

// The rows of the output grid; the window mirrors the changed rows into its grid.
class ScriptOutputCells {
public:
    explicit ScriptOutputCells(int32_t rows = kScriptOutputRows) : cells_(size_t(rows)), rows_(rows) {}

    // Applies a piece; the rows it changed are added to `changed` (a row beyond the grid,
    // for end lines only, makes the cells grow).
    void apply(const ScriptOutputPiece& piece, std::vector<int32_t>& changed);
    void clear();
    int32_t row() const { return row_; }
    int32_t rowCount() const { return int32_t(cells_.size()); }
    const std::string& cell(int32_t row) const { return cells_.at(size_t(row)); }
    // Every row up to the last non-empty one, each followed by "\n".
    std::string savedText() const;

private:
    std::vector<std::string> cells_;
    int32_t rows_;
    int32_t row_ = 0;
};
