/*
 * Turns finished register lines into positioned texts for one printed page, and works out how many
 * lines fit a page and how many pages result. The count from registerLinesPerPage feeds both
 * registerPageCount and layoutRegisterPage; both need the same value, or page total and line
 * ranges disagree. Nothing is kept between calls.
 */
#include "dialogs/RegisterPrintLayout.h"

#include "core/FormatCheck.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"

#include <algorithm>

namespace {

constexpr int32_t kHeaderLines = 4;  // title, register file, column header, rule
constexpr int32_t kMinimumPerPage = 20;

}  // namespace

int32_t registerLinesPerPage(int32_t setting, int32_t pageHeight, int32_t top, int32_t pitch) {
    const int32_t wanted = std::max(setting, kMinimumPerPage);
    if (pitch <= 0) return wanted;
    // With height 800, top 40 and pitch 12, 63 rows fit and 59 remain below the header: a setting
    // of 70 gives 59, a setting of 5 gives 20.
    const int32_t fit = (pageHeight - top) / pitch - kHeaderLines;
    return std::max(1, std::min(wanted, fit));
}

int32_t registerPageCount(size_t lines, int32_t perPage) {
    if (perPage <= 0) return 0;
    // Adding perPage - 1 rounds up: 41 lines at 20 give 60 / 20 = 3 pages.
    return int32_t((lines + size_t(perPage) - 1) / size_t(perPage));
}

std::string registerColumnHeader() {
    return TranslateString("RegNr Typ  Hexwert    Dezimalwert Bezeichnung          (interner Name) Beschreibung");
}

std::string registerPrintTitle(bool allRegisters) {
    return TranslateString(allRegisters ? "All registers" : "Selection of registers");
}

std::vector<PrintedText> layoutRegisterPage(const std::vector<std::string>& lines, int32_t page, int32_t pageCount,
                                            int32_t perPage, int32_t left, int32_t top, int32_t pitch,
                                            const RegisterPageHeader& header) {
    std::vector<PrintedText> texts;
    const std::string pageFormat = checkedFormat(TranslateString("page %u of %u"), "page %u of %u");
    std::string title = TranslateString(header.allRegisters ? "Morvex: all registers" : "Morvex: selection of registers");
    title += " (" + header.date + " " + header.time + ", " +
             stringPrintf(pageFormat.c_str(), unsigned(page), unsigned(pageCount)) + ")";
    texts.push_back({left, top, title});
    // Without a file this row stays blank; the rows below keep their fixed offsets.
    if (!header.registerFile.empty())
        texts.push_back({left, top + pitch, TranslateString("Morvex: register file") + " (" + header.registerFile + ")"});
    texts.push_back({left, top + 2 * pitch, registerColumnHeader()});
    texts.push_back({left, top + 3 * pitch, TranslateString(std::string(98, '-'))});
    // Must precede the size_t conversion below, where a negative page offset would become huge.
    if (page < 1 || perPage <= 0) return texts;
    const size_t first = size_t(page - 1) * size_t(perPage);
    int32_t y = top + kHeaderLines * pitch;
    for (size_t i = first; i < lines.size() && i < first + size_t(perPage); ++i, y += pitch)
        texts.push_back({left, y, lines[i]});
    return texts;
}
