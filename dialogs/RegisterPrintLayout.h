#pragma once
// Where the texts of a register printout go on a page, decided without a printer: the header
// lines (title with date, time and page number, the register file when one is named, the
// column header and a dashed rule) and the register lines below them, one per line pitch, in
// points from the page's top left corner. The window half only measures the pitch and draws
// these texts.

#include <cstdint>
#include <string>
#include <vector>

// How many register lines a page takes: "printRegistersPerPage=" (at least 20), but never
// more than fit below the four header lines of a page `pageHeight` points high; at least 1.
int32_t registerLinesPerPage(int32_t setting, int32_t pageHeight, int32_t top, int32_t pitch);
// Pages for `lines` at `perPage` (rounded up); 0 for no lines.
int32_t registerPageCount(size_t lines, int32_t perPage);

struct RegisterPageHeader {
    bool allRegisters = true;
    std::string date;          // "%Y-%m-%d"
    std::string time;          // "%H:%M:%S"
    std::string registerFile;  // the register data file named in the title; empty: no line
};

struct PrintedText {
    int32_t x = 0;
    int32_t y = 0;
    std::string text;
    bool operator==(const PrintedText&) const = default;
};

// The texts of page `page` (from 1) of `pageCount`.
std::vector<PrintedText> layoutRegisterPage(const std::vector<std::string>& lines, int32_t page, int32_t pageCount,
                                            int32_t perPage, int32_t left, int32_t top, int32_t pitch,
                                            const RegisterPageHeader& header);

// The column header shared with the all-registers window, translated.
std::string registerColumnHeader();
// The title of a print job: "All registers" / "Selection of registers", translated.
std::string registerPrintTitle(bool allRegisters);
