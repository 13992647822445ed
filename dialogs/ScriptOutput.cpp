/*
 * Carries script output from the threads that print it to the rows of a grid. Pieces pushed under
 * the lock are taken as one batch and then applied in order, each extending the current row or
 * closing it. Queue and cells both limit script output, while `always` pieces pass those limits.
 */
#include "dialogs/ScriptOutput.h"

#include <algorithm>

std::string expandScriptTabs(const std::string& text) {
    if (text.find('\t') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        // Fills up to the next multiple of 8: after 3 characters it adds 5 blanks, after 8 it adds
        // 8.
        if (c == '\t') out.append(8 - out.size() % 8, ' ');
        else out.push_back(c);
    }
    return out;
}

bool ScriptOutputQueue::push(const std::string& text, bool lineEnd, bool always) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!always && rows_ >= kScriptOutputRows) return false;
    ScriptOutputPiece piece{text, lineEnd, always};
    if (!always) {
        const size_t room = lineChars_ < kScriptOutputCellLimit ? kScriptOutputCellLimit - lineChars_ : 0;
        if (piece.text.size() > room) piece.text.resize(room);
        // A line end is queued even when its text was cut to nothing, since the row must still be
        // closed.
        if (piece.text.empty() && !lineEnd) return false;
    }
    lineChars_ = lineEnd ? 0 : lineChars_ + piece.text.size();
    if (lineEnd) ++rows_;
    const bool wasEmpty = pieces_.empty();
    pieces_.push_back(std::move(piece));
    return wasEmpty;
}

std::vector<ScriptOutputPiece> ScriptOutputQueue::take() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<ScriptOutputPiece> taken;
    // Leaves the queue empty, so the next piece accepted by push returns true and asks for a new
    // flush.
    taken.swap(pieces_);
    return taken;
}

void ScriptOutputQueue::restart() {
    std::lock_guard<std::mutex> guard(lock_);
    std::erase_if(pieces_, [](const ScriptOutputPiece& piece) { return !piece.always; });
    rows_ = 0;
    lineChars_ = 0;
}

void ScriptOutputCells::apply(const ScriptOutputPiece& piece, std::vector<int32_t>& changed) {
    if (row_ >= int32_t(cells_.size())) {
        // Script output beyond the grid is dropped; the end status gets rows of its own.
        if (!piece.always) return;
        cells_.resize(size_t(row_) + 1);
    }
    std::string& cell = cells_[size_t(row_)];
    if (!piece.text.empty()) {
        // The joined row is expanded, not the piece alone, so tab stops count from the start of
        // the row.
        cell = expandScriptTabs(cell + piece.text);
        if (cell.size() > kScriptOutputCellLimit && !piece.always) cell.resize(kScriptOutputCellLimit);
        changed.push_back(row_);
    }
    if (piece.lineEnd) {
        ++row_;
        if (row_ < int32_t(cells_.size()) || piece.always) {
            if (row_ >= int32_t(cells_.size())) cells_.resize(size_t(row_) + 1);
            if (!cells_[size_t(row_)].empty()) changed.push_back(row_);
            cells_[size_t(row_)].clear();
        }
    }
}

void ScriptOutputCells::clear() {
    // Also drops rows that end lines had added beyond the initial count.
    cells_.assign(size_t(rows_), std::string());
    row_ = 0;
}

std::string ScriptOutputCells::savedText() const {
    int32_t last = int32_t(cells_.size()) - 1;
    while (last >= 0 && cells_[size_t(last)].empty()) --last;
    std::string text;
    for (int32_t row = 0; row <= last; ++row) text += cells_[size_t(row)] + "\n";
    return text;
}
