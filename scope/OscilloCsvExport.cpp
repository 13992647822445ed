/*
 * Formats captured samples as CSV text and writes them to a main file plus up to two variants that
 * differ in decimal mark. exportCsvFiles maps the decimal mode to pairs of conversions and calls
 * writeCsv for each file wanted; an unwanted variant is emptied if it exists. writeCsv builds the
 * whole text in memory, lets the first row choose one of its two conversions, and applies that one
 * to each value and time text. The conversions carry counters, and one mode reads them after the
 * main file to choose its variant, so the main file has to come first.
 */
#include "scope/OscilloCsvExport.h"

#include "core/FileUtil.h"
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "platform/Path.h"

#include <cstdio>
#include <locale.h>
#include <sys/stat.h>

namespace {

// `why`: the system's reason, shown after the text when there is one.
void showError(const char* format, const std::string& path, const std::string& why = {}) {
    messageFunction(stringPrintf(format, path.c_str()) + (why.empty() ? std::string() : " (" + why + ")"),
                    TranslateString("Error"), kMessageErrorStyle);
}

// A column name that holds the separator (or a quote) is quoted, doubling its quotes, so
// the row keeps its columns; any other name is written as it stands.
std::string csvName(const std::string& name, const std::string& separator) {
    // An empty separator is ruled out first because find("") matches at position 0 and would quote
    // every name. With separator ";" the name A;"B" becomes "A;""B""".
    const bool needsQuotes =
        (!separator.empty() && name.find(separator) != std::string::npos) || name.find('"') != std::string::npos;
    if (!needsQuotes) return name;
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

void CsvDecimalConversion::convert(std::string& text) {
    if (from.empty()) return;
    size_t at = text.find(from);
    if (at == std::string::npos) return;
    ++found;
    while (at != std::string::npos) {
        text.replace(at, from.size(), to);
        ++replaced;
        // The search resumes behind the inserted text. This ends the loop even when `from` and
        // `to` are the same mark, which happens when a point is converted to a locale mark that is
        // also a point; such a text still counts as found.
        at = text.find(from, at + to.size());
    }
}

std::string csvLocaleDecimalMark(const std::string& localeName) {
    locale_t locale = newlocale(LC_NUMERIC_MASK, localeName.c_str(), nullptr);
    if (locale == nullptr) return ".";
    char buffer[32];
    // uselocale switches the calling thread only. The previous locale is put back before
    // freelocale, since a locale still in use must not be freed.
    const locale_t previous = uselocale(locale);
    std::snprintf(buffer, sizeof buffer, "%.3f", 1.0);
    uselocale(previous);
    freelocale(locale);
    // Everything between the "1" and the decimals: a mark may take more than one byte.
    const std::string text(buffer);
    // For "1.000" the decimals start at 2, so one character from position 1 is the mark; a
    // two-byte mark moves them to 3 and both bytes are returned.
    const size_t decimals = text.rfind("000");
    if (text.size() < 2 || decimals == std::string::npos || decimals < 1) return ".";
    return text.substr(1, decimals - 1);
}

std::string csvVariantPath(const std::string& path, const std::string& suffix) {
    const size_t folderEnd = path.find_last_of("/\\");
    const size_t nameStart = folderEnd == std::string::npos ? 0 : folderEnd + 1;
    const size_t dot = path.rfind('.');
    // A dot inside a folder name is no extension: "a.b/trace" just gets the suffix appended, while
    // "out/trace.csv" becomes "out/trace_decimal_comma.csv".
    if (dot == std::string::npos || dot < nameStart) return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}

bool csvEmptyFile(const std::string& path) {
    struct stat info;
    if (::stat(platform::resolvePath(path).c_str(), &info) != 0) return true;
    return writeFileReplacing(path, "");
}

bool writeCsv(const CsvExportData& data, const std::string& path, CsvDecimalConversion& first,
              CsvDecimalConversion& second, const std::string& separatorIn) {
    std::string out;
    const size_t channels = data.columns.size();
    if (channels > 0) {
        std::string separator = separatorIn;
        // With 1000 microseconds per division and an xstep of 2, a row advances 0.02 divisions, or
        // 0.000020 s.
        const double secondsPerDivision = double(data.microsPerDivision) * 1e-6;
        const bool timeColumn = !data.timestampTitle.empty() && secondsPerDivision != 0.0;
        // One row is one sample instant, xstep hundredths of a division apart.
        const double secondsPerRow = double(data.xstep) / 100.0 * secondsPerDivision;
        // Integer division drops an incomplete last instant: 7 values for 2 channels give 3 rows.
        const size_t rows = data.values.size() / channels;

        // k indexes the flat value array; with 3 channels, k = 7 is row 2, column 1.
        auto valueAt = [&](size_t k) {
            const CsvColumn& column = data.columns[k % channels];
            return valueText(column.regid, data.values[k], data.withUnits, false, column.inputs);
        };

        // The first instant decides the conversion: its time text and its value texts.
        CsvDecimalConversion* mode = nullptr;
        if (rows > 0) {
            std::vector<std::string> probe;
            if (timeColumn) probe.push_back(stringPrintf("%.6lf", 0.0));
            for (size_t c = 0; c < channels; ++c) probe.push_back(valueAt(c));
            // Order matters: `first` wins if any probe text holds its mark, even when another text
            // holds the mark of `second`. The choice then stays fixed for all rows.
            for (CsvDecimalConversion* candidate : {&first, &second}) {
                // An empty `from` would be found in every text, so such a candidate is skipped.
                if (candidate->from.empty()) continue;
                for (const std::string& text : probe) {
                    if (text.find(candidate->from) != std::string::npos) {
                        mode = candidate;
                        break;
                    }
                }
                if (mode) break;
            }
        }
        // This has to precede the header, so that names are quoted against the separator actually
        // used and header and rows agree.
        if (mode && mode->to == ",") separator = ';';

        std::string header;
        if (timeColumn) header += csvName(data.timestampTitle, separator) + separator;
        for (size_t c = 0; c < channels; ++c) {
            if (c > 0) header += separator;
            header += csvName(data.columns[c].name, separator);
        }
        out += header;
        out += '\n';

        out.reserve(out.size() + data.values.size() * 12 + rows * 16);
        std::string text;
        for (size_t row = 0; row < rows; ++row) {
            if (timeColumn) {
                text = stringPrintf("%.6lf", double(row) * secondsPerRow);
                if (mode) mode->convert(text);
                out += text;
                out += separator;
            }
            for (size_t c = 0; c < channels; ++c) {
                text = valueAt(row * channels + c);
                if (mode) mode->convert(text);
                out += text;
                out += c + 1 < channels ? separator : "\n";
            }
        }
    }
    std::string error;
    bool notCreated = false;
    if (!writeFileReplacing(path, out, &error, &notCreated)) {
        logPrintf("ERROR file open(%s,%s) failed: %s\n", path.c_str(), "w", error.c_str());
        showError(notCreated ? "Unable to open file '%s' for writing!" : "Unable to write datas to file '%s'!", path,
                  error);
        return false;
    }
    logPrintf("INFO  file open(%s,%s) succeeded\n", path.c_str(), "w");
    return true;
}

bool exportCsvFiles(const std::string& path, const CsvExportData& data, const CsvSettings& settings,
                    const std::string& localeMark) {
    CsvDecimalConversion none{localeMark, "", ""};
    CsvDecimalConversion toComma{localeMark, ".", ","};
    CsvDecimalConversion toPoint{localeMark, ",", "."};
    CsvDecimalConversion pointToLocale{localeMark, ".", localeMark};
    CsvDecimalConversion commaToLocale{localeMark, ",", localeMark};
    const std::string& sep = settings.separator;
    // writeCsv changes the separator only when a conversion to a comma is chosen. Texts that
    // already hold commas and no point choose none, so a comma separator is replaced here
    // beforehand.
    const std::string sepC = sep == "," ? ";" : sep;
    const std::string& decimal = settings.decimal;

    bool ok = false;
    bool wantPoint = false, wantComma = false;
    if (decimal == ".") {
        ok = writeCsv(data, path, toPoint, none, sep);
    } else if (decimal == ",") {
        ok = writeCsv(data, path, toComma, none, sepC);
    } else if (decimal == ".,") {
        ok = writeCsv(data, path, toPoint, none, sep);
        wantComma = true;
    } else if (!decimal.empty() && (decimal[0] == 'l' || decimal[0] == 'L')) {
        ok = writeCsv(data, path, pointToLocale, commaToLocale, sep);
        const char second = decimal.size() > 1 ? decimal[1] : 0;
        if (second == '.') {
            wantPoint = true;
        } else if (second == ',') {
            wantComma = true;
        } else if (second == '+') {
            // The counters tell which mark the unconverted texts had: points in the main file's
            // source ask for the comma variant, otherwise commas ask for the point variant. If
            // neither was found, no variant is written.
            if (pointToLocale.found > 0) wantComma = true;
            else if (commaToLocale.found > 0) wantPoint = true;
        }
    } else {
        // Any other mode, including an empty one, gives a main file with commas and a point
        // variant.
        ok = writeCsv(data, path, toComma, none, sepC);
        wantPoint = true;
    }

    CsvDecimalConversion pointAgain{localeMark, ",", "."};
    CsvDecimalConversion commaAgain{localeMark, ".", ","};
    CsvDecimalConversion unused{localeMark, "", ""};
    const std::string pointPath = csvVariantPath(path, "_decimal_point");
    const std::string commaPath = csvVariantPath(path, "_decimal_comma");
    // Variants are formatted afresh from `data`, so the main file's conversion does not affect
    // them.
    if (wantPoint) writeCsv(data, pointPath, pointAgain, unused, sep);
    else csvEmptyFile(pointPath);
    if (wantComma) writeCsv(data, commaPath, commaAgain, unused, sepC);
    else csvEmptyFile(commaPath);
    return ok;
}
