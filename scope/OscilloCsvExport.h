#pragma once
// The oscilloscope's CSV export: a header row of channel names, one row per sample instant,
// an optional time column, with the decimal mark spreadsheets of the user's country expect.
// The decimal mode "osciCSVDecimal=" picks the main file's mark and which variant files
// ("_decimal_point", "_decimal_comma" before the extension) are written or emptied. Every
// file is written beside its target and renamed over it.
//
// The page fills CsvExportData after it stopped and joined the capture: the columns are the
// captured channels (their sources as they were captured, not as the lists stand now) and
// the values come from the same snapshot.

#include "drive/Regid.h"
#include "scope/ScopeValueText.h"

#include <cstdint>
#include <string>
#include <vector>

// Replaces one decimal mark by another in formatted numbers and counts what it did.
struct CsvDecimalConversion {
    std::string localeMark;  // the mark of the user's locale
    std::string from, to;    // empty `from`: no conversion
    int32_t found = 0;       // texts in which `from` was found
    int32_t replaced = 0;    // replacements made

    // Replaces every `from` by `to`; counts the text when `from` was in it.
    void convert(std::string& text);
};

// The decimal mark of a locale: the second character of 1.0 formatted "%.3f" there. An
// empty name asks the user's environment (LC_ALL, LC_NUMERIC, LANG); the program's own
// numeric locale is not touched. "." when the locale is unknown.
std::string csvLocaleDecimalMark(const std::string& localeName = "");

struct CsvColumn {
    std::string name;         // the source list's text of the captured register
    Regid regid;              // the captured register
    ScopeValueInputs inputs;  // units and definition for its value texts
};

struct CsvExportData {
    std::vector<CsvColumn> columns;  // one per captured channel, in capture order
    std::vector<int32_t> values;     // instant by instant, columns.size() values each
    bool withUnits = false;
    uint32_t microsPerDivision = 0;  // of the capture's time scale
    float xstep = 2.0f;              // sample spacing in hundredths of a division
    std::string timestampTitle;      // "osciCSVTimestamp=": empty means no time column
};

// The three CSV choices of the settings.
struct CsvSettings {
    std::string separator = ";";  // "osciCSVSep="
    std::string decimal = ".";    // "osciCSVDecimal="
    std::string timestamp;        // "osciCSVTimestamp="
};

// Writes one CSV file. The first instant's texts choose the conversion: `first` when one
// holds its `from` mark, else `second`, else none; a conversion to "," makes the separator
// ";". Without columns the file is created empty. A file that cannot be written keeps its
// old contents and shows "Unable to open file '%s' for writing!" or "Unable to write datas
// to file '%s'!".
bool writeCsv(const CsvExportData& data, const std::string& path, CsvDecimalConversion& first,
              CsvDecimalConversion& second, const std::string& separator);

// Empties the file when it exists (a variant file from an earlier export must not stay
// beside a new main file). True when there was nothing to do or it was emptied.
bool csvEmptyFile(const std::string& path);

// `path` with `suffix` added to the file name before its extension.
std::string csvVariantPath(const std::string& path, const std::string& suffix);

// The main file and its two variant files as the decimal mode asks. True when the main
// file was written.
bool exportCsvFiles(const std::string& path, const CsvExportData& data, const CsvSettings& settings,
                    const std::string& localeMark);
